// The first screens as a user meets them, drawn with the program's skin and font and
// compared with their golden pictures: the drive choice with its list closed and
// open, the start screen while it fetches the vehicles (the wait popup over it) and
// once its start button has come.
#include <gtest/gtest.h>

#include "app/dialogs/wait_popup.h"
#include "app/state/drive_scan.h"
#include "app/window/navigator.h"
#include "app/window/main_window.h"
#include "skin/font_engine.h"
#include "tests/app/screen_fixture.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/golden_shot.h"

namespace {

class FirstScreensDrawnTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadProgramSkin());
        // The font from the program folder, with the size presets of the controls'
        // captions, as start-up loads it.
        tdtest::MakeHostDirs(dir_.sub("USER/FONT"));
        tdtest::WriteHostFile(dir_.sub("USER/FONT/font.dat"), tdtest::ReadHostFile(TD_TEST_FONT));
        LoadUiFonts();
    }
    void TearDown() override {
        CloseWaitProgress();
        FreeSkin();
        ScreenTest::TearDown();
    }
    // The window made again with the program's first-screen choice.
    void startWithScreens() {
        SCREEN_DOORS doors = GetScreenDoors();
        doors.repaint = RedrawAll;
        doors.countRemovableDrives = FillDriveList;
        doors.showDriveChoice = ShowDriveSelectScreen;
        doors.showStart = ShowMainScreen;
        SetScreenDoors(doors);
        window.DestroyWindow();   // gives the fonts back
        ResetQuitFlagForTesting();
        ASSERT_TRUE(window.Create(&ui));
        hwnd = window.GetHwnd();
        ASSERT_TRUE(LoadFontFile(TD_TEST_FONT));
        ui.ShowWindow(hwnd, plat::ui::kShow);
        StartUiTimer(0);
    }
    void click(int x, int y) {
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, x, y);
    }
    tdtest::DrawnTexts texts;
};

TEST_F(FirstScreensDrawnTest, TheDriveChoiceWithItsListClosedAndOpen) {
    strcpy(GetAppData()->m_setting.installRoot, "E:\\");   // accepted: the screen stays
    std::string lines;
    for (char letter : {'E', 'F', 'G'}) card(letter, "", &lines);
    table.set(lines);
    ASSERT_NO_FATAL_FAILURE(startWithScreens());
    UI_SPLASH* splash = GetDriveSelectScreen();
    ASSERT_NE(splash, nullptr);
    EXPECT_FALSE(splash->IsListOpen());
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/drive_choice_closed"), "");
    EXPECT_NE(texts.find("인식된 이동식 디스크"), nullptr);
    EXPECT_NE(texts.find("E:\\ [NAVICARD] - 1.00 GB / 2.00 GB"), nullptr);

    click(555 + 24, 160 + 12);   // "선택"
    ASSERT_TRUE(splash->IsListOpen());
    texts.clear();
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/drive_choice_open"), "");
    for (const char* row : {"E:\\ [NAVICARD] - 1.00 GB / 2.00 GB", "F:\\ [NAVICARD] - 1.00 GB / 2.00 GB",
                            "G:\\ [NAVICARD] - 1.00 GB / 2.00 GB"})
        EXPECT_NE(texts.find(row), nullptr) << row;
}

TEST_F(FirstScreensDrawnTest, TheStartScreenWhileItFetchesTheVehiclesAndOnceItIsReady) {
    startServer();
    table.set("");
    ShowMainScreen();
    UI_MAIN* screen = GetMainScreen();
    ASSERT_NE(screen, nullptr);
    // The window shows the screen before its first tick.
    RedrawAll();
    ui.Pump();
    // The first tick starts the fetch under the wait popup; its answer is taken only
    // on a later tick, so this is what the user sees while it runs.
    ui.Advance(250);
    ASSERT_NE(GetWaitProgress(), nullptr);
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/start_screen_loading"), "");
    // The popup alone, for a change of its own to show as such.
    const RECT r = GetWaitProgress()->GetRect();
    const tdtest::Picture popup =
        tdtest::CropPicture(tdtest::WindowPicture(ui, hwnd), r.left, r.top, r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(tdtest::CompareWithGolden(popup, "app/wait_popup", tdtest::kGoldenText), "");
    EXPECT_NE(texts.find(GetWaitProgress()->Line1()), nullptr);

    // The fetch runs in real time.
    ASSERT_TRUE(tickUntil([] { return GetAppData()->m_modelList.GetCount() > 0 && !GetMainScreen()->HasWorker(); }));
    EXPECT_EQ(GetWaitProgress(), nullptr);
    // Without a card the start button comes after five seconds, with one warning.
    ASSERT_TRUE(tickUntil([&] { return screen->IsStartEnabled() && !seen().boxes.empty(); }));
    ui.Advance(250);
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/start_screen_ready"), "");
}

}  // namespace
