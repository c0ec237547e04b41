// The headless window system: what tests of every screen stand on.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/message_pump.h"
#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/window_messages.h"
#include "tests/support/wait.h"

using namespace plat::ui;

namespace {

// Records every event a window gets.
struct Recorder : WindowHandler {
    std::vector<std::string> log;
    bool allowClose = true;
    // Runs after a release is logged, so a test can act from inside event dispatch, as the modal
    // test does to end its loop. Left empty, it is skipped.
    std::function<void(HWND)> onButtonUp;
    void OnPaint(HWND) override { log.push_back("paint"); }
    void OnMouseButton(HWND, MouseButton b, bool down, unsigned flags, int x, int y) override {
        log.push_back(std::string(down ? "down" : "up") + (b == kButtonLeft ? "L" : "R") + " " +
                      std::to_string(flags) + " " + std::to_string(x) + "," + std::to_string(y));
        // The hook gets 0 and not the window, so one that needs a handle must capture it.
        if (!down && onButtonUp) onButtonUp(0);
    }
    void OnMouseMove(HWND, unsigned flags, int x, int y) override {
        log.push_back("move " + std::to_string(flags) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnKey(HWND, int key, bool down) override {
        log.push_back(std::string(down ? "keydown " : "keyup ") + std::to_string(key));
    }
    void OnChar(HWND, unsigned c) override { log.push_back("char " + std::to_string(c)); }
    void OnTimer(HWND, unsigned id) override { log.push_back("timer " + std::to_string(id)); }
    bool OnCloseRequest(HWND) override {
        log.push_back("close?");
        return allowClose;
    }
    void OnDestroy(HWND) override { log.push_back("destroy"); }
};

class HeadlessUiTest : public ::testing::Test {
protected:
    // The body runs once ui is constructed, so the registered pointer names a ready object.
    // PumpPendingMessages, WaitPumping and the free SendMessage and PostMessage take no window
    // system as an argument and depend on this registration.
    HeadlessUiTest() { RegisterMessagePump(&ui); }
    HWND make(const char* cls = "TOLLIVANEDUNMERE", const char* title = "Tollivane Dunmere",
              int w = 900, int h = 600) {
        WindowSpec desc;
        desc.className = cls;
        desc.title = title;
        desc.width = w;
        desc.height = h;
        // Windows made here share one recorder, so with two windows the log alone does not tell
        // which one got an event.
        desc.handler = &rec;
        return ui.CreateWindow(desc);
    }
    HeadlessUi ui;
    Recorder rec;
};

// 24-bit top-down rows of one colour.
struct Picture {
    // Colours come blue first: (0, 0, 255) is pure red and reads back from a window as 0xFF0000.
    Picture(int w, int h, uint8_t b, uint8_t g, uint8_t r) : width(w), height(h), bytes(w * h * 3) {
        for (int i = 0; i < w * h; ++i) {
            bytes[i * 3] = b;
            bytes[i * 3 + 1] = g;
            bytes[i * 3 + 2] = r;
        }
        // The rows point into bytes, so bytes must not be resized afterwards, and a copied Picture
        // would still point at the storage of its source.
        for (int y = 0; y < h; ++y) rows.push_back(bytes.data() + y * w * 3);
    }
    int width, height;
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;
};

}  // namespace

TEST_F(HeadlessUiTest, WindowsAreCentredFoundAndPaintedWholeWhenShown) {
    HWND w = make();
    ASSERT_NE(w, 0u);
    RECT r;
    ASSERT_TRUE(ui.GetWindowRect(w, &r));
    // On a 1920 by 1080 screen a 900 by 600 window starts at 960 - 450 = 510 and 540 - 300 = 240.
    EXPECT_EQ(r.left, 1920 / 2 - 450);
    EXPECT_EQ(r.top, 1080 / 2 - 300);
    EXPECT_EQ(r.right - r.left, 900);
    EXPECT_EQ(ui.FindWindow("TOLLIVANEDUNMERE", "Tollivane Dunmere"), w);
    EXPECT_EQ(ui.FindWindow("TOLLIVANEDUNMERE", "Other"), 0u);

    ui.Pump();
    EXPECT_TRUE(rec.log.empty()) << "a hidden window is not painted";
    ui.ShowWindow(w, kShow);
    ui.Pump();
    ASSERT_EQ(rec.log, std::vector<std::string>{"paint"});
    ui.Pump();
    EXPECT_EQ(rec.log.size(), 1u) << "painting empties the update region";

    // Two separate areas merge into the smallest rectangle around both: left min(10, 50) = 10, top
    // min(10, 5) = 5, right max(20, 60) = 60, bottom max(20, 15) = 20.
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
    ui.Invalidate(w, &a);
    ui.Invalidate(w, &b);
    RECT u;
    ASSERT_TRUE(ui.GetUpdateRect(w, &u));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 5);
    EXPECT_EQ(u.right, 60);
    EXPECT_EQ(u.bottom, 20);
    ui.UpdateWindow(w);
    EXPECT_EQ(rec.log.size(), 2u);
    EXPECT_FALSE(ui.GetUpdateRect(w, &u));

    ui.ShowWindow(w, kMinimize);
    EXPECT_TRUE(ui.State(w)->minimized);
    ui.BringToFront(w);
    EXPECT_FALSE(ui.State(w)->minimized);
}

TEST_F(HeadlessUiTest, CopiesAreClippedToBothSurfacesAndLogged) {
    HWND w = make("C", "T", 100, 50);
    Picture red(40, 30, 0, 0, 255);
    // src is in the picture's coordinates, dx and dy in the window's, and expect is the part of
    // the window that changes. For the third case, cutting 5 off the source's left and top moves
    // the target by the same 5, so the copy lands on 5,5 to 15,15 and not at 0,0.
    struct Case {
        RECT src;
        int dx, dy;
        RECT expect;
    } cases[] = {
        {{0, 0, 10, 10}, 5, 5, {5, 5, 15, 15}},        // inside
        {{0, 0, 40, 30}, 80, 40, {80, 40, 100, 50}},   // past the window's corner
        {{-5, -5, 10, 10}, 0, 0, {5, 5, 15, 15}},      // source starts outside itself
        {{30, 20, 60, 60}, 0, 0, {0, 0, 10, 10}},      // past the source's end
        {{0, 0, 10, 10}, -4, -3, {0, 0, 6, 7}},        // left of and above the window
        {{0, 0, 10, 10}, 100, 0, {0, 0, 0, 0}},        // wholly outside: nothing
    };
    for (const Case& c : cases) {
        ui.CopyToWindow(w, red.rows.data(), red.width, red.height, c.src, c.dx, c.dy);
        // Taking the copies also empties the log: a case that draws expects exactly one entry,
        // whatever the cases before it drew.
        std::vector<RECT> log = ui.TakeCopies(w);
        if (IsRectEmpty(c.expect)) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].left, c.expect.left);
        EXPECT_EQ(log[0].top, c.expect.top);
        EXPECT_EQ(log[0].right, c.expect.right);
        EXPECT_EQ(log[0].bottom, c.expect.bottom);
    }
    uint32_t rgb = 0;
    // The second case ran from 80,40 and was cut at 100,50. Right and bottom are exclusive, so
    // 99,49 is the last pixel it painted.
    ASSERT_TRUE(ui.ReadWindowPixel(w, 99, 49, &rgb));
    EXPECT_EQ(rgb, 0xFF0000u);
    ASSERT_TRUE(ui.ReadWindowPixel(w, 50, 20, &rgb));
    EXPECT_EQ(rgb, 0u);
    EXPECT_FALSE(ui.ReadWindowPixel(w, 100, 0, &rgb));
}

TEST_F(HeadlessUiTest, TimersRunOnTheVirtualClock) {
    HWND w = make();
    EXPECT_EQ(ui.SetTimer(w, 7070, 250), 7070u);
    // One short of the period, so the next single millisecond is what fires it. The 500 after that
    // covers two more periods in one call, and both ticks must come.
    ui.Advance(249);
    EXPECT_TRUE(rec.log.empty());
    ui.Advance(1);
    ui.Advance(500);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"timer 7070", "timer 7070", "timer 7070"}));

    // Setting an id again restarts its period.
    rec.log.clear();
    // The clock stands at 750, with the next tick due at 1000. Setting the timer again at 950
    // moves that to 1200, so at 1150 nothing has come; without the restart one tick would be
    // logged.
    ui.Advance(200);
    ui.SetTimer(w, 7070, 250);
    ui.Advance(200);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_TRUE(ui.KillTimer(w, 7070));
    ui.Advance(1000);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(ui.KillTimer(w, 7070));

    // Window-less timers get fresh ids; one that changes its own period as a held
    // scroll button does (300 ms, then 100 ms).
    struct Repeat {
        HeadlessUi* ui;
        unsigned id = 0;
        std::vector<uint64_t> at;
    } rep;
    rep.ui = &ui;
    auto proc = [](void* ctx, unsigned id) {
        auto* r = static_cast<Repeat*>(ctx);
        r->at.push_back(r->ui->Now());
        // Only the first call swaps timers: it ends the 300 ms one from inside its own callback
        // and starts a 100 ms one, which then records the rest by itself.
        if (r->at.size() == 1) {
            r->ui->KillTimer(0, id);
            r->id = r->ui->SetCallbackTimer(100, +[](void* c, unsigned) {
                auto* rr = static_cast<Repeat*>(c);
                rr->at.push_back(rr->ui->Now());
            }, ctx);
        }
    };
    uint64_t start = ui.Now();
    unsigned first = ui.SetCallbackTimer(300, proc, &rep);
    EXPECT_NE(first, 0u);
    // The first tick comes at 300. The timer it starts counts from that moment and not from the
    // end of the advance, so ticks at 400 and 500 fit into the same call.
    ui.Advance(500);
    EXPECT_NE(rep.id, first);
    ASSERT_EQ(rep.at.size(), 3u);
    EXPECT_EQ(rep.at[0] - start, 300u);
    EXPECT_EQ(rep.at[1] - start, 400u);
    EXPECT_EQ(rep.at[2] - start, 500u);

    // A window's timers go with it.
    ui.SetTimer(w, 1, 10);
    ui.DestroyWindow(w);
    // This timer belongs to no window, so DestroyWindow(w) is not relied on to end it; its context
    // is a local of this test.
    ui.KillTimer(0, rep.id);
    rec.log.clear();
    ui.Advance(100);
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(HeadlessUiTest, WorkPostedFromAnyThreadRunsOnTheUiThreadInOrder) {
    std::vector<int> order;
    std::vector<bool> onUi;
    std::thread worker([&] {
        EXPECT_FALSE(ui.IsUiThread());
        for (int i = 0; i < 3; ++i)
            ui.Post([&, i] {
                // Runs on the thread that pumps, and the worker only queues, so order and onUi
                // need no lock.
                order.push_back(i);
                onUi.push_back(ui.IsUiThread());
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty());
    // Through the message pump that code below the UI uses.
    plat::PumpPendingMessages();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onUi, (std::vector<bool>{true, true, true}));

    // Waiting on the UI thread moves the virtual clock and keeps dispatching.
    HWND w = make();
    ui.SetTimer(w, 5, 100);
    // 250 ms hold the ticks at 100 and 200; the third would come at 300.
    plat::WaitPumping(250);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"timer 5", "timer 5"}));
}

TEST_F(HeadlessUiTest, InputReachesTheWindowOrTheCapture) {
    HWND w = make("A", "A", 200, 100);
    HWND other = make("B", "B", 100, 100);
    ui.InjectButton(w, kButtonLeft, true, 10, 20);
    ui.InjectMove(w, 15, 25);
    ui.SetCapture(w);
    EXPECT_EQ(ui.GetCapture(), w);
    // Over the other window while captured: still ours, in our coordinates.
    RECT rw, ro;
    ui.GetWindowRect(w, &rw);
    ui.GetWindowRect(other, &ro);
    // Both windows are centred, w at 860,490 and other at 910,490, so 0,0 of other is 50,0 in w.
    // The log must show that point for the move and the release.
    ui.InjectMove(other, 0, 0);
    ui.InjectButton(other, kButtonLeft, false, 0, 0);
    ui.ReleaseCapture();
    std::string at = std::to_string(ro.left - rw.left) + "," + std::to_string(ro.top - rw.top);
    // The flags are 1 while the left button is held and already 0 in its release.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"downL 1 10,20", "move 1 15,25", "move 1 " + at,
                                                 "upL 0 " + at}));

    // A held key repeats only its press; the repeat is dropped.
    rec.log.clear();
    ui.InjectKey(w, kKeyReturn, true);
    ui.InjectKey(w, kKeyReturn, true);
    ui.InjectChar(w, 'a');
    ui.InjectKey(w, kKeyReturn, false);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"keydown 13", "char 97", "keyup 13"}));

    // A disabled window gets nothing.
    rec.log.clear();
    ui.EnableWindow(w, false);
    ui.InjectButton(w, kButtonLeft, true, 1, 1);
    ui.InjectKey(w, 'A', true);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_FALSE(ui.IsWindowEnabled(w));
}

TEST_F(HeadlessUiTest, KeyFilterSeesEachKeyFirstWithTheFocusedWindow) {
    HWND main = make("TOLLIVANEDUNMERE", "main", 200, 100);
    HWND edit = make("Edit", "", 80, 20);
    EXPECT_EQ(ui.GetFocus(), 0u);
    // The filter logs into the same recorder as the windows, so one list shows who saw a key
    // first.
    struct Seen {
        Recorder* rec;
        std::vector<std::string> keys;
    } seen{&rec, {}};
    ui.SetKeyFilter(
        [](void* context, HWND focus, int key, bool down) {
            auto* s = static_cast<Seen*>(context);
            s->keys.push_back(std::to_string(focus) + (down ? " down " : " up ") + std::to_string(key));
            s->rec->log.push_back("filter");
        },
        &seen);
    // Injecting a key also gives its window the focus: none was set before, and the filter is told
    // edit.
    ui.InjectKey(edit, kKeyTab, true);
    ui.InjectKey(edit, kKeyTab, true);   // a repeat reaches neither
    ui.InjectKey(edit, kKeyTab, false);
    EXPECT_EQ(ui.GetFocus(), edit);
    ui.InjectActivate(main, true);
    EXPECT_EQ(ui.GetFocus(), main);
    const std::string e = std::to_string(edit);
    EXPECT_EQ(seen.keys, (std::vector<std::string>{e + " down 9", e + " up 9"}));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"filter", "keydown 9", "filter", "keyup 9"}));
    ui.SetKeyFilter(nullptr, nullptr);
    ui.InjectKey(main, 'A', true);
    EXPECT_EQ(seen.keys.size(), 2u);

    // Room for four bytes and the terminator: "TOLL" fills it. For the Korean name the fourth byte
    // would be the first of the second character, so only the three bytes of the first are kept.
    char name[5];
    EXPECT_TRUE(ui.GetClassName(main, name, sizeof name));
    EXPECT_STREQ(name, "TOLL") << "cut to the buffer";
    HWND korean = make("가나", "", 10, 10);   // three bytes a character
    EXPECT_TRUE(ui.GetClassName(korean, name, sizeof name));
    EXPECT_STREQ(name, "가") << "never inside a character";
    ui.DestroyWindow(main);
    EXPECT_FALSE(ui.GetClassName(main, name, sizeof name));
    EXPECT_EQ(ui.GetFocus(), 0u) << "a destroyed window has no focus";
}

TEST_F(HeadlessUiTest, CloseRequestsAskTheOwner) {
    HWND w = make();
    rec.allowClose = false;
    EXPECT_FALSE(ui.InjectClose(w));
    EXPECT_TRUE(ui.IsWindow(w));
    rec.allowClose = true;
    EXPECT_TRUE(ui.InjectClose(w));
    EXPECT_FALSE(ui.IsWindow(w));
    // One "destroy" for two requests: the refused one did not destroy the window.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"close?", "close?", "destroy"}));
}

TEST_F(HeadlessUiTest, ModalLoopsEndByScriptOrNeverHang) {
    HWND main = make();
    HWND box = make("BOX", "box", 300, 200);
    // The script clicks the box; its handler ends the loop with an answer.
    rec.onButtonUp = [&](HWND) { ui.EndModal(box, kIdYes); };
    // Timers keep ticking while a modal loop runs.
    ui.SetTimer(main, 7070, 250);
    ui.SetModalScript([&](HWND w) {
        EXPECT_EQ(w, box);
        // Moves the clock from within the loop before any click, so the main window's tick is the
        // first thing logged.
        ui.Advance(250);
        ui.InjectButton(w, kButtonLeft, true, 50, 50);
        ui.InjectButton(w, kButtonLeft, false, 50, 50);
    });
    EXPECT_EQ(ui.RunModal(box), kIdYes);
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.front(), "timer 7070");

    // Without an answer the loop gives up instead of waiting forever.
    ui.SetModalScript(nullptr);
    EXPECT_EQ(ui.RunModal(box), kModalAborted);
    // A window destroyed under its loop ends it.
    ui.SetModalScript([&](HWND w) { ui.DestroyWindow(w); });
    EXPECT_EQ(ui.RunModal(box), kModalAborted);
    EXPECT_EQ(ui.RunModal(box), kModalAborted);  // no such window any more
}

TEST_F(HeadlessUiTest, StandardMessageBoxesTakeScriptedAnswers) {
    HWND w = make();
    ui.PushMessageBoxAnswer(kIdYes);
    EXPECT_EQ(ui.MessageBox(w, "종료하시겠습니까?", "확인", kMbYesNo), kIdYes);
    // The one answer was used up by the first box, so this one gets 0. The call is recorded all
    // the same, with the null caption kept as an empty string.
    EXPECT_EQ(ui.MessageBox(w, "again", nullptr, kMbOk), 0) << "no answer scripted";
    ASSERT_EQ(ui.AskedBoxes().size(), 2u);
    EXPECT_EQ(ui.AskedBoxes()[0].text, "종료하시겠습니까?");
    EXPECT_EQ(ui.AskedBoxes()[0].type, static_cast<unsigned>(kMbYesNo));
    EXPECT_EQ(ui.AskedBoxes()[1].caption, "");
}

TEST_F(HeadlessUiTest, DragMoveAndMinimiseAreRecorded) {
    HWND w = make();
    ui.BeginMoveDrag(w);
    ui.MoveWindow(w, 5, 6);
    ui.ShowWindow(w, kMinimize);
    const HeadlessUi::WindowState* s = ui.State(w);
    EXPECT_EQ(s->moveDragCount, 1);
    EXPECT_EQ(s->x, 5);
    EXPECT_EQ(s->y, 6);
    EXPECT_TRUE(s->minimized);
}

// ---- window messages ----

namespace {
// Notes each message it gets and answers with the message's first word plus one.
struct MessageLog : WindowHandler {
    std::vector<std::string> got;
    // The thread of the latest message, to prove that a worker's message is not handled on the
    // worker.
    std::thread::id thread;
    LRESULT OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) override {
        got.push_back(std::to_string(window) + ":" + std::to_string(message) + "," + std::to_string(w) + "," +
                      std::to_string(l));
        thread = std::this_thread::get_id();
        return (LRESULT)w + 1;
    }
};
}  // namespace

TEST_F(HeadlessUiTest, WindowMessagesAreSentPostedAndBroadcast) {
    const UINT first = RegisterWindowMessage("WM_SPLITMSG");
    EXPECT_GE(first, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("wm_splitmsg"), first) << "the name, whatever its case";
    EXPECT_NE(RegisterWindowMessage("ANOTHER_MESSAGE"), first);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);

    MessageLog a, b;
    WindowSpec shape;
    shape.width = shape.height = 10;
    shape.handler = &a;
    const HWND wa = ui.CreateWindow(shape);
    shape.handler = &b;
    const HWND wb = ui.CreateWindow(shape);
    const std::string on = std::to_string(wa) + ":", onB = std::to_string(wb) + ":";

    // Sent on the UI thread: at once, with the window's answer.
    EXPECT_EQ(SendMessage(wa, kWmUser + 1, 41, -2), 42);
    EXPECT_EQ(a.got, std::vector<std::string>{on + "1025,41,-2"});
    EXPECT_EQ(SendMessage(9999, kWmUser + 1, 1, 1), 0) << "no such window";

    // Posted: nothing until the loop runs, then to the window, or to every one.
    a.got.clear();
    // b gets its own message and then the broadcast, 7 before 8, in the order they were posted; a
    // gets only the broadcast.
    EXPECT_TRUE(PostMessage(wb, first, 1, 7));
    EXPECT_TRUE(PostMessage(kHwndBroadcast, first, 1, 8));
    EXPECT_TRUE(a.got.empty());
    ui.Pump();
    EXPECT_EQ(a.got, std::vector<std::string>{on + std::to_string(first) + ",1,8"});
    EXPECT_EQ(b.got,
              (std::vector<std::string>{onB + std::to_string(first) + ",1,7", onB + std::to_string(first) + ",1,8"}));

    // Sent from a worker: the UI thread delivers it, the worker waits for the answer.
    b.got.clear();
    LRESULT answer = 0;
    std::thread worker([&] { answer = SendMessage(wb, kWmUser + 1, 9, 0); });
    const bool delivered =
        tdtest::WaitForPumping([&] { return !b.got.empty(); }, tdtest::kEventWaitMs, [&] { ui.Pump(); });
    if (!delivered) RegisterMessagePump(nullptr);   // the worker stops waiting
    // Must come before the assertion: leaving the test with a joinable std::thread ends the whole
    // process. It also orders the worker's write to answer before the read below.
    worker.join();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(answer, 10);
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(b.thread, std::this_thread::get_id()) << "on the UI thread";

    // A window gone before its posted message comes: nothing happens.
    EXPECT_TRUE(PostMessage(wa, first, 1, 1));
    ui.DestroyWindow(wa);
    a.got.clear();
    ui.Pump();
    EXPECT_TRUE(a.got.empty());
}

TEST(WindowMessagesTest, WithoutAWindowSystemNothingIsDelivered) {
    // A plain TEST without the fixture, so no window system is set up here; one left registered by
    // an earlier test would make the checks below meaningless.
    ASSERT_EQ(GetUi(), nullptr);
    EXPECT_EQ(SendMessage(1, kWmUser + 1, 1, 1), 0);
    EXPECT_FALSE(PostMessage(kHwndBroadcast, RegisterWindowMessage("WM_SPLITMSG"), 1, 1));
}
