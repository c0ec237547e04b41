/*
 * Writes and reads PNG files through libpng, as 8-bit RGB rows from top to bottom with no padding
 * between them. Both directions return false on failure.
 */
#include "tests/support/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace tdtest {

bool WritePng(const std::string& hostPath, int width, int height, const std::string& rgbRows) {
    // A 4 x 2 picture needs exactly 24 bytes; anything shorter would let the row pointers below
    // run past the string.
    if (width <= 0 || height <= 0 || rgbRows.size() != static_cast<size_t>(width) * height * 3) return false;
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back here with a nonzero value. The block is then
    // skipped, ok stays false, and the clean-up below still runs.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(rgbRows.data() + static_cast<size_t>(y) * width * 3));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose() stands first so that the file is closed even when ok is false; its own failure
    // counts too, since buffered data may only be written then.
    return std::fclose(f) == 0 && ok;
}

bool ReadPng(const std::string& hostPath, int* width, int* height, std::string* rgbRows) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, hostPath.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgbRows->assign(PNG_IMAGE_SIZE(image), '\0');
    // A row stride of 0 means tightly packed rows. On failure the width and height are left alone,
    // but rgbRows has already been overwritten.
    if (!png_image_finish_read(&image, nullptr, &(*rgbRows)[0], 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

}  // namespace tdtest
