// Where the vehicle information screen draws its two progress bars: each frame's
// edges and the edge of its filled part, to the pixel, for the fractions a run shows.
// (The golden pictures let a few pixels differ; a fill one pixel off is within that.)
#include <gtest/gtest.h>

#include "tests/app/car_info_fixture.h"
#include "tests/support/window_picture.h"

namespace {

constexpr RECT kCurrentBar{600, 477, 835, 485};
constexpr RECT kTotalBar{600, 495, 835, 503};

uint32_t PictureAt(const tdtest::Picture& p, int x, int y) {
    const size_t at = ((size_t)y * p.width + x) * 3;
    return (uint32_t)(uint8_t)p.rgb[at] << 16 | (uint32_t)(uint8_t)p.rgb[at + 1] << 8 | (uint8_t)p.rgb[at + 2];
}

// The edges found on the bar's middle row: the frame from the screen around it, the
// fill from the frame's empty inside (taken at its right end).
struct BarEdges {
    int left = -1, right = -1, fillRight = -1;
};
BarEdges Measure(const tdtest::Picture& p, const RECT& bar) {
    BarEdges e;
    const int y = (bar.top + bar.bottom) / 2;
    const uint32_t screen = PictureAt(p, bar.left - 5, y);
    for (int x = bar.left - 5; x < bar.right && e.left < 0; ++x)
        if (PictureAt(p, x, y) != screen) e.left = x;
    for (int x = bar.right + 2; x > bar.left && e.right < 0; --x)
        if (PictureAt(p, x, y) != screen) e.right = x + 1;
    const uint32_t empty = PictureAt(p, bar.right - 3, y);
    e.fillRight = bar.right;
    for (int x = bar.left + 1; x < bar.right; ++x)
        if (PictureAt(p, x, y) == empty) {
            e.fillRight = x;
            break;
        }
    return e;
}

class CarInfoBars : public CarInfoTest {};

TEST_F(CarInfoBars, FramesAndFillsSitWhereTheLayoutPutsThem) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    FeedADownloadUnderWay(s, "\\NAVI\\roads.bin");
    RedrawAll();
    ui.Pump();
    tdtest::Picture p = tdtest::WindowPicture(ui, hwnd);
    ASSERT_GT(p.width, kTotalBar.right + 5);
    const struct {
        const char* name;
        RECT bar;
        int fill;   // pixels of the bar's 235: the fraction, rounded down
    } bars[] = {{"total, 40%", kTotalBar, 94}, {"current, 33%", kCurrentBar, 77}};
    for (const auto& b : bars) {
        SCOPED_TRACE(b.name);
        const BarEdges edges = Measure(p, b.bar);
        EXPECT_EQ(edges.left, b.bar.left);
        EXPECT_EQ(edges.right, b.bar.right);
        EXPECT_EQ(edges.fillRight, b.bar.left + b.fill);
    }

    // The copy done: the total bar is full, edge to edge.
    s->SetCurrentUpdateState(CURRENT_STATE_COPY_END);
    RedrawAll();
    ui.Pump();
    p = tdtest::WindowPicture(ui, hwnd);
    const int y = (kTotalBar.top + kTotalBar.bottom) / 2;
    const BarEdges full = Measure(p, kTotalBar);
    EXPECT_EQ(full.left, kTotalBar.left);
    EXPECT_EQ(full.right, kTotalBar.right);
    EXPECT_EQ(PictureAt(p, kTotalBar.left + 3, y), PictureAt(p, kTotalBar.right - 3, y));
    EXPECT_NE(PictureAt(p, kTotalBar.left + 3, y), PictureAt(p, kTotalBar.left - 5, y));
}

}  // namespace
