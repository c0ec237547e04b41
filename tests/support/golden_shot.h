#pragma once
// A screen of the main window, or a window of its own (a box, a popup), compared with
// its golden picture in tests/golden/ (tests/support/golden.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window/main_window.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/golden.h"
#include "tests/support/window_picture.h"

// The window as it shows now; the pixels inside `ignored` (an animation whose frame
// follows the ticks of a real run) are taken from the golden picture.
inline std::string WindowGolden(plat::ui::HeadlessUi& ui, HWND window, const std::string& name,
                                tdtest::GoldenTolerance tolerance = tdtest::kGoldenText,
                                const std::vector<RECT>& ignored = {}) {
    tdtest::Picture drawn = tdtest::WindowPicture(ui, window);
    if (drawn.width <= 0) return name + ": no window";
    return tdtest::CompareWithGolden(drawn, name, tolerance, ignored);
}

// The main window after a repaint of its screen.
inline std::string ScreenGolden(plat::ui::HeadlessUi& ui, HWND window, const std::string& name,
                                tdtest::GoldenTolerance tolerance = tdtest::kGoldenText,
                                const std::vector<RECT>& ignored = {}) {
    RedrawAll();
    ui.Pump();
    return WindowGolden(ui, window, name, tolerance, ignored);
}
