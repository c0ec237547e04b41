// The launcher's icon: a picture with see-through corners, written out to look at.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>

#include "tray/tray_icon_image.h"

namespace {

void WritePng(const std::string& path, const plat::ui::TrayImage& img) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&img.rgba[static_cast<size_t>(y) * img.width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

TEST(TrayIconImage, IsAFullSquarePicture) {
    const plat::ui::TrayImage& img = tray::LoadTrayIcon();
    ASSERT_EQ(img.width, tray::kTrayIconSize);
    ASSERT_EQ(img.height, tray::kTrayIconSize);
    ASSERT_EQ(img.rgba.size(), size_t(32 * 32 * 4));
    auto alpha = [&](int x, int y) { return img.rgba[(size_t(y) * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);      // rounded corners show the panel behind
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 255);  // the card is opaque
    EXPECT_EQ(&img, &tray::LoadTrayIcon());
    WritePng(std::string(TD_TEST_OUTPUT_DIR) + "/tray_icon.png", img);
}

}  // namespace
