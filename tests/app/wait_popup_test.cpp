#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/dialogs/wait_popup.h"
#include "app/shell/app_transfer_ui.h"
#include "skin/font_engine.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/wait.h"
#include "transfer/transfer_control.h"
#include "transfer/ui_seam.h"

namespace {

bool SomeWhite(plat::ui::HeadlessUi& ui, HWND hwnd, const RECT& r) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t rgb = 0;
            if (ui.ReadWindowPixel(hwnd, x, y, &rgb) && rgb == 0xFFFFFFu) return true;
        }
    return false;
}

}  // namespace

TEST_F(ShellTest, TheWaitPopupKeepsTwoLines) {
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* popup = GetWaitProgress();
    ASSERT_NE(popup, nullptr);
    SetWaitProgressText("A", "B", nullptr);
    SetWaitProgressText(nullptr, "C", nullptr);
    EXPECT_STREQ(popup->Line1(), "A");
    EXPECT_STREQ(popup->Line2(), "C");
    SetWaitProgressLine("서버 연결을 재시도 중입니다.", nullptr);
    EXPECT_STREQ(popup->Line1(), "서버 연결을 재시도 중입니다.");
    EXPECT_STREQ(popup->Line2(), "");
    std::string longText(150, 'x');
    SetWaitProgressText(longText.c_str(), longText.c_str(), nullptr);
    EXPECT_EQ(strlen(popup->Line1()), 99u);
    EXPECT_EQ(strlen(popup->Line2()), 99u);
    // Centred on the window, the screen rectangle 8 px around the picture.
    const RECT& r = popup->ImageRect();
    EXPECT_EQ(r.left, (900 - kWaitPopupFallbackWidth) / 2);
    EXPECT_EQ(r.top, (600 - kWaitPopupFallbackHeight) / 2);
    EXPECT_EQ(popup->GetRect().left, r.left - 8);
    EXPECT_EQ(popup->GetRect().bottom, r.bottom + 8);
    CloseWaitProgress();
    EXPECT_EQ(GetWaitProgress(), nullptr);
    // Without a popup the helpers do nothing.
    SetWaitProgressText("A", "B", nullptr);
    CloseWaitProgress();
}

TEST_F(ShellTest, TheWaitPopupSitsAboveItsScreenAndPassesTheTicksOn) {
    RecordingView* below = open(50);
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* popup = GetWaitProgress();
    ASSERT_EQ(UI_GetActive(), popup);
    ShowWaitProgress();   // the first one stays
    EXPECT_EQ(GetWaitProgress(), popup);
    ui.Advance(1000);
    EXPECT_EQ(below->events, (std::vector<std::string>(4, "timer")));
    // Input is not the popup's, and does not reach the screen below either.
    ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, 450, 300);
    ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, 450, 300);
    ui.InjectKey(hwnd, 13, true);
    EXPECT_EQ(below->events.size(), 4u);
    CloseWaitProgress();
    EXPECT_EQ(UI_GetActive(), below);

    // Closed while another screen is active: that screen stays active.
    ShowWaitProgress();
    RecordingView* other = open(51);
    CloseWaitProgress();
    EXPECT_EQ(UI_GetActive(), other);
    EXPECT_EQ(GetWaitProgress(), nullptr);
}

TEST_F(ShellTest, AWaitPopupWithoutTextDrawsNothingAndWithTextAtOnce) {
    ASSERT_TRUE(LoadFontFile(TD_TEST_FONT));
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* popup = GetWaitProgress();
    RedrawAll();
    const RECT r = popup->ImageRect();
    uint32_t centre = 0, outside = 0;
    ui.ReadWindowPixel(hwnd, (r.left + r.right) / 2, r.top + 5, &centre);
    ui.ReadWindowPixel(hwnd, 10, 300, &outside);
    EXPECT_EQ(centre, outside);   // not even the picture
    // The new text is on the window without the loop running.
    SetWaitProgressText("모델 정보를 가져오는 중입니다.", "잠시만 기다려 주십시오.", nullptr);
    EXPECT_TRUE(SomeWhite(ui, hwnd, RECT{r.left, r.top + 38, r.right, r.top + 60}));
    EXPECT_TRUE(SomeWhite(ui, hwnd, RECT{r.left, r.top + 80, r.right, r.top + 110}));
    ui.ReadWindowPixel(hwnd, r.left + 12, r.top + 20, &centre);
    EXPECT_NE(centre, outside);
}

TEST_F(ShellTest, ACloseFromAWorkerRunsOnTheUiThread) {
    RecordingView* below = open(50);
    ShowWaitProgress();
    std::thread worker([] { CloseWaitProgress(); });
    worker.join();
    EXPECT_NE(GetWaitProgress(), nullptr);   // not on the worker's thread
    ui.Pump();
    EXPECT_EQ(GetWaitProgress(), nullptr);
    EXPECT_EQ(UI_GetActive(), below);
}

TEST_F(ShellTest, UnwindingThePopupDeletesItOnce) {
    ShowWaitProgress();
    ASSERT_NE(GetWaitProgress(), nullptr);
    UI_FindView(0);
    EXPECT_EQ(GetWaitProgress(), nullptr);
    CloseWaitProgress();
}

// The popup's own end (its commands 15 and 16) gives the activity back to the screen
// below only when the popup held it: a screen opened above it meanwhile stays active.
TEST_F(ShellTest, EndingThePopupHandsTheActivityBackOnlyWhenItWasActive) {
    RecordingView* below = open(50);
    ShowWaitProgress();
    ASSERT_EQ(UI_GetActive(), GetWaitProgress());
    EXPECT_EQ(GetWaitProgress()->OnCommand(15, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_EQ(GetWaitProgress(), nullptr);
    EXPECT_EQ(UI_GetActive(), below);

    ShowWaitProgress();
    DLG_WAIT_PROGRESS* popup = GetWaitProgress();
    RecordingView* other = open(51);
    ASSERT_EQ(UI_GetActive(), other);
    EXPECT_EQ(popup->OnCommand(16, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_EQ(GetWaitProgress(), nullptr);
    EXPECT_EQ(UI_GetActive(), other);
}

// A worker's close names the popup that was up when it asked: that one may be gone by
// the time the UI thread gets to it, and the next popup shown meanwhile stays.
TEST_F(ShellTest, AWorkersCloseEndsOnlyThePopupItWasAskedFor) {
    RecordingView* below = open(50);
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* first = GetWaitProgress();
    ASSERT_NE(first, nullptr);
    std::thread worker([] { CloseWaitProgress(); });
    worker.join();
    // Before the posted close runs, the screen ends that popup and shows the next.
    CloseWaitProgress();
    ASSERT_EQ(GetWaitProgress(), nullptr);
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* second = GetWaitProgress();
    ASSERT_NE(second, nullptr);
    SetWaitProgressLine("카드를 정리하는 중입니다.", nullptr);
    ui.Pump();
    EXPECT_EQ(GetWaitProgress(), second);
    EXPECT_EQ(UI_GetActive(), second);
    EXPECT_STREQ(second->Line1(), "카드를 정리하는 중입니다.");
    // Its own close from a worker still ends it.
    std::thread next([] { CloseWaitProgress(); });
    next.join();
    ui.Pump();
    EXPECT_EQ(GetWaitProgress(), nullptr);
    EXPECT_EQ(UI_GetActive(), below);
    // A worker's close with no popup up ends none shown later.
    std::thread late([] { CloseWaitProgress(); });
    late.join();
    ShowWaitProgress();
    ui.Pump();
    EXPECT_NE(GetWaitProgress(), nullptr);
    CloseWaitProgress();
}

// A card worker asks to close its popup only after it has handed its end over: by then
// the screen may have ended that popup and shown the next one, which is not the
// worker's to close. Its close names the popup its step showed when it started.
std::atomic<bool> g_uiMovedOn{false};
std::atomic<bool> g_closeAsked{false};
int LateClosingWorker(const char*) {
    tdtest::WaitFor([] { return g_uiMovedOn.load(); });
    UiCloseWaitPopup();
    g_closeAsked = true;
    return 0;
}

TEST_F(ShellTest, ACardWorkersLateCloseLeavesTheNextPopupUp) {
    g_uiMovedOn = false;
    g_closeAsked = false;
    BindTransferUi();
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, LateClosingWorker);
    RecordingView* below = open(50);
    ShowWaitProgress();   // the step's popup, then its worker
    DLG_WAIT_PROGRESS* first = GetWaitProgress();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(StartSdCleanThread("E:\\"), 1);
    // The screen ends the step's popup and shows the next one.
    CloseWaitProgress();
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* next = GetWaitProgress();
    ASSERT_NE(next, nullptr);
    g_uiMovedOn = true;
    ASSERT_TRUE(tdtest::WaitFor([] { return g_closeAsked.load() && !IsWorkerRunning(WORKER_SLOT_SDCLEAN); }));
    ui.Pump();
    EXPECT_EQ(GetWaitProgress(), next);
    EXPECT_EQ(UI_GetActive(), next);
    // A worker started under this popup ends it.
    g_closeAsked = false;
    ASSERT_EQ(StartSdCleanThread("E:\\"), 1);
    ASSERT_TRUE(tdtest::WaitFor([] { return g_closeAsked.load() && !IsWorkerRunning(WORKER_SLOT_SDCLEAN); }));
    ui.Pump();
    EXPECT_EQ(GetWaitProgress(), nullptr);
    EXPECT_EQ(UI_GetActive(), below);
    StopAllThreads();
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, nullptr);
    UnbindTransferUi();
}

// The screen below closed while the popup is up: it gets no more ticks, and the
// popup's end does not make it active again.
TEST_F(ShellTest, AClosedScreenBelowThePopupGetsNothing) {
    RecordingView* below = open(50);
    ShowWaitProgress();
    DLG_WAIT_PROGRESS* popup = GetWaitProgress();
    ASSERT_NE(popup, nullptr);
    ui.Advance(500);
    ASSERT_EQ(below->events, (std::vector<std::string>(2, "timer")));
    below->Close();
    ASSERT_EQ(UI_GetActive(), popup);
    ui.Advance(1000);
    EXPECT_EQ(below->events.size(), 2u);
    CloseWaitProgress();
    EXPECT_NE(UI_GetActive(), below);
    // Ended by its own command, the same.
    RecordingView* again = open(51);
    ShowWaitProgress();
    again->Close();
    ASSERT_NE(GetWaitProgress(), nullptr);
    EXPECT_EQ(GetWaitProgress()->OnCommand(15, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_NE(UI_GetActive(), again);
    ui.Advance(1000);
    EXPECT_TRUE(again->events.empty());
}
