/*
 * Runs the removable-drive choice on the headless window system, from the opening of the window to
 * the start screen. The fixture cases fill a volume table with cards, make the window again with
 * doors that lead to the drive scan and the two first screens, then click at fixed coordinates and
 * check the active screen and m_sdRoot. The saved install root is checked about a second after the
 * choice screen opens, so a case that needs the screen to stay must save an acceptable root before
 * starting.
 */
#include <gtest/gtest.h>

#include "app/dialogs/install_drive.h"
#include "app/state/drive_scan.h"
#include "app/widgets/skin_style.h"
#include "app/window/main_window.h"
#include "platform/ui/headless/headless_drive_dialogs.h"
#include "tests/app/screen_fixture.h"

namespace {

class DriveChoiceTest : public ScreenTest {
protected:
    // The window made again with the program's first-screen choice.
    void startWithScreens() {
        // Starts from the doors already set and replaces four of them, so the others keep their
        // handlers.
        SCREEN_DOORS doors = GetScreenDoors();
        doors.repaint = RedrawAll;
        doors.countRemovableDrives = FillDriveList;
        doors.showDriveChoice = ShowDriveSelectScreen;
        doors.showStart = ShowMainScreen;
        RecreateWindowWithDoors(doors);
    }
    void drives(int n) {
        std::string lines;
        // Letters run on from E: two drives are E: and F:, eleven reach O:.
        for (int i = 0; i < n; ++i) card((char)('E' + i), "", &lines);
        table.set(lines);
    }
    void click(int x, int y) {
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, x, y);
    }
    void clickOk() { click(388 + 50, 330 + 15); }
    // Opens the list when it is closed and closes it when it is open.
    void clickChoose() { click(555 + 24, 160 + 12); }
    // Row i of the open list.
    void clickRow(int i) { click(300, 185 + 25 * i + 12); }
    // The saved install root is a removable drive with media: the screen stays.
    void keepInstallRoot() { strcpy(GetAppData()->m_setting.installRoot, "E:\\"); }
};

}  // namespace

TEST_F(DriveChoiceTest, TheDriveCountChoosesTheFirstScreen) {
    // A single drive is taken without asking. With two the choice screen comes first and m_sdRoot
    // stays empty until the user decides; with none there is nothing to choose.
    struct Case {
        int drives;
        int screen;
    } cases[] = {{0, UI_VIEW_MAIN}, {1, UI_VIEW_MAIN}, {2, UI_VIEW_SPLASH}};
    for (const Case& c : cases) {
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        drives(c.drives);
        // Emptied so that the root taken in the one-drive row cannot show up in the two-drive row.
        GetAppData()->m_sdRoot[0] = 0;
        startWithScreens();
        ASSERT_NE(UI_GetActive(), nullptr);
        EXPECT_EQ(UI_GetActive()->GetId(), c.screen) << c.drives;
        EXPECT_STREQ(GetAppData()->m_sdRoot, c.drives == 1 ? "E:\\" : "") << c.drives;
    }
}

TEST_F(DriveChoiceTest, TwoDrivesShowRowZeroAndOkTakesTheFirst) {
    keepInstallRoot();
    drives(2);
    startWithScreens();
    UI_SPLASH* splash = GetDriveSelectScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->List().GetSelectedRow(), 0);
    EXPECT_STREQ(splash->Panel().GetItemCaption(kSplashField), "E:\\ [NAVICARD] - 1.00 GB / 2.00 GB");
    EXPECT_FALSE(splash->IsListOpen());
    ui.Advance(1500);   // the install root was accepted: the screen stays
    EXPECT_EQ(GetDriveSelectScreen(), splash);
    clickOk();
    EXPECT_EQ(GetDriveSelectScreen(), nullptr);
    EXPECT_STREQ(GetAppData()->m_sdRoot, "E:\\");
    EXPECT_EQ(IsDriveChoiceDone(), 1);
    ASSERT_NE(UI_GetActive(), nullptr);
    EXPECT_EQ(UI_GetActive()->GetId(), UI_VIEW_MAIN);
}

TEST_F(DriveChoiceTest, TheDropDownOpensClosesAndStoresTheChosenRow) {
    keepInstallRoot();
    drives(11);
    startWithScreens();
    UI_SPLASH* splash = GetDriveSelectScreen();
    ASSERT_NE(splash, nullptr);
    // "선택" twice: open, then closed; each press stores the selected root.
    strcpy(GetAppData()->m_sdRoot, "Q:\\");
    clickChoose();
    EXPECT_TRUE(splash->IsListOpen());
    EXPECT_STREQ(GetAppData()->m_sdRoot, "E:\\");
    clickChoose();
    EXPECT_FALSE(splash->IsListOpen());
    // Open, choose the second row: closed, its root stored and shown; OK keeps it.
    clickChoose();
    clickRow(1);
    EXPECT_FALSE(splash->IsListOpen());
    EXPECT_STREQ(GetAppData()->m_sdRoot, "F:\\");
    EXPECT_STREQ(splash->Panel().GetItemCaption(kSplashField), "F:\\ [NAVICARD] - 1.00 GB / 2.00 GB");
    // Eleven drives: five rows at a time, a page at a time; paging keeps the choice.
    EXPECT_EQ(splash->List().GetVisibleRows(), 5);
    // The top row goes from 0 to 5, so the chosen row 1 is out of view but still chosen.
    splash->List().PageDown();
    EXPECT_EQ(splash->List().GetTop(), 5);
    EXPECT_EQ(splash->ChosenRow(), 1);
    clickOk();
    EXPECT_STREQ(GetAppData()->m_sdRoot, "F:\\");
    EXPECT_EQ(GetDriveSelectScreen(), nullptr);
}

TEST_F(DriveChoiceTest, ARejectedInstallRootBringsTheChoiceThenTheStartScreen) {
    plat::ui::HeadlessDriveDialogs dialogs;
    plat::ui::SetDriveDialogs(&dialogs);
    // Declared after dialogs and so destroyed before it: the global pointer is cleared first, even
    // when an ASSERT leaves the test early.
    struct Unset {
        ~Unset() { plat::ui::SetDriveDialogs(nullptr); }
    } unset;
    // An empty root goes straight to the dialog without a box. A fixed drive and an unknown one
    // get the same text, a removable drive without media gets its own.
    struct Case {
        const char* root;     // the saved install root
        bool choose;          // F: is chosen in the dialog; else it is left with Esc
        const char* box;      // what the check of the saved root said first
    } cases[] = {{"", true, nullptr},
                 {"D:\\", true, kChooseRemovableDriveText},
                 {"G:\\", true, kNoCardInInstallDriveText},
                 {"Z:\\", false, kChooseRemovableDriveText}};
    for (const Case& c : cases) {
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        screentest::Record().boxes.clear();
        std::string lines;
        card('E', "", &lines);
        card('F', "", &lines);
        // D: and G: point at the folders of good cards, so only the drive type and the missing
        // media can cause the rejection.
        lines += "D: type=fixed root=" + cards.sub("E") + "\nG: type=removable media=0 root=" + cards.sub("F") + "\n";
        table.set(lines);
        strcpy(GetAppData()->m_setting.installRoot, c.root);
        tdtest::MakeHostDirs(dir_.sub("Save"));
        SetWorkDirectory((home_ + "\\Save").c_str());
        const int runs = dialogs.RunCount();
        // Queued before the window starts, because the dialog runs inside ui.Advance below. The
        // captured row is still alive then.
        dialogs.PushScript([&c](plat::ui::HeadlessDriveDialogs::Session& s) {
            if (!c.choose) return s.PressEscape();
            EXPECT_TRUE(s.SelectData('F'));
            EXPECT_TRUE(s.PressOk());
        });
        startWithScreens();
        ASSERT_NE(GetDriveSelectScreen(), nullptr) << c.root;
        // Brackets the delay of the check: the screen is still there at 900 ms and gone by 1100
        // ms.
        ui.Advance(900);
        EXPECT_NE(GetDriveSelectScreen(), nullptr);
        ui.Advance(200);
        EXPECT_EQ(GetDriveSelectScreen(), nullptr) << c.root;
        ASSERT_NE(GetMainScreen(), nullptr);
        EXPECT_TRUE(GetMainScreen()->IsOpen());
        // One dialog object serves all rows, so its run count is compared with the value taken
        // before this row.
        EXPECT_EQ(dialogs.RunCount(), runs + 1);
        EXPECT_EQ(seen().boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.root;
        EXPECT_STREQ(GetAppData()->m_setting.installRoot, c.choose ? "F:\\" : c.root);
        // The settings are saved either way.
        EXPECT_TRUE(tdtest::HostExists(dir_.sub("Save/ui_setting.cfg"))) << c.root;
        // Removed so that the next row cannot pass on the file this row saved.
        std::remove(dir_.sub("Save/ui_setting.cfg").c_str());
    }
}

TEST(PanelColours, TheDriveChoicePanelTakesTheBodyColours) {
    InitColorTable();
    // The values hold blue above green above red: 0xff5d1000 is red 0x00, green 0x10, blue 0x5d.
    const PANEL_COLORS c = GetPanelColors();
    EXPECT_EQ(c.text, 0xff5d1000u);
    EXPECT_EQ(c.fill, 0xffffffffu);
    EXPECT_EQ(c.frame, 0xffbebebeu);
    EXPECT_EQ(c.pressed, 0xffe5e5e5u);
}
