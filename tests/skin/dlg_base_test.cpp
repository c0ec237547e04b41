// The skinned dialog base: the close button through the application's exit and
// redraw hooks (recorded here), the minimise button, shortcut keys, the background
// binding, and the exit path deleting the very screen whose click is running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/dlg_base.h"
#include "tests/skin/ui_screen_fixture.h"

using uitest::Command;
using uitest::TestScreen;

namespace {

// Hook calls in the order they happen, shared by the whole file. The fixture's constructor empties
// it, so a test sees only its own entries.
std::vector<std::string> g_hooks;
TestScreen* g_closing = nullptr;   // the screen the exit hook takes down, if any

// Logs the call before touching the screen, so "exit 1" comes ahead of the outcome. After
// UI_DestroyView, a view that is still live means the deletion was postponed, which is logged as
// "held back".
void RecordExit(int ask) {
    g_hooks.push_back("exit " + std::to_string(ask));
    if (g_closing) {
        g_closing->Close();
        UI_DestroyView(g_closing);
        g_hooks.push_back(UI_IsLiveView(g_closing) ? "held back" : "deleted at once");
    }
}
void RecordRedraw() { g_hooks.push_back("redraw"); }

class DlgBaseTest : public uitest::ScreenFixture {
protected:
    // The hooks are global rather than owned by a dialog, so they are installed for each test and
    // unset again in the destructor.
    DlgBaseTest() {
        g_hooks.clear();
        SetDialogExitHook(RecordExit);
        SetDialogRedrawHook(RecordRedraw);
    }
    ~DlgBaseTest() override {
        SetDialogExitHook(nullptr);
        SetDialogRedrawHook(nullptr);
    }
    // Close (id 0), minimise (522), a disabled 5, an enabled 6 and 'K' (7).
    TestScreen* Dialog() {
        // The order of adding counts: the close button comes first and so has index 0, which the
        // shortcut test relies on.
        return OpenScreen([](TestScreen* t) {
            UICC& cc = t->Container();
            uitest::AddColourButton(cc, kDlgCloseButtonId, 0, 800, 10, 40, 30);
            uitest::AddColourButton(cc, kDlgMinimizeButtonId, 0, 750, 10, 40, 30);
            uitest::AddColourButton(cc, 5, 'D', 100, 100);
            // The control keeps its 'D' shortcut but loses the enabled flag, so a key press has a
            // match that must be refused.
            cc.SetItemFlag(5, UIBASE_ENABLED, 0);
            uitest::AddColourButton(cc, 6, 0, 300, 100);
            uitest::AddColourButton(cc, 7, 'K', 500, 100);
        });
    }
};

}  // namespace

TEST_F(DlgBaseTest, CloseClickAsksTheExitHookThenRedrawsAndAPressDoesNothing) {
    TestScreen* s = Dialog();
    // The point (810, 20) lies inside the close button, placed at (800, 10) with size 40 by 30.
    // Press and release are pumped separately so the hooks can be checked between them.
    ui.InjectButton(wnd, plat::ui::kButtonLeft, true, 810, 20);
    ui.Pump();
    EXPECT_TRUE(g_hooks.empty()) << "a press (7) on the close button does nothing";
    ui.InjectButton(wnd, plat::ui::kButtonLeft, false, 810, 20);
    ui.Pump();
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"exit 1", "redraw"}));
    ASSERT_FALSE(s->log.empty());
    EXPECT_EQ(s->log.back(), Command(0, UI_NOTIFY_CLICKED, nullptr));
    EXPECT_EQ(UI_SendCommand(s, 0, UI_NOTIFY_PRESSED, nullptr), 0);
    EXPECT_EQ(g_hooks.size(), 2u);
}

TEST_F(DlgBaseTest, UnsetHooksDoNothing) {
    TestScreen* s = Dialog();
    SetDialogExitHook(nullptr);
    SetDialogRedrawHook(nullptr);
    // The click still counts as handled, returning 1, when neither hook is set.
    EXPECT_EQ(UI_SendCommand(s, 0, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_TRUE(g_hooks.empty());
}

TEST_F(DlgBaseTest, MinimiseButtonMinimisesTheMainWindow) {
    Dialog();
    EXPECT_FALSE(ui.State(wnd)->minimized);
    Click(760, 20);
    EXPECT_TRUE(ui.State(wnd)->minimized);
    EXPECT_TRUE(g_hooks.empty());
}

TEST_F(DlgBaseTest, UnknownIdsAndOtherCodesAreNotHandled) {
    TestScreen* s = Dialog();
    // Control 6 exists and is enabled, yet the base has no action for it and returns 0. For 522
    // the notification code decides: 0 for a press, 1 for a click.
    EXPECT_EQ(UI_SendCommand(s, 6, UI_NOTIFY_CLICKED, nullptr), 0);
    EXPECT_EQ(UI_SendCommand(s, 522, UI_NOTIFY_PRESSED, nullptr), 0);
    EXPECT_EQ(UI_SendCommand(s, 522, UI_NOTIFY_CLICKED, nullptr), 1);
}

TEST_F(DlgBaseTest, ShortcutKeyClicksOnceAndLeavesTheMarkOnTheFirstEnabledControl) {
    TestScreen* s = Dialog();
    ui.InjectKey(wnd, 'K', true);
    ui.Pump();
    EXPECT_EQ(s->Container().GetPressedId(), 7) << "down moves the mark to the key's control";
    EXPECT_TRUE(s->log.empty());
    ui.InjectKey(wnd, 'K', false);
    ui.Pump();
    ASSERT_EQ(s->log.size(), 1u);
    EXPECT_EQ(s->log[0], Command(7, UI_NOTIFY_CLICKED, nullptr));
    // The first control of the container (the close button) is enabled.
    EXPECT_EQ(s->Container().GetPressedIndex(), 0);
    EXPECT_TRUE(s->Container().GetItem(0)->HasFlag(UIBASE_PRESSED));
}

TEST_F(DlgBaseTest, ShortcutOfADisabledControlDoesNothing) {
    TestScreen* s = Dialog();
    // Both key events are queued before a single pump; neither may log a command nor leave a
    // pressed control behind.
    ui.InjectKey(wnd, 'D', true);
    ui.InjectKey(wnd, 'D', false);
    ui.Pump();
    EXPECT_TRUE(s->log.empty());
    EXPECT_EQ(s->Container().GetPressed(), nullptr);
}

TEST_F(DlgBaseTest, SetBackgroundTakesTheDefaultCellForMinusOne) {
    TestScreen* s = Dialog();
    // With -1 as the width, the given height of 40 is ignored too: the cell becomes 68 by 66.
    s->SetBackground(5, -1, 40);
    EXPECT_EQ(s->Background().GetIndex(), 5);
    EXPECT_EQ(s->Background().GetCellWidth(), 68);
    EXPECT_EQ(s->Background().GetCellHeight(), 66);
    s->SetBackground(6, 30, 40);
    EXPECT_EQ(s->Background().GetIndex(), 6);
    EXPECT_EQ(s->Background().GetCellWidth(), 30);
    EXPECT_EQ(s->Background().GetCellHeight(), 40);
}

TEST_F(DlgBaseTest, ExitPathDeletingTheRunningScreenWaitsForItsHandler) {
    TestScreen* s = Dialog();
    // Set only around the click. Left in place, it would make a later exit hook close a screen
    // that is already gone.
    g_closing = s;
    Click(810, 20);
    g_closing = nullptr;
    // The redraw hook still runs after the exit hook has asked for the deletion, so the screen has
    // to outlive both.
    EXPECT_EQ(g_hooks, (std::vector<std::string>{"exit 1", "held back", "redraw"}));
    EXPECT_FALSE(UI_IsLiveView(s)) << "deleted once the click's handlers returned";
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
    EXPECT_EQ(UI_GetActive(), nullptr);
}
