#pragma once
// Pixels as the display shows them, for the backend's test hooks.
#include <gdk/gdk.h>

#include <cstdint>
#include <vector>

namespace plat::ui {

// The rectangle (x, y, w, h) of a GdkWindow, row by row as 0x00RRGGBB. False when the
// display gives nothing.
bool ReadGdkPixels(GdkWindow* window, int x, int y, int w, int h, std::vector<uint32_t>* out);

}  // namespace plat::ui
