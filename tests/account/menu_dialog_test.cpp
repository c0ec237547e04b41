// The menu dialog base: its grid, the order of its layout hooks and its routing.
#include "account/menu_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/account/account_fixture.h"

namespace {

// Drives DLG_BASE_MENU through a subclass that logs each overridden layout hook by name and each
// item index it receives, so tests can compare whole sequences. BuildMenu and SetMenuRect also
// call the base, because the tests need real buttons and a real rectangle. The grid arithmetic is
// checked apart from any dialog, through LayoutMenuGrid. The fixture's own menu serves the hook
// and routing tests, while the last test works on the single shared dialog behind ShowMenuDialog,
// GetMenuDialog and CloseMenuDialog.
class RecordingMenu : public DLG_BASE_MENU {
public:
    void AfterLayout() override { calls.push_back("after"); }
    void LayoutExtra() override { calls.push_back("extra"); }
    void LayoutButtons() override { calls.push_back("buttons"); }
    void BuildMenu() override {
        calls.push_back("menu");
        DLG_BASE_MENU::BuildMenu();
    }
    int OnMenuItem(int index) override {
        items.push_back(index);
        return answer;
    }
    void SetMenuRect() override {
        calls.push_back("rect");
        DLG_BASE_MENU::SetMenuRect();
    }
    void LoadMenuImages() override { calls.push_back("load"); }
    void UnloadMenuImages() override { calls.push_back("unload"); }
    void OnActivate() override { calls.push_back("activate"); }

    std::vector<std::string> calls;
    std::vector<int> items;
    // Returned by OnMenuItem: 1 ends the command there and OnCommand returns 1, while 0 lets it go
    // on to the dialog base.
    int answer = 1;

protected:
    void Destroy() override {}   // the test owns it
};

// Outlives each test, so a test that counts exits must set it to zero first.
int g_exits = 0;
void CountExit(int) { ++g_exits; }

class MenuDialogTest : public AccountScreenTest {
protected:
    // The exit hook goes first, so nothing closed below can still reach CountExit. A test that
    // stops at a failed ASSERT can leave the shared dialog behind, hence the check for one before
    // the base fixture is torn down.
    void TearDown() override {
        SetDialogExitHook(nullptr);
        menu.Close();
        if (DLG_BASE_MENU* m = GetMenuDialog()) Drop(m);
        AccountScreenTest::TearDown();
    }
    RecordingMenu menu;
};

}  // namespace

// Neighbouring cells are 3 apart and the division rounds down: for a width of 302 and three
// columns, (302 - 2 * 3) / 3 = 98 with 2 left over, so the first cell starts at 1. A width of 8
// leaves 2 for three columns, which rounds to 0 and yields no cells.
TEST(MenuGridTest, CellsFollowTheGapsAndTheRemainders) {
    struct Case {
        const char* what;
        RECT area;
        int rows, columns;
        int count, width, height;
        std::vector<int> lefts;   // of the first row
    };
    const Case cases[] = {
        {"300 x 100, one row of three", {0, 0, 300, 100}, 1, 3, 3, 98, 100, {0, 101, 202}},
        {"the screen area", {12, 56, 888, 538}, 1, 3, 3, 290, 482, {12, 305, 598}},
        {"a remainder split on both sides", {0, 0, 302, 100}, 1, 3, 3, 98, 100, {1, 102, 203}},
        {"two rows", {0, 0, 100, 103}, 2, 1, 2, 100, 50, {0}},
        {"no rows", {0, 0, 300, 100}, 0, 3, 0, 0, 0, {}},
        {"no columns", {0, 0, 300, 100}, 1, 0, 0, 0, 0, {}},
        {"narrower than the gaps", {0, 0, 8, 100}, 1, 3, 0, 0, 0, {}},
        {"upside down", {0, 100, 300, 0}, 1, 3, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT cells[8];
        const int n = LayoutMenuGrid(c.area, c.rows, c.columns, cells, 8);
        // Must stop the test on a mismatch, since the loops below read cells that only a correct
        // count guarantees were filled.
        ASSERT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(cells[i].right - cells[i].left, c.width);
            EXPECT_EQ(cells[i].bottom - cells[i].top, c.height);
        }
        for (size_t i = 0; i < c.lefts.size(); ++i) EXPECT_EQ(cells[i].left, c.lefts[i]);
        if (c.rows == 2) {
            // With one column, cell 1 is the second row: 50 high plus the gap of 3.
            EXPECT_EQ(cells[1].top, 53);
        }
    }
}

TEST_F(MenuDialogTest, LayoutRunsItsHooksInOrderAndClosingUnloads) {
    ASSERT_EQ(menu.Open(nullptr), 1);
    // The unload before the load means UnloadMenuImages also runs when nothing has been loaded
    // yet, so an override must cope with that.
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"unload", "load", "rect", "buttons", "extra", "menu", "after",
                                                    "activate"}));
    EXPECT_EQ(menu.GetId(), 103);
    EXPECT_EQ(menu.GetItemCount(), 3);
    const RECT& r = menu.GetMenuRect();
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.bottom, 538);
    const UIBTN* first = menu.MenuContainer().FindById(3000);
    ASSERT_NE(first, nullptr);
    // Captions count from 1, while ids count from 3000 and item indexes from 0.
    EXPECT_STREQ(first->GetCaption(), "1");
    EXPECT_EQ(first->GetRect().right - first->GetRect().left, 290);
    menu.calls.clear();
    menu.Close();
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"unload"}));
}

TEST_F(MenuDialogTest, AGridOfNoRowsHasNoButtons) {
    // Set before Open, because the buttons are built while opening.
    menu.SetGrid(0, 3);
    menu.Open(nullptr);
    EXPECT_EQ(menu.GetItemCount(), 0);
    EXPECT_EQ(menu.MenuContainer().GetCount(), 0);
    EXPECT_EQ(menu.OnCommand(3000, UI_NOTIFY_CLICKED, nullptr), 0);
    EXPECT_TRUE(menu.items.empty());
}

TEST_F(MenuDialogTest, ClicksOnTheGridReachTheItemsAndTheRestGoesToTheDialogBase) {
    SetDialogExitHook(CountExit);
    g_exits = 0;
    menu.Open(nullptr);
    menu.Show(nullptr);
    const RECT second = menu.MenuContainer().FindById(3001)->GetRect();
    // The centre of button 3001 arrives as item 1, the id less 3000.
    Click((second.left + second.right) / 2, (second.top + second.bottom) / 2);
    EXPECT_EQ(menu.items, std::vector<int>{1});

    EXPECT_EQ(menu.OnCommand(3002, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_EQ(menu.OnCommand(3002, UI_NOTIFY_PRESSED, nullptr), 0) << "only a click";
    EXPECT_EQ(menu.OnCommand(3003, UI_NOTIFY_CLICKED, nullptr), 0) << "past the last button";
    EXPECT_EQ(menu.items, (std::vector<int>{1, 2}));

    // An item that declines goes on to the dialog base: id 0 is its close button.
    menu.answer = 0;
    EXPECT_EQ(menu.OnCommand(3000, UI_NOTIFY_CLICKED, nullptr), 0);
    EXPECT_EQ(menu.OnCommand(0, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_EQ(g_exits, 1);

    // Keys do nothing here.
    const size_t seen = menu.items.size();
    EXPECT_EQ(menu.OnKeyDown(plat::ui::kKeyReturn), 0);
    ui.InjectKey(hwnd, plat::ui::kKeyReturn, true);
    ui.InjectKey(hwnd, plat::ui::kKeyReturn, false);
    EXPECT_EQ(menu.items.size(), seen);
}

TEST_F(MenuDialogTest, CloseLeavesTheActiveDialogAndDeletesAnInactiveOne) {
    UI_VW* background = UI_GetActive();
    ShowMenuDialog(background);
    DLG_BASE_MENU* shown = GetMenuDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(UI_GetActive(), shown);
    EXPECT_EQ(shown->GetParent(), background);
    ShowMenuDialog(background);
    EXPECT_EQ(GetMenuDialog(), shown) << "made once";
    Shot("menu_dialog.png");

    CloseMenuDialog();
    EXPECT_EQ(GetMenuDialog(), shown) << "the active dialog stays";
    EXPECT_TRUE(UI_IsLiveView(shown));

    // Moving activation away is what allows the next close to delete the dialog.
    UI_SetActive(background);
    CloseMenuDialog();
    EXPECT_EQ(GetMenuDialog(), nullptr);
    // The pointer is only looked up as an address here; it must not be dereferenced after the
    // deletion.
    EXPECT_FALSE(UI_IsLiveView(shown));
    CloseMenuDialog();   // nothing left: harmless
}
