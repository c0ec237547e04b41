// The GTK backend on a real (virtual) X display.
#include <gtest/gtest.h>

#include "tests/support/display_pixels.h"
#include "tests/support/gtk_window.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/message_pump.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/window_messages.h"

using namespace plat::ui;

namespace {

// Keeps what the window receives, in order of arrival, for the tests to compare as text. The
// window calls it from the main loop, so the vectors may be read only on that thread.
struct Recorder : WindowHandler {
    int paints = 0;
    std::vector<std::string> clicks;
    std::vector<unsigned> ticks;
    std::atomic<int> tickCount{0};   // the same, for another thread to watch
    void OnPaint(HWND) override { ++paints; }
    void OnMouseButton(HWND, MouseButton b, bool down, unsigned, int x, int y) override {
        // A left press at 150,120 becomes "downL 150,120". Any button other than the left is
        // written as R.
        clicks.push_back(std::string(down ? "down" : "up") + (b == kButtonLeft ? "L " : "R ") +
                         std::to_string(x) + "," + std::to_string(y));
    }
    void OnTimer(HWND, unsigned id) override {
        ticks.push_back(id);
        ++tickCount;
    }
    void OnKey(HWND, int key, bool down) override {
        keys.push_back(std::string(down ? "down " : "up ") + std::to_string(key));
    }
    // Characters go into the same list as key presses, so a test can check their order against
    // each other.
    void OnChar(HWND, unsigned c) override { keys.push_back("char " + std::to_string(c)); }
    std::vector<std::string> keys;
};

class GtkUiTest : public ::testing::Test, public tdtest::GtkWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(create(&rec)) << "no display";
        show();
        int w = 0, h = 0;
        // A window appears on the display some time after it is shown. The tests draw, click and
        // measure at once, so they start only after the first paint and once the display can
        // report the geometry.
        ASSERT_TRUE(waitFor([&] { return rec.paints > 0 && ui->QueryDisplayGeometry(wnd, &w, &h); }));
    }
    Recorder rec;
};

// 24-bit top-down rows of one colour.
struct Picture {
    // Each pixel is stored as blue, green, red. The constructor takes the colour in that order
    // too.
    Picture(int w, int h, uint8_t b, uint8_t g, uint8_t r) : bytes(w * h * 3) {
        for (int i = 0; i < w * h; ++i) {
            bytes[i * 3] = b;
            bytes[i * 3 + 1] = g;
            bytes[i * 3 + 2] = r;
        }
        // Rows follow each other without padding: in a picture 200 wide, row 1 starts at byte 600.
        for (int y = 0; y < h; ++y) rows.push_back(bytes.data() + y * w * 3);
    }
    std::vector<uint8_t> bytes;
    // Points into bytes, so bytes must not be resized, and a copied Picture would still point at
    // the pixels of the first one.
    std::vector<const uint8_t*> rows;
};

}  // namespace

TEST_F(GtkUiTest, WindowAppearsWithItsClassTitleAndSize) {
    int w = 0, h = 0;
    ASSERT_TRUE(ui->QueryDisplayGeometry(wnd, &w, &h));
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 600);
    std::string name, cls;
    ASSERT_TRUE(ui->QueryDisplayClass(wnd, &name, &cls));
    EXPECT_EQ(cls, "TOLLIVANEDUNMERE");
    EXPECT_EQ(ui->FindWindow("TOLLIVANEDUNMERE", "Tollivane Dunmere"), wnd);
    // Centred on the 1280 × 1024 screen of the test display.
    RECT r;
    ASSERT_TRUE(ui->GetWindowRect(wnd, &r));
    // Half of 900 × 600 is 450 and 300, so the corner belongs at 190,212.
    EXPECT_EQ(r.left, 1280 / 2 - 450);
    EXPECT_EQ(r.top, 1024 / 2 - 300);
}

TEST_F(GtkUiTest, DisplayShowsTheCopiedPixels) {
    // Blue 0xFF, green 0x40 and red 0x10 read back from the display as 0x1040FF, with red in the
    // high byte.
    Picture blue(200, 100, 0xFF, 0x40, 0x10), green(50, 50, 0x00, 0xC0, 0x00);
    ui->CopyToWindow(wnd, blue.rows.data(), 200, 100, RECT{0, 0, 200, 100}, 100, 50);
    // Columns 875 to 924 and rows 575 to 624 are asked for, but the window ends at 900 × 600, so
    // only 25 × 25 pixels can land.
    ui->CopyToWindow(wnd, green.rows.data(), 50, 50, RECT{0, 0, 50, 50}, 875, 575);  // clipped at the corner
    // The picture as a whole: the blue rectangle on black around it.
    auto blueShown = [](const std::vector<uint32_t>& px) {
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 220; ++x) {
                // The area read starts at 90,40 and the picture at 100,50, so the picture begins
                // at 10,10 here and ends before 210,110.
                bool inside = x >= 10 && x < 210 && y >= 10 && y < 110;
                if (px[y * 220 + x] != (inside ? 0x1040FFu : 0u)) return false;
            }
        return true;
    };
    std::vector<uint32_t> px;
    EXPECT_TRUE(tdtest::WaitForDisplay(ui.get(), wnd, RECT{90, 40, 310, 160}, blueShown, tdtest::kEventWaitMs, &px));
    ASSERT_EQ(px.size(), 220u * 120u);
    // The same test again, pixel by pixel, so that a failure names the first wrong position.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 220; ++x) {
            bool inside = x >= 10 && x < 210 && y >= 10 && y < 110;
            ASSERT_EQ(px[y * 220 + x], inside ? 0x1040FFu : 0u) << x << "," << y;
        }
    // The first pixel of this area is 870,570, just outside the green square, and must stay black.
    // The last is 899,599, the window's corner, and must be green.
    EXPECT_TRUE(tdtest::WaitForDisplay(
        ui.get(), wnd, RECT{870, 570, 900, 600},
        [](const std::vector<uint32_t>& shown) { return shown.back() == 0x00C000u && shown[0] == 0u; },
        tdtest::kEventWaitMs, &px));
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(px.back(), 0x00C000u);
    EXPECT_EQ(px[0], 0u);
    uint32_t rgb = 0;
    ASSERT_TRUE(ui->ReadWindowPixel(wnd, 899, 599, &rgb));
    EXPECT_EQ(rgb, 0x00C000u);
}

TEST_F(GtkUiTest, InjectedClickReachesTheWindow) {
    ASSERT_TRUE(ui->SendDisplayClick(wnd, kButtonLeft, 150, 120));
    // One injected click arrives as two events, the press and the release.
    ASSERT_TRUE(waitFor([&] { return rec.clicks.size() >= 2; }));
    EXPECT_EQ(rec.clicks, (std::vector<std::string>{"downL 150,120", "upL 150,120"}));
}

TEST_F(GtkUiTest, HeldKeyGivesOneDownAndOneUp) {
    // Return held until the server has repeated it.
    ASSERT_TRUE(ui->SendDisplayKey(wnd, 0xFF0D, true));
    // The press itself types the first character, so a second one can only come from the key
    // repeat.
    auto typed = [&] { return std::count(rec.keys.begin(), rec.keys.end(), std::string("char 13")); };
    const bool repeated = waitFor([&] { return typed() >= 2; });
    // The key is released before the result is checked; a failed check would otherwise leave it
    // held down on the display.
    ASSERT_TRUE(ui->SendDisplayKey(wnd, 0xFF0D, false));
    EXPECT_TRUE(repeated) << "the server repeated the held key";
    ASSERT_TRUE(waitFor([&] { return !rec.keys.empty() && rec.keys.back() == "up 13"; }));
    // One press and one release; the characters repeat as typing does.
    std::vector<std::string> presses;
    for (const std::string& k : rec.keys)
        if (k.rfind("char", 0) != 0) presses.push_back(k);
    EXPECT_EQ(presses, (std::vector<std::string>{"down 13", "up 13"}));
    EXPECT_GE(rec.keys.size(), 3u);
    // The character comes straight after the press, ahead of the release.
    EXPECT_EQ(rec.keys[1], "char 13");
    rec.keys.clear();
    ASSERT_TRUE(ui->SendDisplayKey(wnd, 0xFFC2, true));  // F5
    ASSERT_TRUE(ui->SendDisplayKey(wnd, 0xFFC2, false));
    ASSERT_TRUE(waitFor([&] { return rec.keys.size() >= 2; }));
    // F5 types no character, so the list holds the press and the release alone.
    EXPECT_EQ(rec.keys, (std::vector<std::string>{"down 116", "up 116"}));
}

TEST_F(GtkUiTest, TimersTickOnTheMainLoop) {
    EXPECT_EQ(ui->SetTimer(wnd, 7070, 250), 7070u);
    struct Count {
        int n = 0;
    } count;
    // This timer belongs to no window: it calls the function with the given pointer, its id is
    // chosen for it, and it is stopped with window 0. The 7070 timer reaches OnTimer under the id
    // it was given.
    unsigned id = ui->SetCallbackTimer(100, [](void* c, unsigned) { ++static_cast<Count*>(c)->n; }, &count);
    ASSERT_NE(id, 0u);
    // Each timer ticks on its own: both counts are waited for.
    ASSERT_TRUE(waitFor([&] { return rec.ticks.size() >= 2 && count.n >= 3; }))
        << rec.ticks.size() << " window ticks, " << count.n << " callbacks";
    EXPECT_EQ(rec.ticks[0], 7070u);
    EXPECT_TRUE(ui->KillTimer(wnd, 7070));
    EXPECT_TRUE(ui->KillTimer(0, id));
    // Both counts are taken after the timers are stopped, so a later tick would show as a
    // difference.
    size_t ticks = rec.ticks.size();
    int n = count.n;
    // Once a timer longer than both has ticked, either would have ticked again.
    bool later = false;
    // At 400 ms it outlasts the 250 ms and 100 ms periods, so its first tick proves that enough
    // time has passed.
    const unsigned marker = ui->SetCallbackTimer(400, [](void* flag, unsigned) { *static_cast<bool*>(flag) = true; },
                                                 &later);
    ASSERT_TRUE(waitFor([&] { return later; }));
    // The timer holds a pointer to a local variable, so it must stop before the test returns.
    ui->KillTimer(0, marker);
    EXPECT_EQ(rec.ticks.size(), ticks);
    EXPECT_EQ(count.n, n);
}

TEST_F(GtkUiTest, ModalLoopEndsFromWorkPostedByAnotherThread) {
    WindowSpec desc;
    desc.className = "BOX";
    desc.title = "box";
    desc.width = 300;
    desc.height = 180;
    desc.owner = wnd;
    HWND box = ui->CreateWindow(desc);
    ui->ShowWindow(box, kShow);
    // The main window's timer keeps running while the box waits: the worker ends the
    // box once it has ticked twice.
    ui->SetTimer(wnd, 7070, 50);
    std::thread worker([&] {
        // Watches the atomic counter, since the vector may grow on the main thread meanwhile. The
        // result is ignored: if the ticks never come, the box is still ended after a minute and
        // RunModal does not hang.
        tdtest::WaitFor([&] { return rec.tickCount >= 2; }, 60000);
        // The worker does not end the box itself but hands the work to the UI thread, where
        // RunModal is running the loop.
        ui->Post([&] {
            EXPECT_TRUE(ui->IsUiThread());
            ui->EndModal(box, kIdYes);
        });
    });
    // Returns the value passed to EndModal. The loop it runs also serves the main window's timer
    // and the posted work, and without either the box would stay open.
    EXPECT_EQ(ui->RunModal(box), kIdYes);
    worker.join();
    EXPECT_GE(rec.ticks.size(), 2u);
    // Through the message pump, as code below the UI waits.
    bool ran = false;
    ui->Post([&] { ran = true; });
    // Posted work waits for a loop to run it, so ran turns true only if WaitPumping dispatches
    // while it waits.
    plat::WaitPumping(50);
    EXPECT_TRUE(ran);
    ui->DestroyWindow(box);
    EXPECT_FALSE(ui->IsWindow(box));
}

namespace {
struct Messages : WindowHandler {
    std::vector<std::string> got;
    LRESULT OnMessage(HWND, UINT message, WPARAM w, LPARAM l) override {
        got.push_back(std::to_string(message) + "," + std::to_string(w) + "," + std::to_string(l));
        // A fixed answer that the sender can recognise when it comes back from SendMessage.
        return 5;
    }
};
}  // namespace

// Window messages on the GTK loop: sent from a worker and answered, posted to every
// top-level window.
TEST_F(GtkUiTest, WindowMessagesGoThroughTheMainLoop) {
    Messages m;
    WindowSpec shape;
    shape.width = shape.height = 20;
    shape.handler = &m;
    const HWND second = ui->CreateWindow(shape);
    ASSERT_NE(second, 0u);
    const UINT split = RegisterWindowMessage("WM_SPLITMSG");
    LRESULT answer = 0;
    // SendMessage blocks the worker until the window has answered, and the answer comes from this
    // thread's loop. The loop must therefore run before the join, or both threads would wait for
    // each other.
    std::thread worker([&] { answer = SendMessage(second, kWmUser + 1, 1, 3); });
    const bool delivered = waitFor([&] { return !m.got.empty(); });
    if (!delivered) RegisterMessagePump(nullptr);   // the worker stops waiting
    worker.join();
    ASSERT_TRUE(delivered);
    // Read only after the join, so the worker has finished writing it.
    EXPECT_EQ(answer, 5);
    // kWmUser is 1024, so the message number is 1025.
    EXPECT_EQ(m.got, std::vector<std::string>{"1025,1,3"});
    EXPECT_EQ(ui->TopLevelWindows(), (std::vector<HWND>{wnd, second}));
    // A posted message returns before it is delivered, so the loop has to run until the second
    // entry appears.
    ASSERT_TRUE(PostMessage(kHwndBroadcast, split, 1, 4));
    ASSERT_TRUE(waitFor([&] { return m.got.size() == 2; }));
    EXPECT_EQ(m.got[1], std::to_string(split) + ",1,4");
    // The handler is a local object, so its window must go before the test returns.
    ui->DestroyWindow(second);
}
