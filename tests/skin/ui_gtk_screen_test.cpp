// The back buffer flushed to a real GTK window, read back from the X server.
#include <gtest/gtest.h>

#include "tests/support/display_pixels.h"
#include "tests/support/gtk_window.h"
#include "tests/support/output_dir.h"

#include <agg_ellipse.h>

#include <chrono>

#include "skin/pixel_map.h"
#include "skin/screen_buffer.h"
#include "skin/xdc_pipeline.h"
#include "platform/paths.h"
#include "platform/ui/gtk/gtk_ui.h"

using namespace plat::ui;

namespace {

// Draws a backdrop, a bar and an anti-aliased disc into the screen XDC.
void PaintScene(XDC* xdc) {
    XDC_PIPELINE* p = xdc->GetPipeline();
    p->base->clear(agg::rgba8(0x20, 0x30, 0x40, 0xFF));
    p->base->copy_bar(100, 100, 399, 199, agg::rgba8(0xE0, 0x40, 0x20, 0xFF));
    agg::ellipse disc(600, 300, 120, 80);
    XdcRasterizer& ras = SharedRasterizer();
    ras.reset();
    ras.add_path(disc);
    p->aa->color(agg::rgba8(0x30, 0xC0, 0x60, 0xFF));
    agg::render_scanlines(ras, SharedScanlineAa(), *p->aa);
}

struct MainWindow : WindowHandler {
    int paints = 0;
    void OnPaint(HWND) override {
        ++paints;
        if (!PrepareScreenDC(nullptr)) return;
        PaintScene(GetScreenXDC());
        FlushScreen();
        ReleaseScreenDC();
    }
};

class GtkScreenTest : public ::testing::Test, public tdtest::GtkWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(create(&handler)) << "no display";
        SetMainWnd(wnd);
        CreateBackBuffer(900, 600, 900, 600, 0);
        show();
    }
    void TearDown() override {
        DestroyBackBuffer();
        SetMainWnd(0);
    }
    // The back buffer's pixel as 0x00RRGGBB.
    static uint32_t BufferPixel(int x, int y) {
        const uint8_t* p = GetScreenState().rowTable[y] + 3 * x;
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    MainWindow handler;
};

}  // namespace

TEST_F(GtkScreenTest, DisplayShowsWhatTheBackBufferHolds) {
    ASSERT_TRUE(waitFor([&] { return handler.paints > 0; }));
    // The whole picture, not the first of its pixels to arrive.
    std::vector<uint32_t> shot;
    int differ = -1;
    EXPECT_TRUE(tdtest::WaitForDisplay(
        ui.get(), wnd, RECT{0, 0, 900, 600},
        [&](const std::vector<uint32_t>& shown) {
            differ = 0;
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 900; ++x)
                    if (shown[y * 900 + x] != BufferPixel(x, y)) ++differ;
            return differ == 0;
        },
        tdtest::kEventWaitMs, &shot));
    ASSERT_EQ(shot.size(), 900u * 600u);
    EXPECT_EQ(differ, 0);

    // Kept in the output folder for a person to look at: the screen as the display shows it.
    PixelMap m;
    m.Create(900, 600, 24, 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x) {
            uint8_t* p = m.Buffer() + (599 - y) * m.Stride() + 3 * x;
            uint32_t c = shot[y * 900 + x];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    std::string shotPath;
    if (plat::ToWindowsPath(tdtest::OutputPath("gtk_screen.bmp"), &shotPath)) m.SaveBmpFile(shotPath.c_str());
}

TEST_F(GtkScreenTest, AFlushOutsideAPaintChangesOnlyItsRectangle) {
    ASSERT_TRUE(waitFor([&] { return handler.paints > 0; }));
    std::vector<uint32_t> before;
    ASSERT_TRUE(tdtest::WaitForDisplay(
        ui.get(), wnd, RECT{0, 0, 900, 600},
        [](const std::vector<uint32_t>& shown) {
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 900; ++x)
                    if (shown[y * 900 + x] != BufferPixel(x, y)) return false;
            return true;
        },
        tdtest::kEventWaitMs, &before))
        << "the scene is shown whole";
    ASSERT_EQ(PrepareScreenDC(nullptr), 1);
    GetScreenXDC()->GetPipeline()->base->copy_bar(0, 0, 899, 599, agg::rgba8(0xFF, 0xFF, 0, 0xFF));
    RECT r{700, 500, 749, 529};  // inclusive
    FlushScreenRect(&r);
    ReleaseScreenDC();
    // The rectangle whole, and nothing else changed.
    auto expected = [&](const std::vector<uint32_t>& px) {
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900; ++x) {
                bool inside = x >= 700 && x < 750 && y >= 500 && y < 530;
                if (px[y * 900 + x] != (inside ? 0xFFFF00u : before[y * 900 + x])) return false;
            }
        return true;
    };
    std::vector<uint32_t> after;
    EXPECT_TRUE(tdtest::WaitForDisplay(ui.get(), wnd, RECT{0, 0, 900, 600}, expected, tdtest::kEventWaitMs, &after));
    ASSERT_EQ(after.size(), 900u * 600u);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x) {
            bool inside = x >= 700 && x < 750 && y >= 500 && y < 530;
            ASSERT_EQ(after[y * 900 + x], inside ? 0xFFFF00u : before[y * 900 + x]) << x << "," << y;
        }
}
