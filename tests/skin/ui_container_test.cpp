// The control container on a headless screen: growing, mouse and shortcut routing,
// the pressed mark, check and radio groups, repainting only what changed (read back
// from the window and its flush log), the capture container, and an owner that
// closes itself inside its own notification.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "skin/ui_container.h"
#include "tests/skin/ui_screen_fixture.h"

using uitest::Command;
using uitest::Rgb;
using uitest::TestScreen;

namespace {

// The tests that call AddItemAt directly pass this flag word. Mouse hits, shortcuts and moves pass
// over a control without the enabled bit, so a test that wants a locked control omits it or clears
// it later.
constexpr int kVE = UIBASE_VISIBLE | UIBASE_ENABLED;

class ContainerTest : public uitest::ScreenFixture {
protected:
    // Three buttons side by side: 1000 'A', 1001 'B', 1002 'C'.
    TestScreen* ThreeButtons(int group = 0, int keepPressed = 1) {
        // The lambda copies group and keepPressed, so it does not depend on this call's parameters
        // when OpenScreen runs it. The group is given to Init before any button is added.
        return OpenScreen([=](TestScreen* t) {
            t->Container().Init(t, 0, group);
            t->Container().SetKeepPressed(keepPressed);
            // The left edges are 100, 300 and 500 and the top is 100. The rectangles expected
            // further down show each button to be 120 x 40, so button 1 covers 300..420 by
            // 100..140.
            for (int i = 0; i < 3; ++i) uitest::AddColourButton(t->Container(), 1000 + i, 'A' + i, 100 + 200 * i, 100);
        });
    }
    // The horizontal middle of button i: 100 + 200 * i for its left edge plus half of 120. X(1) is
    // 360; with y = 120 the point is the centre of the button.
    static int X(int i) { return 160 + 200 * i; }
};

// Compares side by side with EXPECT, so one wrong rectangle reports every side that differs. A
// failure is reported at a line in here, not at the caller's.
void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

}  // namespace

TEST(Container, EleventhControlGrowsTheArrayByTenAndKeepsThePointers) {
    UICC cc;
    std::vector<UIBTN*> first;
    for (int i = 0; i < 10; ++i) {
        // AddItemAt answers with the index of the new control, while the ids here run one ahead of
        // it (index 0 has id 1). A fatal check, because the pointer fetched next is compared
        // later.
        ASSERT_EQ(cc.AddItemAt(i + 1, 0, kVE, 0, 0, 10, 10, nullptr, 2), i);
        first.push_back(cc.GetItem(i));
    }
    // Ten controls fill the first block exactly, so the next add is the one that must grow the
    // array, from 10 to 20.
    EXPECT_EQ(cc.GetCapacity(), 10);
    ASSERT_EQ(cc.AddItemAt(11, 0, kVE, 0, 0, 10, 10, nullptr, 2), 10);
    EXPECT_EQ(cc.GetCapacity(), 20);
    // Compares addresses: a UIBTN* taken before the growth must still name the same control after
    // it.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cc.GetItem(i), first[i]);
    EXPECT_EQ(cc.GetItem(10)->GetContainer(), &cc);
    // Index 11 is inside the capacity of 20 but equal to the count, so the lookup is bounded by
    // the count. The setter below refuses the same index with -1.
    EXPECT_EQ(cc.GetItem(11), nullptr);
    EXPECT_EQ(cc.SetItemColors(11, uitest::kFills, uitest::kBorders), -1);
    cc.Destroy();
    EXPECT_EQ(cc.GetCount(), 0);
    EXPECT_EQ(cc.GetCapacity(), 0);
    EXPECT_EQ(cc.AddItemAt(1, 0, kVE, 0, 0, 10, 10, nullptr, 2), 0) << "a destroyed container fills again";
}

// Index 0 is the answer both for "none pressed" and for "the first is pressed". GetPressed() tells
// the two apart, as it gives nullptr when no control has the mark.
TEST(Container, LookupsSelectionAndTheirAmbiguousAnswers) {
    UICC cc;
    cc.AddItemAt(5, 'X', UIBASE_VISIBLE, 0, 0, 10, 10, nullptr, 2);   // disabled
    cc.AddItemAt(6, 'Y', kVE, 20, 0, 10, 10, nullptr, 2);
    cc.AddItemAt(7, 'Z', kVE, 40, 0, 10, 10, nullptr, 2);
    EXPECT_EQ(cc.GetPressedIndex(), 0) << "none pressed";
    EXPECT_EQ(cc.GetPressedId(), 0);
    // An explicit index presses even a disabled control; the search started by -1 below skips it
    // and lands on index 1.
    cc.SelectIndex(0);
    EXPECT_EQ(cc.GetPressedIndex(), 0) << "the first pressed";
    EXPECT_EQ(cc.GetPressedId(), 5);
    EXPECT_EQ(cc.SelectIndex(-1), 1);
    EXPECT_EQ(cc.GetPressedId(), 6) << "the first enabled control";
    // With three controls, 4 is refused before the old mark is touched, while 3 gets past that
    // check, clears the mark and finds nothing to press. Both return 0, so the result does not
    // show whether the mark survived.
    EXPECT_EQ(cc.SelectIndex(4), 0) << "beyond the count";
    EXPECT_EQ(cc.GetPressedId(), 6) << "left as it was";
    EXPECT_EQ(cc.SelectIndex(3), 0) << "at the count: nothing to press, the mark is gone";
    EXPECT_EQ(cc.GetPressed(), nullptr);
    EXPECT_EQ(cc.SelectById(7), 1);
    // Id 0 clears the mark as index 3 did above, but reports 1 for it.
    EXPECT_EQ(cc.SelectById(0), 1);
    EXPECT_EQ(cc.GetPressed(), nullptr);
    EXPECT_EQ(cc.ItemAt(5, 5), nullptr) << "a disabled control is not hit";
    // Control 6 starts at x = 20 and is 10 wide, so it is hit at x 20..29 and y 0..9; the next
    // check uses its last pixel, (29, 9).
    EXPECT_EQ(cc.ItemAt(30, 5), nullptr) << "right edge excluded";
    EXPECT_EQ(cc.ItemAt(29, 9)->GetId(), 6);
    EXPECT_EQ(cc.IdOfShortcut('Z'), 7);
    EXPECT_EQ(cc.SetItemCaption(99, "x"), 1) << "an unknown id also gives 1";
    EXPECT_EQ(cc.SetItemFlag(6, UIBASE_CHECKED, 1), 1);
    EXPECT_EQ(cc.SetItemFlag(6, UIBASE_CHECKED, 1), 0) << "nothing changed";
    // No control is pressed at this point, so just the checked bit changes; one changed bit out of
    // several is enough for the result 1.
    EXPECT_EQ(cc.SetItemFlag(6, UIBASE_CHECKED | UIBASE_PRESSED, 0), 1);
    // The first argument is an index, the other four are control ids. Slots 0 and 1 are read back
    // below.
    EXPECT_EQ(cc.SetItemNeighbours(1, -3, 7, 0, 0), 1);
    EXPECT_EQ(cc.GetItem(1)->GetNeighbour(0), 0) << "negative stored as 0";
    EXPECT_EQ(cc.GetItem(1)->GetNeighbour(1), 7);
    EXPECT_EQ(cc.GetKindConstant(), 52);
}

// Follows one click through the window: the press marks the control, takes the capture and
// repaints, the release sends the click and gives the capture back.
TEST_F(ContainerTest, MouseClickPressesThenClicksAndPaintsOnlyThatControl) {
    TestScreen* s = ThreeButtons();
    // Empties the flush log, so the copies made while the screen opened do not count in the check
    // below.
    ui.TakeCopies(wnd);
    ui.InjectButton(wnd, plat::ui::kButtonLeft, true, X(1), 120);
    ui.Pump();
    std::vector<RECT> copies = ui.TakeCopies(wnd);
    ASSERT_EQ(copies.size(), 1u) << "only the pressed control is flushed";
    ExpectRect(copies[0], 300, 100, 420, 140);
    EXPECT_EQ(windowPixel(X(1), 120), Rgb(uitest::kFills[2])) << "pressed while held: state 2";
    EXPECT_TRUE(WindowMatchesBuffer(RECT{300, 100, 420, 140}));
    EXPECT_EQ(windowPixel(X(0), 120), Rgb(uitest::kFills[0])) << "the others keep their first paint";

    ui.InjectButton(wnd, plat::ui::kButtonLeft, false, X(1), 120);
    ui.Pump();
    // The log was not emptied between press and release, so it holds both notifications in the
    // order they were sent.
    ASSERT_EQ(s->log.size(), 2u);
    EXPECT_EQ(s->log[0], Command(1001, UI_NOTIFY_PRESSED, nullptr));
    EXPECT_EQ(s->log[1], Command(1001, UI_NOTIFY_CLICKED, nullptr));
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
    EXPECT_EQ(s->Container().GetPressedId(), 1001) << "keep pressed";
}

// A click needs press and release on the same control. The gesture runs once with each keep
// pressed setting, which decides whether the mark on the pressed control outlives the release.
TEST_F(ContainerTest, PressOnAReleaseOverBSendsOnlyThePress) {
    for (int keep : {1, 0}) {
        TestScreen* s = ThreeButtons(0, keep);
        ui.InjectButton(wnd, plat::ui::kButtonLeft, true, X(0), 120);
        ui.InjectButton(wnd, plat::ui::kButtonLeft, false, X(1), 120);
        ui.Pump();
        ASSERT_EQ(s->log.size(), 1u);
        EXPECT_EQ(s->log[0], Command(1000, UI_NOTIFY_PRESSED, nullptr));
        EXPECT_EQ(s->Container().GetItem(0)->HasFlag(UIBASE_PRESSED), keep == 1) << "keep pressed " << keep;
        // Closes this pass's screen before the next pass opens its own with the other setting.
        s->Close();
    }
}

// Without keep pressed a key's mark stays on its control; a click on another one is
// still that one's click, and only its own mark goes at the release.
TEST_F(ContainerTest, AClickBesideAKeysMarkIsTheClickedControlsClick) {
    TestScreen* s = ThreeButtons(0, 0);
    UICC& cc = s->Container();
    // Calls the container directly and sends no key up, so the mark stays. The log later starts
    // with the click's entries, which shows that a key down sends no pressed notification.
    ASSERT_EQ(cc.OnKeyDown('A'), 1);
    ASSERT_EQ(cc.GetPressedId(), 1000);
    Click(X(1), 120);
    ASSERT_EQ(s->log.size(), 2u);
    EXPECT_EQ(s->log[0], Command(1001, UI_NOTIFY_PRESSED, nullptr));
    EXPECT_EQ(s->log[1], Command(1001, UI_NOTIFY_CLICKED, nullptr));
    EXPECT_FALSE(cc.GetItem(1)->HasFlag(UIBASE_PRESSED));
    EXPECT_TRUE(cc.GetItem(0)->HasFlag(UIBASE_PRESSED)) << "the key's mark";
}

TEST_F(ContainerTest, RadioGroupKeepsOneCheckedAndStillClicks) {
    // Group 2 makes the container treat its buttons as radio buttons; they carry the toggle flag
    // without the test setting it.
    TestScreen* s = ThreeButtons(2);
    UICC& cc = s->Container();
    EXPECT_TRUE(cc.GetItem(0)->HasFlag(UIBASE_TOGGLE));
    Click(X(0), 120);
    EXPECT_EQ(cc.GetCheckedIndex(), 0);
    Click(X(0), 120);
    EXPECT_EQ(cc.IsChecked(1000), 1) << "clicking the checked one keeps it";
    Click(X(2), 120);
    EXPECT_EQ(cc.IsChecked(1000), 0);
    EXPECT_EQ(cc.IsChecked(1002), 1);
    int clicks = 0;
    // Adds 1 for each clicked notification. All three clicks count, including the second one,
    // which changed no check mark.
    for (const Command& c : s->log) clicks += std::get<1>(c) == UI_NOTIFY_CLICKED;
    EXPECT_EQ(clicks, 3);
    // Both checks give 0: one id is already checked, the other does not exist. The result tells
    // whether something changed, not whether the id is known.
    EXPECT_EQ(cc.CheckRadio(1002), 0) << "already the checked one";
    EXPECT_EQ(cc.CheckRadio(77), 0);
}

TEST_F(ContainerTest, CheckBoxGroupTogglesOnlyTheClickedControl) {
    TestScreen* s = ThreeButtons(1);
    UICC& cc = s->Container();
    Click(X(0), 120);
    Click(X(1), 120);
    EXPECT_EQ(cc.IsChecked(1000), 1);
    EXPECT_EQ(cc.IsChecked(1001), 1);
    EXPECT_EQ(cc.IsChecked(1002), 0);
    // A second click on the same check box takes its mark off again, and 1001 keeps the one it got
    // from its own click.
    Click(X(0), 120);
    EXPECT_EQ(cc.IsChecked(1000), 0);
    EXPECT_EQ(cc.IsChecked(1001), 1);
}

// A key works in two halves: key down moves the mark, key up sends the click. The result 1 means
// that a control took the key.
TEST_F(ContainerTest, ShortcutKeysRouteToTheirControlOnlyWhenItIsEnabled) {
    TestScreen* s = ThreeButtons();
    UICC& cc = s->Container();
    EXPECT_EQ(cc.OnKeyDown('B'), 1);
    EXPECT_EQ(cc.GetPressedId(), 1001);
    EXPECT_EQ(cc.OnKeyUp('B'), 1);
    ASSERT_EQ(s->log.size(), 1u);
    EXPECT_EQ(s->log[0], Command(1001, UI_NOTIFY_CLICKED, nullptr));
    // Once 1002 is disabled, 'C' is answered like 'Q', which belongs to no control: result 0, no
    // notification, and the mark stays on 1001.
    cc.SetItemFlag(1002, UIBASE_ENABLED, 0);
    EXPECT_EQ(cc.OnKeyDown('C'), 0);
    EXPECT_EQ(cc.OnKeyUp('C'), 0);
    EXPECT_EQ(cc.OnKeyDown('Q'), 0);
    EXPECT_EQ(s->log.size(), 1u);
    EXPECT_EQ(cc.GetPressedId(), 1001);
}

// Linked containers are paired by index: when control i is dirty, its twin i is painted too. The
// twins stand 200 pixels lower, so each can be read back separately.
TEST_F(ContainerTest, PaintDirtyFlushesExactlyTheChangedRectanglesAndPaintsTheTwin) {
    TestScreen* s = ThreeButtons();
    UICC twin;
    twin.Init(s, 9, 0);
    uitest::AddColourButton(twin, 2000, 0, 100, 300);
    uitest::AddColourButton(twin, 2001, 0, 300, 300);
    uitest::AddColourButton(twin, 2002, 0, 500, 300);
    UICC& cc = s->Container();
    cc.SetLinked(&twin, 0);
    cc.PaintDirty();   // everything is new
    ui.TakeCopies(wnd);
    // Wiped after the first paint and after the log was emptied. From here a pixel that is not
    // 0x202020 was painted by the next PaintDirty.
    ClearBackBuffer();

    // Two kinds of change: control 0 moves to state 1 through a flag, while control 2 changes its
    // corners and keeps state 0. Control 1 stays clean.
    cc.GetItem(0)->SetFlag(UIBASE_CHECKED, 1);
    cc.SetItemCornerRadii(2, 3, 3, 3, 3);
    EXPECT_NE(cc.PaintDirty(), 0) << "the twins were painted";
    std::vector<RECT> copies = ui.TakeCopies(wnd);
    // Two copies, both for the container's own controls: the twins are painted into the back
    // buffer but add no flush of their own.
    ASSERT_EQ(copies.size(), 2u);
    ExpectRect(copies[0], 100, 100, 220, 140);
    ExpectRect(copies[1], 500, 100, 620, 140);
    EXPECT_EQ(backPixel(X(0), 120), Rgb(uitest::kFills[1]));
    EXPECT_EQ(backPixel(X(2), 120), Rgb(uitest::kFills[0]));
    EXPECT_EQ(backPixel(X(1), 120), 0x202020u) << "clean control not painted";
    // Control 0 is checked and shows fill 1, yet its twin shows fill 0, because the twin is
    // painted from its own flags.
    EXPECT_EQ(backPixel(160, 320), Rgb(uitest::kFills[0])) << "twin of control 0";
    EXPECT_EQ(backPixel(360, 320), 0x202020u);
    EXPECT_EQ(backPixel(560, 320), Rgb(uitest::kFills[0])) << "twin of control 2";
    EXPECT_TRUE(WindowMatchesBuffer(RECT{100, 100, 220, 140}));
    EXPECT_TRUE(WindowMatchesBuffer(RECT{500, 100, 620, 140}));
    EXPECT_EQ(cc.PaintDirty(), 0) << "nothing dirty any more";
    EXPECT_TRUE(ui.TakeCopies(wnd).empty());

    // A control hidden since is flushed once and not painted.
    cc.SetItemFlag(1001, UIBASE_VISIBLE, 0);
    cc.GetItem(0)->SetFlag(UIBASE_PRESSED, 1);
    cc.PaintDirty();
    copies = ui.TakeCopies(wnd);
    ASSERT_EQ(copies.size(), 2u);
    ExpectRect(copies[1], 300, 100, 420, 140);
    // Nothing has painted this spot since the buffer was wiped, so the flush carries the
    // background over the hidden button.
    EXPECT_EQ(backPixel(X(1), 120), 0x202020u);
    cc.SetLinked(nullptr, 0);
}

// A link ends with either container: a twin that is gone is not painted, and a
// container that is gone leaves its twin free to go too.
TEST_F(ContainerTest, ALinkEndsWhenEitherContainerGoes) {
    TestScreen* s = ThreeButtons();
    UICC& cc = s->Container();
    // On the heap, so that the test can choose the moment at which the twin goes.
    auto* twin = new UICC();
    twin->Init(s, 9, 0);
    uitest::AddColourButton(*twin, 2000, 0, 100, 300);
    cc.SetLinked(twin, 0);
    cc.PaintDirty();
    delete twin;
    EXPECT_EQ(cc.GetLinked(), nullptr);
    // Makes a control dirty again, so PaintDirty has work to do and its 0 is about the twins, not
    // about its own controls.
    cc.GetItem(0)->SetFlag(UIBASE_CHECKED, 1);
    EXPECT_EQ(cc.PaintDirty(), 0) << "no twin left to paint";

    UICC kept;
    kept.Init(s, 10, 0);
    uitest::AddColourButton(kept, 3000, 0, 100, 300);
    cc.SetLinked(&kept, 0);
    twin = new UICC();
    // Now cc and twin both link to kept. Destroying cc ends one link, and kept must still find
    // twin when it goes itself.
    twin->SetLinked(&kept, 0);
    EXPECT_EQ(twin->GetLinked(), &kept);
    cc.Destroy();
    EXPECT_EQ(cc.GetLinked(), nullptr);
    kept.Destroy();
    EXPECT_EQ(twin->GetLinked(), nullptr);
    delete twin;
    kept.Destroy();   // nothing of the others is reached
}

TEST_F(ContainerTest, DestroyedCaptureContainerIsForgotten) {
    auto* cc = new UICC();
    uitest::AddColourButton(*cc, 1, 0, 0, 0);
    // Pressing directly on the container, without screen or owner, is enough to make it the global
    // capture container.
    ASSERT_EQ(cc->OnLButtonDown(10, 10), 1);
    EXPECT_EQ(UICC_GetCaptureContainer(), cc);
    EXPECT_TRUE(cc->IsMouseHeld());
    delete cc;
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);

    UICC other;
    uitest::AddColourButton(other, 1, 0, 0, 0);
    other.OnLButtonDown(10, 10);
    // Destroy must drop the capture just as the destructor does, although the object itself lives
    // on.
    other.Destroy();
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
}

TEST_F(ContainerTest, ReleaseInAnotherContainerIsIgnored) {
    UICC a, b;
    uitest::AddColourButton(a, 1, 0, 0, 0);
    uitest::AddColourButton(b, 2, 0, 0, 0);
    a.OnLButtonDown(10, 10);
    // b has a control at the same point, so the capture held by a is what makes it ignore the
    // release. a keeps the capture and can still finish its click.
    EXPECT_EQ(b.OnLButtonUp(10, 10), 0);
    EXPECT_EQ(UICC_GetCaptureContainer(), &a);
    EXPECT_EQ(a.OnLButtonUp(10, 10), 1);
}

TEST_F(ContainerTest, OwnerClosingInsideItsNotificationLeavesTheControlsAlone) {
    TestScreen* s = ThreeButtons();
    // The screen closes on the press: its OnClose frees every control.
    s->onCommand = [](TestScreen* t, int, int code) {
        if (code == UI_NOTIFY_PRESSED) t->Close();
    };
    // The press is enough: the notification closes the screen while the container is still
    // handling the button down. After the handler returns, the container must neither touch the
    // freed control nor take the capture.
    ui.InjectButton(wnd, plat::ui::kButtonLeft, true, X(0), 120);
    ui.Pump();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->Container().GetCount(), 0);
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr) << "no capture on a closed screen's container";
    ASSERT_EQ(s->log.size(), 1u);
}

TEST_F(ContainerTest, OwnerDeletedInsideItsClickGoesAfterTheHandler) {
    TestScreen* s = ThreeButtons();
    s->onCommand = [](TestScreen* t, int, int code) {
        if (code != UI_NOTIFY_CLICKED) return;
        // Both calls run inside the click handler, on the view whose handler it is. The view must
        // stay alive until that handler has returned.
        t->Close();
        UI_DestroyView(t);
        EXPECT_TRUE(UI_IsLiveView(t)) << "held back while its handler runs";
    };
    Click(X(0), 120);
    // From here s is just a value to look up; the object behind it is gone.
    EXPECT_FALSE(UI_IsLiveView(s));
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
}

TEST_F(ContainerTest, SelectByShortcutInvalidatesTheOldAndTheNewControl) {
    TestScreen* s = ThreeButtons();
    UICC& cc = s->Container();
    cc.SelectById(1000);
    // Lets the repaint caused by SelectById finish, so the update rectangle read below comes from
    // SelectByShortcut alone.
    ui.Pump();
    ui.TakeCopies(wnd);
    EXPECT_EQ(cc.SelectByShortcut('C'), 1);
    RECT update{};
    ASSERT_TRUE(ui.GetUpdateRect(wnd, &update));
    // The bounding box of both invalidated buttons: 100..220 for the old one and 500..620 for the
    // new one give 100..620, across the untouched button between them.
    ExpectRect(update, 100, 100, 620, 140);
    EXPECT_EQ(cc.GetPressedId(), 1002);
    EXPECT_EQ(cc.SelectByShortcut(0), 0);
    EXPECT_EQ(cc.GetPressed(), nullptr);
}

TEST(ContainerMoves, MarkMovesAlongTheRowAndWraps) {
    UICC cc;
    for (int i = 0; i < 3; ++i) cc.AddItemAt(10 + i, 0, kVE, 100 * i, 0, 50, 20, nullptr, 2);
    cc.AddItemAt(20, 0, kVE, 0, 100, 50, 20, nullptr, 2);
    cc.SelectById(10);
    EXPECT_EQ(cc.MoveRight(0), 1);
    EXPECT_EQ(cc.GetPressedId(), 11);
    // From x = 100 in the upper row, mode 0 accepts the control at x = 0 below, as no column is
    // required.
    EXPECT_EQ(cc.MoveDown(0), 1);
    EXPECT_EQ(cc.GetPressedId(), 20) << "nearest below, across columns";
    cc.SelectById(12);
    EXPECT_EQ(cc.MoveRight(2), 0) << "no wrap without mode 4";
    EXPECT_EQ(cc.MoveRight(2 | 4), 1);
    EXPECT_EQ(cc.GetPressedId(), 10) << "wrapped to the leftmost";
    // Index 0 is id 10, and the last argument is the neighbour below. By position the move would
    // go to 20; the given id 12 comes first.
    cc.SetItemNeighbours(0, 0, 0, 0, 12);
    EXPECT_EQ(cc.MoveDown(0), 1);
    EXPECT_EQ(cc.GetPressedId(), 12) << "the given neighbour wins";
}

// A 3 × 2 grid of controls: each direction with its same-row (or column) rule and its
// wrap; a disabled control is passed over.
TEST(ContainerMoves, EveryDirectionAndItsWrap) {
    enum Dir { kLeft, kRight, kUp, kDown };
    struct Case {
        const char* name;
        int from, dir, mode;
        // The expected return value and the pressed id afterwards. Where the result is 0, to
        // repeats from, as a failed move leaves the mark in place.
        int result, to;
    } cases[] = {
        {"left along the row", 11, kLeft, 0, 1, 10},
        {"left at the row's start", 10, kLeft, 2, 0, 10},
        {"left, wrapping to the row's end", 10, kLeft, 2 | 4, 1, 12},
        {"right along the row", 10, kRight, 2, 1, 11},
        {"up the column", 21, kUp, 0, 1, 11},
        {"up at the top", 11, kUp, 2, 0, 11},
        {"up, wrapping to the column's bottom", 11, kUp, 2 | 4, 1, 21},
        {"left over a disabled control", 12, kLeft, 0, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UICC cc;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                cc.AddItemAt(10 * (row + 1) + col, 0, kVE, 100 * col, 100 * row, 50, 20, nullptr, 2);
        // The case is recognised by the word "disabled" in its name, so renaming it changes what
        // is set up. With 11 disabled, moving left from 12 reaches 10.
        if (std::string(c.name).find("disabled") != std::string::npos) cc.SetItemFlag(11, UIBASE_ENABLED, 0);
        ASSERT_EQ(cc.SelectById(c.from), 1);
        const int r = c.dir == kLeft ? cc.MoveLeft(c.mode) : c.dir == kRight ? cc.MoveRight(c.mode)
                      : c.dir == kUp ? cc.MoveUp(c.mode) : cc.MoveDown(c.mode);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(cc.GetPressedId(), c.to);
    }
    UICC cc;
    cc.AddItemAt(1, 0, kVE, 0, 0, 10, 10, nullptr, 2);
    EXPECT_EQ(cc.MoveUp(7), 0) << "nothing pressed";
    cc.SelectById(1);
    // All four neighbours are the control's own id. The given neighbour is taken first and leads
    // nowhere, so the move reports 0 even with wrapping allowed.
    cc.SetItemNeighbours(0, 1, 1, 1, 1);
    EXPECT_EQ(cc.MoveLeft(7), 0) << "its own neighbour";
}

// Controls far apart in the int range: the distances between them are taken as they
// are, so the nearest one is found and none is passed over.
TEST(ContainerMoves, ControlsAtTheEndsOfTheIntRangeAreReached) {
    enum Dir { kLeft, kRight, kUp, kDown };
    struct Case {
        const char* name;
        int from, dir, to;
    } cases[] = {
        {"right from the far left, to the nearer one", 1, kRight, 2},
        {"right from the middle to the far right", 3, kRight, 4},
        {"left from the far right, to the nearer one", 4, kLeft, 3},
        {"left from the middle to the far left", 2, kLeft, 1},
        {"down from the top of the range", 5, kDown, 6},
        {"up from the bottom of the range", 6, kUp, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UICC cc;
        // From here to control 2 at x = 0 is 2147483648, one more than an int holds, so a
        // difference taken in int would overflow.
        cc.AddItemAt(1, 0, kVE, INT_MIN, 0, 50, 20, nullptr, 2);
        cc.AddItemAt(2, 0, kVE, 0, 0, 50, 20, nullptr, 2);
        cc.AddItemAt(3, 0, kVE, 1000, 0, 50, 20, nullptr, 2);
        // With a width of 50 the right edge lands exactly on INT_MAX. Control 6 does the same with
        // its height of 20.
        cc.AddItemAt(4, 0, kVE, INT_MAX - 50, 0, 50, 20, nullptr, 2);
        cc.AddItemAt(5, 0, kVE, 3000, INT_MIN, 50, 20, nullptr, 2);
        cc.AddItemAt(6, 0, kVE, 3000, INT_MAX - 20, 50, 20, nullptr, 2);
        ASSERT_EQ(cc.SelectById(c.from), 1);
        // Mode 2 keeps a move in its row or column. Controls 5 and 6 share x = 3000, apart from
        // the row of the other four, so they are reached from each other alone.
        const int r = c.dir == kLeft ? cc.MoveLeft(2) : c.dir == kRight ? cc.MoveRight(2)
                      : c.dir == kUp ? cc.MoveUp(2) : cc.MoveDown(2);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(cc.GetPressedId(), c.to);
    }
}

TEST(Container, ToggleCheckFlipsOnlyThatControl) {
    UICC cc;
    cc.AddItemAt(1, 0, kVE, 0, 0, 10, 10, nullptr, 2);
    cc.AddItemAt(2, 0, kVE, 20, 0, 10, 10, nullptr, 2);
    // Found by id, in a container that was given no check group: the toggle works on plain
    // controls too.
    EXPECT_EQ(cc.ToggleCheck(1), 1);
    EXPECT_TRUE(cc.GetItem(0)->HasFlag(UIBASE_CHECKED));
    EXPECT_TRUE(cc.GetItem(0)->HasFlag(UIBASE_DIRTY));
    EXPECT_FALSE(cc.GetItem(1)->HasFlag(UIBASE_CHECKED));
    EXPECT_EQ(cc.ToggleCheck(1), 1);
    EXPECT_FALSE(cc.GetItem(0)->HasFlag(UIBASE_CHECKED));
    EXPECT_EQ(cc.ToggleCheck(9), 0) << "no such control";
}
