#pragma once
// The main window on the headless window system with a screen that notes what reaches
// it, inside a program folder of its own.
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/app_startup.h"
#include "app/state/app_data.h"
#include "app/widgets/app_skin.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "base/system.h"
#include "base/system_settings.h"
#include "platform/ui/headless/headless_ui.h"
#include "skin/font_engine.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"
#include "tests/support/app_folder.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/program_state.h"
#include "tests/support/skin_fixture.h"

class RecordingView : public UI_VW {
public:
    explicit RecordingView(int id) : UI_VW(id) {}
    void OnClose() override {}
    void OnTimer() override { events.push_back("timer"); }
    int OnLButtonDown(int x, int y, int) override { return note("down", x, y); }
    int OnLButtonUp(int x, int y, int) override { return note("up", x, y); }
    int OnMouseMove(int x, int y, int) override { return note("move", x, y); }
    int OnMouseWheel(int, int delta, int, int) override { return note("wheel", delta, 0); }
    int OnChar(unsigned c) override { return note("char", static_cast<int>(c), 0); }
    int OnKeyDown(int key) override { return note("key down", key, 0); }
    int OnKeyUp(int key) override { return note("key up", key, 0); }
    std::vector<std::string> events;

protected:
    // The test owns its screens: the registry never deletes them.
    void Destroy() override {}

private:
    int note(const char* what, int a, int b) {
        events.push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b));
        return 1;
    }
};

class ShellTest : public AppFolder {
protected:
    void SetUp() override {
        ResetAppDataForTesting();   // the card, the lists and the choices of an earlier case
        AppFolder::SetUp();
        // The window an earlier test destroyed left the program quitting, and a
        // quitting program answers every box at once.
        tdtest::ResetProgramState();
        ResetFontsForTesting();
        ResetMainWindowStateForTesting();   // the timer period and the busy hold
        CreateSystemSettings();   // the tick counter and the timer period live there
        ASSERT_TRUE(window.Create(&ui));
        hwnd = window.GetHwnd();
        ui.ShowWindow(hwnd, plat::ui::kShow);
        StartUiTimer(0);
    }
    // The main window made again with these screens' doors, as the program's start
    // opens it: the first screen comes from the window's creation.
    void RecreateWindowWithDoors(const SCREEN_DOORS& doors) {
        SetScreenDoors(doors);
        window.DestroyWindow();
        ResetQuitFlagForTesting();
        ASSERT_TRUE(window.Create(&ui));
        hwnd = window.GetHwnd();
        ui.ShowWindow(hwnd, plat::ui::kShow);
        StartUiTimer(0);
    }
    void TearDown() override {
        UI_SetActive(nullptr);
        window.DestroyWindow();
        UI_ResetViewsForTesting();
        ResetStartupForTesting();
        FreeSystemSettings();
        ResetFontsForTesting();
        ResetAppDataForTesting();
        ResetMainWindowStateForTesting();
        tdtest::ResetProgramState();
        AppFolder::TearDown();
    }
    // The program's font, and its skin bundle in the program folder, loaded as the
    // start-up loads them (FreeSkin gives them back): after the application data,
    // whose colour tables the skinned controls take their colours from.
    void LoadProgramSkin() {
        GetAppData();
        LoadTestSkin(dir_.path(), home_);
    }
    // A screen of this id becomes the active one.
    RecordingView* open(int id) {
        views.push_back(std::make_unique<RecordingView>(id));
        RecordingView* v = views.back().get();
        v->Open(nullptr);
        UI_SetActive(v);
        return v;
    }
    // One pixel of what the window shows (0x00RRGGBB).
    uint32_t Pixel(int x, int y) {
        uint32_t rgb = 0;
        ui.ReadWindowPixel(hwnd, x, y, &rgb);
        return rgb;
    }
    // What the window shows after a repaint, as a PNG in the output folder.
    void Shot(const std::string& name) {
        RedrawAll();
        ui.Pump();
        std::vector<uint8_t> rgba;
        for (int y = 0; y < kMainWindowHeight; ++y)
            for (int x = 0; x < kMainWindowWidth; ++x) {
                const uint32_t rgb = Pixel(x, y);
                rgba.insert(rgba.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF});
            }
        EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath(name), kMainWindowWidth,
                                         kMainWindowHeight, rgba));
    }

    plat::ui::HeadlessUi ui;
    CMainWindow window;
    HWND hwnd = 0;
    std::vector<std::unique_ptr<RecordingView>> views;
};
