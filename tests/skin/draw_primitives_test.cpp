// The pixel writers, the polygon fill, the masked half blend, the DIB copy and the
// image painters.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "skin/draw_primitives.h"
#include "skin/image_copy_buffer.h"
#include "skin/image_decode.h"
#include "skin/xdc.h"
#include "tests/skin/draw_fixture.h"
#include "tests/skin/image_samples.h"

namespace {

COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(0xFF000000u | r | g << 8 | b << 16); }

// The surfaces start black; their pixels are read back as colour words.
constexpr drawtest::Pixel kBlank{0, 0, 0};
COLORREF At(const drawtest::Surface& s, int x, int y) {
    const drawtest::Pixel p = s.at(x, y);
    return Rgb(p.r, p.g, p.b);
}
int Count(const drawtest::Surface& s, COLORREF c) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) n += At(s, x, y) == c;
    return n;
}

const COLORREF kRed = Rgb(255, 0, 0);
const COLORREF kBlack = Rgb(0, 0, 0);

// The points a one-pixel line walks whose coordinate along its longer axis lies in
// [from, to]: drawn strip by strip on small surfaces.
std::vector<POINT> WalkedPoints(POINT p, POINT q, long long from, long long to) {
    const bool alongX = std::llabs(1LL * q.x - p.x) >= std::llabs(1LL * q.y - p.y);
    long long a1 = alongX ? p.x : p.y, b1 = alongX ? p.y : p.x, a2 = alongX ? q.x : q.y, b2 = alongX ? q.y : q.x;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    from = std::max(from, a1);
    to = std::min(to, a2);
    auto minorAt = [&](long long a) {
        return a2 == a1 ? static_cast<double>(b1) : b1 + static_cast<double>(a - a1) * (b2 - b1) / (a2 - a1);
    };
    const int kStrip = 256;
    std::vector<POINT> points;
    for (long long a0 = from; a0 <= to; a0 += kStrip) {
        const long long aEnd = std::min(a0 + kStrip - 1, to);
        const long long bLo = static_cast<long long>(std::floor(std::min(minorAt(a0), minorAt(aEnd)))) - 2;
        const long long bHi = static_cast<long long>(std::ceil(std::max(minorAt(a0), minorAt(aEnd)))) + 2;
        const int across = static_cast<int>(bHi - bLo + 1);
        const long long ox = alongX ? a0 : bLo, oy = alongX ? bLo : a0;
        drawtest::Surface strip(alongX ? kStrip : across, alongX ? across : kStrip, kBlank);
        strip.xdc().DrawLineDib(static_cast<int>(p.x - ox), static_cast<int>(p.y - oy), static_cast<int>(q.x - ox),
                                static_cast<int>(q.y - oy), kRed);
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) {
                const long long a = alongX ? ox + x : oy + y;
                if (a <= aEnd && At(strip, x, y) == kRed)
                    points.push_back(POINT{static_cast<int>(ox + x), static_cast<int>(oy + y)});
            }
    }
    return points;
}

}  // namespace

TEST(DrawPrimitives, SpansAndPixelsClipAndCountFromTheTop) {
    drawtest::Surface a(12, 4, kBlank), b(12, 4, kBlank);
    a.xdc().FillSpan(9, 2, 1, kRed);
    b.xdc().FillSpan(2, 9, 1, kRed);
    EXPECT_EQ(Count(a, kRed), 8);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(At(a, x, 1), At(b, x, 1));
    a.xdc().FillSpan(0, 11, 4, kRed);   // y = height: nothing
    a.xdc().FillSpan(-5, 40, -1, kRed);
    EXPECT_EQ(Count(a, kRed), 8);
    a.xdc().FillSpan(-5, 40, 3, kRed);  // clamped to the row
    EXPECT_EQ(Count(a, kRed), 20);
    a.xdc().FillSpan(20, 30, 0, kRed);  // wholly right of the surface
    EXPECT_EQ(Count(a, kRed), 20);

    drawtest::Surface c(5, 5, kBlank);
    c.xdc().PutPixel(0, 0, kRed);
    EXPECT_EQ(c.rows()[0][2], 255) << "row 0 is the top row";
    EXPECT_EQ(c.bits()[4 * CalcRowBytes(5, 24) + 2], 255) << "the top row is last in memory";
    c.xdc().PutPixel(5, 0, kRed);
    c.xdc().PutPixel(0, -1, kRed);
    EXPECT_EQ(Count(c, kRed), 1);
}

// The bevel: left and top edges in the first colour, bottom and right in the second,
// which is drawn last and so takes the two corners the edges share.
TEST(DrawPrimitives, BevelFrame) {
    drawtest::Surface s(12, 10, kBlank);
    const COLORREF kBlue = Rgb(0, 0, 255);
    const RECT r{2, 1, 9, 7};
    s.xdc().DrawBevelFrame(&r, kRed, kBlue);
    EXPECT_EQ(At(s, 2, 4), kRed);
    EXPECT_EQ(At(s, 5, 1), kRed);
    EXPECT_EQ(At(s, 2, 1), kRed) << "top-left";
    EXPECT_EQ(At(s, 5, 7), kBlue);
    EXPECT_EQ(At(s, 9, 4), kBlue);
    EXPECT_EQ(At(s, 2, 7), kBlue) << "bottom-left";
    EXPECT_EQ(At(s, 9, 1), kBlue) << "top-right";
    EXPECT_EQ(At(s, 5, 4), kBlack) << "the inside";
    EXPECT_EQ(Count(s, kRed) + Count(s, kBlue), 2 * (8 + 7) - 4);
    EXPECT_EQ(s.xdc().GetPenColor(), kBlue);
    EXPECT_EQ(s.xdc().GetPenWidth(), 1.0f);
    s.xdc().DrawBevelFrame(nullptr, kRed, kBlue);
}

// The system context's brush fill and round rectangle go through the context's own
// shape painters: a solid brush fills, a stock one is hollow; the pen outlines.
TEST(DrawPrimitives, SystemBrushFillAndRoundRectangle) {
    drawtest::Surface s(40, 30, kBlank);
    HGDIOBJ red = CreateSolidBrush(0x0000FF);
    ASSERT_NE(red, nullptr);
    const RECT r{5, 5, 15, 10};
    EXPECT_EQ(s.xdc().FillRectGdi(&r, red), 1);
    EXPECT_EQ(Count(s, kRed), 50);
    EXPECT_EQ(s.xdc().FillRectGdi(&r, GetStockObject(NULL_BRUSH)), 0);
    EXPECT_EQ(s.xdc().FillRectGdi(&r, nullptr), 0);

    // Hollow as attached: only the outline, in the pen; round corners leave the
    // rectangle's corner pixels out.
    drawtest::Surface t(40, 30, kBlank);
    t.xdc().SetPenInt(0, 1, kRed);
    const RECT box{4, 4, 34, 24};
    EXPECT_EQ(t.xdc().RoundRectGdi(&box, 12, 8), 1);
    EXPECT_EQ(At(t, 19, 4), kRed) << "the top edge";
    EXPECT_EQ(At(t, 19, 14), kBlack) << "hollow";
    EXPECT_EQ(At(t, 4, 4), kBlack) << "a round corner";
    // The brush selected into the context fills it.
    HGDIOBJ old = SelectObject(t.dc(), red);
    EXPECT_EQ(t.xdc().RoundRectGdi(&box, 12, 8), 1);
    EXPECT_EQ(At(t, 19, 14), kRed);
    EXPECT_EQ(At(t, 4, 4), kBlack);
    SelectObject(t.dc(), old);
    EXPECT_TRUE(DeleteObject(red));

    // A context without a surface draws neither.
    XDC plain;
    HDC dc = CreateCompatibleDC(nullptr);
    plain.AttachDC(dc, &box);
    HGDIOBJ blue = CreateSolidBrush(0xFF0000);
    EXPECT_EQ(plain.FillRectGdi(&r, blue), 0);
    EXPECT_EQ(plain.RoundRectGdi(&box, 4, 4), 0);
    plain.Detach();
    DeleteDC(dc);
    DeleteObject(blue);
}

// The dot masks: white circles of 1 to 23 pixels across, one a 24-pixel cell, in a
// monochrome bitmap held by a context of its own.
TEST(DrawPrimitives, DotMasks) {
    CreateDotMasks(nullptr);
    HBITMAP mask = GetDotMaskBitmap();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(GetDotMaskDC(), nullptr);
    EXPECT_EQ(GetDotMaskDC()->bitmap, mask);
    EXPECT_TRUE(mask->mono);
    EXPECT_EQ(mask->width, kDotMaskWidth);
    EXPECT_EQ(mask->height, kDotMaskHeight);
    auto white = [&](int x, int y) { return mask->rows[y][3 * x] == 0xFF; };
    auto count = [&](int cell) {
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 24 * cell; x < 24 * cell + 24; ++x) n += white(x, y);
        return n;
    };
    EXPECT_TRUE(white(0, 0)) << "the one-pixel dot";
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(1), 4);
    for (int d = 3; d <= 23; ++d) {
        const double area = 3.14159265 * d * d / 4;
        EXPECT_NEAR(count(d - 1), area, 0.12 * area + 4) << "dot " << d;
        const int x0 = 24 * (d - 1);
        EXPECT_TRUE(white(x0 + d / 2, d / 2)) << "its centre, dot " << d;
        if (d >= 4) {
            EXPECT_FALSE(white(x0, 0)) << "its box's corner, dot " << d;
        }
        EXPECT_FALSE(white(x0 + d, d / 2)) << "right of its box, dot " << d;
    }
    EXPECT_EQ(count(23), 0) << "the last cell stays black";
    CreateDotMasks(nullptr);   // made again: the old ones go first
    EXPECT_NE(GetDotMaskBitmap(), nullptr);
    ReleaseDotMasks();
    EXPECT_EQ(GetDotMaskBitmap(), nullptr);
    EXPECT_EQ(GetDotMaskDC(), nullptr);
    ReleaseDotMasks();   // twice: nothing
}

TEST(DrawPrimitives, LinesAndCircles) {
    drawtest::Surface s(16, 8, kBlank);
    s.xdc().DrawLineDib(0, 0, 10, 3, kRed);
    EXPECT_EQ(Count(s, kRed), 11);
    for (int x = 0; x <= 10; ++x) {
        int hits = 0;
        for (int y = 0; y < 8; ++y) hits += At(s, x, y) == kRed;
        EXPECT_EQ(hits, 1) << "one pixel per x at " << x;
    }
    EXPECT_EQ(At(s, 0, 0), kRed);
    EXPECT_EQ(At(s, 10, 3), kRed);

    drawtest::Surface t(8, 16, kBlank);
    t.xdc().DrawLineDib(2, 12, 3, 0, kRed);  // steep: one pixel per y
    EXPECT_EQ(Count(t, kRed), 13);

    drawtest::Surface c(21, 21, kBlank);
    c.xdc().DrawCircleDib(10, 10, 6, kRed, 0);
    EXPECT_EQ(At(c, 10, 4), kRed);
    EXPECT_EQ(At(c, 16, 10), kRed);
    EXPECT_NE(At(c, 10, 10), kRed);
    drawtest::Surface f(21, 21, kBlank);
    f.xdc().DrawCircleDib(10, 10, 6, kRed, 1);
    EXPECT_EQ(At(f, 10, 10), kRed);
    EXPECT_EQ(At(f, 12, 13), kRed);
    EXPECT_NE(At(f, 0, 0), kRed);
    // Symmetric about the centre.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) ASSERT_EQ(At(f, x, y), At(f, 20 - x, 20 - y)) << x << "," << y;

    drawtest::Surface w(20, 10, kBlank);
    w.xdc().DrawThickLineDib(3, 5, 15, 5, 4, kRed);
    EXPECT_EQ(At(w, 9, 3), kRed);
    EXPECT_EQ(At(w, 9, 7), kRed);
    EXPECT_NE(At(w, 9, 0), kRed);
}

// Lines, circles and polygons reaching far outside, up to the int limits: clipped in
// 64 bits before they are walked, so that only what can land on the surface is
// visited and nothing overflows (the sanitizer build checks the latter).
TEST(DrawPrimitives, FarOutLinesCirclesAndPolygonsAreClippedFirst) {
    enum Kind { kLine, kCircle, kDisc, kPolygon };
    struct Case {
        const char* name;
        Kind kind;
        std::vector<POINT> points;   // line ends; circle centre and (radius, 0); polygon
        int changed;
        RECT box;                    // where the changed pixels lie
    };
    const int kBig = 2000000000;
    const Case cases[] = {
        {"a line across the whole range", kLine, {{INT_MIN, 0}, {INT_MAX, 1}}, 16, {0, 1, 16, 2}},
        {"a steep one", kLine, {{3, INT_MIN}, {4, INT_MAX}}, 16, {4, 0, 5, 16}},
        {"a diagonal from a billion out", kLine, {{-1000000000, -1000000000}, {1000000000, 1000000000}}, 16,
         {0, 0, 16, 16}},
        {"a line far above", kLine, {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN + 5}}, 0, {0, 0, 0, 0}},
        {"a circle round the surface", kCircle, {{8, 8}, {INT_MAX, 0}}, 0, {0, 0, 0, 0}},
        {"its disc", kDisc, {{8, 8}, {INT_MAX, 0}}, 256, {0, 0, 16, 16}},
        {"a circle whose top crosses", kCircle, {{8, INT_MAX - 5}, {INT_MAX - 10, 0}}, 16, {0, 5, 16, 6}},
        {"its disc", kDisc, {{8, INT_MAX - 5}, {INT_MAX - 10, 0}}, 176, {0, 5, 16, 16}},
        {"a circle whose left side crosses", kCircle, {{INT_MAX, 8}, {INT_MAX - 3, 0}}, 16, {3, 0, 4, 16}},
        {"its disc", kDisc, {{INT_MAX, 8}, {INT_MAX - 3, 0}}, 208, {3, 0, 16, 16}},
        {"a disc far away", kDisc, {{INT_MIN, INT_MIN}, {1000, 0}}, 0, {0, 0, 0, 0}},
        {"a square round the surface", kPolygon, {{-kBig, -kBig}, {kBig, -kBig}, {kBig, kBig}, {-kBig, kBig}}, 256,
         {0, 0, 16, 16}},
        {"a band through the whole range", kPolygon, {{3, INT_MIN}, {9, INT_MIN}, {9, INT_MAX}, {3, INT_MAX}}, 112,
         {3, 0, 10, 16}},
        {"a triangle below", kPolygon, {{0, 100}, {10, 100}, {5, INT_MAX}}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawtest::Surface s(16, 16, kBlank);
        XDC& x = s.xdc();
        const std::vector<POINT>& p = c.points;
        if (c.kind == kLine) x.DrawLineDib(p[0].x, p[0].y, p[1].x, p[1].y, kRed);
        else if (c.kind == kPolygon) ASSERT_EQ(x.FillPolygonScan(p.data(), static_cast<int>(p.size()), kRed), 1);
        else x.DrawCircleDib(p[0].x, p[0].y, p[1].x, kRed, c.kind == kDisc);
        EXPECT_EQ(Count(s, kRed), c.changed);
        if (c.changed == 0) continue;
        const RECT b = s.changedBox();
        EXPECT_EQ(b.left, c.box.left);
        EXPECT_EQ(b.top, c.box.top);
        EXPECT_EQ(b.right, c.box.right);
        EXPECT_EQ(b.bottom, c.box.bottom);
    }
    // The diagonal is one pixel a row.
    drawtest::Surface d(16, 16, kBlank);
    d.xdc().DrawLineDib(-1000000000, -1000000000, 1000000000, 1000000000, kRed);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(At(d, i, i), kRed) << i;
    // A thick line far out paints its dots only where they reach the surface.
    drawtest::Surface t(16, 16, kBlank);
    t.xdc().DrawThickLineDib(INT_MIN, 8, INT_MAX, 8, 4, kRed);
    EXPECT_EQ(Count(t, kRed), 16 * 5);
}

// A thick line is the union of a filled dot of radius width / 2 at every point of the
// one-pixel line's walk: pixel for pixel, for every direction, from dots smaller than a
// pixel to dots far larger than the surface.
TEST(DrawPrimitives, AThickLineIsTheUnionOfItsDots) {
    struct Case {
        POINT from, to;
        int width;
    };
    std::vector<Case> cases = {
        {{5, 5}, {5, 5}, 7},          {{3, 12}, {30, 12}, 5},     {{30, 12}, {3, 12}, 6},
        {{20, -5}, {20, 40}, 9},      {{-10, 3}, {50, 20}, 4},    {{50, 20}, {-10, 3}, 4},
        {{-10, 20}, {50, 3}, 11},     {{5, -10}, {20, 45}, 8},    {{20, -10}, {5, 45}, 8},
        {{0, 0}, {39, 29}, 3},        {{0, 29}, {29, 0}, 2},      {{-50, -40}, {90, 70}, 31},
        {{8, 8}, {30, 20}, 0},        {{8, 20}, {12, 2}, 1},      {{-3000, 10}, {3000, 25}, 2010},
        {{10, -3000}, {30, 3000}, 1990}, {{-2500, -2400}, {2500, 2600}, 3500}, {{2500, -2400}, {-2500, 2600}, 3601},
        {{-2000, -1990}, {2000, 2010}, 2801},
    };
    std::mt19937 random(20240611);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int i = 0; i < 400; ++i) {
        const int reach = i < 300 ? 70 : 400;
        cases.push_back({{uniform(-reach, reach + 40), uniform(-reach, reach + 30)},
                         {uniform(-reach, reach + 40), uniform(-reach, reach + 30)},
                         uniform(0, i < 300 ? 40 : 600)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << ", " << c.from.y << ") - (" << c.to.x << ", " << c.to.y
                                        << ") width " << c.width);
        drawtest::Surface drawn(40, 30, kBlank), dots(40, 30, kBlank);
        drawn.xdc().DrawThickLineDib(c.from.x, c.from.y, c.to.x, c.to.y, c.width, kRed);
        const int r = c.width / 2;
        for (const POINT& p : WalkedPoints(c.from, c.to, -r - 1, 41 + r))
            dots.xdc().DrawCircleDib(p.x, p.y, r, kRed, 1);
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) differing += At(drawn, x, y) != At(dots, x, y);
        ASSERT_EQ(differing, 0) << Count(dots, kRed) << " pixels of the dots, " << Count(drawn, kRed) << " drawn";
    }
}

// Dots far larger than the surface: each row of it weighs a few rows of the line, not
// every dot that reaches it. Where the band's side crosses the surface, the picture is
// that of the dots near enough to reach it.
TEST(DrawPrimitives, AThickLineWeighsTheSurfacesRowsNotItsDots) {
    const int kR = 1000000;
    // How far across the rows the sides of a diagonal band and of a band of slope 2 lie.
    const int kOff = static_cast<int>(std::lround(kR * std::sqrt(2.0)));
    const int kSteepOff = static_cast<int>(std::lround((kR + 10) * std::sqrt(1.25)));
    struct Case {
        const char* name;
        POINT from, to;
        int width;
        int painted;        // -1: some but not all, as the nearby dots paint
        uint64_t weighed;   // at most
    };
    const Case cases[] = {
        {"a diagonal through the surface", {-1000000000, -1000000000}, {1000000000, 1000000000}, 2 * kR, 256, 64},
        {"a diagonal whose side crosses it", {-1000000000, -1000000000 + kOff}, {1000000000, 1000000000 + kOff},
         2 * kR, -1, 40000},
        {"a steep line whose side crosses it", {-500000000 + kSteepOff, -1000000000},
         {500000000 + kSteepOff, 1000000000}, 2 * kR + 20, -1, 40000},
        {"a flat one whose side crosses it", {-1000000000, 8 - kR - 500}, {1000000000, 8 - kR + 500}, 2 * kR, -1,
         40000},
        {"a line far above whose dots reach down", {INT_MIN, 5 - kR}, {INT_MAX, 5 - kR}, 2 * kR, 6 * 16, 64},
        {"the widest line across the whole range", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, INT_MAX, 256, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawtest::Surface s(16, 16, kBlank);
        const uint64_t before = ThickLineProbes();
        s.xdc().DrawThickLineDib(c.from.x, c.from.y, c.to.x, c.to.y, c.width, kRed);
        EXPECT_LE(ThickLineProbes() - before, c.weighed) << "line rows weighed";
        const int n = Count(s, kRed);
        if (c.painted >= 0) {
            EXPECT_EQ(n, c.painted);
            continue;
        }
        EXPECT_GT(n, 0);
        EXPECT_LT(n, 256);
        // The dots whose centres lie within r + 24 of the surface's middle: where the
        // line passes through that circle, along its longer axis.
        const double px = c.from.x, py = c.from.y, dx = 1.0 * c.to.x - px, dy = 1.0 * c.to.y - py;
        const double len = std::hypot(dx, dy), t = ((8 - px) * dx + (8 - py) * dy) / (len * len);
        const double fx = px + t * dx, fy = py + t * dy, miss = std::hypot(8 - fx, 8 - fy);
        const int r = c.width / 2;
        const double chord = std::sqrt(std::max(0.0, (r + 24.0) * (r + 24.0) - miss * miss));
        const bool alongX = std::fabs(dx) >= std::fabs(dy);
        const double foot = alongX ? fx : fy, along = chord * (alongX ? std::fabs(dx) : std::fabs(dy)) / len;
        drawtest::Surface dots(16, 16, kBlank);
        const long long first = std::llround(foot - along) - 2, last = std::llround(foot + along) + 2;
        for (const POINT& p : WalkedPoints(c.from, c.to, first, last)) dots.xdc().DrawCircleDib(p.x, p.y, r, kRed, 1);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) EXPECT_EQ(At(s, x, y), At(dots, x, y)) << x << "," << y;
    }
}

TEST(DrawPrimitives, PolygonFillCoversTheTopRowNotTheBottom) {
    drawtest::Surface s(16, 16, kBlank);
    const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    ASSERT_EQ(s.xdc().FillPolygonScan(tri, 3, kRed), 1);
    for (int y = 0; y < 16; ++y) {
        int n = 0;
        for (int x = 0; x < 16; ++x) n += At(s, x, y) == kRed;
        if (y < 10) EXPECT_GT(n, 0) << "row " << y;
        else EXPECT_EQ(n, 0) << "row " << y;
    }
    std::vector<POINT> many(513, POINT{1, 1});
    many[1] = {5, 9};
    drawtest::Surface t(16, 16, kBlank);
    EXPECT_EQ(t.xdc().FillPolygonScan(many.data(), 513, kRed), 0);
    EXPECT_EQ(Count(t, kRed), 0);
    EXPECT_EQ(t.xdc().FillPolygonScanHeap(many.data(), 513, kRed), 1);

    // A colour without alpha takes the context's default fill colour.
    drawtest::Surface u(8, 8, kBlank);
    *u.xdc().DefaultFillColorRef() = Rgb(0, 0, 255);
    const POINT sq[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
    u.xdc().FillPolygonScan(sq, 4, 0x000000FF);
    EXPECT_EQ(At(u, 2, 2), Rgb(0, 0, 255));
}

TEST(DrawPrimitives, PolygonFillOfAConcaveOutlineFillsEveryRowToItsBottom) {
    // A U: two arms over rows 0-5, the joined base over rows 6-9.
    drawtest::Surface s(16, 16, kBlank);
    const POINT u[] = {{0, 0}, {4, 0}, {4, 6}, {8, 6}, {8, 0}, {12, 0}, {12, 10}, {0, 10}};
    ASSERT_EQ(s.xdc().FillPolygonScan(u, 8, kRed), 1);
    EXPECT_EQ(At(s, 2, 3), kRed);
    EXPECT_EQ(At(s, 10, 3), kRed);
    EXPECT_NE(At(s, 6, 3), kRed) << "the gap between the arms";
    EXPECT_EQ(At(s, 6, 8), kRed);
    EXPECT_EQ(At(s, 6, 9), kRed);
    EXPECT_NE(At(s, 6, 10), kRed);
}

TEST(DrawPrimitives, RoundRectIntoABufferIsHundredByFiftyWithRoundCorners) {
    const int w = 120, h = 60, stride = 360;
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * h, 0);
    DrawRoundRectToBuffer(buffer.data(), w, h, stride, Rgb(255, 0, 0));
    auto red = [&](int x, int y) { return buffer[static_cast<size_t>(y) * stride + 3 * x + 2]; };
    EXPECT_EQ(red(50, 25), 255);
    EXPECT_EQ(red(1, 25), 255) << "straight left edge";
    EXPECT_EQ(red(50, 1), 255) << "straight top edge";
    EXPECT_EQ(red(0, 0), 0) << "rounded corner";
    EXPECT_EQ(red(1, 1), 0);
    EXPECT_EQ(red(98, 48), 0);
    EXPECT_EQ(red(105, 25), 0) << "100 wide";
    EXPECT_EQ(red(50, 52), 0) << "50 high";
    EXPECT_EQ(buffer[static_cast<size_t>(25) * stride + 3 * 50], 0) << "blue byte first";

    // A buffer smaller than the shape is clipped, never overrun.
    std::vector<uint8_t> small(3 * 10 * 10 + 2, 0);
    DrawRoundRectToBuffer(small.data(), 10, 10, 30, Rgb(255, 0, 0));
    EXPECT_EQ(small[3 * 10 * 10], 0);
    EXPECT_EQ(small[3 * (5 * 10 + 5) + 2], 255);
}

TEST(DrawPrimitives, MaskedHalfBlendKeepsKeyPixels) {
    drawtest::Surface dst(4, 1, kBlank), src(4, 1, kBlank);
    for (int x = 0; x < 4; ++x) {
        dst.xdc().PutPixel(x, 0, Rgb(100, 100, 100));
        src.xdc().PutPixel(x, 0, x == 1 ? kBlack : Rgb(200, 0, 50));
    }
    ASSERT_EQ(dst.xdc().BlendMaskedBlit(0, 0, 4, 1, &src.xdc(), 0, 0, 0x000000, 1), 1);
    EXPECT_EQ(At(dst, 0, 0), Rgb(150, 50, 75));
    EXPECT_EQ(At(dst, 1, 0), Rgb(100, 100, 100)) << "key colour: unchanged";
    ASSERT_EQ(dst.xdc().BlendMaskedBlit(0, 0, 4, 1, &src.xdc(), 0, 0, 0x000000, 0), 1);
    EXPECT_EQ(At(dst, 1, 0), Rgb(50, 50, 50)) << "unmasked: every pixel blended";
    EXPECT_EQ(dst.xdc().BlendMaskedBlit(-3, 0, 10, 1, &src.xdc(), 0, 0, 0, 1), 1) << "clipped, no stray writes";
}

// Each byte is halved before the sum: odd bytes tell it from halving the sum
// (101 and 201 give 150, not 151; 255 and 255 give 254).
TEST(DrawPrimitives, MaskedHalfBlendHalvesEachByteFirst) {
    drawtest::Surface dst(1, 1, kBlank), src(1, 1, kBlank);
    dst.xdc().PutPixel(0, 0, Rgb(101, 51, 255));
    src.xdc().PutPixel(0, 0, Rgb(201, 3, 255));
    ASSERT_EQ(dst.xdc().BlendMaskedBlit(0, 0, 1, 1, &src.xdc(), 0, 0, 0x000000, 1), 1);
    EXPECT_EQ(At(dst, 0, 0), Rgb(150, 26, 254));
}

TEST(DrawPrimitives, DibCopyOfARegion) {
    drawtest::Surface s(6, 4, kBlank);
    s.xdc().PutPixel(3, 2, kRed);
    HDC dc = nullptr;
    void* bits = nullptr;
    HGDIOBJ replaced = nullptr;
    HBITMAP copy = CreateDibCopy(&dc, s.dc(), 2, 1, 3, 3, &bits, &replaced, 0, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(copy->width, 3);
    EXPECT_EQ(copy->rows[1][3 * 1 + 2], 255);
    SelectObject(dc, replaced);
    DeleteDC(dc);
    DeleteObject(copy);
    EXPECT_EQ(CreateDibCopy(&dc, s.dc(), 0, 0, 0, 3, &bits, &replaced, 0, 0), nullptr);
}

TEST(DrawPrimitives, ImageBufferAndTransformedImages) {
    // A 4 × 4 picture into the copy buffer, painted at (2, 2).
    std::vector<uint8_t> pic(4 * 12, 0);
    for (int i = 0; i < 16; ++i) pic[3 * i + 2] = 255;  // red, rows top-down, stride 12
    CopyToImageBuffer(pic.data(), 4, 4, 12);
    EXPECT_EQ(GetImageCopyBuffer().width, 4);
    drawtest::Surface s(10, 10, kBlank);
    s.xdc().DrawImageBuffer(POINT{2, 2}, 4, 4, 0);
    EXPECT_EQ(Count(s, kRed), 16);
    EXPECT_EQ(At(s, 2, 2), kRed);
    EXPECT_EQ(At(s, 5, 5), kRed);
    FreeImageCopyBuffer();
    EXPECT_EQ(GetImageCopyBuffer().pixels, nullptr);
    s.xdc().DrawImageBuffer(POINT{0, 0}, 4, 4, 0);  // empty buffer: nothing

    // A decoded RGB picture, untransformed, at (1, 1).
    const samples::Bytes png = samples::Png(2, 8, 4, 4);
    XIMAGE img;
    ASSERT_EQ(DecodePngMemory(png.data(), png.size(), &img), 1);
    drawtest::Surface t(10, 10, kBlank);
    RECT dest{1, 1, 5, 5};
    t.xdc().DrawImageTransformed(img.rowBlock, img.height, img.width, img.format, &dest, POINT{1, 1}, 0, 1, 1, 0);
    EXPECT_EQ(At(t, 2, 2), Rgb(samples::R(1, 1), samples::G(1, 1), samples::B(1, 1)));
    EXPECT_EQ(At(t, 7, 7), kBlack);
    FreeDecodedImage(&img);
}
