/*
 * Holds a picture on a 24-bit surface that the canvas owns together with its drawing context. The
 * constructor makes both, fills the picture and attaches the XDC; if no surface comes about, ok()
 * stays false, and copyFrom and savePng then do nothing. The row table is indexed from the top,
 * with pixels in B, G, R order.
 */
#include "tools/skin/canvas.h"

#include <cstring>
#include <vector>

#include "skin/png_loader.h"

namespace skintool {

Canvas::Canvas(int width, int height, COLORREF background) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) return;
    bmp_ = CreateDibSection24(width, height, &bits_);
    if (!bmp_ || !bits_) {
        // ok() tests bits_ alone, so it must be null whenever the bitmap is missing.
        bits_ = nullptr;
        return;
    }
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bmp_);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixel(x, y);
            p[0] = static_cast<uint8_t>(background >> 16);
            p[1] = static_cast<uint8_t>(background >> 8);
            p[2] = static_cast<uint8_t>(background);
        }
    xdc_.AttachDib(dc_, bits_, bmp_->rows.data(), width, height);
}

Canvas::~Canvas() {
    // The XDC lets go of the context and rows before they are destroyed, and the context goes
    // before the bitmap selected into it.
    xdc_.Detach();
    if (dc_) DeleteDC(dc_);
    if (bmp_) DeleteObject(bmp_);
}

// No range check: x and y must lie inside the picture, and ok() must hold.
uint8_t* Canvas::pixel(int x, int y) const { return bmp_->rows[y] + 3 * x; }

COLORREF Canvas::at(int x, int y) const {
    const uint8_t* p = pixel(x, y);
    return Rgb(p[2], p[1], p[0]);
}

void Canvas::copyFrom(const Canvas& src, int sx, int sy, int x, int y, int width, int height) {
    if (!ok() || !src.ok()) return;
    for (int row = 0; row < height; ++row) {
        const int fy = sy + row, ty = y + row;
        if (fy < 0 || fy >= src.height_ || ty < 0 || ty >= height_) continue;
        for (int col = 0; col < width; ++col) {
            const int fx = sx + col, tx = x + col;
            if (fx < 0 || fx >= src.width_ || tx < 0 || tx >= width_) continue;
            std::memcpy(pixel(tx, ty), src.pixel(fx, fy), 3);
        }
    }
}

bool Canvas::savePng(const std::string& winPath) const {
    if (!ok()) return false;
    // The writer takes the rows bottom-up.
    std::vector<const uint8_t*> rows(static_cast<size_t>(height_));
    for (int i = 0; i < height_; ++i) rows[i] = bmp_->rows[height_ - 1 - i];
    return CPngLoader::SaveFile(winPath.c_str(), rows.data(), width_, height_, width_ * 3);
}

}  // namespace skintool
