// The drawing context: defaults, binding, state setters and the gradient tables.
#include <gtest/gtest.h>

#include <cmath>

#include "skin/font_engine.h"
#include "skin/xdc.h"
#include "skin/xdc_pipeline.h"
#include "skin/ximage.h"

namespace {

// A 24-bit bottom-up surface with its top-down row table.
struct Dib {
    // CreateDibSection24 writes the pixel pointer into bits, and the bitmap must be selected
    // before the context can draw on it.
    Dib(int w, int h) : width(w), height(h) {
        bmp = CreateDibSection24(w, h, &bits);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bmp);
    }
    // The context goes first, because GDI does not delete a bitmap that is still selected into
    // one.
    ~Dib() {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    int width, height;
    uint8_t* bits = nullptr;
    HBITMAP bmp;
    HDC dc;
};

}  // namespace

TEST(Xdc, StartsWithItsDefaults) {
    XDC x;
    EXPECT_NE(x.GetPipeline(), nullptr);
    EXPECT_EQ(x.GetHdc(), nullptr);
    EXPECT_EQ(x.GetPenColor(), 0xFF000000u);
    EXPECT_EQ(x.GetPenColor(), GetDefaultPenColor());
    EXPECT_FLOAT_EQ(x.GetFontSize(), 10.0f);
    EXPECT_FLOAT_EQ(x.GetFontWidthScale(), 1.0f);
    EXPECT_FLOAT_EQ(x.GetPenWidth(), 0.0f);
    EXPECT_FALSE(x.HasSurface());
    EXPECT_EQ(x.GetRenderTarget(), nullptr);
    x.Detach();  // never attached: nothing happens
}

TEST(Xdc, SettersStoreWhatTheyAreGiven) {
    XDC x;
    // The arguments run left, top, right, bottom: the 2 comes back as the top and the 3 as the
    // right.
    x.SetBorderWidths(1, 2, 3, 4);
    EXPECT_EQ(x.GetBorderLeft(), 1);
    EXPECT_EQ(x.GetBorderRight(), 3);
    EXPECT_EQ(x.GetBorderTop(), 2);
    EXPECT_EQ(x.GetBorderBottom(), 4);

    // The setter returns the colour it replaces, so the first call yields the initial 0 and the
    // second yields the first call's value.
    EXPECT_EQ(x.SetTextColor(0xFF112233), 0u);
    EXPECT_EQ(x.SetTextColor(0xFF445566), 0xFF112233u);
    EXPECT_EQ(x.GetTextColor(), 0xFF445566u);
    EXPECT_EQ(x.SetTextShadowColor(0x80000000), 0u);
    EXPECT_EQ(x.GetTextShadowColor(), 0x80000000u);

    x.SetPen(0, 2.5, 0xFF0000FF);
    EXPECT_FLOAT_EQ(x.GetPenWidth(), 2.5f);
    EXPECT_EQ(x.GetPenColor(), 0xFF0000FFu);
    x.SetPenInt(0, 3, 0xFF00FF00);
    EXPECT_FLOAT_EQ(x.GetPenWidth(), 3.0f);
    *x.DefaultFillColorRef() = 0xFFABCDEF;
    // The accessor hands out the stored colour itself, so a write through it is seen by the next
    // read.
    EXPECT_EQ(*x.DefaultFillColorRef(), 0xFFABCDEFu);
}

TEST(Xdc, AttachingResetsPenWidthAndKeepsOrResetsThePenColour) {
    ResetFontsForTesting();   // the size presets are unset before the fonts are loaded
    Dib dib(20, 10);
    XDC x;
    x.SetPen(0, 4, 0xFF00FF00);
    x.AttachDib(dib.dc, dib.bits, dib.bmp->rows.data(), 20, 10);
    EXPECT_FLOAT_EQ(x.GetPenWidth(), 0.0f);
    EXPECT_EQ(x.GetPenColor(), 0xFF00FF00u) << "a DIB binding keeps the pen colour";
    EXPECT_FLOAT_EQ(x.GetFontSize(), 0.0f) << "preset 2, unset";
    // 20 pixels of 3 bytes make 60, already a multiple of four, so this width has no row padding.
    EXPECT_EQ(x.GetRowStride(), 60);
    EXPECT_EQ(x.GetRect().right, 20);
    EXPECT_EQ(x.GetRenderTarget(), dib.bits);
    EXPECT_TRUE(x.HasSurface());
    // The context gets a transparent background and the stock black pen while bound.
    EXPECT_EQ(dib.dc->bkMode, TRANSPARENT);
    EXPECT_EQ(dib.dc->pen, GetStockObject(BLACK_PEN));
    x.Detach();
    EXPECT_EQ(dib.dc->pen, GetStockObject(NULL_PEN)) << "a context without a pen gets the null pen back";
    EXPECT_EQ(dib.dc->font, GetStockObject(SYSTEM_FONT));

    // Both values differ from what a binding leaves, so the checks below can tell a reset from a
    // value that was never set.
    x.SetPen(0, 4, 0xFF00FF00);
    RECT r{0, 0, 5, 5};
    x.AttachDC(dib.dc, &r);
    EXPECT_EQ(x.GetPenColor(), 0xFF000000u) << "a context binding resets it";
    EXPECT_FLOAT_EQ(x.GetPenWidth(), 0.0f);
    EXPECT_FALSE(x.HasSurface());
    x.Detach();
}

TEST(Xdc, AggRowZeroIsTheTopRowAndTheClipBoxIsInclusive) {
    Dib dib(8, 4);
    XDC x;
    x.AttachDib(dib.dc, dib.bits, dib.bmp->rows.data(), 8, 4);
    XDC_PIPELINE* p = x.GetPipeline();
    p->base->copy_pixel(0, 0, agg::rgba8(0xAA, 0xBB, 0xCC, 0xFF));
    // The rows lie bottom-up in memory, so the top one of four is the last, 3 × 24 bytes in. Row 0
    // of both the pipeline and the row table must point there.
    const uint8_t* top = dib.bits + 3 * CalcRowBytes(8, 24);
    EXPECT_EQ(top, x.GetRowTable()[0]);
    EXPECT_EQ(top[0], 0xCC);  // blue
    EXPECT_EQ(top[2], 0xAA);  // red

    struct Case {
        RECT r;
        bool ok;
        int x1, y1, x2, y2;
    } cases[] = {
        {{1, 1, 2, 2}, true, 1, 1, 2, 2},
        {{-5, -5, 100, 100}, true, 0, 0, 7, 3},   // clipped to the surface
        {{20, 20, 30, 30}, false, 0, 0, 0, 0},    // wholly outside
    };
    // The right and bottom edges belong to the box: an 8 × 4 surface ends at 7, 3, and a rectangle
    // to 2, 2 still includes that pixel.
    for (const Case& c : cases) {
        EXPECT_EQ(x.SetClipRect(&c.r), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(p->base->xmin(), c.x1);
        EXPECT_EQ(p->base->ymin(), c.y1);
        EXPECT_EQ(p->base->xmax(), c.x2);
        EXPECT_EQ(p->base->ymax(), c.y2);
    }
    // Every binding starts with the whole surface.
    x.AttachDib(dib.dc, dib.bits, dib.bmp->rows.data(), 8, 4);
    // The pointer p was taken before the rebinding, so this also needs the pipeline object to
    // survive it.
    EXPECT_EQ(p->base->xmax(), 7);
    EXPECT_EQ(p->base->ymax(), 3);
    x.Detach();
}

TEST(Xdc, OutlineBeforeAnyPenDrawsNothing) {
    Dib dib(10, 10);
    XDC x;
    x.SetPen(0, 3, 0xFF0000FF);
    // Binding after SetPen puts the width back to 0 while keeping the colour, so the stroke below
    // has no width left to draw with.
    x.AttachDib(dib.dc, dib.bits, dib.bmp->rows.data(), 10, 10);
    POINT line[2] = {{0, 5}, {9, 5}};
    x.StrokePolyline(line, 2);
    // A new DIB section starts zeroed, and the scan covers the full stride, padding included, so a
    // stray write past a row's last pixel is caught too.
    for (int i = 0; i < dib.bmp->stride * 10; ++i) ASSERT_EQ(dib.bits[i], 0);
    x.Detach();
}

TEST(Xdc, GradientRampAndProfile) {
    XDC x;
    // A range other than -1 is set first, to show that SetGradient clears it.
    x.SetGradientRange(3, 4);
    x.SetGradient(1, 1, 0, 0xFF000000, 0xFFFFFFFF, 0, 255);
    // The gradient state is reached without a context, and this reference shows the result of each
    // later SetGradient call without being fetched again.
    const GRADIENT_STATE& g = GetGradientState();
    EXPECT_EQ(g.rangeStart, -1);
    EXPECT_EQ(g.rangeEnd, -1);
    EXPECT_EQ(g.ramp[0], 0xFF000000u);
    // A rising channel stops just short of its end colour: (255 × 255) >> 8 = 254, or 0xFE.
    EXPECT_EQ(g.ramp[255], 0xFFFEFEFEu);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(g.profile[i], i);
    EXPECT_EQ(g.colorB[0], 0xFF);

    // Falling channels shift arithmetically: 255 + ((-255 × 1) >> 8) = 254.
    x.SetGradient(1, 1, 0, 0xFFFFFFFF, 0xFF000000, 0, 255);
    EXPECT_EQ(g.ramp[1] & 0xFF, 254u);
    // The shift rounds down, so a falling channel does reach its end: (-255 × 255) >> 8 = -255,
    // and 255 - 255 = 0.
    EXPECT_EQ(g.ramp[255] & 0xFF, 0u);

    // The profile is 0 below start and 255 above end, with a truncated ramp between: halfway
    // through 0-100 gives 127, not 127.5. The end index itself may fall one short, at 254. When
    // start equals end it becomes a hard step just after that index.
    struct Case {
        uint8_t start, end;
        int i, expect;
    } cases[] = {
        {100, 100, 100, 0}, {100, 100, 101, 255}, {100, 100, 99, 0},
        {0, 100, 50, 127},  {0, 100, 100, 254},   {0, 100, 101, 255},
        {50, 60, 49, 0},
    };
    for (const Case& c : cases) {
        x.SetGradient(1, 1, 0, 0xFF000000, 0xFFFFFFFF, c.start, c.end);
        EXPECT_EQ(g.profile[c.i], c.expect) << int(c.start) << "-" << int(c.end) << " @" << c.i;
    }
    // Set after the gradient, the range stays; the order matters because SetGradient would put it
    // back to -1.
    x.SetGradientRange(10, 20);
    EXPECT_EQ(g.rangeStart, 10);
    EXPECT_EQ(g.rangeEnd, 20);
}

TEST(Xdc, GradientTransformIsTheInverseAndNeverSingular) {
    XDC x;
    x.SetGradient(2, 4, 0, 0, 0, 0, 255);
    const GRADIENT_STATE& g = GetGradientState();
    // Scales of 2 and 4 are stored as their reciprocals, 1/2 and 1/4.
    EXPECT_DOUBLE_EQ(g.transform[0], 0.5);
    EXPECT_DOUBLE_EQ(g.transform[3], 0.25);

    x.SetGradient(1, 1, static_cast<float>(M_PI / 2), 0, 0, 0, 255);
    // The inverse of a quarter turn turns back: (0, 1) → (1, 0).
    double px = g.transform[0] * 0 + g.transform[2] * 1 + g.transform[4];
    // The six numbers are laid out so that x uses entries 0, 2, 4 and y uses 1, 3, 5. The angle is
    // passed as a float, hence the tolerance.
    double py = g.transform[1] * 0 + g.transform[3] * 1 + g.transform[5];
    EXPECT_NEAR(px, 1.0, 1e-6);
    EXPECT_NEAR(py, 0.0, 1e-6);

    // A zero scale has no inverse, since 1/0 is infinite, yet the stored matrix must stay finite.
    x.SetGradient(0, 1, 0, 0, 0, 0, 255);
    for (double v : g.transform) EXPECT_TRUE(std::isfinite(v));
}

TEST(Xdc, OwnDibIsBoundFullyAndFreedWithTheXdc) {
    XDC x;
    ASSERT_EQ(x.CreateOwnDib(nullptr, 16, 8), 1);
    ASSERT_NE(x.GetOwnDib(), nullptr);
    EXPECT_TRUE(x.HasSurface());
    // The last pixel of the last row shows that the whole 16 × 8 surface is bound.
    x.GetPipeline()->base->copy_pixel(15, 7, agg::rgba8(1, 2, 3, 255));
    // Byte 45 is 15 × 3, the blue byte of pixel 15, and blue was given as 3.
    EXPECT_EQ(x.GetRowTable()[7][45], 3);
    EXPECT_TRUE(x.DestroyOwnDib());
    EXPECT_EQ(x.GetOwnDib(), nullptr);
    EXPECT_FALSE(x.HasSurface());
    // With nothing left to free, a second call reports false.
    EXPECT_FALSE(x.DestroyOwnDib());

    EXPECT_EQ(x.CreateOwnDib(nullptr, 0, 8), 0) << "no DIB of no size";
    // Left owning one: the destructor frees it (the leak checker watches).
    {
        XDC y;
        ASSERT_EQ(y.CreateOwnDib(nullptr, 4, 4), 1);
    }
}
