#pragma once
// A picture being drawn: a 24-bit surface bound to a drawing context, with the few
// pixel operations the skin tool needs besides the context's own (copies between
// pictures, PNG out).
#include <cstdint>
#include <string>

#include "skin/gdi.h"
#include "skin/xdc.h"

namespace skintool {

// 0xAABBGGRR as the drawing context takes it.
constexpr COLORREF Rgb(int r, int g, int b, int a = 255) {
    return (static_cast<COLORREF>(a) << 24) | (static_cast<COLORREF>(b) << 16) | (static_cast<COLORREF>(g) << 8) |
           static_cast<COLORREF>(r);
}

class Canvas {
public:
    Canvas(int width, int height, COLORREF background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const { return bits_ != nullptr; }
    XDC& xdc() { return xdc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // B, G, R bytes of a pixel inside the picture; rows[0] is the top row.
    uint8_t* pixel(int x, int y) const;
    COLORREF at(int x, int y) const;
    // Copies a width × height block of another picture to (x, y); parts outside
    // either picture are left out.
    void copyFrom(const Canvas& src, int sx, int sy, int x, int y, int width, int height);
    // 8-bit RGB PNG through the project's writer; the path is in the program's form.
    bool savePng(const std::string& winPath) const;

private:
    int width_, height_;
    uint8_t* bits_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HDC dc_ = nullptr;
    XDC xdc_;
};

}  // namespace skintool
