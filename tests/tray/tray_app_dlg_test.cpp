// The launcher's hidden main object on the headless backend: its handler table, the
// icon, the newer-launcher message and cards that arrive in the volume table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "platform/paths.h"
#include "platform/ui/headless/headless_tray_icons.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/output_dir.h"
#include "tests/support/saved_env.h"
#include "tests/support/temp_dir.h"
#include "tray/launcher_log.h"
#include "tray/tray_app_dlg.h"

using namespace tray;

namespace {

// Runs the dialog object against a fake tray, a recording program starter and a scripted volume
// table, and compares the paths that reach the starter. Tests act on it by sending messages, by
// injecting icon events or by editing the table and advancing the headless time by a poll. A menu
// choice is delivered from the loop, so ui.Pump has to run before its effect is checked. The
// module path must be set before a program is started, because the expected program path is built
// from the launcher's own folder and name.
struct RecordingStarter : ProgramStarter {
    std::vector<std::string> started;
    int reaps = 0;
    bool Start(const std::string& path) override {
        started.push_back(path);
        return true;
    }
    void Reap() override { ++reaps; }
};

// A failed conversion is recorded as a test failure but does not stop the caller, which then
// compares against whatever was left in win.
std::string WindowsForm(const std::string& host) {
    std::string win;
    EXPECT_TRUE(plat::ToWindowsPath(host, &win)) << host;
    return win;
}

// The fakes are fixture members, so they outlive a dialog held by a test body; the dialog still
// needs its tray while it is destroyed, because that is when it deletes its icon.
class TrayAppDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        useLauncherName("TollivaneDunmere_TrayApp");
    }
    // The module path is global to the process, so it is put back for the tests that run
    // afterwards.
    void TearDown() override { plat::SetModulePathForTesting(tdtest::TestProgramPath()); }
    // Constructed before SetUp runs, so it sees XDG_RUNTIME_DIR as it was before the fixture
    // overwrites it.
    tdtest::SavedEnv env{"XDG_RUNTIME_DIR"};

    // Only the folder is created; no launcher file is needed, since the module path is just a name
    // here. It may be called again while a dialog is open to change the edition.
    void useLauncherName(const std::string& name) {
        tdtest::MakeHostDirs(dir.sub("prog"));
        plat::SetModulePathForTesting(dir.sub("prog/" + name));
    }
    std::string beside(const std::string& name) { return WindowsForm(dir.sub("prog")) + "\\" + name; }
    // A card folder; `line` null leaves out the version file.
    std::string card(const std::string& name, const char* line) {
        std::string root = dir.sub(name);
        tdtest::MakeHostDirs(root + "/swversion");
        // An empty string still writes a file, so "" and null are separate cases: an empty version
        // file and a missing one.
        if (line) tdtest::WriteHostFile(root + "/swversion/swversion.info", line);
        return root;
    }
    // The caller owns the dialog and so decides when its icon is removed.
    std::unique_ptr<CTollivane_TrayAppDlg> open() {
        auto dlg = std::make_unique<CTollivane_TrayAppDlg>(&ui, &icons, &starter);
        EXPECT_TRUE(dlg->OnInitDialog());
        return dlg;
    }

    tdtest::RuntimeDir runtime;
    tdtest::TempDir dir;
    tdtest::VolumeTable volumes;
    plat::ui::HeadlessUi ui;
    plat::ui::HeadlessTrayIcons icons;
    RecordingStarter starter;
};

TEST_F(TrayAppDlgTest, HandlerTable) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        unsigned menuAnswer;
        LRESULT result;
        size_t starts;
        size_t menus;
        bool closed;
    };
    // A menuAnswer of 0 queues nothing, which the fake tray treats as a dismissed menu. OK, Cancel
    // and IDCLOSE must leave the object open, unlike an ordinary dialog. A right release gives 1
    // whether or not something is chosen, while the double click gives 0 here although the control
    // alone returns 1 for it.
    const Case cases[] = {
        {"OK", WM_COMMAND, IDOK, 0, 0, 0, 0, 0, false},
        {"Cancel (Escape)", WM_COMMAND, IDCANCEL, 0, 0, 0, 0, 0, false},
        {"IDCLOSE", WM_COMMAND, IDCLOSE, 0, 0, 0, 0, 0, false},
        {"Open", WM_COMMAND, ID_TRAY_OPEN, 0, 0, 0, 1, 0, false},
        {"Close", WM_COMMAND, ID_TRAY_CLOSE, 0, 0, 0, 0, 0, true},
        {"WM_CLOSE", WM_CLOSE, 0, 0, 0, 0, 0, 0, true},
        {"double click", WM_TRAY_NOTIFY, IDR_TRAY, WM_LBUTTONDBLCLK, 0, 0, 1, 0, false},
        {"single click", WM_TRAY_NOTIFY, IDR_TRAY, WM_LBUTTONUP, 0, 0, 0, 0, false},
        {"right press", WM_TRAY_NOTIFY, IDR_TRAY, WM_RBUTTONDOWN, 0, 0, 0, 0, false},
        {"right release, dismissed", WM_TRAY_NOTIFY, IDR_TRAY, WM_RBUTTONUP, 0, 1, 0, 1, false},
        {"right release, Open", WM_TRAY_NOTIFY, IDR_TRAY, WM_RBUTTONUP, ID_TRAY_OPEN, 1, 1, 1, false},
        {"right release, Close", WM_TRAY_NOTIFY, IDR_TRAY, WM_RBUTTONUP, ID_TRAY_CLOSE, 1, 0, 1, true},
        {"another icon", WM_TRAY_NOTIFY, IDR_TRAY + 1, WM_RBUTTONUP, 0, 0, 0, 0, false},
        {"another drive event", WM_DRIVE_ADDED, 'E', 0x200, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Each row has its own tray and starter, so counts begin at zero. They are declared before
        // the dialog in order to be destroyed after it.
        plat::ui::HeadlessTrayIcons fresh;
        RecordingStarter rec;
        CTollivane_TrayAppDlg dlg(&ui, &fresh, &rec);
        dlg.OnInitDialog();
        if (c.menuAnswer) fresh.PushMenuAnswer(c.menuAnswer);
        EXPECT_EQ(dlg.SendMessage(c.message, c.wParam, c.lParam), c.result) << c.what;
        // Without this turn of the loop, the "right release, Open" row would still show no start
        // and the "right release, Close" row an open object.
        ui.Pump();
        // Fatal on a mismatch, because the next check reads the first element.
        ASSERT_EQ(rec.started.size(), c.starts) << c.what;
        if (c.starts) {
            EXPECT_EQ(rec.started[0], beside("TollivaneDunmere")) << c.what;
        }
        EXPECT_EQ(fresh.Menus().size(), c.menus) << c.what;
        EXPECT_EQ(dlg.IsClosed(), c.closed) << c.what;
    }
}

TEST_F(TrayAppDlgTest, SystemMenuOpensTheAboutBoxAndNothingElse) {
    auto dlg = open();
    ASSERT_EQ(dlg->systemMenu().size(), 2u);
    EXPECT_EQ(dlg->systemMenu()[0].id, 0u) << "a separator first";
    EXPECT_EQ(dlg->systemMenu()[1].id, IDM_ABOUTBOX);
    EXPECT_EQ(dlg->systemMenu()[1].text, "&About TollivaneDunmere_TrayApp...");

    struct Case {
        WPARAM command;
        size_t boxes;
    } cases[] = {{IDM_ABOUTBOX, 1}, {31, 1}, {0x10000 | IDM_ABOUTBOX, 1}, {15, 0}, {32, 0}, {0xF060, 0}};
    size_t asked = 0;
    for (const Case& c : cases) {
        ui.PushMessageBoxAnswer(plat::ui::kIdOk);
        EXPECT_EQ(dlg->SendMessage(WM_SYSCOMMAND, c.command, 0), 0) << c.command;
        // AskedBoxes keeps growing over the loop, so the expected count is a running total: 1, 2,
        // 3, then 3 for the remaining rows.
        asked += c.boxes;
        ASSERT_EQ(ui.AskedBoxes().size(), asked) << c.command;
    }
    const auto& box = ui.AskedBoxes().front();
    EXPECT_EQ(box.caption, "About TollivaneDunmere_TrayApp");
    EXPECT_EQ(box.text, "TollivaneDunmere_TrayApp, Version 1.0\nCopyright (C) 2022");
    EXPECT_EQ(box.type, plat::ui::kMbOk);
    EXPECT_FALSE(dlg->IsClosed());
    EXPECT_TRUE(starter.started.empty());
    EXPECT_EQ(icons.Menus().size(), 0u) << "the tray menu keeps Open and Close only";
    // The answer is TRUE even though lParam is zero and carries no device structure.
    EXPECT_EQ(dlg->SendMessage(WM_DEVICECHANGE, 0x8000, 0), TRUE);
}

TEST_F(TrayAppDlgTest, TheIconComesAndGoesWithTheObject) {
    {
        auto dlg = open();
        ASSERT_EQ(icons.Calls().size(), 1u);
        EXPECT_EQ(icons.Calls()[0].op, "add");
        EXPECT_EQ(icons.Calls()[0].id, IDR_TRAY);
        EXPECT_TRUE(icons.Calls()[0].image);
        EXPECT_EQ(icons.TipOf(IDR_TRAY), "TollivaneDunmere");

        // What the user does on the icon comes back through the callback message.
        EXPECT_TRUE(icons.InjectEvent(IDR_TRAY, WM_LBUTTONDBLCLK));
        // No pump is needed before this check: the double click starts the program within the
        // injected event, unlike the menu choice below.
        EXPECT_EQ(starter.started.size(), 1u);
        icons.PushMenuAnswer(ID_TRAY_CLOSE);
        EXPECT_TRUE(icons.InjectEvent(IDR_TRAY, WM_RBUTTONUP));
        ui.Pump();
        EXPECT_TRUE(dlg->IsClosed());
        EXPECT_TRUE(icons.IsShown(IDR_TRAY));  // until the object goes
    }
    ASSERT_FALSE(icons.Calls().empty());
    EXPECT_EQ(icons.Calls().back().op, "delete");
    EXPECT_FALSE(icons.IsShown(IDR_TRAY));
}

TEST_F(TrayAppDlgTest, WithoutATrayTheDriveWatchStillWorks) {
    CTollivane_TrayAppDlg dlg(&ui, nullptr, &starter);
    dlg.OnInitDialog();
    // The table changes after OnInitDialog, so E: counts as an arrival and not as a drive that was
    // already there.
    volumes.set("E: type=removable fs=FAT32 root=" + card("card", "TOLVEN.2.1"));
    ui.Advance(kDrivePollMs);
    EXPECT_EQ(starter.started, std::vector<std::string>{beside("TollivaneDunmere")});
    EXPECT_GE(starter.reaps, 1);
}

// Without a notification area the launcher says so once, in its log and on stderr,
// and goes on without an icon.
TEST_F(TrayAppDlgTest, SaysOnceThatThereIsNoNotificationArea) {
    struct Case {
        const char* what;
        bool withIcons;
        bool embedded;
        int says;
    };
    const Case cases[] = {
        {"the desktop shows the icon", true, true, 0},
        {"the desktop never takes the icon in", true, false, 1},
        {"no display", false, false, 1},
    };
    // Counts every occurrence, since a message repeated on a later poll has to show up as 2 or
    // more.
    auto count = [](const std::string& text) {
        int n = 0;
        for (size_t at = text.find("no notification area"); at != std::string::npos;
             at = text.find("no notification area", at + 1))
            ++n;
        return n;
    };
    const std::string log = dir.sub(std::string("prog/") + kLauncherLogName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseLauncherLog();
        ResetDebugLogForTesting();
        plat::ui::HeadlessTrayIcons fresh;
        fresh.SetEmbedded(c.embedded);
        // Capturing begins before the dialog exists, so that a message printed during construction
        // or OnInitDialog is counted too.
        testing::internal::CaptureStderr();
        {
            CTollivane_TrayAppDlg dlg(&ui, c.withIcons ? &fresh : nullptr, &starter);
            dlg.OnInitDialog();
            // Stops one poll short of the embedding deadline. With an icon, nothing may be
            // reported yet; without a tray there is nothing to wait for, so that row is not
            // checked here.
            ui.Advance(kTrayEmbedWaitMs - kDrivePollMs);
            if (c.withIcons) {
                EXPECT_EQ(count(tdtest::ReadHostFile(log)), 0) << "the desktop had no time yet";
            }
            // Runs far past the deadline to prove that the message is not repeated.
            ui.Advance(kTrayEmbedWaitMs * 3);
            // An icon that was never embedded stays added; giving up on the wait does not remove
            // it.
            EXPECT_EQ(fresh.IsShown(IDR_TRAY), c.withIcons);
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(err), c.says) << err;
        EXPECT_EQ(count(tdtest::ReadHostFile(log)), c.says);
        ResetDebugLogForTesting();
        // The file is deleted after each row, or its line would be counted again in the next one.
        std::filesystem::remove(log);
    }
    // The updater's log beside the launcher is never the launcher's.
    EXPECT_FALSE(tdtest::HostExists(dir.sub("prog/__DEBUG__.txt")));
}

TEST_F(TrayAppDlgTest, ANewerLauncherClosesThisOne) {
    auto dlg = open();
    // Receiving the message is not enough: the values 0 and 2 are ignored, and only the close
    // value ends the object, here without a pump.
    dlg->OnRegisteredMessage(0);
    dlg->OnRegisteredMessage(2);
    EXPECT_FALSE(dlg->IsClosed());
    dlg->OnRegisteredMessage(kTrayCloseValue);
    EXPECT_TRUE(dlg->IsClosed());
}

TEST_F(TrayAppDlgTest, CardsThatArrive) {
    struct Case {
        const char* line;  // null: no version file
        bool start;
    };
    const Case cases[] = {
        {"VELMOR.1.0", true},   {"FARLOWSPIRE.x", true}, {"velmor.1", false},
        {"VELMOR\n", false},    {"VELMORX.1", false},    {"", false},
        {"\xEF\xBB\xBFVELMOR.1", false}, {nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Emptied before the dialog starts, otherwise the previous row's card would already be
        // present and the new one would not be a plain arrival.
        volumes.set("");
        RecordingStarter rec;
        CTollivane_TrayAppDlg dlg(&ui, &icons, &rec);
        dlg.OnInitDialog();
        // Each row gets a new folder. With a shared one, the last row, which has no version file,
        // would find the file written by the row before it.
        volumes.set("E: type=removable fs=FAT32 root=" + card("card" + std::to_string(n++), c.line));
        ui.Advance(kDrivePollMs);
        std::vector<std::string> expected;
        if (c.start) expected.push_back(beside("TollivaneDunmere"));
        EXPECT_EQ(rec.started, expected) << (c.line ? c.line : "(no file)");
    }
}

TEST_F(TrayAppDlgTest, OnlyDrivesThatArriveAreLookedAt) {
    // A card present at start, and a reader without a card, are not announced.
    std::string present = card("present", "VELMOR.1");
    volumes.set("E: type=removable fs=FAT32 root=" + present + "\nF: type=removable media=0 root=" +
                card("empty", "VELMOR.1"));
    auto dlg = open();
    ui.Advance(kDrivePollMs * 3);
    EXPECT_TRUE(starter.started.empty());

    // Another card in E: (a new folder) arrives; so does the card put into F:.
    volumes.set("E: type=removable fs=FAT32 root=" + card("other", "QUINDAR.7") +
                "\nF: type=removable root=" + dir.sub("empty"));
    ui.Advance(kDrivePollMs);
    // One start for E:, whose root folder changed, and one for F:, whose folder is the same but
    // which no longer has media=0.
    EXPECT_EQ(starter.started.size(), 2u);
    ui.Advance(kDrivePollMs * 3);
    EXPECT_EQ(starter.started.size(), 2u);  // each arrival once
}

TEST_F(TrayAppDlgTest, ACardAlwaysStartsTheDunmereUpdater) {
    useLauncherName("TollivaneHarrowby_TrayApp");
    auto dlg = open();
    dlg->SendMessage(WM_COMMAND, ID_TRAY_OPEN, 0);
    volumes.set("G: type=removable root=" + card("card", "CALDRIX.1"));
    ui.Advance(kDrivePollMs);
    // Open follows the edition in the launcher's name, but an arriving card starts the Dunmere
    // program whatever that name is.
    EXPECT_EQ(starter.started,
              (std::vector<std::string>{beside("TollivaneHarrowby"), beside("TollivaneDunmere")}));

    // The name is changed while the dialog is open, which shows that it is read at each command
    // and not kept from the start. "TrayApp" holds no edition, so the plain name is used.
    useLauncherName("TrayApp");
    dlg->SendMessage(WM_COMMAND, ID_TRAY_OPEN, 0);
    ASSERT_FALSE(starter.started.empty());
    EXPECT_EQ(starter.started.back(), beside("Tollivane"));
}

TEST_F(TrayAppDlgTest, ALauncherPathTooLongStartsNothing) {
    // Two folders of 250 characters, since a single file name is limited to 255 bytes on common
    // Linux file systems. Together with the temporary folder they exceed the launcher's path
    // limit, so both Open and the card must start nothing.
    std::string deep = std::string(250, 'd') + "/" + std::string(250, 'e');
    tdtest::MakeHostDirs(dir.sub(deep));
    plat::SetModulePathForTesting(dir.sub(deep + "/TollivaneDunmere_TrayApp"));
    auto dlg = open();
    dlg->SendMessage(WM_COMMAND, ID_TRAY_OPEN, 0);
    volumes.set("E: type=removable root=" + card("card", "VELMOR.1"));
    ui.Advance(kDrivePollMs);
    EXPECT_TRUE(starter.started.empty());
}

}  // namespace
