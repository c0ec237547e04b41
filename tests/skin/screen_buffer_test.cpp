// The back buffer and its paint bracket, on a headless 900 × 600 main window.
#include <gtest/gtest.h>

#include "base/memory.h"
#include "base/system.h"
#include "skin/screen_buffer.h"
#include "skin/xdc_pipeline.h"
#include "tests/support/headless_window.h"

namespace {

// Fills a rectangle of the back buffer (exclusive edges) through the row table.
void Fill(const RECT& r, uint8_t b, uint8_t g, uint8_t red) {
    // The table runs from the top row down, so y is a screen coordinate even though the memory is
    // bottom-up. The tests call this between PrepareScreenDC and ReleaseScreenDC, as the screen
    // XDC holds no surface outside them.
    uint8_t** rows = GetScreenXDC()->GetRowTable();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            rows[y][3 * x] = b;
            rows[y][3 * x + 1] = g;
            rows[y][3 * x + 2] = red;
        }
}

struct MainWindow : plat::ui::WindowHandler {
    int paints = 0;
    void OnPaint(HWND) override {
        ++paints;
        // The paint handler's bracket: the whole buffer goes out.
        if (!PrepareScreenDC(GetDC(GetMainWnd()))) return;
        // A context passed in to PrepareScreenDC stays the caller's, and ReleaseScreenDC does not
        // give it back. The handler therefore picks it up while the bracket is open and releases
        // it itself afterwards.
        HDC dc = GetScreenState().windowDC;
        FlushScreen();
        ReleaseScreenDC();
        ReleaseDC(GetMainWnd(), dc);
    }
};

// The window is destroyed in the destructor's body, before the members go, so the handler it was
// created with is still alive then. The pump is registered before the window is created, and the
// tests find a 900 × 600 back buffer ready.
class ScreenBufferTest : public ::testing::Test, public tdtest::HeadlessMainWindow {
protected:
    ScreenBufferTest() {
        plat::ui::RegisterMessagePump(&ui);
        create(&handler, false);
    }
    ~ScreenBufferTest() override { destroy(); }
    MainWindow handler;
};

void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

}  // namespace

TEST_F(ScreenBufferTest, BackBufferIsABottomUpDibWithATopDownRowTable) {
    const SCREEN_STATE& s = GetScreenState();
    ASSERT_NE(s.pixels, nullptr);
    EXPECT_EQ(s.scaled, 0);
    EXPECT_EQ(s.backBuffer->width, 900);
    // 900 pixels of 3 bytes make 2700, already a multiple of 4, so no padding is added. Row 0 of
    // the table is then the last of 600 rows in memory, and each further entry lies 2700 bytes
    // lower.
    EXPECT_EQ(s.backBuffer->stride, 2700);
    EXPECT_EQ(s.rowTable[0], s.pixels + 599 * 2700);
    EXPECT_EQ(s.rowTable[599], s.pixels);
    EXPECT_EQ(s.rowTable[1] - s.rowTable[0], -2700);
}

TEST_F(ScreenBufferTest, PaintBracketDeliversExactlyTheChangedRectangle) {
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    XDC* xdc = GetScreenXDC();
    ASSERT_TRUE(xdc->HasSurface());
    Fill(RECT{100, 100, 220, 140}, 0x00, 0x00, 0xFF);
    // FlushScreenRect includes the right and bottom edges while Fill and the copies exclude them:
    // 219 and 139 here stand for the same area as 220 and 140 there. The pixel checks on both
    // sides of the edges would show a slip of one.
    RECT r{100, 100, 219, 139};  // right and bottom inclusive
    FlushScreenRect(&r);
    ReleaseScreenDC();

    std::vector<RECT> copies = ui.TakeCopies(wnd);
    ASSERT_EQ(copies.size(), 1u);
    ExpectRect(copies[0], 100, 100, 220, 140);
    EXPECT_EQ(windowPixel(160, 120), 0xFF0000u);
    EXPECT_EQ(windowPixel(100, 100), 0xFF0000u);
    EXPECT_EQ(windowPixel(219, 139), 0xFF0000u);
    EXPECT_EQ(windowPixel(220, 120), 0u);
    EXPECT_EQ(windowPixel(99, 120), 0u);
    EXPECT_EQ(GetOpenWindowDCCount(), 0) << "the bracket gives back the context it took";
}

TEST_F(ScreenBufferTest, FlushesAreClampedToTheWindow) {
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    Fill(RECT{0, 0, 900, 600}, 1, 2, 3);
    // The caller's RECT is clamped in place to 0..900 and 0..600, and the copy then adds one to
    // the right and bottom without passing the window. So a right edge of 10 is copied up to 11,
    // but one of 2000 becomes 900 and stays 900.
    struct Case {
        RECT in;
        RECT clamped;       // what the caller's RECT holds afterwards
        RECT copied;        // exclusive, as the window got it
    } cases[] = {
        {{-20, -5, 10, 10}, {0, 0, 10, 10}, {0, 0, 11, 11}},
        {{880, 590, 2000, 700}, {880, 590, 900, 600}, {880, 590, 900, 600}},
        {{5, 6, 5, 6}, {5, 6, 5, 6}, {5, 6, 6, 7}},            // one pixel
        {{0, 0, 900, 600}, {0, 0, 900, 600}, {0, 0, 900, 600}},
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        FlushScreenRect(&r);
        ExpectRect(r, c.clamped.left, c.clamped.top, c.clamped.right, c.clamped.bottom);
        // Taking the copies also empties the list, so each round sees only its own flush.
        std::vector<RECT> copies = ui.TakeCopies(wnd);
        ASSERT_EQ(copies.size(), 1u);
        ExpectRect(copies[0], c.copied.left, c.copied.top, c.copied.right, c.copied.bottom);
    }
    // Wholly outside or inverted: nothing goes out.
    RECT off{950, 10, 990, 20}, inverted{50, 50, 40, 60};
    FlushScreenRect(&off);
    FlushScreenRect(&inverted);
    EXPECT_TRUE(ui.TakeCopies(wnd).empty());
    ReleaseScreenDC();
}

TEST_F(ScreenBufferTest, PaintOfTheWindowFlushesTheWholeBuffer) {
    ui.ShowWindow(wnd, plat::ui::kShow);
    ui.Pump();
    EXPECT_EQ(handler.paints, 1);
    std::vector<RECT> copies = ui.TakeCopies(wnd);
    ASSERT_EQ(copies.size(), 1u);
    ExpectRect(copies[0], 0, 0, 900, 600);

    RECT part{10, 10, 20, 20};
    InvalidateScreen(&part);
    // The paint handler runs inside this call: the count is 2 without another Pump().
    EXPECT_TRUE(UpdateScreen());
    EXPECT_EQ(handler.paints, 2);
    // Once quitting, no repaint is asked for.
    SetQuitFlag(1);
    InvalidateScreen(nullptr);
    RECT u;
    EXPECT_FALSE(ui.GetUpdateRect(wnd, &u));
    // The quit flag belongs to the process, not to the fixture; left set, it would keep later
    // tests from asking for repaints.
    ResetQuitFlagForTesting();
}

TEST_F(ScreenBufferTest, PrepareReleasesOnlyTheContextItTook) {
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    // obtainedHere records who took the window context. Prepare took it itself here, so Release
    // gives it back and the count of open contexts returns to 0; with a context passed in, the
    // flag is 0 and Release leaves it open.
    EXPECT_EQ(GetScreenState().obtainedHere, 1);
    EXPECT_EQ(GetOpenWindowDCCount(), 1);
    ReleaseScreenDC();
    EXPECT_EQ(GetOpenWindowDCCount(), 0);

    HDC given = GetDC(wnd);
    ASSERT_EQ(PrepareScreenDC(given), 1);
    EXPECT_EQ(GetScreenState().obtainedHere, 0);
    ReleaseScreenDC();
    EXPECT_EQ(GetOpenWindowDCCount(), 1) << "the caller's context stays with the caller";
    ReleaseDC(wnd, given);
}

TEST_F(ScreenBufferTest, BracketIsRefusedWithoutABufferAndWhenNested) {
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    // The refused call opens nothing, so the single ReleaseScreenDC below closes the outer
    // bracket.
    EXPECT_EQ(PrepareScreenDC(nullptr), 0);
    ReleaseScreenDC();
    // Outside the bracket the screen XDC holds nothing.
    EXPECT_FALSE(GetScreenXDC()->HasSurface());
    EXPECT_EQ(GetScreenXDC()->GetHdc(), nullptr);

    DestroyBackBuffer();
    EXPECT_EQ(GetScreenState().pixels, nullptr);
    EXPECT_EQ(GetScreenState().rowTable, nullptr);
    EXPECT_EQ(GetScreenXDC()->GetPixelMemory(), nullptr);
    EXPECT_EQ(GetScreenXDC()->GetRenderTarget(), nullptr);
    EXPECT_EQ(PrepareScreenDC(nullptr), 0);
    RECT r{0, 0, 10, 10};
    FlushScreenRect(&r);  // no bracket: nothing is copied
    EXPECT_TRUE(ui.TakeCopies(wnd).empty());

    // The row table's allocation fails: treated as no buffer.
    SetAllocFailureForTesting(3);
    CreateBackBuffer(900, 600, 900, 600, 0);
    SetAllocFailureForTesting(0);
    EXPECT_NE(GetScreenState().pixels, nullptr);
    EXPECT_EQ(GetScreenState().rowTable, nullptr);
    // Pixels alone are not enough: without the row table the bracket has to stay shut.
    EXPECT_EQ(PrepareScreenDC(nullptr), 0);

    // The pixels' allocation fails.
    SetAllocFailureForTesting(1);
    CreateBackBuffer(900, 600, 900, 600, 0);
    SetAllocFailureForTesting(0);
    EXPECT_EQ(GetScreenState().pixels, nullptr);
    EXPECT_EQ(PrepareScreenDC(nullptr), 0);
}

// A window size that is not positive builds no buffer, scaled or not: nothing paints.
TEST_F(ScreenBufferTest, WindowSizesThatAreNotPositiveAreRefused) {
    // The buffer sizes are positive in each case, so the refusal has to come from the window size.
    // In the cases with scale 1 the widths also differ, which would otherwise turn scaling on.
    struct Case {
        int winW, winH, bufW, bufH, scale;
    } cases[] = {
        {-900, 600, 900, 600, 1}, {-900, 600, 900, 600, 0}, {900, -600, 450, 300, 1}, {0, 600, 900, 600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.winW << " x " << c.winH << ", scale " << c.scale);
        CreateBackBuffer(c.winW, c.winH, c.bufW, c.bufH, c.scale);
        EXPECT_EQ(IsScreenScaled(), 0);
        EXPECT_EQ(GetScreenState().backBuffer, nullptr);
        EXPECT_EQ(GetScreenState().rowTable, nullptr);
        EXPECT_EQ(PrepareScreenDC(nullptr), 0);
        // A refused Prepare must not keep a window context that it took on the way.
        EXPECT_EQ(GetOpenWindowDCCount(), 0);
    }
    CreateBackBuffer(900, 600, 900, 600, 0);
    EXPECT_EQ(PrepareScreenDC(nullptr), 1) << "a real size builds it again";
    ReleaseScreenDC();
}

// The flush counter: each rectangle counts one, the whole screen two (its own and
// its rectangle's), a quiet flush none; taking it empties it. The plain copy of the
// buffer needs the bracket; the window context never holds pixels.
TEST_F(ScreenBufferTest, FlushCountsQuietFlushesAndThePlainCopy) {
    // The counter outlives a test, so whatever earlier flushes left in it is emptied first.
    TakeFlushCount();
    EXPECT_EQ(BlitBackBuffer(), FALSE) << "outside the bracket";
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    EXPECT_EQ(GetWindowXDC()->GetHdc(), GetScreenState().windowDC);
    EXPECT_FALSE(GetWindowXDC()->HasSurface());
    EXPECT_NE(GetWindowXDC(), GetScreenXDC());
    Fill(RECT{0, 0, 900, 600}, 9, 8, 7);
    ui.TakeCopies(wnd);
    RECT r{1, 1, 4, 4};
    FlushScreenRect(&r);
    FlushScreen();
    // One for the rectangle and two for the whole screen. The copies are counted differently:
    // FlushScreen sends a single one, so together with the quiet flush there are three.
    EXPECT_EQ(TakeFlushCount(), 3);
    EXPECT_EQ(TakeFlushCount(), 0);
    RECT q{10, 10, 12, 12};
    FlushScreenRectQuiet(&q);
    EXPECT_EQ(TakeFlushCount(), 0);
    std::vector<RECT> copies = ui.TakeCopies(wnd);
    EXPECT_EQ(copies.size(), 3u) << "the quiet flush copies like any other";
    EXPECT_EQ(BlitBackBuffer(), TRUE);
    copies = ui.TakeCopies(wnd);
    ASSERT_EQ(copies.size(), 1u);
    ExpectRect(copies[0], 0, 0, 900, 600);
    EXPECT_EQ(TakeFlushCount(), 0) << "the plain copy is not a flush";
    ReleaseScreenDC();
    EXPECT_EQ(GetWindowXDC()->GetHdc(), nullptr);
    // The pixel is read as red, green, blue, while Fill takes blue first: 9, 8, 7 comes back as
    // 0x070809.
    EXPECT_EQ(windowPixel(5, 5), 0x070809u);
}

TEST_F(ScreenBufferTest, DestroyInsideAnOpenBracketClosesIt) {
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    // No ReleaseScreenDC follows, since destroying the buffer also ends the bracket and gives the
    // window context back.
    DestroyBackBuffer();
    EXPECT_EQ(GetOpenWindowDCCount(), 0);
    EXPECT_EQ(GetScreenXDC()->GetPixelMemory(), nullptr);
}

TEST_F(ScreenBufferTest, ScalingOnlyWhenAskedAndTheWidthsDiffer) {
    // Scaling is asked for, but the buffer is as wide as the window, so the request has no effect.
    CreateBackBuffer(900, 600, 900, 600, 1);
    EXPECT_EQ(IsScreenScaled(), 0);
    EXPECT_EQ(GetScreenState().backBuffer->width, 900);

    // A 450 × 300 buffer stretched onto the 900 × 600 window.
    CreateBackBuffer(900, 600, 450, 300, 1);
    ASSERT_EQ(IsScreenScaled(), 1);
    EXPECT_EQ(GetScreenState().backBuffer->width, 450);
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    Fill(RECT{10, 10, 20, 20}, 0, 0xFF, 0);
    RECT r{10, 10, 19, 19};
    FlushScreenRect(&r);
    ReleaseScreenDC();
    std::vector<RECT> copies = ui.TakeCopies(wnd);
    ASSERT_EQ(copies.size(), 1u);
    // A scaled flush sends the whole window, not just the rectangle. Buffer pixel x covers window
    // pixels 2x and 2x + 1, so the filled 10 to 19 shows as 20 to 39 and window pixel 40 is black
    // again.
    ExpectRect(copies[0], 0, 0, 900, 600);
    EXPECT_EQ(windowPixel(20, 20), 0x00FF00u);
    EXPECT_EQ(windowPixel(39, 39), 0x00FF00u);
    EXPECT_EQ(windowPixel(40, 40), 0u);

    // The back buffer is global state, so the unscaled one is put back before the test ends.
    CreateBackBuffer(900, 600, 900, 600, 0);
}

TEST_F(ScreenBufferTest, ScreenXdcDrawsWithAggIntoTheBuffer) {
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    XDC* xdc = GetScreenXDC();
    XDC_PIPELINE* p = xdc->GetPipeline();
    ASSERT_NE(p, nullptr);
    // AGG's row 0 is the top row on the screen: the last row in memory.
    p->base->copy_pixel(0, 0, agg::rgba8(0x10, 0x20, 0x30, 0xFF));
    const uint8_t* at = GetScreenState().pixels + 599 * 2700;
    EXPECT_EQ(at[0], 0x30);
    EXPECT_EQ(at[1], 0x20);
    EXPECT_EQ(at[2], 0x10);
    EXPECT_EQ(xdc->GetRowTable()[0], at);
    // A clip box keeps drawing inside it.
    RECT clip{10, 10, 19, 19};
    EXPECT_TRUE(xdc->SetClipRect(&clip));
    // The bar covers the whole buffer, and the clip box cuts it down to 10 to 19 with both edges
    // included. The checks run along the diagonal and read the red byte, the third of each pixel.
    p->base->copy_bar(0, 0, 899, 599, agg::rgba8(0xFF, 0, 0, 0xFF));
    EXPECT_EQ(GetScreenState().rowTable[9][3 * 9 + 2], 0);
    EXPECT_EQ(GetScreenState().rowTable[10][3 * 10 + 2], 0xFF);
    EXPECT_EQ(GetScreenState().rowTable[19][3 * 19 + 2], 0xFF);
    EXPECT_EQ(GetScreenState().rowTable[20][3 * 20 + 2], 0);
    ReleaseScreenDC();
}

TEST(ScreenBuffer, ColorKeysAreStoredAs565) {
    // The keys come in as 0x00BBGGRR, with red in the lowest byte. 0xF8 is therefore red: its top
    // five bits are 31, and 31 << 11 gives 0xF800.
    SetColorKeys565(0x00FFFFFF, 0x000000F8);
    EXPECT_EQ(GetScreenState().colorKeys565[0], 0xFFFF);
    EXPECT_EQ(GetScreenState().colorKeys565[1], 0xF800);
    EXPECT_EQ(GetScreenState().colorKeyFlag, 1);
}
