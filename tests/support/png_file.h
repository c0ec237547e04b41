#pragma once
// 8-bit RGB PNG files (libpng): what the drawing tests compare and leave for a look.
#include <string>

namespace tdtest {

// An RGB picture, rows top-down, three bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
};

bool WritePng(const std::string& hostPath, int width, int height, const std::string& rgbRows);
bool ReadPng(const std::string& hostPath, int* width, int* height, std::string* rgbRows);
inline bool WritePng(const std::string& hostPath, const Picture& p) { return WritePng(hostPath, p.width, p.height, p.rgb); }
inline bool ReadPng(const std::string& hostPath, Picture* p) { return ReadPng(hostPath, &p->width, &p->height, &p->rgb); }

// The part of a picture from (left, top), width x height, cut to the picture.
inline Picture CropPicture(const Picture& p, int left, int top, int width, int height) {
    Picture out;
    if (left < 0) width += left, left = 0;
    if (top < 0) height += top, top = 0;
    if (left + width > p.width) width = p.width - left;
    if (top + height > p.height) height = p.height - top;
    if (width <= 0 || height <= 0) return out;
    out.width = width;
    out.height = height;
    for (int y = top; y < top + height; ++y) out.rgb.append(p.rgb, (static_cast<size_t>(y) * p.width + left) * 3, static_cast<size_t>(width) * 3);
    return out;
}

}  // namespace tdtest
