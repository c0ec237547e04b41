// The drive-choice screen and the start screen on a real GTK window under a virtual X
// server, with the update server and folder cards; each is kept as a picture in the
// output folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/dialogs/message_box.h"
#include "app/screens/drive_choice_screen.h"
#include "app/screens/start_screen.h"
#include "app/shell/app_startup.h"
#include "app/state/app_data.h"
#include "app/state/drive_scan.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "platform/ui/gtk/gtk_drive_dialogs.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "skin/font_engine.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "tests/support/app_folder.h"
#include "tests/support/card_fixture.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/program_state.h"
#include "tests/support/timed_steps.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/support/gtk_on_display.h"

// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class ScreensGtkTest : public AppFolder {
protected:
    void SetUp() override {
        ResetAppDataForTesting();
        AppFolder::SetUp();
        // The earlier case's quit answers every box at once.
        tdtest::ResetProgramState();
        ResetFontsForTesting();
        ResetMainWindowStateForTesting();
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        tdtest::MakeHostDirs(dir_.sub("MARBECK/IMAGE"));
        tdtest::MakeHostDirs(dir_.sub("USER/FONT"));
        std::error_code ec;
        std::filesystem::copy_file(TD_TEST_SKIN_BUNDLE, dir_.sub("MARBECK/IMAGE/vantrel-dunmere2022.uib"), ec);
        std::filesystem::copy_file(TD_TEST_FONT, dir_.sub("USER/FONT/font.dat"), ec);
        std::string why;
        server = upd::StartSampleServer(content.path(), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;
        tdtest::MakeHostDirs(dir_.sub("reg"));
        tdtest::WriteHostFile(dir_.sub("reg/HKCU.json"),
                              "{\"Software\\\\TollivaneDunmere\\\\Updater\\\\reserved\": {"
                              "\"UPDATE_SERVER_URL\": {\"sz\": \"" + server->hostPort() +
                                  "\"}, \"SSL\": {\"sz\": \"0\"}}}");
        ui = plat::ui::GtkUi::Create();
        ASSERT_NE(ui, nullptr) << "no display";
    }
    void TearDown() override {
        QuitApplication(1);
        ExitInstance();
        ReleaseSingleInstance();
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        ResetStartupForTesting();
        UI_ResetViewsForTesting();
        ui.reset();
        ResetFontsForTesting();
        ResetMainWindowStateForTesting();
        ResetAppDataForTesting();
        tdtest::ResetProgramState();
        AppFolder::TearDown();
    }
    template <class F>
    bool waitFor(F done, int ms = tdtest::kEventWaitMs) {
        return tdtest::WaitForPumping(done, ms, [this] { ui->RunFor(20); });
    }
    // The window as the display shows it, into the output folder.
    bool shoot(const char* name) {
        std::vector<uint32_t> pixels;
        if (!ui->GrabDisplayPixels(GetMainWnd(), RECT{0, 0, 900, 600}, &pixels) || pixels.size() != 900u * 600u)
            return false;
        std::vector<uint8_t> rgba;
        for (uint32_t p : pixels) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
        return tdtest::WriteRgbaPng(tdtest::OutputPath(name), 900, 600, rgba);
    }
    static int ActiveId() { return UI_GetActive() ? UI_GetActive()->GetId() : -1; }

    tdtest::RuntimeDir runtime;
    tdtest::TempDir content;
    tdtest::TempDir cards;
    tdtest::VolumeTable table;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
    std::unique_ptr<plat::ui::GtkUi> ui;
};

}  // namespace

TEST_F(ScreensGtkTest, TheDriveChoiceThenTheStartScreen) {
    // Two drives, the second holding a card of the sample model.
    tdtest::MakeHostDirs(cards.sub("e"));
    cardtest::WriteCard(cards.sub("f"), "CT01.M01.1.0.0", "CT01.M01.1.0", "{\"map_data_version\":\"22.0\"}");
    table.set(cardtest::Removable('E', cards.sub("e"), "USBDISK") + cardtest::Removable('F', cards.sub("f")));
    SCREEN_DOORS doors;
    doors.repaint = RedrawAll;
    doors.countRemovableDrives = FillDriveList;
    doors.showDriveChoice = ShowDriveSelectScreen;
    doors.showStart = ShowMainScreen;
    SetScreenDoors(doors);
    // The saved install root counts as a card drive, so the screen stays for the picture.
    INSTALL_DRIVE_CHOICE choice;
    choice.checkInstallTarget = [](const char*) { return 1; };
    SetInstallDriveChoice(choice);

    ASSERT_TRUE(InitInstance(ui.get()));
    ASSERT_EQ(ActiveId(), UI_VIEW_SPLASH);
    waitFor([] { return false; }, 1500);
    EXPECT_TRUE(shoot("drive_choice_screen.png"));
    // "선택" opens the drop-down list under the field, and closes it again.
    auto click = [](int x, int y) {
        RouteButtonDown(plat::ui::kMouseLeft, x, y);
        RouteButtonUp(plat::ui::kMouseLeft, x, y);
    };
    click(579, 172);
    ASSERT_TRUE(GetDriveSelectScreen()->IsListOpen());
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(shoot("drive_choice_list.png"));
    click(579, 172);
    EXPECT_FALSE(GetDriveSelectScreen()->IsListOpen());
    // Opened again, the second row (F:) chosen: the list closes.
    click(579, 172);
    click(300, 222);
    EXPECT_FALSE(GetDriveSelectScreen()->IsListOpen());

    // "확 인": F: is the card; the start screen reads it, the card matches, and with no
    // vehicle screens in this build the start screen stays and brings its buttons after
    // five seconds.
    click(438, 345);
    ASSERT_EQ(GetDriveSelectScreen(), nullptr);
    ASSERT_NE(GetMainScreen(), nullptr);
    ASSERT_TRUE(waitFor([] { return GetMainScreen() && GetMainScreen()->IsStartEnabled(); }));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(ActiveId(), UI_VIEW_MAIN);
    EXPECT_STREQ(GetAppData()->m_sdRoot, "F:\\");
    EXPECT_EQ(g_bSdCardRead, 1);
    EXPECT_TRUE(shoot("start_screen.png"));
}

TEST_F(ScreensGtkTest, TheInstallDriveDialogOverTheDriveChoiceScreen) {
    // Two cards and a reader without one; no install root saved yet.
    tdtest::MakeHostDirs(cards.sub("e"));
    tdtest::MakeHostDirs(cards.sub("f"));
    tdtest::MakeHostDirs(cards.sub("g"));
    table.set(cardtest::Removable('E', cards.sub("e")) + cardtest::Removable('F', cards.sub("f"), "USBDISK") +
              "G: type=removable media=0 root=" + cards.sub("g") + "\n");
    SCREEN_DOORS doors;
    doors.repaint = RedrawAll;
    doors.countRemovableDrives = FillDriveList;
    doors.showDriveChoice = ShowDriveSelectScreen;
    doors.showStart = ShowMainScreen;
    SetScreenDoors(doors);
    plat::ui::GtkDriveDialogs dialogs;
    plat::ui::SetDriveDialogs(&dialogs);
    struct Unset {
        ~Unset() { plat::ui::SetDriveDialogs(nullptr); }
    } unset;

    RECT mainRect{0, 0, 0, 0}, dialogRect{0, 0, 0, 0};
    HWND box = 0;
    bool boxOnTop = false;
    auto findBox = [this] { return ui->FindWindow("TOLLIVANEMESSAGEBOX", nullptr); };
    // What the screen shows over the main window: the dialog, and a box above it.
    auto shootScreen = [&](const char* name) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!dialogs.GrabScreenPixels(&mainRect, &px, &w, &h)) return false;
        std::vector<uint8_t> rgba;
        for (uint32_t p : px) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
        return tdtest::WriteRgbaPng(tdtest::OutputPath(name), w, h, rgba);
    };
    // Shown, and moved to its place over the main window, where it stays.
    auto placed = [&] {
        if (!dialogs.IsOpen() || !tdtest::ShownDialog() || !dialogs.DialogScreenRect(&dialogRect) ||
            !ui->GetWindowRect(GetMainWnd(), &mainRect))
            return false;
        const int cx = (dialogRect.left + dialogRect.right) / 2, cy = (dialogRect.top + dialogRect.bottom) / 2;
        return std::abs(cx - (mainRect.left + mainRect.right) / 2) <= 2 &&
               std::abs(cy - (mainRect.top + mainRect.bottom) / 2) <= 2;
    };
    // Where the box covers the dialog's middle the screen shows the box, once drawn.
    auto boxShownOverDialog = [&] {
        RECT b;
        if (!ui->GetWindowRect(box, &b)) return false;
        const int x = (dialogRect.left + dialogRect.right) / 2, y = (dialogRect.top + dialogRect.bottom) / 2;
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        const RECT one{x, y, x + 1, y + 1};
        uint32_t own = 0;
        return x >= b.left && x < b.right && y >= b.top && y < b.bottom && dialogs.GrabScreenPixels(&one, &px, &w, &h) &&
               ui->ReadWindowPixel(box, x - b.left, y - b.top, &own) && !px.empty() && px[0] == own;
    };
    std::vector<tdtest::TimedSteps::Step> script = {
        placed,
        tdtest::TimedSteps::Pause(5),   // drawn, for the picture
        [&] {
            EXPECT_EQ(dialogs.RowTexts(), (std::vector<std::string>{"E: 드라이브에 설치", "F: 드라이브에 설치",
                                                                    "G: 드라이브에 설치"}));
            EXPECT_EQ(dialogs.SelectedRow(), -1);
            EXPECT_TRUE(shootScreen("install_drive_dialog.png"));
            return dialogs.ClickRow(2);
        },
        [&] { return dialogs.SelectedRow() == 2 && dialogs.ClickOk(); },
        // The reader has no card: the program's box comes above the dialog, which stays.
        [&] { return (box = findBox()) != 0; },
        [&] { return boxOnTop = boxShownOverDialog(); },
        [&] {
            EXPECT_TRUE(shootScreen("install_drive_refused.png"));
            RECT b;
            ui->GetWindowRect(box, &b);
            MESSAGE_BOX_LAYOUT l;
            LayoutMessageBox(b.right - b.left, b.bottom - b.top, 0, &l);
            return ui->SendDisplayClick(box, plat::ui::kButtonLeft, (l.buttons[0].left + l.buttons[0].right) / 2,
                                        (l.buttons[0].top + l.buttons[0].bottom) / 2);
        },
        [&] { return findBox() == 0; },
        tdtest::TimedSteps::Pause(8),
        [&] {
            EXPECT_TRUE(dialogs.IsOpen());
            return dialogs.ClickRow(0);
        },
        [&] { return dialogs.SelectedRow() == 0 && dialogs.ClickOk(); }};
    tdtest::TimedSteps steps(ui.get(), std::move(script), [&] { dialogs.PressKey(0xFF1B); });

    ASSERT_TRUE(InitInstance(ui.get()));
    ASSERT_EQ(ActiveId(), UI_VIEW_SPLASH);
    // A second on, the check of the install root brings the dialog; once a card is
    // chosen the start screen follows.
    ASSERT_TRUE(waitFor([] { return GetDriveSelectScreen() == nullptr && GetMainScreen() != nullptr; }));
    EXPECT_TRUE(steps.finished());
    EXPECT_TRUE(boxOnTop);
    EXPECT_STREQ(GetAppData()->m_setting.installRoot, "E:\\");
    EXPECT_EQ(ActiveId(), UI_VIEW_MAIN);
}
