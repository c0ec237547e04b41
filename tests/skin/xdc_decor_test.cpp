// The decorative painters: progress bars and the marquee by their arithmetic, the
// tool tip kept inside the surface (against small golden images), and the needles,
// markers, balloon and gradient rows drawing where they should.
#include <gtest/gtest.h>

#include <string>

#include "skin/font_engine.h"
#include "skin/xdc.h"
#include "tests/skin/draw_fixture.h"

using drawtest::Pixel;
using drawtest::Surface;

namespace {

constexpr COLORREF kBack = 0xFF00FF00;   // green
constexpr COLORREF kBar = 0xFF0000FF;    // red
const Pixel kRed{255, 0, 0};

// Bar pixels in row y from x on.
int RunOf(const Surface& s, int x, int y, Pixel p) {
    int n = 0;
    while (x + n < s.width() && s.at(x + n, y) == p) ++n;
    return n;
}

}  // namespace

TEST(Decor, ProgressBarWidthAndHeight) {
    struct Case {
        unsigned value, total;
        int bar;   // of an inner size of 100
    } cases[] = {
        {0, 100, 0}, {50, 100, 50}, {150, 100, 100}, {5, 0, 0}, {10000000, 20000000, 50},
        {4000000000u, 4000000000u, 100}, {1, 3, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " / " + std::to_string(c.total));
        Surface s(130, 130);
        s.xdc().SetPenInt(0, 1, 0xFF000000);
        const RECT r{5, 5, 107, 25};   // inner width 100
        s.xdc().DrawProgressBar(&r, c.total, c.value, kBack, kBar);
        EXPECT_EQ(RunOf(s, 6, 15, kRed), c.bar);
        EXPECT_FALSE(s.changedOutside(RECT{4, 4, 109, 27}));

        Surface v(40, 130);
        v.xdc().SetPenInt(0, 1, 0xFF000000);
        const RECT rv{5, 5, 25, 106};   // inner height 100
        v.xdc().DrawProgressBarV(&rv, c.total, c.value, kBack, kBar);
        int h = 0;
        while (h < 101 && v.at(15, 105 - h) == kRed) ++h;
        EXPECT_EQ(h, c.bar);
    }
}

TEST(Decor, MarqueeHeadFollowsThePositionAndPeriodZeroDrawsOnlyTheFrame) {
    Surface s(130, 40);
    s.xdc().SetPenInt(0, 1, 0xFF000000);
    const RECT r{5, 5, 107, 25};   // 102 wide: block width 10 for period 10
    s.xdc().DrawProgressMarquee(&r, 10, 15, kBack, kBar);   // position 5: head at 6 + 50
    EXPECT_EQ(RunOf(s, 56, 15, kRed), 10);
    // The two blocks behind the head are lighter than it and still red-tinted.
    const Pixel behind = s.at(50, 15), further = s.at(40, 15);
    EXPECT_GT(behind.r, further.r);
    EXPECT_LT(behind.r, 255);
    EXPECT_GT(behind.g, 0);

    Surface z(130, 40);
    z.xdc().SetPenInt(0, 1, 0xFF000000);
    z.xdc().DrawProgressMarquee(&r, 0, 3, kBack, kBar);
    for (int x = 6; x < 106; ++x) ASSERT_EQ(z.at(x, 15), (Pixel{0, 255, 0})) << x;
}

// The head is cut at the rectangle's right edge: with a period of 1 it starts one
// pixel in and is as wide as the whole bar, which would paint over the right outline
// (drawn on the column at r.right).
TEST(Decor, MarqueeStaysInsideItsFrame) {
    const RECT r{5, 5, 107, 25};
    const RECT frame{5, 5, 108, 26};
    for (unsigned period : {1u, 2u, 3u}) {
        SCOPED_TRACE(period);
        Surface s(130, 40);
        s.xdc().SetPenInt(0, 1, 0xFF000000);
        s.xdc().DrawProgressMarquee(&r, period, period - 1, kBack, kBar);   // the last position
        EXPECT_FALSE(s.changedOutside(frame));
        EXPECT_EQ(s.at(107, 15), (Pixel{0, 0, 0})) << "the right outline stays";
    }
    Surface one(130, 40);
    one.xdc().SetPenInt(0, 1, 0xFF000000);
    one.xdc().DrawProgressMarquee(&r, 1, 0, kBack, kBar);
    EXPECT_EQ(RunOf(one, 6, 15, kRed), 101) << "from one pixel in up to the outline";
}

class ToolTipTest : public ::testing::Test {
protected:
    ToolTipTest() { LoadUiFonts(); }
    drawtest::FontHome home_;
};

TEST_F(ToolTipTest, KeptInsideTheSurfaceAndBelowThePointNearTheTop) {
    struct Case {
        const char* name;
        int x, y;
    } cases[] = {
        {"tooltip_middle", 100, 70},   // room above: the box sits above the point
        {"tooltip_corner", 4, 6},      // top-left corner: pushed right, flipped below
        {"tooltip_right", 196, 70},    // right edge: pushed left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(200, 100);
        s.xdc().SetFontSize(14);
        s.xdc().SetTextColor(0xFFFFFFFF);
        s.xdc().DrawToolTip(c.x, c.y, "Tip", 1);
        const RECT box = s.changedBox();
        // Ten pixels from the sides; the pointer may reach the point itself.
        EXPECT_GE(box.left, std::min(10, c.x));
        EXPECT_LE(box.right, std::max(190, c.x + 1));
        if (c.y < 30) EXPECT_GT(box.bottom, c.y + 20);   // below the point
        else EXPECT_LE(box.bottom, c.y + 1);
        EXPECT_EQ(drawtest::CompareWithGolden(s, c.name, 24, 8), "");
    }
}

TEST(Decor, NeedlesMarkersBalloonDashesAndGradientsDrawWhereTheyShould) {
    constexpr double kHalfPi = 1.5707963267948966;
    const Pixel black{0, 0, 0};
    {
        Surface s(200, 120, black);
        // Angle 0: the red half points up, the blue half down.
        s.xdc().DrawCompassNeedle(30, 40, 0, 1);
        EXPECT_GT(s.at(30, 32).r, 200);
        EXPECT_GT(s.at(30, 48).b, 200);
        EXPECT_FALSE(s.changedOutside(RECT{20, 22, 41, 58}));
    }
    {
        Surface s(200, 120, black);
        s.xdc().DrawGaugeNeedle(100, 0, 160, 60, 0);   // centre (130, 30), twice the size
        EXPECT_GT(s.at(130, 15).r, 200);
        EXPECT_GT(s.at(130, 45).b, 200);
        EXPECT_FALSE(s.changedOutside(RECT{114, 0, 147, 61}));
    }
    {
        Surface s(200, 120, black);
        s.xdc().DrawArrowMarker(100, 60, kHalfPi, 2, 0xFF00FF00, 0x000000FF);   // pointing up
        EXPECT_EQ(s.at(100, 55), (Pixel{0, 255, 0}));
        // The outline is opaque whatever its colour's alpha says.
        EXPECT_GT(s.at(100, 45).r, 100);
        const RECT box = s.changedBox();
        EXPECT_FALSE(s.changedOutside(RECT{80, 35, 121, 81})) << box.left << "," << box.top << " " << box.right << ","
                                                              << box.bottom;
    }
    {
        Surface s(200, 120, black);
        const RECT r{20, 40, 120, 90};
        s.xdc().DrawBalloon(&r, 0, 8, 8, 8, 8, 0xFFFFFFFF, 70, 20);
        EXPECT_EQ(s.at(70, 65), (Pixel{255, 255, 255}));
        EXPECT_EQ(s.at(68, 36), (Pixel{255, 255, 255}));   // the tail
        EXPECT_EQ(s.at(30, 30), black);
        Surface none(200, 120, black);
        none.xdc().DrawBalloon(&r, 0, 8, 8, 8, 8, 0x00FFFFFF, 70, 20);
        EXPECT_EQ(none.countChanged(), 0);
    }
    {
        // The pulse: a red dot of radius 2 and a ring of radius step × unit that fades.
        Surface s(200, 120, black);
        s.xdc().DrawPulse(100, 60, 5, 4);
        EXPECT_GT(s.at(100, 60).r, 200);
        EXPECT_GT(s.at(120, 60).r, 60);   // on the ring, 20 out
        EXPECT_EQ(s.at(110, 60), black);
        EXPECT_FALSE(s.changedOutside(RECT{75, 35, 126, 86}));
        Surface gone(200, 120, black);
        gone.xdc().DrawPulse(100, 60, 15, 4);   // alpha 0: only the dot
        EXPECT_FALSE(gone.changedOutside(RECT{90, 50, 111, 71}));
    }
    {
        Surface s(200, 120, black);
        s.xdc().SetPenInt(0, 2, 0xFFFFFFFF);
        const RECT line{10, 100, 190, 100};
        s.xdc().DrawDashLine(&line, 10, 10);
        EXPECT_GT(s.at(15, 100).r, 100);
        EXPECT_EQ(s.at(25, 100), black);
        EXPECT_GT(s.at(35, 100).r, 100);
        // Three dash and gap pairs, then the pattern again: 5 on, 5 off, 10 on, 10 off,
        // 20 on, 10 off, from x = 10.
        Surface three(200, 120, black);
        three.xdc().SetPenInt(0, 2, 0xFFFFFFFF);
        const RECT row{10, 50, 190, 50};
        three.xdc().DrawDashLine3(&row, 5, 5, 10, 10, 20, 10);
        struct Probe {
            int x;
            bool lit;
        } probes[] = {{12, true}, {17, false}, {25, true}, {35, false}, {50, true}, {65, false}, {72, true}, {77, false}};
        for (const Probe& p : probes) EXPECT_EQ(three.at(p.x, 50).r > 100, p.lit) << "x " << p.x;
        EXPECT_FALSE(three.changedOutside(RECT{8, 48, 192, 53}));
    }
    {
        Surface s(200, 120, black);
        const uint8_t colors[8] = {255, 0, 0, 0, 0, 0, 255, 0};
        const POINT at{10, 10};
        s.xdc().DrawGradientBox(&at, 150, 20, colors, 1.0, 0, 0);
        const Pixel left = s.at(11, 20), middle = s.at(85, 20);
        EXPECT_GT(left.r, 150);
        EXPECT_LT(left.b, 50);
        EXPECT_GT(middle.b, 60);
        EXPECT_LT(middle.r, left.r);
        EXPECT_FALSE(s.changedOutside(RECT{10, 10, 160, 30}));
        Surface dots(200, 120, black);
        dots.xdc().DrawGradientDots(&at, 3, 5, 5, 4, colors, 1.0);
        EXPECT_GT(dots.at(10, 10).r, 150);
        EXPECT_GT(dots.at(24, 10).r, 100);   // the second dot, 14 pixels on
        EXPECT_EQ(dots.at(17, 10), black);
        // Squares of 8 × 6 every 16 pixels, filled in one pass with the same gradient.
        Surface squares(200, 120, black);
        squares.xdc().DrawGradientSquares(&at, 3, 8, 6, colors, 1.0, 0.0);
        EXPECT_GT(squares.at(11, 12).r, 150);
        EXPECT_EQ(squares.at(20, 12), black) << "the gap between two squares";
        EXPECT_FALSE(squares.at(28, 12) == black) << "the second square";
        EXPECT_FALSE(squares.at(45, 15) == black) << "the third square";
        EXPECT_EQ(squares.at(45, 17), black) << "below the squares";
        EXPECT_FALSE(squares.changedOutside(RECT{10, 10, 58, 16}));
        EXPECT_GT(squares.at(44, 12).b, squares.at(12, 12).b) << "the gradient runs on from square to square";
    }
}
