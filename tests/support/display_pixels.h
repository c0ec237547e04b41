#pragma once
// What the virtual display shows of a GTK window, and waits for what it shows, the
// window system's loop running meanwhile. Colours are 0x00RRGGBB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/gtk/gtk_ui.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/wait.h"

namespace tdtest {

// The rectangle's pixels (client coordinates) as the display shows them; empty when
// they cannot be read.
inline std::vector<uint32_t> GrabDisplay(plat::ui::GtkUi* ui, HWND wnd, const RECT& r) {
    std::vector<uint32_t> px;
    if (!ui->GrabDisplayPixels(wnd, r, &px)) px.clear();
    return px;
}

inline bool WriteDisplayPng(const std::string& path, int width, int height, const std::vector<uint32_t>& px) {
    if (width <= 0 || height <= 0 || px.size() != size_t(width) * height) return false;
    std::vector<uint8_t> rgba;
    rgba.reserve(px.size() * 4);
    for (uint32_t p : px) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
    return WriteRgbaPng(path, width, height, rgba);
}

// A display wait that gave up leaves what it last read for a look: the rectangle's
// pixels and the whole window as the display shows it then, named after the case
// (<suite>.<case>-display-<n>-rect.png and -window.png in the output folder).
inline void KeepGivenUpDisplay(plat::ui::GtkUi* ui, HWND wnd, const RECT& r, const std::vector<uint32_t>& last) {
    static int given = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test ? test->test_suite_name() : "run") + "." +
                             (test ? test->name() : "outside") + "-display-" + std::to_string(++given);
    const std::string rectPath = OutputPath(name + "-rect.png");
    const bool rectKept = WriteDisplayPng(rectPath, r.right - r.left, r.bottom - r.top, last);
    int width = 0, height = 0;
    const bool windowKept = ui->QueryDisplayGeometry(wnd, &width, &height) &&
                            WriteDisplayPng(OutputPath(name + "-window.png"), width, height,
                                            GrabDisplay(ui, wnd, RECT{0, 0, width, height}));
    printf("The display wait at (%ld,%ld)-(%ld,%ld) gave up: %s%s\n", (long)r.left, (long)r.top, (long)r.right,
           (long)r.bottom, rectKept ? rectPath.c_str() : "nothing read", windowKept ? ", the window beside it" : "");
    fflush(stdout);
}

// True once the rectangle's pixels as the display shows them satisfy shows(pixels);
// *last then holds them. False after `ms` without it, the pixels last read kept
// (KeepGivenUpDisplay).
template <typename F>
bool WaitForDisplay(plat::ui::GtkUi* ui, HWND wnd, const RECT& r, F shows, int ms = kEventWaitMs,
                    std::vector<uint32_t>* last = nullptr) {
    std::vector<uint32_t> px, seen;
    const bool shown = WaitForPumping(
        [&] {
            px = GrabDisplay(ui, wnd, r);
            if (px.empty()) return false;
            seen = px;
            return shows(px);
        },
        ms, [ui] { ui->RunFor(20); });
    if (!shown) KeepGivenUpDisplay(ui, wnd, r, seen);
    if (last) last->swap(seen);
    return shown;
}

// True once every pixel of the rectangle has the colour (`same`), or once one has
// another (`!same`); false after `ms` without it.
inline bool WaitForDisplayColour(plat::ui::GtkUi* ui, HWND wnd, const RECT& r, uint32_t colour, int ms,
                                 bool same = true) {
    return WaitForDisplay(
        ui, wnd, r,
        [&](const std::vector<uint32_t>& px) {
            for (uint32_t p : px)
                if (p != colour) return !same;
            return same;
        },
        ms);
}

}  // namespace tdtest
