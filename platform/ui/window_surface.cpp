/*
 * Holds a window's pixels and the one rectangle still to be repainted. Resizing wipes both.
 * Copying expands clipped 24-bit rows into the 32-bit buffer and reports what it wrote, but leaves
 * the update rectangle alone; only invalidate makes that grow.
 */
#include "platform/ui/window_surface.h"

#include <algorithm>

namespace plat::ui {

void WindowSurface::resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    update_ = RECT{0, 0, 0, 0};
}

RECT WindowSurface::copyFrom(const uint8_t* const* rows, int srcWidth, int srcHeight,
                             const RECT& src, int dstX, int dstY) {
    if (!rows) return RECT{0, 0, 0, 0};
    // Clip to the source first, shifting the destination with it, then to this surface.
    LONG sl = src.left, st = src.top, sr = src.right, sb = src.bottom;
    LONG dx = dstX, dy = dstY;
    // A source left of -5 with dstX 10 becomes 0 and 15, so the remaining pixels land where they
    // would have without clipping.
    if (sl < 0) { dx -= sl; sl = 0; }
    if (st < 0) { dy -= st; st = 0; }
    sr = std::min<LONG>(sr, srcWidth);
    sb = std::min<LONG>(sb, srcHeight);
    // Here dx is negative, so subtracting it skips source columns: dx -3 moves sl right by 3.
    if (dx < 0) { sl -= dx; dx = 0; }
    if (dy < 0) { st -= dy; dy = 0; }
    LONG w = std::min<LONG>(sr - sl, width_ - dx);
    LONG h = std::min<LONG>(sb - st, height_ - dy);
    if (w <= 0 || h <= 0) return RECT{0, 0, 0, 0};
    for (LONG y = 0; y < h; ++y) {
        const uint8_t* in = rows[st + y] + static_cast<size_t>(sl) * 3;
        uint8_t* out = pixels_.data() + (static_cast<size_t>(dy + y) * width_ + dx) * 4;
        for (LONG x = 0; x < w; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }
    }
    return RECT{dx, dy, dx + w, dy + h};
}

bool WindowSurface::pixel(int x, int y, uint32_t* rgb) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    const uint8_t* p = pixels_.data() + (static_cast<size_t>(y) * width_ + x) * 4;
    *rgb = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    return true;
}

// Null marks the whole surface; a given rectangle is clipped to it first.
void WindowSurface::invalidate(const RECT* rect) {
    RECT all{0, 0, width_, height_};
    RECT r = rect ? IntersectRect(*rect, all) : all;
    update_ = UnionRect(update_, r);
}

}  // namespace plat::ui
