#pragma once
// A 900 x 600 window of the program's class on the headless window system, made the
// main window with the skin's back buffer: the headless counterpart of gtk_window.h
// for the fixtures that drive the back buffer and the screens.
#include <cstdint>

#include "platform/ui/headless/headless_ui.h"
#include "skin/screen_buffer.h"

namespace tdtest {

class HeadlessMainWindow {
public:
    ~HeadlessMainWindow() { destroy(); }

    // Makes the window for `handler` (shown unless told otherwise), makes it the main
    // window and gives it a back buffer of its size.
    void create(plat::ui::WindowHandler* handler, bool show = true) {
        plat::ui::WindowSpec desc;
        desc.className = "TOLLIVANEDUNMERE";
        desc.title = "Tollivane Dunmere";
        desc.width = 900;
        desc.height = 600;
        desc.handler = handler;
        wnd = ui.CreateWindow(desc);
        if (show) ui.ShowWindow(wnd, plat::ui::kShow);
        SetMainWnd(wnd);
        CreateBackBuffer(900, 600, 900, 600, 0);
    }
    // The back buffer goes and the window is no longer the main one; harmless twice.
    void destroy() {
        if (!wnd) return;
        DestroyBackBuffer();
        SetMainWnd(0);
        wnd = 0;
    }
    // What the window shows at (x, y) as 0x00RRGGBB; 0xDEADBEEF when it cannot be read.
    uint32_t windowPixel(int x, int y) {
        uint32_t rgb = 0xDEADBEEF;
        ui.ReadWindowPixel(wnd, x, y, &rgb);
        return rgb;
    }

    plat::ui::HeadlessUi ui;
    HWND wnd = 0;
};

}  // namespace tdtest
