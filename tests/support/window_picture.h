#pragma once
// What a window of the window system shows, as a picture for the golden comparison.
#include "platform/ui/ui.h"
#include "tests/support/png_file.h"

namespace tdtest {

inline Picture WindowPicture(plat::ui::Ui& ui, HWND window) {
    Picture p;
    RECT r{};
    if (!ui.GetWindowRect(window, &r)) return p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    p.rgb.reserve(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint32_t rgb = 0;
            ui.ReadWindowPixel(window, x, y, &rgb);
            p.rgb.push_back(static_cast<char>(rgb >> 16));
            p.rgb.push_back(static_cast<char>(rgb >> 8));
            p.rgb.push_back(static_cast<char>(rgb));
        }
    return p;
}

}  // namespace tdtest
