// Vector shapes of the XDC: fills, borders with open and per-side edges, gradients,
// lines, polygons and ellipses, by their pixels and against golden images.
#include <gtest/gtest.h>

#include <climits>

#include <agg_gamma_functions.h>

#include "skin/xdc.h"
#include "skin/xdc_pipeline.h"
#include "tests/skin/draw_fixture.h"

using drawtest::Pixel;
using drawtest::Surface;

namespace {

constexpr COLORREF kRed = 0xFF0000FF;
constexpr COLORREF kBlue = 0xFFFF0000;
const Pixel kWhite{255, 255, 255};
const Pixel kRedPx{255, 0, 0};
const Pixel kBluePx{0, 0, 255};

bool IsWhite(Pixel p) { return p == kWhite; }

}  // namespace

TEST(XdcShapes, FillRectCoversExactlyItsPixels) {
    Surface s(40, 30);
    RECT r{5, 6, 15, 20};
    s.xdc().FillRect(&r, kRed);
    EXPECT_EQ(s.changedBox().left, 5);
    EXPECT_EQ(s.changedBox().top, 6);
    EXPECT_EQ(s.changedBox().right, 15);
    EXPECT_EQ(s.changedBox().bottom, 20);
    EXPECT_EQ(s.countChanged(), 10 * 14);
    EXPECT_EQ(s.at(5, 6), kRedPx);
    EXPECT_EQ(s.at(14, 19), kRedPx);

    s.fill(kWhite);
    s.xdc().FillRectXYWH(1, 2, 3, 4, kBlue);
    EXPECT_EQ(s.countChanged(), 12);
    EXPECT_EQ(s.xdc().FillRectOk(&r, kBlue), 1);
}

TEST(XdcShapes, GeometryFarOutsideIsClippedToTheSurface) {
    Surface s(20, 10);
    // Far beyond what a 24.8 fixed-point coordinate holds (about 8.4 million pixels).
    struct Case {
        const char* name;
        RECT r;
        int changed;
    } cases[] = {
        {"covering", {-20000, -20000, 20000, 20000}, 200},
        {"ten million out", {-10000000, -10000000, 10000000, 10000000}, 200},
        {"a band from two billion left", {-2000000000, 2, 2000000000, 5}, 60},
        {"a column from far above", {3, -50000000, 7, 4}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.fill(kWhite);
        s.xdc().FillRect(&c.r, kRed);
        EXPECT_EQ(s.countChanged(), c.changed);
    }
    s.fill(kWhite);
    const POINT far[3] = {{-30000000, -30000000}, {30000000, 5}, {-30000000, 30000000}};
    s.xdc().DrawPolygon(far, 3, kRed, 0);
    EXPECT_GT(s.countChanged(), 100) << "a polygon with far vertices covers most of the surface";
    // A shape wholly outside changes nothing.
    s.fill(kWhite);
    RECT away{100, 100, 200, 200};
    s.xdc().DrawShape(&away, 0, 4, 4, 4, 4, kRed, 0, 0);
    EXPECT_EQ(s.countChanged(), 0);
}

TEST(XdcShapes, ThinPenLinesFallOnPixelCentres) {
    Surface s(60, 40);
    // Pen 1: one crisp row on integer coordinates.
    s.xdc().SetPen(0, 1, kRed);
    s.xdc().DrawLine(10, 20, 50, 20, 0);
    for (int x = 10; x < 50; ++x) ASSERT_EQ(s.at(x, 20), kRedPx) << x;
    EXPECT_TRUE(IsWhite(s.at(30, 19)));
    EXPECT_TRUE(IsWhite(s.at(30, 21)));

    // Pen 2: no offset; the stroke covers the rows on both sides of y = 20.
    s.fill(kWhite);
    s.xdc().SetPen(0, 2, kRed);
    s.xdc().DrawLine(10, 20, 50, 20, 1);
    EXPECT_EQ(s.at(30, 19), kRedPx);
    EXPECT_EQ(s.at(30, 20), kRedPx);
    EXPECT_TRUE(IsWhite(s.at(30, 18)));
    EXPECT_TRUE(IsWhite(s.at(30, 21)));

    // A 1-pixel outline: the rectangle's edges as single rows and columns.
    s.fill(kWhite);
    s.xdc().SetPen(0, 1, kBlue);
    s.xdc().DrawRect(5, 5, 25, 15);
    EXPECT_EQ(s.at(15, 5), kBluePx);
    EXPECT_EQ(s.at(15, 15), kBluePx);
    EXPECT_EQ(s.at(5, 10), kBluePx);
    EXPECT_EQ(s.at(25, 10), kBluePx);
    EXPECT_TRUE(IsWhite(s.at(15, 10)));
    EXPECT_TRUE(IsWhite(s.at(15, 4)));
    EXPECT_TRUE(IsWhite(s.at(15, 16)));
}

TEST(XdcShapes, NothingIsDrawnWithoutPenOrPoints) {
    Surface s(30, 30);
    const POINT pts[3] = {{2, 2}, {20, 2}, {20, 20}};
    // Fresh binding: pen width 0.
    s.xdc().DrawRect(2, 2, 20, 20);
    s.xdc().DrawLine(2, 2, 20, 20, 1);
    s.xdc().DrawPolyline(pts, 3);
    RECT r{2, 2, 20, 20};
    s.xdc().DrawShape(&r, 0, 3, 3, 3, 3, 0x00FFFFFF, 0, 0);
    EXPECT_EQ(s.countChanged(), 0);
    s.xdc().SetPen(0, 2, kRed);
    s.xdc().DrawPolyline(pts, 0);
    s.xdc().StrokePolyline(pts, -1);
    s.xdc().DrawPolygon(pts, 0, kRed, 1);
    EXPECT_EQ(s.countChanged(), 0);
    // An XDC without a surface ignores every shape.
    XDC detached;
    detached.SetPen(0, 2, kRed);
    detached.FillRect(&r, kRed);
    detached.DrawShape(&r, 0, 3, 3, 3, 3, kRed, 0, 1);
    detached.DrawPolyline(pts, 3);
}

TEST(XdcShapes, PolylinesPolygonsAndEllipses) {
    Surface s(80, 60);
    s.xdc().SetPen(0, 1, kRed);
    const POINT corner[3] = {{10, 10}, {40, 10}, {40, 40}};
    s.xdc().DrawPolyline(corner, 3);
    EXPECT_EQ(s.at(25, 10), kRedPx);
    EXPECT_EQ(s.at(40, 25), kRedPx);
    EXPECT_TRUE(IsWhite(s.at(25, 25))) << "open: no edge back to the start";

    s.fill(kWhite);
    const POINT tri[3] = {{10, 50}, {70, 50}, {40, 10}};
    s.xdc().DrawPolygon(tri, 3, kBlue, 1);
    EXPECT_EQ(s.at(40, 40), kBluePx);
    EXPECT_EQ(s.at(40, 50), kRedPx) << "outline in the pen";
    EXPECT_TRUE(IsWhite(s.at(12, 12)));

    s.fill(kWhite);
    const double triD[6] = {10.5, 50, 70, 50, 40, 10};
    s.xdc().DrawPolygonD(triD, 3, kBlue, 0);
    EXPECT_EQ(s.at(40, 40), kBluePx);

    s.fill(kWhite);
    s.xdc().FillEllipse(10, 10, 50, 30, kBlue);
    RECT box = s.changedBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 50);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.bottom, 30);
    EXPECT_EQ(s.at(30, 20), kBluePx);
    EXPECT_TRUE(IsWhite(s.at(11, 11))) << "the corners stay free";

    s.fill(kWhite);
    s.xdc().DrawEllipse(10, 10, 50, 50, kBlue, kRed, 3);
    EXPECT_EQ(s.at(30, 30), kBluePx);
    EXPECT_EQ(s.at(30, 10), kRedPx);
    EXPECT_EQ(s.at(10, 30), kRedPx);

    // The same through a RECT, and by centre and radii with few or chosen steps.
    Surface viaRect(80, 60);
    const RECT er{10, 10, 50, 50};
    viaRect.xdc().DrawEllipseRect(&er, kBlue, kRed, 3);
    EXPECT_EQ(viaRect.rgbRows(), s.rgbRows());
    viaRect.xdc().DrawEllipseRect(nullptr, kBlue, kRed, 3);

    s.fill(kWhite);
    s.xdc().FillEllipseXY(40, 30, 20, 10, 4, kBlue);   // four segments: a diamond
    EXPECT_EQ(s.at(40, 30), kBluePx);
    EXPECT_EQ(s.at(58, 30).b, 255) << "near the right tip";
    EXPECT_TRUE(IsWhite(s.at(52, 35))) << "the diamond cuts where the ellipse would not";
    Surface smooth(80, 60);
    smooth.xdc().FillEllipseXY(40, 30, 20, 10, 0, kBlue);   // AGG chooses the steps
    EXPECT_EQ(smooth.at(52, 35), kBluePx);
    const RECT sb = smooth.changedBox();
    EXPECT_EQ(sb.left, 20);
    EXPECT_EQ(sb.right, 60);
    EXPECT_EQ(sb.top, 20);
    EXPECT_EQ(sb.bottom, 40);

    s.fill(kWhite);
    s.xdc().DrawEllipseXY(40, 30, 10, 10, 0, kBlue, 1);  // AGG chooses the steps
    EXPECT_EQ(s.at(40, 30), kBluePx);
    EXPECT_GT(s.at(40, 20).r, s.at(40, 20).b) << "a 1-pixel outline over the top edge";
}

// Ellipses of boxes that reach the int limits: centre and radii by halves in 64 bits,
// a bounded number of segments, nothing overflowed (the sanitizer build checks that).
TEST(XdcShapes, EllipsesOfBoxesAtTheIntLimits) {
    struct Case {
        const char* name;
        RECT box;
        int changed;
    } cases[] = {
        {"the whole range: the surface lies inside", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 200},
        {"turned round", {INT_MAX, INT_MAX, INT_MIN, INT_MIN}, 200},
        {"a thin band through the surface", {INT_MIN, 4, INT_MAX, 6}, 40},
        {"wholly right of the surface", {INT_MAX - 10, 0, INT_MAX, 10}, 0},
        {"wholly above it", {0, INT_MIN, 20, INT_MIN + 100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface fill(20, 10), drawn(20, 10);
        fill.xdc().FillEllipse(c.box.left, c.box.top, c.box.right, c.box.bottom, kBlue);
        EXPECT_EQ(fill.countChanged(), c.changed);
        drawn.xdc().DrawEllipse(c.box.left, c.box.top, c.box.right, c.box.bottom, kBlue, kRed, 1);
        if (c.changed == 0) {
            EXPECT_EQ(drawn.countChanged(), 0);
        }
    }
}

TEST(XdcShapes, PolylineGammaStaysForLaterDrawing) {
    Surface s(40, 40);
    XdcRasterizer& ras = SharedRasterizer();
    EXPECT_EQ(ras.apply_gamma(128), 128u);
    s.xdc().SetPen(0, 2, kRed);
    const double xy[4] = {5, 5, 30, 30};
    s.xdc().DrawPolylineOffset(xy, 2, 2.0f, 3);
    EXPECT_EQ(ras.apply_gamma(128), 64u);  // round(255 × (128/255)²)
    EXPECT_EQ(s.at(20, 20), kRedPx) << "drawn through (x + 3, y + 3)";
    s.xdc().DrawPolylineOffset(xy, 2, 0.0f, 0);
    EXPECT_EQ(ras.apply_gamma(128), 64u) << "a gamma of 0 leaves the table";
    // The table stays for the rest of the process: the later cases draw with the
    // identity again.
    ras.gamma(agg::gamma_none());
}

TEST(XdcShapes, ShadowFillOnlyIsTranslucentWithoutBorder) {
    Surface s(60, 40);
    s.xdc().SetPen(0, 2, kRed);
    RECT r{10, 10, 50, 30};
    s.xdc().DrawShape(&r, XDC_SHAPE_FILL_ONLY, 4, 4, 4, 4, 0x26000000, 0, 0);
    Pixel p = s.at(30, 20);
    EXPECT_NEAR(p.r, 255 - 0x26, 2);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    // Only grey: no red border anywhere.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(s.at(x, y).r, s.at(x, y).b) << x << "," << y;
}

TEST(XdcShapes, TransparentFillPaintsOnlyTheBorder) {
    Surface s(60, 40);
    s.xdc().SetPen(0, 2, kRed);
    RECT r{10, 10, 50, 30};
    s.xdc().DrawShape(&r, 0, 0, 0, 0, 0, 0x00FFFFFF & 0x00123456, 0, 0);
    EXPECT_TRUE(IsWhite(s.at(30, 20)));
    EXPECT_EQ(s.at(30, 10), kRedPx);
    EXPECT_EQ(s.at(10, 20), kRedPx);
    // noFill wins over an opaque fill too.
    s.fill(kWhite);
    s.xdc().DrawShape(&r, 0, 0, 0, 0, 0, kBlue, 1, 0);
    EXPECT_TRUE(IsWhite(s.at(30, 20)));
}

TEST(XdcShapes, OpenSidesLeaveTheirEdgesOut) {
    struct Case {
        int flags;
        bool top, bottom, left, right;
    } cases[] = {
        {0x1, false, true, true, true},
        {0x5, false, true, false, true},
        {0x2 | 0x8, true, false, true, false},
    };
    for (const Case& c : cases) {
        Surface s(80, 50);
        s.xdc().SetPen(0, 1, kRed);
        RECT r{10, 10, 70, 40};
        s.xdc().DrawShape(&r, c.flags, 6, 6, 6, 6, 0, 0, 0);
        EXPECT_EQ(s.at(40, 10) == kRedPx, c.top) << c.flags;
        EXPECT_EQ(s.at(40, 40) == kRedPx, c.bottom) << c.flags;
        EXPECT_EQ(s.at(10, 25) == kRedPx, c.left) << c.flags;
        EXPECT_EQ(s.at(70, 25) == kRedPx, c.right) << c.flags;
        // The corner arcs stay: something is drawn near every corner.
        EXPECT_FALSE(IsWhite(s.at(12, 12)) && IsWhite(s.at(11, 13)) && IsWhite(s.at(13, 11))) << c.flags;
        EXPECT_FALSE(IsWhite(s.at(68, 38)) && IsWhite(s.at(69, 37)) && IsWhite(s.at(67, 39))) << c.flags;
    }
}

TEST(XdcShapes, PerSideBordersUseTheirOwnWidths) {
    Surface s(80, 50);
    s.xdc().SetPen(0, 1, kRed);
    s.xdc().SetBorderWidths(0, 2, 0, 2);  // left, top, right, bottom
    RECT r{10, 10, 70, 40};
    s.xdc().DrawShape(&r, XDC_SHAPE_SIDE_WIDTHS, 0, 0, 0, 0, 0, 0, 0);
    // Top and bottom: two pixels wide, centred on the edges.
    EXPECT_EQ(s.at(40, 9), kRedPx);
    EXPECT_EQ(s.at(40, 10), kRedPx);
    EXPECT_TRUE(IsWhite(s.at(40, 8)));
    EXPECT_TRUE(IsWhite(s.at(40, 11)));
    EXPECT_EQ(s.at(40, 39), kRedPx);
    EXPECT_EQ(s.at(40, 40), kRedPx);
    // No left or right border.
    EXPECT_TRUE(IsWhite(s.at(10, 25)));
    EXPECT_TRUE(IsWhite(s.at(9, 25)));
    EXPECT_TRUE(IsWhite(s.at(70, 25)));

    // An open side stays open even with a width.
    s.fill(kWhite);
    s.xdc().SetBorderWidths(3, 3, 3, 3);
    s.xdc().DrawShape(&r, XDC_SHAPE_SIDE_WIDTHS | XDC_SHAPE_OPEN_TOP, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(IsWhite(s.at(40, 10)));
    EXPECT_EQ(s.at(10, 25), kRedPx);
    EXPECT_EQ(s.at(40, 40), kRedPx);
}

TEST(XdcShapes, GradientRunsFromTheShapesTopToItsBottom) {
    Surface s(40, 160);
    s.xdc().SetGradient(1, 1, 0, 0xFF000000, 0xFFFFFFFF, 0, 255);
    RECT r{0, 100, 40, 140};
    s.xdc().DrawShape(&r, XDC_SHAPE_FILL_ONLY, 0, 0, 0, 0, 0xFF808080, 0, 1);
    // Position 3 on the first row, 252 on the last; ramp entry i = (255 × i) >> 8.
    EXPECT_EQ(s.at(20, 100).r, (255 * 3) >> 8);
    EXPECT_EQ(s.at(20, 139).r, (255 * 252) >> 8);
    for (int y = 101; y < 140; ++y) {
        int step = s.at(20, y).r - s.at(20, y - 1).r;
        ASSERT_GE(step, 5) << y;
        ASSERT_LE(step, 7) << y;
    }
    EXPECT_TRUE(IsWhite(s.at(20, 99)));
    EXPECT_TRUE(IsWhite(s.at(20, 140)));

    // A shorter range reflects beyond its end instead of holding the last colour.
    s.fill(kWhite);
    s.xdc().SetGradientRange(100, 120);
    s.xdc().DrawShape(&r, XDC_SHAPE_FILL_ONLY, 0, 0, 0, 0, 0xFF808080, 0, 1);
    EXPECT_GT(s.at(20, 119).r, 240);
    EXPECT_LT(s.at(20, 125).r, s.at(20, 119).r);

    // A range that ends at 0 (or a shape above the surface) never divides by zero.
    s.xdc().SetGradientRange(0, 0);
    s.xdc().DrawShape(&r, XDC_SHAPE_FILL_ONLY, 0, 0, 0, 0, 0xFF808080, 0, 1);
    s.xdc().SetGradientRange(-1, -1);
    RECT above{0, -50, 40, -10};
    s.xdc().DrawShape(&above, XDC_SHAPE_FILL_ONLY, 0, 0, 0, 0, 0xFF808080, 0, 1);
}

TEST(XdcShapes, LargeRadiiMakeAPill) {
    Surface s(100, 40);
    RECT r{10, 10, 90, 30};
    s.xdc().DrawShape(&r, XDC_SHAPE_FILL_ONLY, 30, 30, 30, 30, kBlue, 0, 0);
    EXPECT_EQ(s.at(50, 20), kBluePx);
    EXPECT_EQ(s.at(11, 20), kBluePx) << "the round end reaches the left edge at mid-height";
    EXPECT_TRUE(IsWhite(s.at(11, 11))) << "the corner is round";
    EXPECT_TRUE(IsWhite(s.at(88, 28)));
    EXPECT_EQ(s.at(20, 11), kBluePx) << "radius 10 after normalisation, not 30";
}

TEST(XdcShapes, GoldenShapes) {
    Surface s(160, 100, Pixel{240, 240, 240});
    XDC& x = s.xdc();
    // A control face: gradient fill and a 2-pixel border.
    x.SetGradient(1, 1, 0, 0xFFFFD8A0, 0xFF803010, 0, 255);
    x.SetPen(0, 2, 0xFF402010);
    RECT face{6, 6, 76, 36};
    x.DrawShape(&face, 0, 8, 8, 8, 8, 0xFFFFFFFF, 0, 1);
    // Shadow and a pill over it.
    RECT shadow{86, 10, 156, 34};
    x.DrawShape(&shadow, XDC_SHAPE_FILL_ONLY, 12, 12, 12, 12, 0x26000000, 0, 0);
    RECT pill{84, 6, 154, 30};
    x.SetPen(0, 1, 0xFF00A000);
    x.DrawShape(&pill, 0, 20, 20, 20, 20, 0xFFC0FFC0, 0, 0);
    // An open top and a per-side border.
    x.SetPen(0, 1, 0xFF0000C0);
    RECT open{6, 44, 56, 70};
    x.DrawShape(&open, XDC_SHAPE_OPEN_TOP, 6, 6, 6, 6, 0, 0, 0);
    x.SetBorderWidths(1, 3, 1, 0);
    RECT sides{64, 44, 114, 70};
    x.DrawShape(&sides, XDC_SHAPE_SIDE_WIDTHS, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0);
    // Ellipse, polygon and lines.
    x.SetPen(0, 1.5, 0xFF000000);
    x.DrawEllipse(122, 42, 154, 74, 0xFF40C0FF, 0xFF000000, 2);
    const POINT star[5] = {{20, 96}, {34, 78}, {48, 96}, {10, 84}, {58, 84}};
    x.DrawPolygon(star, 5, 0xFF2080FF, 1);
    x.SetPen(0, 1, 0xFF0000FF);
    x.DrawLine(70, 80, 150, 80, 0);
    x.SetPen(0, 3, 0xFFFF00FF);
    x.DrawLine(70, 86, 150, 96, 1);
    const std::string why = drawtest::CompareWithGolden(s, "shapes", 8, 0);
    EXPECT_TRUE(why.empty()) << why;
}
