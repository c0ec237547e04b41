// The skinned list on a headless screen: binding and the position for row counts
// around the page size, steps and pages with the codes the owner hears, clicks, the
// scroll buttons' autorepeat on the virtual clock, thumb paging with the overlay,
// wheel and arrow keys routed by the screen, the indicator text, long and Korean
// texts, and lists or screens that go away while a button is held.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "skin/ui_list.h"
#include "tests/skin/ui_screen_fixture.h"

using uitest::TestScreen;

namespace {

// The id the list passes with its notifications; Heard checks it on each logged entry, so a code
// sent under another id fails the test that reads it.
constexpr int kListId = 500;
// Rows at x 101..374, y 100 + 30 i; the bar at x 374..399: up 91..102, indicator
// 102..244, down 244..255.
constexpr int kRowX = 200;
// Press points on the bar, inside x 374..399. The same y values serve lists of three and of five
// visible rows, so a change to the bar's geometry in OnCreate has to be followed here.
constexpr int kBarX = 386;
constexpr int kUpY = 96;
constexpr int kDownY = 249;
// The indicator is 142 pixels high. The thumb tests turn a row into a y by its share of this
// height, and a press one pixel from either end stands for the first or the last row.
constexpr int kIndicatorTop = 102;
constexpr int kIndicatorBottom = 244;
// The middle of row control i, counted from the top of the page and not from the start of the
// list: control 2 spans y 160..190 and gives 175.
int RowY(int i) { return 100 + 30 * i + 15; }

// Four fills, one per control state. The screenshot test reads entry 0 as the normal fill and
// entry 1 as the selected row's, so those two have to stay different colors.
const COLORREF kRowFill[4] = {0xFF404040, 0xFF2080E0, 0xFF2060C0, 0xFF303030};
const COLORREF kRowBorder[4] = {0xFF909090, 0xFF909090, 0xFF909090, 0xFF606060};
const COLORREF kRowText[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF878787};
const COLORREF kBarFill[4] = {0xFFC0C0C0, 0xFFE0E0E0, 0xFFE0E0E0, 0xFF808080};

// A screen holding one list, routing the mouse, the wheel and the arrow keys to it
// the way the vehicle selection does.
class ListScreen : public TestScreen {
public:
    ListScreen(int visible, int rows, int pageSelect, int horizontal)
        : visible_(visible), rows_(rows), pageSelect_(pageSelect), horizontal_(horizontal) {}
    // Held by pointer and public so that a test can free the list while its screen lives on. The
    // handlers below therefore check it for null before they use it.
    std::unique_ptr<UILIST> list = std::make_unique<UILIST>();

    int OnCreate() override {
        TestScreen::OnCreate();
        list->Init(this, kListId, 0, pageSelect_);
        // The 25 and 11 show up as the bar's width, x 374..399, and the height of its buttons, y
        // 91..102 and 244..255; the constants at the top depend on them.
        list->SetLayout(25, 11, 0, horizontal_, 1, 0, 70);
        list->SetPadding(1, 1, 1, 1);
        // Rows start at 100, 100 and are 30 high, so five of them end at y 250. The 300 across
        // includes the bar, which is why the rows themselves stop at x 374.
        list->Create(visible_, 100, 100, 300, 30, 0, 4);
        list->StyleFirstRow(kRowFill, kRowBorder, 6, 6, 1, 0);
        list->StyleMiddleRows(kRowFill, kRowBorder, 1, 0);
        list->StyleLastRow(kRowFill, kRowBorder, 6, 6, 1, 0);
        list->SetRowTextColors(kRowText, nullptr, 16);
        list->StyleUpButton(kBarFill, kRowBorder, 4, 4, 1, 0);
        list->StyleDownButton(kBarFill, kRowBorder, 4, 4, 1, 0);
        list->StyleBar(kBarFill, kRowBorder, 0, 44, 1, 0, 0, 0, 0, 0, 0);
        list->SetBarColors(0xFFFFFFFF, 0xFF606060, 4);
        for (int i = 0; i < rows_; ++i) AddNumberedRow(i);
        return 1;
    }
    // The key equals the row's index at the time it is added, and the text carries the same
    // number, so a test can tell from either one which record a control shows.
    void AddNumberedRow(int i) {
        const std::string text = "Row " + std::to_string(i);
        list->AddRow(i, text.c_str());
    }
    // A test may already have freed the list, so the rows are destroyed only if it is still there.
    // This runs before the base class closes the screen.
    void OnClose() override {
        if (list) list->DestroyRows();
        TestScreen::OnClose();
    }
    void OnPaint() override {
        TestScreen::OnPaint();
        if (list) list->PaintAll(GetScreenXDC());
    }
    int OnLButtonDown(int x, int y, int flags) override {
        if (list && list->OnLButtonDown(x, y)) {
            // The press can run the owner's command handler before it returns, and a handler may
            // reset the list. It is checked a second time so that the repaint does not go through
            // a null pointer.
            if (list) list->PaintDirty();
            return 1;
        }
        return TestScreen::OnLButtonDown(x, y, flags);
    }
    int OnLButtonUp(int x, int y, int flags) override {
        if (list && list->OnLButtonUp(x, y)) {
            // The same second check as after a press: the release is what sends the choice or the
            // last step to the owner, and the list may be gone when it comes back.
            if (list) list->PaintDirty();
            return 1;
        }
        return TestScreen::OnLButtonUp(x, y, flags);
    }
    // Towards the user: the next row; away: the previous one; then the list tells
    // its selection.
    int OnMouseWheel(int, int delta, int, int) override {
        if (!list) return 0;
        const int next = list->GetSelectedRow() + (delta < 0 ? 1 : -1);
        // At either end the wheel counts as handled, but neither the selection nor the owner hears
        // of it; the wheel test turns once too often to check this.
        if (next < 0 || next >= list->GetRowCount()) return 1;
        list->SelectRow(next);
        // SelectRow moves the selection silently. This call then sends the codes 4 and 1, which is
        // what the wheel test expects to hear for one notch.
        list->ClickPressed();
        list->PaintDirty();
        return 1;
    }
    int OnKeyDown(int key) override {
        if (!list) return 0;
        if (key == plat::ui::kKeyDown) list->StepDown();
        else if (key == plat::ui::kKeyUp) list->StepUp();
        else return 0;
        list->PaintDirty();
        return 1;
    }

private:
    int visible_, rows_, pageSelect_, horizontal_;
};

class ListTest : public uitest::ScreenFixture {
protected:
    // Gives a test a settled start: the screen is open, shown and painted once, the copies of that
    // first paint are thrown away and the log is empty. What a test then hears, or finds dirty or
    // copied, comes from its own actions.
    ListScreen* OpenList(int visible, int rows, int pageSelect = 0, int horizontal = 0) {
        auto* s = new ListScreen(visible, rows, pageSelect, horizontal);
        s->Open(nullptr);
        s->Show(nullptr);
        // The fixture owns the screen from here on. The returned pointer stays valid until the
        // entry is popped, which the looping tests do at the end of each case.
        owned.emplace_back(s);
        ui.Invalidate(wnd, nullptr);
        // The pump carries out the paint asked for above, which leaves the row controls no longer
        // dirty; the rebinding test relies on that.
        ui.Pump();
        ui.TakeCopies(wnd);
        s->log.clear();
        return s;
    }
    // The list's codes since the last call.
    static std::vector<int> Heard(ListScreen* s) {
        std::vector<int> codes;
        for (const auto& c : s->log) {
            EXPECT_EQ(std::get<0>(c), kListId);
            EXPECT_EQ(std::get<2>(c), s->list.get());
            codes.push_back(std::get<1>(c));
        }
        s->log.clear();
        return codes;
    }
    void Press(int x, int y) { ui.InjectButton(wnd, plat::ui::kButtonLeft, true, x, y); }
    void Release(int x, int y) { ui.InjectButton(wnd, plat::ui::kButtonLeft, false, x, y); }
    // Counts the row controls of the page that are enabled. A control without a record is
    // disabled, so two rows on a page of three give 2.
    static int EnabledRows(UILIST& l) {
        int n = 0;
        for (int i = 0; i < l.GetVisibleRows(); ++i) n += l.GetRowItem(i)->HasFlag(UIBASE_ENABLED) ? 1 : 0;
        return n;
    }
};

using Codes = std::vector<int>;

// ---- binding and the position ----

TEST_F(ListTest, BindingAndPositionAroundThePageSize) {
    struct Case {
        int visible, rows, select;
        // The position is how far the top row has come, in percent of the way it can go: top x 100
        // / (rows - visible). Ten rows on a page of five with top 5 give 500 / 5 = 100. It is -1
        // when the rows fit, where that divisor would be zero or less.
        int top, position, enabled;
    };
    // A select of -1 leaves the list as it was opened. Selecting a row outside the page puts it at
    // the top, but no further down than the last page: row 9 of 10 would give top 9 and is held at
    // 10 - 5 = 5, while row 7 of 20 stays at 7.
    const Case cases[] = {
        {3, 0, -1, 0, -1, 0},     // empty
        {3, 2, -1, 0, -1, 2},     // fewer than a page
        {3, 3, -1, 0, -1, 3},     // exactly a page: no position
        {3, 4, -1, 0, 0, 3},      // one more than a page
        {5, 10, 9, 5, 100, 5},    // the last page
        {5, 20, 7, 7, 46, 5},     // (7 + 4 - 5 + 1) x 100 / 15
        {5, 6, 5, 1, 100, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " visible, " << c.rows << " rows, select " << c.select);
        ListScreen* s = OpenList(c.visible, c.rows);
        UILIST& l = *s->list;
        if (c.select >= 0) l.SelectRow(c.select);
        l.Bind();
        EXPECT_EQ(l.GetTop(), c.top);
        EXPECT_EQ(l.GetPosition(), c.position);
        EXPECT_EQ(EnabledRows(l), c.enabled);
        if (c.select >= 0) {
            EXPECT_EQ(l.GetSelectedRow(), c.select);
        }
        for (int i = 0; i < c.visible; ++i) {
            const UILIST_ROW* row = l.GetRowItem(i)->GetRow();
            // The check also covers controls below the last row: they have to hold the same thing
            // GetRow gives for an index past the end. The caption is compared only where there is
            // a record.
            EXPECT_EQ(row, l.GetRow(c.top + i)) << i;
            if (row) {
                // This compares addresses and not characters: the control has to point at the
                // row's storage, and a copy with equal text would fail.
                EXPECT_EQ(l.GetRowItem(i)->GetCaption(), row->text[0]) << "the caption is the row's own text";
            }
        }
        // The old screen is destroyed and the views are reset before the next case opens its own,
        // so that no case works on the screen of the one before it.
        owned.pop_back();
        UI_ResetViewsForTesting();
    }
}

TEST_F(ListTest, PiecesIgnorePressesWhenAllRowsFit) {
    ListScreen* s = OpenList(3, 3);
    s->list->SelectRow(2);
    Press(kBarX, kDownY);
    Release(kBarX, kDownY);
    Press(kBarX, kIndicatorBottom - 2);
    Release(kBarX, kIndicatorBottom - 2);
    // Well past the 300 ms after which a held button would take its first step, so a repeat left
    // running by either press would show in the checks below.
    ui.Advance(1000);
    EXPECT_EQ(s->list->GetTop(), 0);
    EXPECT_EQ(s->list->GetSelectedRow(), 2);
    EXPECT_EQ(s->list->GetPosition(), -1);
    EXPECT_FALSE(s->list->IsRepeating());
    EXPECT_EQ(Heard(s), Codes{});
}

TEST_F(ListTest, RebindingMarksOnlyRowsWhoseRecordChanged) {
    ListScreen* s = OpenList(5, 3);
    UILIST& l = *s->list;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(l.GetRowItem(i)->HasFlag(UIBASE_DIRTY)) << i;
    l.AddRow(3, "Row 3");
    l.AddRow(4, "Row 4");
    // This row gets no control, but six rows no longer fit on a page of five. The position
    // therefore goes from -1 to 0, and that alone has to mark the indicator for repainting.
    l.AddRow(5, "Row 5");   // beyond the page
    l.Bind();
    const bool dirty[5] = {false, false, false, true, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(l.GetRowItem(i)->HasFlag(UIBASE_DIRTY), dirty[i]) << i;
    EXPECT_TRUE(l.GetIndicator()->HasFlag(UIBASE_DIRTY)) << "the position appeared";
    EXPECT_EQ(l.GetPosition(), 0);
}

TEST_F(ListTest, EmptyListTakesNothing) {
    ListScreen* s = OpenList(5, 0);
    UILIST& l = *s->list;
    // The list is called directly here, and not through injected clicks, so that its return value
    // can be seen: 0 means the press was not taken.
    EXPECT_EQ(l.OnLButtonDown(kRowX, RowY(0)), 0);
    EXPECT_EQ(l.OnLButtonDown(kBarX, kDownY), 0);
    l.SelectRow(0);
    EXPECT_EQ(l.GetSelectedRow(), -1);
    EXPECT_EQ(l.GetSelectedRowKey(), -1);
    EXPECT_EQ(l.GetRowKey(0), -1);
    char buffer[8] = "keep";
    EXPECT_EQ(l.GetSelectedRowText(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep") << "no selection leaves the caller's buffer alone";
    // On an empty list a step down is silent, unlike one on the last row of a filled list, which
    // tells 5. The single 5 heard below comes from PageDown.
    EXPECT_EQ(l.StepDown(), 0);
    EXPECT_EQ(l.PageDown(), 0);
    EXPECT_EQ(l.ClickPressed(), 0);
    EXPECT_EQ(Heard(s), (Codes{5})) << "paging down always tells the owner of the end";
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
}

// ---- moves ----

TEST_F(ListTest, StepsAndPagesTellTheOwner) {
    enum Action { kStepDown, kStepUp, kPageDown, kPageUp };
    struct Case {
        const char* what;
        int visible, rows, select;
        Action action;
        int top, selected;   // selected -2: not checked
        // What the table expects: 0 for a step that moved the selection, 5 when no row follows, 20
        // for a step up at the first row, 3 for a page that moved. A page down that arrives at the
        // last page tells 3 and then 5, and a page up at the top tells nothing.
        Codes codes;
    };
    const std::vector<Case> cases = {
        {"step down on the last row, none follows", 3, 3, 2, kStepDown, 0, 2, {5}},
        {"step down on the last visible row", 3, 5, 2, kStepDown, 1, 3, {0}},
        {"step down inside the page", 3, 5, 0, kStepDown, 0, 1, {0}},
        {"step up at the first row", 3, 5, 0, kStepUp, 0, 0, {20}},
        {"step up inside the page", 3, 5, 1, kStepUp, 0, 0, {0}},
        {"step up on the first visible row", 3, 6, 3, kStepUp, 2, 2, {0}},
        {"page down into the last page", 5, 10, -1, kPageDown, 5, -2, {3, 5}},
        {"page down in a long list", 5, 20, -1, kPageDown, 5, -2, {3}},
        {"page up at the top", 5, 20, -1, kPageUp, 0, -2, {}},
        {"page up from the last page", 5, 10, 9, kPageUp, 0, -2, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListScreen* s = OpenList(c.visible, c.rows);
        UILIST& l = *s->list;
        // Selecting sends no code, so the log read after the action holds the action's codes
        // alone.
        if (c.select >= 0) l.SelectRow(c.select);
        switch (c.action) {
            case kStepDown: l.StepDown(); break;
            case kStepUp: l.StepUp(); break;
            case kPageDown: l.PageDown(); break;
            case kPageUp: l.PageUp(); break;
        }
        EXPECT_EQ(l.GetTop(), c.top);
        if (c.selected != -2) {
            EXPECT_EQ(l.GetSelectedRow(), c.selected);
        }
        EXPECT_EQ(Heard(s), c.codes);
        owned.pop_back();
        UI_ResetViewsForTesting();
    }
}

TEST_F(ListTest, PageDownFromTopSevenOfTenStopsAtTheLastPage) {
    ListScreen* s = OpenList(5, 12);
    UILIST& l = *s->list;
    // With twelve rows the last page starts at 12 - 5 = 7, so row 7 becomes the top. Two deletions
    // then lower that limit to 5 without moving the top, which leaves the list scrolled two rows
    // too far.
    l.SelectRow(7);
    ASSERT_EQ(l.GetTop(), 7);
    l.DeleteRow(0);
    l.DeleteRow(0);   // ten rows left, top stays
    ASSERT_EQ(l.GetRowCount(), 10);
    ASSERT_EQ(l.GetTop(), 7);
    s->log.clear();
    // A page further would be top 12, but the limit is now 10 - 5 = 5, so this page down moves the
    // rows back up by two. It still counts as a move and tells both codes.
    EXPECT_EQ(l.PageDown(), 1);
    EXPECT_EQ(l.GetTop(), 5);
    EXPECT_EQ(Heard(s), (Codes{3, 5}));
}

TEST_F(ListTest, PagingGoesOnWhenTheOwnerLoadsMoreRowsAtTheEnd) {
    ListScreen* s = OpenList(5, 10);
    UILIST& l = *s->list;
    l.PageDown();
    ASSERT_EQ(l.GetTop(), 5);
    s->log.clear();
    // Runs inside PageDown, which tells the end before it decides whether it can move. The rows
    // added here let the same call go on from top 5 to 10. The check for ten rows keeps a second
    // notification from loading them again.
    s->onCommand = [](TestScreen* t, int, int code) {
        auto* ls = static_cast<ListScreen*>(t);
        if (code == UI_NOTIFY_END_REACHED && ls->list->GetRowCount() == 10)
            for (int i = 10; i < 20; ++i) ls->AddNumberedRow(i);
    };
    EXPECT_EQ(l.PageDown(), 1);
    EXPECT_EQ(l.GetTop(), 10);
    // The order is the reverse of arriving at the last page: first the end, which makes the owner
    // load, then the page. Top 10 of 20 rows is not the last page, so no second 5 follows.
    EXPECT_EQ(Heard(s), (Codes{5, 3}));
    EXPECT_EQ(l.GetRowItem(0)->GetRow()->key, 10);
}

TEST_F(ListTest, SelectRowWithPageSelect) {
    struct Case {
        int index, top, control;
    };
    // With page select the top goes to the start of the row's page: row 7 gives top 5 and control
    // 7 - 5 = 2. Row 11 would give top 10, is held at 12 - 5 = 7 and lands on control 4. The ids
    // of the row controls count from 10000, and 0 means none is pressed.
    const Case cases[] = {{7, 5, 10002}, {11, 7, 10004}, {3, 0, 10003}, {10, 7, 10003}, {-1, -1, 0}};
    ListScreen* s = OpenList(5, 12, 1);
    UILIST& l = *s->list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        l.SelectRow(c.index);
        if (c.top >= 0) {
            EXPECT_EQ(l.GetTop(), c.top);
        }
        EXPECT_EQ(l.GetPressedId(), c.control);
        EXPECT_EQ(l.GetSelectedRow(), c.index);
    }
}

// An index at or past the last row selects nothing, whether or not a row control of
// the page stands empty there, and a row added later does not come up selected.
TEST_F(ListTest, SelectRowPastTheLastRowSelectsNothing) {
    struct Case {
        int visible, rows, pageSelect, index;
    };
    // Indexes 3 and 4 of three rows fall on empty controls of the page, 9 falls past the controls,
    // and 12 and 13 lie past the rows of a scrolling list.
    const Case cases[] = {{5, 3, 0, 3}, {5, 3, 0, 4}, {5, 3, 1, 3}, {5, 3, 1, 4}, {5, 3, 0, 9},
                          {5, 12, 0, 12}, {5, 12, 1, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " visible, " << c.rows << " rows, page select "
                                        << c.pageSelect << ", index " << c.index);
        ListScreen* s = OpenList(c.visible, c.rows, c.pageSelect);
        UILIST& l = *s->list;
        // A valid selection first, so that the bad index has to clear something and not merely
        // leave an empty state alone.
        l.SelectRow(1);
        ASSERT_EQ(l.GetSelectedRow(), 1);
        l.SelectRow(c.index);
        EXPECT_EQ(l.GetPressed(), nullptr);
        EXPECT_EQ(l.GetSelectedRow(), -1);
        // In the cases that lie at most one past the end the new rows fill the very index asked
        // for: three rows and index 4 become six rows with a row 4. A mark kept on the empty
        // control would now show as a selection.
        for (int i = c.rows; i < c.rows + 3; ++i) s->AddNumberedRow(i);
        l.Bind();
        EXPECT_EQ(l.GetSelectedRow(), -1) << "the new rows come up unselected";
        EXPECT_EQ(l.GetPressed(), nullptr);
        owned.pop_back();
        UI_ResetViewsForTesting();
    }
}

// ---- mouse ----

TEST_F(ListTest, ClicksOnRows) {
    ListScreen* s = OpenList(5, 10);
    Click(kRowX, RowY(1));
    EXPECT_EQ(Heard(s), (Codes{2, 1})) << "pressed, then chosen";
    EXPECT_EQ(s->list->GetSelectedRow(), 1);
    Click(kRowX, RowY(1));
    EXPECT_EQ(Heard(s), (Codes{2, 4})) << "the selected row again: activated";
    Click(kRowX, RowY(2));
    EXPECT_EQ(Heard(s), (Codes{2, 1}));
    // The selection already moves with the press, so row 3 stays selected although the release
    // over row 4 makes no choice.
    Press(kRowX, RowY(3));
    Release(kRowX, RowY(4));
    ui.Pump();
    EXPECT_EQ(Heard(s), (Codes{2})) << "released over another row: no choice";
    EXPECT_EQ(s->list->GetSelectedRow(), 3);
    EXPECT_EQ(s->list->ClickPressed(), 1);
    EXPECT_EQ(Heard(s), (Codes{4, 1}));
}

TEST_F(ListTest, HoldingTheDownButtonRepeatsAfter300ThenEvery100Ms) {
    ListScreen* s = OpenList(3, 10);
    UILIST& l = *s->list;
    l.SelectRow(0);
    Press(kBarX, kDownY);
    // The repeat is armed by the press itself, but the press neither steps nor tells the owner;
    // the first step waits for the timer.
    EXPECT_TRUE(l.IsRepeating());
    EXPECT_TRUE(l.GetDownButton()->HasFlag(UIBASE_PRESSED));
    // One millisecond short of the delay. Together with the single millisecond after the check it
    // pins the first step to exactly 300 ms, and the 99 and 1 further down do the same for the
    // interval.
    ui.Advance(299);
    EXPECT_EQ(Heard(s), Codes{});
    EXPECT_EQ(l.GetSelectedRow(), 0);
    ui.Advance(1);
    EXPECT_EQ(Heard(s), (Codes{0, 2})) << "a step, then the button's own 2";
    EXPECT_EQ(l.GetSelectedRow(), 1);
    ui.Advance(99);
    EXPECT_EQ(Heard(s), Codes{});
    ui.Advance(1);
    EXPECT_EQ(l.GetSelectedRow(), 2);
    ui.Advance(100);
    EXPECT_EQ(l.GetTop(), 1) << "past the last visible row the rows move";
    EXPECT_EQ(l.GetSelectedRow(), 3);
    EXPECT_EQ(Heard(s), (Codes{0, 2, 0, 2}));
    Release(kBarX, kDownY);
    EXPECT_FALSE(l.IsRepeating());
    // Three ticks, at 300, 400 and 500 ms, brought the selection from row 0 to row 3, and the
    // release adds the fourth step. It sends no 2, which belongs to the timer ticks.
    EXPECT_EQ(Heard(s), (Codes{0})) << "the release steps once more";
    EXPECT_EQ(l.GetSelectedRow(), 4);
    ui.Advance(1000);
    EXPECT_EQ(Heard(s), Codes{});
    EXPECT_EQ(l.GetSelectedRow(), 4);
}

TEST_F(ListTest, HoldingUpInPagingModePagesAndNotifiesScrolling) {
    ListScreen* s = OpenList(5, 20);
    UILIST& l = *s->list;
    l.SetPageScroll(1);
    l.SetNotifyOnScroll(1);
    // Row 17 would be the top, but the last page of 20 rows starts at 15. From there the tick
    // pages to 10 and the release to 5.
    l.SelectRow(17);
    ASSERT_EQ(l.GetTop(), 15);
    s->log.clear();
    Press(kBarX, kUpY);
    ui.Advance(300);
    EXPECT_EQ(l.GetTop(), 10);
    EXPECT_EQ(Heard(s), (Codes{3, 2}));
    Release(kBarX, kUpY);
    EXPECT_EQ(l.GetTop(), 5);
    // The codes 22 and 23 come with the release; the tick before it told just 3 and 2, although
    // notifying on scroll was already switched on.
    EXPECT_EQ(Heard(s), (Codes{3, 22, 23}));
}

TEST_F(ListTest, ReleaseOutsideTheButtonDoesNotStep) {
    ListScreen* s = OpenList(3, 10);
    s->list->SelectRow(0);
    Press(kBarX, kDownY);
    // Letting go over a row ends the repeat and clears the button's pressed state without the step
    // that a release on the button would take.
    Release(kRowX, RowY(0));
    EXPECT_FALSE(s->list->IsRepeating());
    EXPECT_FALSE(s->list->GetDownButton()->HasFlag(UIBASE_PRESSED));
    EXPECT_EQ(s->list->GetSelectedRow(), 0);
    EXPECT_EQ(Heard(s), Codes{});
}

TEST_F(ListTest, ThumbReleasePastTheLoadedRowsShowsLoadingAndPages) {
    ListScreen* s = OpenList(5, 20);
    UILIST& l = *s->list;
    // The owner announces 100 rows while 20 are loaded. The thumb then stands for a place among
    // the 100, so a release near the bottom points past the loaded rows.
    l.SetTotalCount(100);
    EXPECT_EQ(l.GetPageCount(), 20);
    Press(kBarX, kIndicatorBottom - 1);
    // Throws away the copies made by the press, so that an overlay found below was drawn by the
    // release.
    ui.TakeCopies(wnd);
    Release(kBarX, kIndicatorBottom - 1);
    const std::vector<RECT> copies = ui.TakeCopies(wnd);
    bool overlay = false;
    // The overlay is half the 900 x 600 screen in both directions and centered: 225 + 450 = 675
    // across and 150 + 300 = 450 down.
    for (const RECT& r : copies) overlay = overlay || (r.left == 225 && r.top == 150 && r.right == 675 && r.bottom == 450);
    EXPECT_TRUE(overlay) << "the overlay's rectangle was flushed";
    EXPECT_EQ(l.GetTop(), 15);
    // From top 0 the list pages to 5, 10 and 15, one code 3 for each page, and tells the end when
    // it can go no further.
    EXPECT_EQ(Heard(s), (Codes{3, 3, 3, 5})) << "the end is told once";
}

TEST_F(ListTest, ThumbReleaseInsideTheRowsPagesWithoutOverlay) {
    ListScreen* s = OpenList(5, 20);
    UILIST& l = *s->list;
    // 3/4 down the indicator: row 15 of 20.
    const int y = kIndicatorTop + (kIndicatorBottom - kIndicatorTop) * 3 / 4 + 1;
    Press(kBarX, y);
    ui.TakeCopies(wnd);
    Release(kBarX, y);
    for (const RECT& r : ui.TakeCopies(wnd)) EXPECT_FALSE(r.left == 225 && r.top == 150);
    EXPECT_EQ(l.GetTop(), 15);
    // Back near the top of the thumb's way: this release has to page up again, from 15 to 0.
    Press(kBarX, kIndicatorTop + 1);
    Release(kBarX, kIndicatorTop + 1);
    EXPECT_EQ(l.GetTop(), 0);
    EXPECT_EQ(l.GetRowItem(0)->GetRow(), l.GetRow(0)) << "bound once at the end";
}

// A screen that forwards mouse moves while the button is down pages with the thumb as
// it moves; a move off the thumb, without a press, or with all rows in view does not.
TEST_F(ListTest, ThumbMovesPageWhileTheButtonIsDown) {
    ListScreen* s = OpenList(5, 20);
    UILIST& l = *s->list;
    // Three quarters of 142 is cut to 106, and the added pixel puts the point just past the mark
    // of row 15: 107 x 20 / 142 is 15.07, while 106 would give 14.93.
    const int y = kIndicatorTop + (kIndicatorBottom - kIndicatorTop) * 3 / 4 + 1;
    EXPECT_EQ(l.OnThumbMove(kBarX, y), 0);
    EXPECT_EQ(l.GetTop(), 0) << "not pressed";
    // Pressed at the top end, which stands for row 0, so the top is still 0 and the moves after it
    // are what pages.
    Press(kBarX, kIndicatorTop + 1);
    EXPECT_EQ(l.OnThumbMove(kRowX, y), 0);
    EXPECT_EQ(l.GetTop(), 0) << "off the thumb";
    l.OnThumbMove(kBarX, y);
    EXPECT_EQ(l.GetTop(), 15);
    EXPECT_EQ(l.GetRowItem(0)->GetRow(), l.GetRow(15)) << "bound at the end";
    l.OnThumbMove(kBarX, kIndicatorTop + 1);
    EXPECT_EQ(l.GetTop(), 0) << "and back up";
    Release(kBarX, kIndicatorTop + 1);

    // A second screen opened over the first, which the fixture still owns; the press below goes to
    // this newer one. Its five rows fill the page exactly, so the same y that paged before has
    // nothing to move.
    ListScreen* fits = OpenList(5, 5);
    Press(kBarX, y);
    fits->list->OnThumbMove(kBarX, y);
    EXPECT_EQ(fits->list->GetTop(), 0) << "all rows in view";
    Release(kBarX, y);
}

// Rows spaced apart, with a bar that spans them and keeps its inset at both ends.
TEST_F(ListTest, SpacedRowsAndTheirBar) {
    ListScreen* s = OpenList(3, 4);
    UILIST& l = *s->list;
    // OnCreate has already built this list with Create, so the call also shows that a list can be
    // laid out anew. A row takes 30 + 10 = 40 pixels, which puts the end of the third at 100 + 2 x
    // 40 + 30 = 210, and the inset of 2 gives the bar 102..208.
    ASSERT_EQ(l.CreateSpaced(3, 100, 100, 300, 30, 10, 4, 2), 1);
    for (int i = 0; i < 3; ++i) {
        const RECT r = l.GetRowItem(i)->GetRect();
        EXPECT_EQ(r.top, 100 + 40 * i) << i;
        EXPECT_EQ(r.bottom, 130 + 40 * i) << i;
    }
    ASSERT_NE(l.GetUpButton(), nullptr);
    ASSERT_NE(l.GetDownButton(), nullptr);
    ASSERT_NE(l.GetIndicator(), nullptr);
    EXPECT_EQ(l.GetUpButton()->GetRect().top, 102);
    EXPECT_EQ(l.GetDownButton()->GetRect().bottom, 208) << "the rows end at 210";
    EXPECT_EQ(l.GetIndicator()->GetRect().top, l.GetUpButton()->GetRect().bottom);
    EXPECT_EQ(l.GetIndicator()->GetRect().bottom, l.GetDownButton()->GetRect().top);
    EXPECT_EQ(l.GetUpButton()->GetRect().right, l.GetRowItem(0)->GetRect().right + 25) << "the bar right of the rows";
}

// Sorting by a number of each row's record, either way, and by the caller's compare
// (the pooled list's order: a compare of a - b puts the largest first).
TEST_F(ListTest, SortByTheKeysRecordAndWithACompare) {
    struct Record {
        int value;
    };
    // The rows keep these addresses as their keys. The records are static so that the addresses
    // stay valid for as long as the screen, which the fixture frees after the test body, still
    // holds the rows.
    static Record records[4] = {{30}, {10}, {40}, {20}};
    ListScreen* s = OpenList(5, 0);
    UILIST& l = *s->list;
    const char* names[4] = {"c", "a", "dddd", "bb"};
    for (int i = 0; i < 4; ++i) l.AddRow(reinterpret_cast<intptr_t>(&records[i]), names[i]);
    auto order = [&] {
        std::string out;
        for (int i = 0; i < l.GetRowCount(); ++i) out += std::string(l.GetRow(i)->text[0]) + " ";
        return out;
    };
    UILIST_KEY_FIELD value = [](intptr_t key) { return reinterpret_cast<const Record*>(key)->value; };
    l.SortByKeyField(0, value);
    EXPECT_EQ(order(), "a bb c dddd ");
    l.SortByKeyField(1, value);
    EXPECT_EQ(order(), "dddd c bb a ");
    l.SortByKeyField(0, nullptr);
    EXPECT_EQ(order(), "dddd c bb a ") << "no field: unchanged";
    UILIST_COMPARE byLength = [](const UILIST_ROW* a, const UILIST_ROW* b) {
        return static_cast<int>(std::strlen(a->text[0])) - static_cast<int>(std::strlen(b->text[0]));
    };
    l.SortWith(byLength);
    // Only the first two rows are compared. The texts "c" and "a" are equally long, so the compare
    // does not say which of them comes first.
    EXPECT_EQ(order().substr(0, 8), "dddd bb ");
    l.Bind();
    EXPECT_STREQ(l.GetRowItem(0)->GetCaption(), "dddd") << "the rows are bound again";
    l.SortWith(nullptr);
    EXPECT_EQ(order().substr(0, 8), "dddd bb ");
}

// The selection stays on its row through a sort, also when the row moves off the
// page: the list then scrolls to it.
TEST_F(ListTest, SortingKeepsTheSelectedRow) {
    struct Case {
        const char* what;
        int rows, selected;
        int descending;
    };
    // No case has more than ten rows because the column is sorted as text: "Row 10" would come
    // before "Row 2", and the expected index below would no longer hold.
    const Case cases[] = {
        {"on the page", 5, 1, 1},
        {"off the page", 10, 2, 1},
        {"from a scrolled page to the top", 10, 8, 1},
        {"unsorted order kept", 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListScreen* s = OpenList(3, c.rows);
        UILIST& l = *s->list;
        l.SelectRow(c.selected);
        char before[32] = "";
        ASSERT_EQ(l.GetSelectedRowText(before, sizeof before), 1);
        l.SortByColumn(c.descending, 0);
        // The rows start in ascending order, so a descending sort mirrors the index. Row 2 of 10
        // goes to 10 - 1 - 2 = 7, off the first page, and row 8 goes to 1, above a page that had
        // been scrolled down.
        const int now = c.descending ? c.rows - 1 - c.selected : c.selected;
        EXPECT_EQ(l.GetSelectedRow(), now);
        char after[32] = "";
        EXPECT_EQ(l.GetSelectedRowText(after, sizeof after), 1);
        EXPECT_STREQ(after, before);
        EXPECT_LE(l.GetTop(), now);
        EXPECT_GT(l.GetTop() + l.GetVisibleRows(), now) << "the row is in view";
        ASSERT_NE(l.GetPressed(), nullptr);
        // The rows are bound before the caption is read, so that the pressed control is known to
        // show the record now at its place and not the one from before the sort.
        l.Bind();
        EXPECT_STREQ(l.GetPressed()->GetCaption(), before);
        owned.pop_back();
        UI_ResetViewsForTesting();
    }
    // Without a selection a sort selects nothing.
    ListScreen* s = OpenList(3, 5);
    s->list->SortWith([](const UILIST_ROW* a, const UILIST_ROW* b) { return static_cast<int>(a->key - b->key); });
    EXPECT_EQ(s->list->GetSelectedRow(), -1);
    EXPECT_EQ(s->list->GetPressed(), nullptr);
}

TEST_F(ListTest, PageCountOfATotalUpToTheIntLimit) {
    ListScreen* s = OpenList(5, 3);
    UILIST& l = *s->list;
    // Pages are rounded up, and the total may be as large as an int allows. INT_MAX / 5 is
    // 429496729.4 and gives 429496730; adding 4 before dividing would overflow there. INT_MAX - 2
    // divides evenly. Zero and negative totals give no pages, even with three rows loaded.
    const struct {
        int total, pages;
    } cases[] = {{0, 0}, {-4, 0}, {1, 1}, {5, 1}, {6, 2}, {100, 20}, {INT_MAX, 429496730}, {INT_MAX - 2, 429496729}};
    for (const auto& c : cases) {
        l.SetTotalCount(c.total);
        EXPECT_EQ(l.GetPageCount(), c.pages) << c.total;
    }
}

// Rows keep their texts cut to one line; a long text finds its row all the same.
TEST_F(ListTest, FindRowMatchesTextsLongerThanARowKeeps) {
    ListScreen* s = OpenList(5, 0);
    UILIST& l = *s->list;
    std::string korean;
    for (int i = 0; i < 100; ++i) korean += "\xEA\xB0\x80";   // 300 bytes
    // One text well over the 255 bytes a row keeps, and one that fits exactly.
    const std::string ascii(300, 'a'), exact(255, 'b');
    l.AddRow(1, "short");
    l.AddRow(2, ascii.c_str());
    l.AddRow(3, korean.c_str());
    l.AddRow(4, exact.c_str());
    EXPECT_EQ(l.FindRow(ascii.c_str()), 1);
    EXPECT_EQ(l.FindRow(korean.c_str()), 2);
    EXPECT_EQ(l.FindRow(exact.c_str()), 3);
    // The text searched for is cut the same way as the stored one, so 256 letters match the row of
    // 255. Two texts that differ only after the cut count as the same, whereas 254 letters are a
    // different text and find nothing.
    EXPECT_EQ(l.FindRow((exact + "b").c_str()), 3);
    EXPECT_EQ(l.FindRow(std::string(254, 'b').c_str()), -1);
    EXPECT_EQ(l.FindRow("short"), 0);
    l.SelectRowByText(korean.c_str());
    EXPECT_EQ(l.GetSelectedRow(), 2);
}

TEST_F(ListTest, HorizontalPiecesScrollWideTexts) {
    ListScreen* s = OpenList(5, 10, 0, 1);
    UILIST& l = *s->list;
    ASSERT_NE(l.GetLeftButton(), nullptr);
    ASSERT_NE(l.GetCornerPiece(), nullptr);
    const RECT right = l.GetRightButton()->GetRect();
    const RECT left = l.GetLeftButton()->GetRect();
    EXPECT_EQ(right.top, 250) << "below the rows";
    EXPECT_EQ(l.GetHorizontalPercent(), 0);
    // Points inside the two buttons, taken from their actual rectangles, so the test does not
    // depend on where the layout puts them across the width.
    const int rx = (right.left + right.right) / 2, lx = (left.left + left.right) / 2, y = right.top + 12;

    // Every caption fits: one step right is allowed, then no more, and the thumb's
    // percent never divides by zero.
    Click(rx, y);
    EXPECT_EQ(l.GetHorizontalOffset(), -40);
    EXPECT_EQ(l.GetHorizontalPercent(), 0);
    Click(lx, y);
    Click(lx, y);
    // The first click on the left button takes the offset from -40 back to 0, and the second has
    // to leave it there.
    EXPECT_EQ(l.GetHorizontalOffset(), 0) << "never right of the start";

    l.AddRow(99, std::string(200, 'W').c_str());
    // Row 10 is the last of eleven, so the page now starts at 6. The width that can be scrolled
    // follows from the texts, and the wide one has to be on the page for the next steps.
    l.SelectRow(10);   // the wide row comes into view
    Press(rx, y);
    ui.TakeCopies(wnd);
    ui.Advance(300);
    EXPECT_EQ(l.GetHorizontalOffset(), -40) << "the right button repeats";
    // The step repaints what changed, not the whole window.
    const std::vector<RECT> copies = ui.TakeCopies(wnd);
    EXPECT_FALSE(copies.empty());
    for (const RECT& c : copies) EXPECT_GE(c.top, right.top - 1) << "only the horizontal pieces";
    Release(rx, y);
    // The held button stepped to -40 at 300 ms, and the release adds one more step of 40, as with
    // the vertical buttons.
    EXPECT_EQ(l.GetHorizontalOffset(), -80);
    EXPECT_GT(l.GetHorizontalPercent(), 0);
    EXPECT_LE(l.GetHorizontalPercent(), 100);
    // The sole code of the whole test is the 2 of the repeat tick; the horizontal steps and the
    // clicks before it tell the owner nothing.
    EXPECT_EQ(Heard(s), (Codes{2}));
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
}

// ---- wheel and keys ----

TEST_F(ListTest, WheelAndArrowKeysMoveTheSelection) {
    ListScreen* s = OpenList(3, 5);
    UILIST& l = *s->list;
    l.SelectRow(0);
    ui.InjectWheel(wnd, -120, kRowX, RowY(0));
    EXPECT_EQ(l.GetSelectedRow(), 1);
    EXPECT_EQ(Heard(s), (Codes{4, 1}));
    ui.InjectWheel(wnd, 120, kRowX, RowY(0));
    ui.InjectWheel(wnd, 120, kRowX, RowY(0));   // nothing above the first row
    EXPECT_EQ(l.GetSelectedRow(), 0);
    EXPECT_EQ(Heard(s), (Codes{4, 1}));

    struct Step {
        int key, selected, top;
        Codes codes;
    };
    // The steps build on one another. With three rows on a page, the keys down to rows 1 and 2
    // leave the top alone, rows 3 and 4 push it to 1 and 2, and the last key finds no further row
    // and tells just the end.
    const Step steps[] = {
        {plat::ui::kKeyUp, 0, 0, {20}},  {plat::ui::kKeyDown, 1, 0, {0}}, {plat::ui::kKeyDown, 2, 0, {0}},
        {plat::ui::kKeyDown, 3, 1, {0}}, {plat::ui::kKeyDown, 4, 2, {0}}, {plat::ui::kKeyDown, 4, 2, {5}},
    };
    for (const Step& st : steps) {
        ui.InjectKey(wnd, st.key, true);
        ui.InjectKey(wnd, st.key, false);
        ui.Pump();
        EXPECT_EQ(l.GetSelectedRow(), st.selected);
        EXPECT_EQ(l.GetTop(), st.top);
        EXPECT_EQ(Heard(s), st.codes);
    }
}

// ---- the indicator ----

TEST_F(ListTest, IndicatorTextShowsRowAndTotalOnThreeLines) {
    ListScreen* s = OpenList(5, 20);
    UILIST& l = *s->list;
    l.UpdateScrollPos();
    EXPECT_STREQ(l.GetIndicator()->GetCaption(), "1++/++20") << "no selection: the top row";
    // SelectRow writes the caption itself, while a changed total shows after UpdateScrollPos, as
    // the next lines do it.
    l.SelectRow(4);
    EXPECT_STREQ(l.GetIndicator()->GetCaption(), "5++/++20");
    l.SetTotalCount(100);
    l.UpdateScrollPos();
    EXPECT_STREQ(l.GetIndicator()->GetCaption(), "5++/++100");
    // A total of 0 takes the announced number back, and the caption counts the 20 loaded rows
    // again.
    l.SetTotalCount(0);
    l.UpdateScrollPos();

    ClearBackBuffer();
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
    const RECT t = l.GetIndicator()->GetThumbRect();
    // Three lines of text need the room, and the vector below takes its size from this height.
    ASSERT_GT(t.bottom - t.top, 30);
    // Dark text rows inside the white thumb: three bands, one per line.
    std::vector<bool> dark(static_cast<size_t>(t.bottom - t.top), false);
    // Two pixels are left out on each side so that the thumb's edge is not taken for text.
    for (int y = t.top + 2; y < t.bottom - 2; ++y)
        for (int x = t.left + 2; x < t.right - 2; ++x)
            if ((backPixel(x, y) & 0xFF) < 0x60) dark[static_cast<size_t>(y - t.top)] = true;
    int bands = 0;
    // A band starts at a dark pixel row that follows a light one. A glyph with a gap in it can
    // split a line into two bands, so the check asks for at least three.
    for (size_t i = 0; i < dark.size(); ++i)
        if (dark[i] && (i == 0 || !dark[i - 1])) ++bands;
    EXPECT_GE(bands, 3);

    l.ShowScrollPos(0);
    l.SetTotalCount(50);
    l.ShowScrollPos(0);
    // The total of 50 was set while the text was hidden, and hiding it once more has dropped it.
    EXPECT_EQ(l.GetTotalOverride(), 0);
    l.SelectRow(6);
    // Row 6 is selected by now and would read "7++/++20"; the caption still shows the row from
    // before the hiding.
    EXPECT_STREQ(l.GetIndicator()->GetCaption(), "5++/++20") << "hidden: no longer written";
}

// ---- texts ----

TEST_F(ListTest, LongAndKoreanTextsAreCutOnCharacterBoundaries) {
    ListScreen* s = OpenList(5, 0);
    UILIST& l = *s->list;
    std::string korean;
    for (int i = 0; i < 133; ++i) korean += "\xEA\xB0\x80";   // 가, 399 bytes
    const std::string ascii(400, 'a');
    ASSERT_EQ(l.AddRow(1, korean.c_str()), 1);
    ASSERT_EQ(l.AddRow(2, ascii.c_str()), 2);
    ASSERT_EQ(l.AddRow(3, "가나다라"), 3);
    // With the 1 at the end, the texts after the first are kept as sub-lines of the row. The
    // second of them is missing on purpose and is read back below.
    ASSERT_EQ(l.AddRow(4, "모델", "부 1", nullptr, "부 3", nullptr, nullptr, 1), 4);
    // A syllable takes 3 bytes, so the 399 bytes are cut to 85 x 3 = 255. Here the limit falls on
    // a boundary by itself; the small buffers below test limits that do not.
    EXPECT_EQ(strlen(l.GetRow(0)->text[0]), 255u) << "85 whole syllables";
    EXPECT_EQ(strlen(l.GetRow(1)->text[0]), 255u);

    struct Case {
        int size;
        const char* expect;
    };
    // A buffer of n bytes holds n - 1 bytes of text and the terminator. Size 12 leaves 11 bytes,
    // room for three syllables of 3 bytes, and size 3 leaves 2, too few for one, so the text is
    // empty but the call still succeeds.
    const Case cases[] = {{64, "가나다라"}, {13, "가나다라"}, {12, "가나다"}, {8, "가나"}, {7, "가나"},
                          {6, "가"}, {3, ""}, {1, ""}};
    l.SelectRow(2);
    for (const Case& c : cases) {
        char buffer[64];
        // Filled with x, so that a missing terminator or bytes of half a syllable would show in
        // the comparison.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(l.GetSelectedRowText(buffer, c.size), 1);
        EXPECT_STREQ(buffer, c.expect) << c.size;
    }
    char sub[5];
    l.SelectRow(3);
    EXPECT_EQ(l.GetSelectedRowSubLine(sub, sizeof sub, 0), 1);
    // Five bytes hold the syllable, the space and the terminator at 3 + 1 + 1, and the digit is
    // cut off.
    EXPECT_STREQ(sub, "부 ");
    EXPECT_EQ(l.GetRowSubLine(3, sub, sizeof sub, 1), 1);
    EXPECT_STREQ(sub, "") << "a missing sub-line is empty";
    EXPECT_EQ(l.GetRowSubLine(9, sub, sizeof sub, 0), 0);
    EXPECT_EQ(l.GetRowSubLine(3, sub, sizeof sub, 3), 0);
    EXPECT_EQ(l.FindRow("가나다라"), 2);
    EXPECT_EQ(l.FindRow("없음"), -1);

    // The long Korean row still draws: its text fits one line of the painter.
    ClearBackBuffer();
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
    int light = 0;
    // The area lies inside row 0, whose fill has a blue value of 0x40, so pixels above 0xC0 are
    // its text. This works because row 3 is the selected one: the selected fill has a blue value
    // of 0xE0 and would count as light.
    for (int x = 130; x < 370; ++x)
        for (int y = 102; y < 128; ++y) light += (backPixel(x, y) & 0xFF) > 0xC0 ? 1 : 0;
    EXPECT_GT(light, 50);
}

TEST_F(ListTest, AddRowResultsAndRowEditing) {
    ListScreen* s = OpenList(3, 0);
    UILIST& l = *s->list;
    EXPECT_EQ(l.AddRow(1, nullptr), -1);
    l.SetColumnCount(2);
    EXPECT_EQ(l.AddRow(1, "only one"), -1) << "column 1 missing";
    // The result is the new row count and not an index. It is 1 here, so the two refused calls
    // before it added nothing.
    EXPECT_EQ(l.AddRow(1, "a", "b"), 1);
    EXPECT_EQ(l.InsertRow(0, 2, "c", "d"), 2);
    EXPECT_EQ(l.InsertRow(2, 3, "e", "f"), 3) << "at the end: appended";
    EXPECT_EQ(l.InsertRow(5, 4, "g", "h"), -1);
    EXPECT_EQ(l.GetRowKey(0), 2);
    EXPECT_EQ(l.GetRowKey(2), 3);
    EXPECT_STREQ(l.GetRow(1)->text[1], "b");
    l.SetColumnCount(1);
    // Sub-lines go with their row.
    EXPECT_EQ(l.AddRow(9, "s", "1", "2", "3", nullptr, nullptr, 1), 4);
    // Row 3 of four on a page of three scrolls the top to 1. After the deletion the three rows fit
    // again, and control 2 below shows row 2, so the top is back at 0.
    l.SelectRow(3);
    EXPECT_EQ(l.DeleteRow(3), 1);
    EXPECT_EQ(l.GetRowCount(), 3);
    EXPECT_EQ(l.GetSelectedRow(), 2) << "the lost selection moves to the last row";
    EXPECT_EQ(l.SetSelectedRowText("new"), 1);
    EXPECT_STREQ(l.GetRowItem(2)->GetCaption(), "new");
    EXPECT_EQ(l.SetRowKey(0, 77), 1);
    EXPECT_EQ(l.SetRowKey(7, 77), 0);
    EXPECT_EQ(l.GetRowKey(0), 77);
    // The order is now "c", "a", "new". The first argument picks the direction: 0 sorts ascending,
    // and the 1 further down puts "new" first.
    l.SortByColumn(0, 0);
    EXPECT_STREQ(l.GetRow(0)->text[0], "a");
    EXPECT_STREQ(l.GetRow(2)->text[0], "new");
    l.SortByColumn(1, 0);
    EXPECT_STREQ(l.GetRow(0)->text[0], "new");
    l.ClearRows();
    EXPECT_EQ(l.GetRowCount(), 0);
    EXPECT_EQ(l.GetSelectedRow(), -1);
    EXPECT_EQ(l.GetRowItem(0)->GetCaption(), nullptr);
}

// Deleting a row of a list that is not scrolled: a lost selection goes to the new last
// row, whose control is then the pressed one and shows that row.
TEST_F(ListTest, DeletingRowsOfAnUnscrolledListKeepsASelection) {
    // The selection is kept by index and moved only when that index is gone. With row 2 of three
    // selected, deleting row 0 leaves two rows, so index 1 is selected, and that is still the text
    // "Row 2".
    struct Case {
        const char* name;
        int visible, rows, selected, deleted;
        int nowSelected;
        const char* text;   // the selected row's text, or null for none
    } cases[] = {
        {"last of a short list", 5, 3, 2, 2, 1, "Row 1"},
        {"last of a full page", 3, 3, 2, 2, 1, "Row 1"},
        {"first, the last selected", 5, 3, 2, 0, 1, "Row 2"},
        {"last, the first selected", 5, 3, 0, 2, 0, "Row 0"},
        {"the only row", 5, 1, 0, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListScreen* s = OpenList(c.visible, c.rows);
        UILIST& l = *s->list;
        l.SelectRow(c.selected);
        ASSERT_EQ(l.GetTop(), 0);
        ASSERT_EQ(l.GetSelectedRow(), c.selected);
        EXPECT_EQ(l.DeleteRow(c.deleted), 1);
        EXPECT_EQ(l.GetRowCount(), c.rows - 1);
        EXPECT_EQ(l.GetTop(), 0);
        EXPECT_EQ(l.GetSelectedRow(), c.nowSelected);
        // In these cases the rows fit on the page, so the number of enabled controls is the number
        // of rows left: the control that lost its row has to be disabled.
        EXPECT_EQ(EnabledRows(l), c.rows - 1);
        if (c.text) {
            ASSERT_NE(l.GetPressed(), nullptr);
            EXPECT_EQ(l.GetPressed(), l.GetRowItem(c.nowSelected));
            EXPECT_STREQ(l.GetPressed()->GetCaption(), c.text);
            char text[32] = "";
            EXPECT_EQ(l.GetSelectedRowText(text, sizeof text), 1);
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(l.GetPressed(), nullptr);
        }
        owned.pop_back();
        UI_ResetViewsForTesting();
    }
}

// A cleared list keeps no selection, so a refilled one holds none either and a click
// on the row under the old mark is a first choice, not an activation.
TEST_F(ListTest, ClearedListKeepsNoSelection) {
    ListScreen* s = OpenList(5, 5);
    UILIST& l = *s->list;
    l.SelectRow(2);
    ASSERT_EQ(l.GetSelectedRow(), 2);
    l.ClearRows();
    EXPECT_EQ(l.GetPressed(), nullptr);
    for (int i = 0; i < 5; ++i) s->AddNumberedRow(i);
    EXPECT_EQ(l.GetSelectedRow(), -1);
    // A refilled list has a row under the old mark again, so a mark that survived the clearing
    // would make this call succeed.
    EXPECT_EQ(l.ClickPressed(), 0);
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
    s->log.clear();
    Click(kRowX, RowY(2));
    EXPECT_EQ(Heard(s), (Codes{2, 1})) << "pressed, then chosen";

    // A stray mark on an empty list goes with SelectRow (-1).
    l.ClearRows();
    // Marks a control directly although no row stands behind it. SelectRow(-1) has to take that
    // mark away even when the list is empty, or the rows added next would come up with a
    // selection.
    l.SelectIndex(0);
    l.SelectRow(-1);
    EXPECT_EQ(l.GetPressed(), nullptr);
    for (int i = 0; i < 3; ++i) s->AddNumberedRow(i);
    EXPECT_EQ(l.GetSelectedRow(), -1);
}

// ---- going away while a button is held ----

TEST_F(ListTest, ScreenClosedAndDeletedWhileTheButtonIsHeld) {
    ListScreen* s = OpenList(3, 10);
    s->list->SelectRow(0);
    Press(kBarX, kDownY);
    ui.Advance(300);
    ASSERT_TRUE(s->list->IsRepeating());
    // Takes the screen away from the fixture before the entry is popped. Popping it as it is would
    // delete the screen here, before it is closed, and the delete below would be a second one.
    owned.back().release();
    owned.pop_back();
    s->Close();
    delete s;
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
    ui.Advance(1000);   // nothing fires on the freed list (the sanitizer run watches)
    // The button is still down as far as the injected input goes. The release finds no capturing
    // container and must not reach the freed screen.
    Release(kBarX, kDownY);
}

TEST_F(ListTest, ListDeletedByItsOwnerDuringARepeatStep) {
    ListScreen* s = OpenList(3, 10);
    s->list->SelectRow(0);
    int seen = 0;
    s->onCommand = [&seen](TestScreen* t, int, int code) {
        ++seen;
        // A tick tells 0 for the step and then 2, so the list is destroyed here while its own tick
        // is still running. The tick must not touch the list's members after this call.
        if (code == UI_NOTIFY_ROW_PRESSED) static_cast<ListScreen*>(t)->list.reset();
    };
    Press(kBarX, kDownY);
    ui.Advance(300);
    EXPECT_EQ(s->list, nullptr);
    // The calls are counted here and not read through Heard, which would compare the logged sender
    // with a list that no longer exists.
    const int after = seen;
    ui.Advance(1000);
    EXPECT_EQ(seen, after) << "no tick after the list went";
    Release(kBarX, kDownY);
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
}

TEST_F(ListTest, ListFreedBetweenTicksTakesItsTimerAlong) {
    ListScreen* s = OpenList(3, 10);
    s->list->SelectRow(0);
    Press(kBarX, kDownY);
    ui.Advance(300);
    ASSERT_TRUE(s->list->IsRepeating());
    // Unlike in the test above, nothing of the list is running at this moment, so its destructor
    // alone has to give back the capture and stop the timer.
    s->list.reset();
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
    s->log.clear();
    ui.Advance(1000);
    EXPECT_TRUE(s->log.empty());
    Release(kBarX, kDownY);
}

TEST_F(ListTest, RepeatStopsWhenTheScreenIsNoLongerInFront) {
    ListScreen* s = OpenList(3, 10);
    s->list->SelectRow(0);
    Press(kBarX, kDownY);
    // The screen loses the front before the first tick is due. The repeat is still armed then, and
    // the tick at 300 ms has to notice the change and end it without taking a step.
    UI_SetActive(nullptr);
    ui.Advance(300);
    EXPECT_FALSE(s->list->IsRepeating());
    EXPECT_EQ(s->list->GetSelectedRow(), 0);
    EXPECT_EQ(Heard(s), Codes{});
}

// ---- a look ----

TEST_F(ListTest, ScreenshotOfAList) {
    // Eight rows are added for a page of five, so the picture also shows the bar in its scrolling
    // state.
    ListScreen* s = OpenList(5, 0);
    UILIST& l = *s->list;
    const char* names[] = {"벨모어", "퀸다르 하이브리드", "브라스켄", "톨벤", "소브레나", "타르퀼 일렉트릭", "Caldrix S",
                           "펠로라"};
    for (int i = 0; i < 8; ++i) l.AddRow(i, names[i]);
    l.SelectRow(2);
    ClearBackBuffer();
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
    std::string rgb;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x) {
            // A pixel holds red, green and blue from bit 16 downwards, and the picture wants them
            // as three bytes in that order, so the top byte is dropped.
            const uint32_t p = backPixel(x, y);
            rgb += static_cast<char>(p >> 16);
            rgb += static_cast<char>(p >> 8);
            rgb += static_cast<char>(p);
        }
    EXPECT_TRUE(drawtest::WritePng(drawtest::OutputPath("ui_list.png"), 900, 600, rgb));
    // The selected row wears its checked fill; the others their normal one.
    EXPECT_EQ(backPixel(350, RowY(2)), uitest::Rgb(kRowFill[1]));  // right of the texts
    EXPECT_EQ(backPixel(350, RowY(0)), uitest::Rgb(kRowFill[0]));
    // The window itself has to show what the back buffer holds over the whole page of rows and the
    // bar beside them; the pixel checks above look at the buffer alone.
    EXPECT_TRUE(WindowMatchesBuffer(RECT{100, 90, 400, 260}));
}

}  // namespace
