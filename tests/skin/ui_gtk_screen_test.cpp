// The back buffer flushed to a real GTK window, read back from the X server.
#include <gtest/gtest.h>

#include "tests/support/display_pixels.h"
#include "tests/support/gtk_window.h"
#include "tests/support/output_dir.h"

#include <agg_ellipse.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "skin/pixel_map.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/view_registry.h"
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

class ModalScreen : public UI_VW {
public:
    explicit ModalScreen(int id) : UI_VW(id) {}
    void OnClose() override {}
};

// Ends the window's modal loops once the bound is over, so that a loop nobody ends
// fails its case instead of holding the test up.
class LoopBound {
public:
    LoopBound(GtkUi* ui, HWND wnd) : ui_(ui), wnd_(wnd) {
        timer_ = ui->SetCallbackTimer(tdtest::kEventWaitMs, &LoopBound::Over, this);
    }
    ~LoopBound() { ui_->KillTimer(0, timer_); }
    bool over() const { return over_; }

private:
    static void Over(void* self, unsigned) {
        auto* b = static_cast<LoopBound*>(self);
        b->over_ = true;
        for (int i = 0; i < 4; ++i) b->ui_->EndModal(b->wnd_, kModalAborted);
    }
    GtkUi* ui_;
    HWND wnd_;
    unsigned timer_ = 0;
    bool over_ = false;
};

// Runs its work once, from a timer of the window system.
class Later {
public:
    Later(GtkUi* ui, std::function<void()> work) : ui_(ui), work_(std::move(work)) {
        timer_ = ui->SetCallbackTimer(1, &Later::Fire, this);
    }
    ~Later() {
        if (timer_) ui_->KillTimer(0, timer_);
    }

private:
    static void Fire(void* self, unsigned) {
        auto* l = static_cast<Later*>(self);
        l->ui_->KillTimer(0, l->timer_);
        l->timer_ = 0;
        l->work_();
    }
    GtkUi* ui_;
    std::function<void()> work_;
    unsigned timer_ = 0;
};

}  // namespace

// A screen closed while its modal loop runs, by its own Close or by the unwinding,
// ends the window system's loop: DoModal returns.
TEST_F(GtkScreenTest, AScreenClosedInsideItsModalLoopEndsTheLoop) {
    for (bool unwound : {false, true}) {
        SCOPED_TRACE(unwound ? "unwound" : "closed");
        auto* box = new ModalScreen(unwound ? UI_VIEW_WAIT_PROGRESS : UI_VIEW_MESSAGE_BOX);
        box->Open(nullptr);
        ui->Post([box, unwound] {
            if (unwound) UI_FindView(0);
            else box->Close();
        });
        LoopBound bound(ui.get(), wnd);
        box->DoModal(nullptr);
        EXPECT_FALSE(bound.over()) << "the loop ran on after its screen closed";
        if (!unwound) delete box;
        else EXPECT_FALSE(UI_IsLiveView(box));
    }
}

// An outer screen closed while an inner loop runs: the inner loop runs on until its
// own EndModal, and then the outer one ends as well. The steps come from timers, which
// the window system runs inside whatever loop runs then.
TEST_F(GtkScreenTest, AnOuterScreenClosedInsideAnInnerLoopEndsAfterIt) {
    ModalScreen outer(50), inner(51);
    outer.Open(nullptr);
    inner.Open(nullptr);
    int innerResult = -1;
    bool innerRan = false;
    std::vector<std::unique_ptr<Later>> steps;
    steps.push_back(std::make_unique<Later>(ui.get(), [&] {
        steps.push_back(std::make_unique<Later>(ui.get(), [&] {
            outer.Close();
            steps.push_back(std::make_unique<Later>(ui.get(), [&] {
                innerRan = inner.IsModalRunning();
                inner.EndModal(5);
            }));
        }));
        innerResult = inner.DoModal(nullptr);
    }));
    LoopBound bound(ui.get(), wnd);
    outer.DoModal(nullptr);
    EXPECT_FALSE(bound.over()) << "the outer loop ran on after its screen closed";
    EXPECT_TRUE(innerRan) << "the inner loop ran on until its EndModal";
    EXPECT_EQ(innerResult, 5);
    inner.Close();
}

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
