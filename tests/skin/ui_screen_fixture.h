#pragma once
// A headless 900 x 600 main window with the back buffer, the program's font, and a
// small skinned test screen that records the notifications it gets. The window hands
// mouse and keys to the active screen as the main window does; its paint handler
// repaints the active screen into the back buffer and flushes all of it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "skin/dlg_base.h"
#include "skin/font_engine.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"
#include "tests/skin/draw_fixture.h"
#include "tests/support/headless_window.h"

namespace uitest {

using Command = std::tuple<int, int, void*>;   // id, code, param

// Opaque fills per state, distinct from each other and from the background.
constexpr COLORREF kFills[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808000};
constexpr COLORREF kBorders[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
constexpr uint8_t kBackground = 0x20;   // grey back buffer

class TestScreen : public DLG_BASE {
public:
    explicit TestScreen(int id = 50) : DLG_BASE(id) {}
    std::vector<Command> log;
    // Runs inside OnCommand before the base's handling.
    std::function<void(TestScreen*, int id, int code)> onCommand;
    std::function<void(TestScreen*)> build;   // adds the controls

    int OnCreate() override {
        DLG_BASE::OnCreate();
        if (build) build(this);
        return 1;
    }
    void OnClose() override { m_cc.Destroy(); }
    int OnCommand(int id, int code, void* param) override {
        log.emplace_back(id, code, param);
        if (onCommand) onCommand(this, id, code);
        return DLG_BASE::OnCommand(id, code, param);
    }
};

// One control 'A' (id 1000) at (100, 100, 120 x 40) with the fills above.
inline void AddColourButton(UICC& cc, int id, int key, int left, int top, int width = 120, int height = 40) {
    int index = cc.AddItemAt(id, key, UIBASE_VISIBLE | UIBASE_ENABLED, left, top, width, height, nullptr, 2);
    cc.SetItemColors(index, kFills, kBorders);
}

struct MainWindow : plat::ui::WindowHandler {
    void OnPaint(HWND) override {
        if (!PrepareScreenDC(nullptr)) return;
        UI_SendPaint(UI_GetActive());
        FlushScreen();
        ReleaseScreenDC();
    }
    void OnMouseButton(HWND, plat::ui::MouseButton button, bool down, unsigned flags, int x, int y) override {
        if (button != plat::ui::kButtonLeft) return;
        if (down) UI_SendLButtonDown(UI_GetActive(), x, y, static_cast<int>(flags));
        else UI_SendLButtonUp(UI_GetActive(), x, y, static_cast<int>(flags));
    }
    void OnMouseWheel(HWND, unsigned flags, int delta, int x, int y) override {
        UI_SendMouseWheel(UI_GetActive(), static_cast<int>(flags), delta, x, y);
    }
    void OnKey(HWND, int key, bool down) override {
        if (down) UI_SendKeyDown(UI_GetActive(), key);
        else UI_SendKeyUp(UI_GetActive(), key);
    }
};

class ScreenFixture : public ::testing::Test, public tdtest::HeadlessMainWindow {
protected:
    ScreenFixture() {
        create(&handler);
        LoadUiFonts();
        ClearBackBuffer();
    }
    ~ScreenFixture() override {
        UI_ResetViewsForTesting();
        destroy();
    }
    void ClearBackBuffer() {
        uint8_t** rows = GetScreenState().rowTable;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900 * 3; ++x) rows[y][x] = kBackground;
    }
    // The back buffer's pixel as 0x00RRGGBB, like the window's.
    uint32_t backPixel(int x, int y) const {
        const uint8_t* p = GetScreenState().rowTable[y] + 3 * x;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    // The window equals the back buffer everywhere inside r.
    bool WindowMatchesBuffer(const RECT& r) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (windowPixel(x, y) != backPixel(x, y)) return false;
        return true;
    }
    // Opens and shows a screen (kept by the test, closed and freed by the fixture).
    TestScreen* OpenScreen(std::function<void(TestScreen*)> build) {
        auto* s = new TestScreen();
        s->build = std::move(build);
        s->Open(nullptr);
        s->Show(nullptr);
        owned.emplace_back(s);
        // The first paint of the whole screen, as the window gives it.
        ui.Invalidate(wnd, nullptr);
        ui.Pump();
        ui.TakeCopies(wnd);
        return s;
    }
    void Click(int x, int y) {
        ui.InjectButton(wnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(wnd, plat::ui::kButtonLeft, false, x, y);
        ui.Pump();
    }

    drawtest::FontHome home;
    MainWindow handler;
    struct Closer {
        void operator()(TestScreen* s) const {
            if (UI_IsLiveView(s)) {
                s->Close();
                delete s;
            }
        }
    };
    std::vector<std::unique_ptr<TestScreen, Closer>> owned;
};

inline uint32_t Rgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace uitest
