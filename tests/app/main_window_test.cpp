#include <gtest/gtest.h>

#include "app/dialogs/message_window.h"
#include "app/dialogs/notice_popup.h"
#include "app/dialogs/wait_popup.h"
#include "app/state/registry_settings.h"
#include "tests/support/shell_fixture.h"

using plat::ui::kButtonLeft;
using plat::ui::kButtonRight;
using Events = std::vector<std::string>;

TEST_F(ShellTest, TheWindowIsTheUndecoratedMainWindowCentred) {
    const auto* s = ui.State(hwnd);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->className, "TOLLIVANEDUNMERE");
    EXPECT_EQ(s->title, "Tollivane Dunmere");
    EXPECT_EQ(s->x, 1920 / 2 - 450);
    EXPECT_EQ(s->y, 1080 / 2 - 300);
    RECT r;
    ASSERT_TRUE(ui.GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.right - r.left, 900);
    EXPECT_EQ(r.bottom - r.top, 600);
    GetMainWindowRect(&r);
    EXPECT_EQ(r.right, 900);
    EXPECT_EQ(r.bottom, 600);
    EXPECT_EQ(GetMainWnd(), hwnd);
}

TEST_F(ShellTest, APressDeliversTheDownPointUnlessItMovedFivePixels) {
    struct Case {
        int dx, dy;
        Events expect;
    } cases[] = {
        {4, 0, {"down 400,300", "move 404,300", "up 400,300"}},
        {0, -4, {"down 400,300", "move 400,296", "up 400,300"}},
        {5, 0, {"down 400,300", "move 405,300", "up 405,300"}},
        {3, 5, {"down 400,300", "move 403,305", "up 403,305"}},
    };
    for (const Case& c : cases) {
        RecordingView* v = open(50);
        ui.InjectButton(hwnd, kButtonLeft, true, 400, 300);
        ui.InjectMove(hwnd, 400 + c.dx, 300 + c.dy);
        // The release's own point is not used.
        ui.InjectButton(hwnd, kButtonLeft, false, 700, 500);
        EXPECT_EQ(v->events, c.expect) << c.dx << "," << c.dy;
    }
}

TEST_F(ShellTest, InputThatReachesNoScreen) {
    RecordingView* v = open(50);
    // Moves without a press, a right button alone, a press in the title strip (also
    // where a screen draws a button) and its release.
    ui.InjectMove(hwnd, 300, 300);
    ui.InjectButton(hwnd, kButtonRight, true, 300, 300);
    ui.InjectButton(hwnd, kButtonRight, false, 300, 300);
    ui.InjectButton(hwnd, kButtonLeft, true, 790, 20);
    ui.InjectMove(hwnd, 760, 30);
    ui.InjectButton(hwnd, kButtonLeft, false, 760, 30);
    EXPECT_EQ(v->events, Events{});
    EXPECT_EQ(ui.State(hwnd)->moveDragCount, 1);
    // Just below the strip is the screen's again.
    ui.InjectButton(hwnd, kButtonLeft, true, 790, 36);
    ui.InjectButton(hwnd, kButtonLeft, false, 790, 36);
    EXPECT_EQ(v->events, (Events{"down 790,36", "up 790,36"}));
}

TEST_F(ShellTest, AReleaseOnAnotherScreenThanThePressIsDropped) {
    RecordingView* first = open(50);
    ui.InjectButton(hwnd, kButtonLeft, true, 200, 200);
    RecordingView* second = open(51);
    ui.InjectMove(hwnd, 220, 200);
    ui.InjectButton(hwnd, kButtonLeft, false, 220, 200);
    EXPECT_EQ(first->events, Events{"down 200,200"});
    EXPECT_EQ(second->events, Events{});
    // A key going down meanwhile never lets an unpressed release through.
    ui.InjectKey(hwnd, 13, true);
    ui.InjectButton(hwnd, kButtonLeft, false, 220, 200);
    EXPECT_EQ(second->events, Events{"key down 13,0"});
}

// Enter going down on another screen while the button is held moves the press state
// there; the release still belongs to the screen that took the press.
TEST_F(ShellTest, AReleaseReachesOnlyTheScreenThatTookItsPress) {
    RecordingView* first = open(50);
    ui.InjectButton(hwnd, kButtonLeft, true, 200, 200);
    RecordingView* second = open(51);
    ui.InjectKey(hwnd, 13, true);
    ui.InjectMove(hwnd, 230, 200);
    ui.InjectButton(hwnd, kButtonLeft, false, 230, 200);
    EXPECT_EQ(first->events, Events{"down 200,200"});
    EXPECT_EQ(second->events, Events{"key down 13,0"});
    ui.InjectKey(hwnd, 13, false);
    second->events.clear();
    // On one screen a key pressed and let go meanwhile leaves its click whole.
    ui.InjectButton(hwnd, kButtonLeft, true, 300, 300);
    ui.InjectKey(hwnd, 13, true);
    ui.InjectKey(hwnd, 13, false);
    ui.InjectButton(hwnd, kButtonLeft, false, 300, 300);
    EXPECT_EQ(second->events, (Events{"down 300,300", "key down 13,0", "key up 13,0", "up 300,300"}));
}

TEST_F(ShellTest, TenPressesInEachCornerToggleStagingOnce) {
    RecordingView* v = open(50);
    ASSERT_STREQ(GetAppData()->m_mode, "");
    auto press = [&](int x, int y) {
        ui.InjectButton(hwnd, kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, kButtonLeft, false, x, y);
    };
    for (int i = 0; i < 9; ++i) press(20, 570);
    for (int i = 0; i < 10; ++i) press(880, 580);
    EXPECT_STREQ(GetAppData()->m_mode, "");   // 9 + 10
    press(109, 584);                          // the last pixel of the left corner
    EXPECT_STREQ(GetAppData()->m_mode, "staging");
    // The counters start again: ten more each way toggle back.
    for (int i = 0; i < 10; ++i) {
        press(800, 560);
        press(18, 560);
    }
    EXPECT_STREQ(GetAppData()->m_mode, "");
    // The presses still reached the screen.
    EXPECT_EQ(v->events.size(), 2u * 40u);
    // Just outside both corners counts nothing.
    for (int i = 0; i < 10; ++i) {
        press(110, 570);
        press(890, 570);
    }
    EXPECT_STREQ(GetAppData()->m_mode, "");
}

TEST_F(ShellTest, KeysAndTheDriveChoiceScreensMissingKeyUp) {
    struct Case {
        int id;
        Events expect;
    } cases[] = {
        {50, {"key down 13,0", "key up 13,0", "key down 65,0", "char 97,0", "wheel 120,0"}},
        {UI_VIEW_SPLASH, {"key down 13,0", "key down 65,0", "char 97,0", "wheel 120,0"}},
    };
    for (const Case& c : cases) {
        RecordingView* v = open(c.id);
        ui.InjectKey(hwnd, 13, true);
        ui.InjectKey(hwnd, 13, false);
        ui.InjectKey(hwnd, 65, true);
        ui.InjectKey(hwnd, 9, false);   // another key's release: nothing
        ui.InjectChar(hwnd, 'a');
        ui.InjectWheel(hwnd, 120, 10, 10);
        EXPECT_EQ(v->events, c.expect) << c.id;
        ui.InjectKey(hwnd, 65, false);
    }
}

TEST_F(ShellTest, TabAndEnterInAFocusedEditBoxAlsoReachTheScreen) {
    RecordingView* v = open(50);
    plat::ui::WindowSpec desc;
    desc.className = "Edit";
    desc.width = 200;
    desc.height = 24;
    desc.owner = hwnd;
    const HWND edit = ui.CreateWindow(desc);
    desc.className = "EditBox";   // a class that only starts like it
    const HWND other = ui.CreateWindow(desc);
    ASSERT_NE(edit, 0u);

    ui.InjectKey(edit, plat::ui::kKeyTab, true);
    EXPECT_EQ(ui.GetFocus(), edit) << "the platform reports where the key went";
    ui.InjectKey(edit, plat::ui::kKeyTab, false);
    ui.InjectKey(edit, plat::ui::kKeyReturn, true);
    ui.InjectKey(edit, plat::ui::kKeyReturn, false);
    ui.InjectKey(edit, 'A', true);        // typed into the box only
    ui.InjectKey(edit, 'A', false);
    ui.InjectKey(other, plat::ui::kKeyTab, true);
    ui.InjectKey(other, plat::ui::kKeyTab, false);
    EXPECT_EQ(v->events, (Events{"key down 9,0", "key up 9,0", "key down 13,0", "key up 13,0"}));

    // Keys of the main window itself go there once, not twice.
    v->events.clear();
    ui.InjectKey(hwnd, plat::ui::kKeyTab, true);
    ui.InjectKey(hwnd, plat::ui::kKeyTab, false);
    EXPECT_EQ(v->events, (Events{"key down 9,0", "key up 9,0"}));
}

TEST_F(ShellTest, TicksPauseWhileTheButtonIsHeldAndWhileBusy) {
    RecordingView* v = open(50);
    ui.Advance(250);
    EXPECT_EQ(v->events, Events{"timer"});
    int counter = GetTickCounter();
    ui.InjectButton(hwnd, kButtonLeft, true, 400, 300);
    ui.Advance(500);
    EXPECT_EQ(GetTickCounter(), counter + 2);   // the counter still counts
    EXPECT_EQ(v->events, (Events{"timer", "down 400,300"}));
    ui.InjectButton(hwnd, kButtonLeft, false, 400, 300);
    v->events.clear();

    EXPECT_EQ(SetBusyTicks(1), 4);
    counter = GetTickCounter();
    ui.Advance(1000);
    EXPECT_EQ(v->events, Events{});
    EXPECT_EQ(GetTickCounter(), counter);
    ui.Advance(250);
    EXPECT_EQ(v->events, Events{"timer"});
    EXPECT_EQ(SetBusyTicks(100000), 400000);
    SetBusyTicks(0);

    // Nothing once the program quits.
    SetQuitFlag(1);
    v->events.clear();
    ui.Advance(1000);
    EXPECT_EQ(v->events, Events{});
}

TEST_F(ShellTest, TheTimerKeepsItsIdAndTakesANewPeriod) {
    EXPECT_EQ(GetUiTimerId(), 7070u);
    EXPECT_EQ(GetUiTimerPeriod(), 250);
    RecordingView* v = open(50);
    SetUiTimerPeriod(0);   // refused
    SetUiTimerPeriod(500);
    EXPECT_EQ(GetUiTimerPeriod(), 500);
    EXPECT_EQ(SetBusyTicks(1), 2);
    SetBusyTicks(0);
    ui.Advance(250);
    EXPECT_EQ(v->events, Events{});
    ui.Advance(250);
    EXPECT_EQ(v->events, Events{"timer"});
}

TEST_F(ShellTest, ClosingAsksOnlyOnTheFourMainScreens) {
    // No on the start screen keeps everything.
    open(UI_VIEW_MAIN);
    ui.PushMessageBoxAnswer(plat::ui::kIdNo);
    EXPECT_FALSE(ui.InjectClose(hwnd));
    ASSERT_EQ(ui.AskedBoxes().size(), 1u);
    EXPECT_TRUE(ui.IsWindow(hwnd));
    EXPECT_FALSE(IsQuitRequested());
    EXPECT_EQ(GetBusyTicks(), 0);
    // The drive-choice screen goes at once, without a question.
    open(UI_VIEW_SPLASH);
    EXPECT_TRUE(ui.InjectClose(hwnd));
    EXPECT_EQ(ui.AskedBoxes().size(), 1u);
    EXPECT_FALSE(ui.IsWindow(hwnd));
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(GetMainWnd(), 0u);
}

// A popup over a screen (the wait popup, the notice popup) is the active screen while
// it is up; the close is decided by the screen it stands on: the main screens ask,
// the drive choice goes at once.
TEST_F(ShellTest, ClosingUnderAPopupIsDecidedByTheScreenBelow) {
    struct Case {
        const char* name;
        int below;
        bool notice;   // the notice popup, else the wait popup
        bool asks;
    } cases[] = {
        {"wait popup over the start screen", UI_VIEW_MAIN, false, true},
        {"wait popup over the vehicle information", UI_VIEW_CAR_INFO, false, true},
        {"notice popup over the vehicle selection", UI_VIEW_CAR_SELECT, true, true},
        {"notice popup over the final screen", UI_VIEW_FINI, true, true},
        {"wait popup over the drive choice", UI_VIEW_SPLASH, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView* below = open(c.below);
        if (c.notice)
            ShowNoticePopup(0, 0, 0x1, "알림");
        else
            ShowWaitProgress();
        UI_VW* popup = UI_GetActive();
        ASSERT_NE(popup, below);
        ASSERT_EQ(popup->GetId(), c.notice ? UI_VIEW_MSG : UI_VIEW_WAIT_PROGRESS);
        const size_t asked = ui.AskedBoxes().size();
        ui.PushMessageBoxAnswer(plat::ui::kIdNo);
        const bool destroyed = ui.InjectClose(hwnd);
        EXPECT_EQ(ui.AskedBoxes().size(), asked + (c.asks ? 1 : 0));
        EXPECT_EQ(destroyed, !c.asks);
        if (destroyed) {
            EXPECT_TRUE(IsQuitRequested());
            break;   // the last case: the window is gone
        }
        // "아니오": everything as it was, the popup still up.
        EXPECT_FALSE(IsQuitRequested());
        EXPECT_EQ(UI_GetActive(), popup);
        if (c.notice)
            CloseNoticePopup();
        else
            CloseWaitProgress();
        CloseMessageWindow(nullptr);
        EXPECT_EQ(UI_GetActive(), below);
        below->Close();
    }
}

TEST_F(ShellTest, ThePaintGoesToTheActiveScreenIntoTheWindow) {
    struct Painter : RecordingView {
        Painter() : RecordingView(50) {}
        void OnPaint() override {
            RECT r{100, 100, 200, 150};
            GetScreenXDC()->FillRect(&r, 0xFF0000FF);   // red
        }
    } painter;
    painter.Open(nullptr);
    UI_SetActive(&painter);
    RedrawAll();
    uint32_t rgb = 0;
    ASSERT_TRUE(ui.ReadWindowPixel(hwnd, 150, 120, &rgb));
    EXPECT_EQ(rgb, 0xFF0000u);
    painter.Close();
}
