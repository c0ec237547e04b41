// The launcher's icon: a picture with see-through corners, written out to look at.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"

#include "tray/tray_icon_image.h"

namespace {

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
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("tray_icon.png"), img.width, img.height, img.rgba));
}

}  // namespace
