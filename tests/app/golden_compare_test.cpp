// The comparison with the kept pictures sees what a reviewer would: a control moved by
// a few pixels, a text gone or a colour changed on a real screen fails it, while the
// screen as kept passes with the tolerance of antialiased text.
#include <gtest/gtest.h>

#include <functional>

#include "app/layout/car_info_layout.h"
#include "app/layout/window_layout.h"
#include "tests/support/golden.h"

namespace {

using tdtest::Picture;

Picture Kept(const std::string& name) {
    Picture p;
    EXPECT_TRUE(tdtest::ReadPng(tdtest::GoldenKeptPath(name), &p)) << name;
    return p;
}

unsigned char* At(Picture* p, int x, int y) { return reinterpret_cast<unsigned char*>(&p->rgb[(static_cast<size_t>(y) * p->width + x) * 3]); }

// The box's pixels drawn `dx` to the right, with what stood left of it filling the gap.
void Move(Picture* p, const RECT& box, int dx) {
    const Picture before = *p;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right + dx; ++x) {
            const int from = x - dx < box.left ? box.left - 1 : x - dx;
            const unsigned char* src = reinterpret_cast<const unsigned char*>(&before.rgb[(static_cast<size_t>(y) * p->width + from) * 3]);
            std::copy(src, src + 3, At(p, x, y));
        }
}

// The box filled with the colour of its top-left pixel: whatever it held is gone.
void Blank(Picture* p, const RECT& box) {
    unsigned char c[3];
    std::copy(At(p, box.left, box.top), At(p, box.left, box.top) + 3, c);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) std::copy(c, c + 3, At(p, x, y));
}

// Every pixel of the box that is far from its top-left one takes another colour.
void Recolour(Picture* p, const RECT& box) {
    const unsigned char* bg = At(p, box.left, box.top);
    const int r = bg[0], g = bg[1], b = bg[2];
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            unsigned char* px = At(p, x, y);
            if (std::abs(px[0] - r) + std::abs(px[1] - g) + std::abs(px[2] - b) > 96) std::swap(px[0], px[2]);
        }
}

RECT BoxRect(const LAYOUT_BOX& b) { return RECT{b.x, b.y, b.x + b.width, b.y + b.height}; }

TEST(GoldenCompare, AMovedControlALostTextAndAWrongColourFailWhereTheKeptScreenPasses) {
    if (tdtest::UpdatingGoldens()) GTEST_SKIP() << "the kept pictures are being drawn again";
    struct Case {
        const char* what;
        const char* golden;
        std::function<void(Picture*)> change;
    } cases[] = {
        {"the start button 2 px to the right", "app/car_info_ready", [](Picture* p) { Move(p, BoxRect(kCarInfoStartBox), 2); }},
        {"the close icon 3 px to the right", "app/car_info_ready", [](Picture* p) { Move(p, BoxRect(kTitleIcons[2]), 3); }},
        {"the total bar 1 px to the right", "app/car_info_downloading", [](Picture* p) { Move(p, kCarInfoTotalBar, 1); }},
        {"the software version text gone", "app/car_info_ready", [](Picture* p) { Blank(p, kCarInfoSoftwareValue); }},
        {"the state text gone", "app/car_info_downloading", [](Picture* p) { Blank(p, kCarInfoStateRect); }},
        {"the labels in another colour", "app/car_info_ready", [](Picture* p) { Recolour(p, kCarInfoTypeLabel); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture drawn = Kept(c.golden);
        ASSERT_GT(drawn.width, 0);
        EXPECT_EQ(tdtest::CompareWithGolden(drawn, c.golden, tdtest::kGoldenText), "");
        Picture changed = drawn;
        c.change(&changed);
        ASSERT_NE(changed.rgb, drawn.rgb) << "the change touched nothing";
        EXPECT_NE(tdtest::CompareWithGolden(changed, c.golden, tdtest::kGoldenText), "");
    }
}

}  // namespace
