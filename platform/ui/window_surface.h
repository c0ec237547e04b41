#pragma once
// A window's client picture as both backends keep it: 32-bit pixels, bytes B, G, R, X
// (the layout of a cairo RGB24 surface), and the update region as one rectangle.
#include <cstdint>
#include <vector>

#include "platform/ui/geometry.h"

namespace plat::ui {

class WindowSurface {
public:
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }
    uint8_t* data() { return pixels_.data(); }

    // Copies src (exclusive right/bottom) of 24-bit top-down rows to (dstX, dstY),
    // clipped to the source and to this surface. Returns the rectangle written here.
    RECT copyFrom(const uint8_t* const* rows, int srcWidth, int srcHeight, const RECT& src,
                  int dstX, int dstY);
    // 0x00RRGGBB; false outside.
    bool pixel(int x, int y, uint32_t* rgb) const;

    void invalidate(const RECT* rect);
    bool hasUpdate() const { return !IsRectEmpty(update_); }
    const RECT& update() const { return update_; }
    void validate() { update_ = RECT{0, 0, 0, 0}; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    RECT update_{0, 0, 0, 0};
};

}  // namespace plat::ui
