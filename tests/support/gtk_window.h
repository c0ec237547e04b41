#pragma once
// A window of the GTK backend on the test's display (a virtual X server), and a wait
// that keeps the window system's loop running meanwhile.
#include <memory>

#include "platform/ui/gtk/gtk_ui.h"
#include "tests/support/wait.h"

namespace tdtest {

class GtkWindow {
public:
    // Connects to the display and makes a window of the program's class and title for
    // `handler`, not shown yet. False without a display or a window.
    bool create(plat::ui::WindowHandler* handler, int width = 900, int height = 600) {
        ui = plat::ui::GtkUi::Create();
        if (!ui) return false;
        plat::ui::WindowSpec desc;
        desc.className = "TOLLIVANEDUNMERE";
        desc.title = "Tollivane Dunmere";
        desc.width = width;
        desc.height = height;
        desc.handler = handler;
        wnd = ui->CreateWindow(desc);
        return wnd != 0;
    }
    void show() { ui->ShowWindow(wnd, plat::ui::kShow); }
    template <class F>
    bool waitFor(F done, int ms = kEventWaitMs) {
        return WaitForPumping(done, ms, [this] { ui->RunFor(20); });
    }

    std::unique_ptr<plat::ui::GtkUi> ui;
    HWND wnd = 0;
};

}  // namespace tdtest
