/*
 * Checks the buffer size, then passes the rows top-down to libpng, which encodes them into a newly
 * opened file.
 */
#pragma once
// Writes RGBA rows as a PNG, so that a test's pictures can be looked at.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tdtest {

inline bool WriteRgbaPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // Rejects a size mismatch before the file is opened, so an existing picture survives and each
    // row pointer below stays inside the buffer: 2 x 3 pixels need 24 bytes.
    if (rgba.size() != size_t(width) * height * 4) return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(&rgba[size_t(y) * width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

}  // namespace tdtest
