#pragma once
// What the virtual display shows of a GTK window, and waits for what it shows, the
// window system's loop running meanwhile. Colours are 0x00RRGGBB.
#include <cstdint>
#include <vector>

#include "platform/ui/gtk/gtk_ui.h"
#include "tests/support/wait.h"

namespace tdtest {

// The rectangle's pixels (client coordinates) as the display shows them; empty when
// they cannot be read.
inline std::vector<uint32_t> GrabDisplay(plat::ui::GtkUi* ui, HWND wnd, const RECT& r) {
    std::vector<uint32_t> px;
    if (!ui->GrabDisplayPixels(wnd, r, &px)) px.clear();
    return px;
}

// True once every pixel of the rectangle has the colour (`same`), or once one has
// another (`!same`); false after `ms` without it.
inline bool WaitForDisplayColour(plat::ui::GtkUi* ui, HWND wnd, const RECT& r, uint32_t colour, int ms,
                                 bool same = true) {
    return WaitForPumping(
        [&] {
            std::vector<uint32_t> px = GrabDisplay(ui, wnd, r);
            if (px.empty()) return false;
            for (uint32_t p : px)
                if (p != colour) return !same;
            return same;
        },
        ms, [ui] { ui->RunFor(20); });
}

}  // namespace tdtest
