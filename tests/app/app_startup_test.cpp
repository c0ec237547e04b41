#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dialogs/install_drive.h"
#include "app/dialogs/message_box.h"
#include "app/screens/drive_choice_screen.h"
#include "app/screens/start_screen.h"
#include "app/shell/app_startup.h"
#include "app/shell/screen_doors.h"
#include "app/state/app_data.h"
#include "app/state/settings_files.h"
#include "app/update/worker_thread.h"
#include "app/widgets/app_skin.h"
#include "app/window/exit_confirm.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "base/system.h"
#include "platform/named_objects.h"
#include "platform/time.h"
#include "platform/ui/headless/headless_drive_dialogs.h"
#include "platform/ui/headless/headless_ui.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "tests/support/app_folder.h"
#include "tests/support/program_state.h"
#include "tests/support/wait.h"
#include "transfer/transfer_control.h"

namespace {

class StartupTest : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        tdtest::ResetProgramState();
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("TOLLIVANE_VOLUMES", volumes.c_str(), 1);
        tdtest::WriteHostFile(volumes, "");
        tdtest::MakeHostDirs(dir_.sub("reg"));
        // A server that is not there: the self-update check finds no newer updater.
        tdtest::WriteHostFile(dir_.sub("reg/HKCU.json"),
                              "{\"Software\\\\TollivaneDunmere\\\\Updater\\\\reserved\": {"
                              "\"UPDATE_SERVER_URL\": {\"sz\": \"127.0.0.1:1\"}, \"SSL\": {\"sz\": \"0\"}}}");
        tdtest::WriteHostFile(dir_.sub("debug_log.txt"), "old lines\n");
    }
    void TearDown() override {
        ResetStartupForTesting();
        UI_ResetViewsForTesting();
        tdtest::ResetProgramState();
        AppFolder::TearDown();
        unsetenv("TOLLIVANE_VOLUMES");
    }
    void installBundle() {
        tdtest::MakeHostDirs(dir_.sub("MARBECK/IMAGE"));
        std::error_code ec;
        std::filesystem::copy_file(TD_TEST_SKIN_BUNDLE, dir_.sub("MARBECK/IMAGE/vantrel-dunmere2022.uib"), ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    HWND mainWindow() { return ui.FindWindow("TOLLIVANEDUNMERE", "Tollivane Dunmere"); }
    // The system's box of a start that cannot find its resources, before any window.
    void ExpectTheResourceErrorBoxAlone() {
        ASSERT_EQ(ui.AskedBoxes().size(), 1u);
        EXPECT_EQ(ui.AskedBoxes()[0].text, "Error in loading resource file!");
        EXPECT_EQ(ui.AskedBoxes()[0].caption, "Resource Error");
        EXPECT_EQ(ui.AskedBoxes()[0].owner, 0u);
        EXPECT_EQ(mainWindow(), 0u);
    }

    tdtest::RuntimeDir runtime;
    tdtest::TempDir tables;
    std::string volumes = tables.sub("volumes.txt");
    plat::ui::HeadlessUi ui;
};

}  // namespace

TEST_F(StartupTest, WithoutTheBundleTheErrorBoxComesAndNoWindow) {
    EXPECT_FALSE(InitInstance(&ui));
    ExpectTheResourceErrorBoxAlone();
    // The log was not opened yet, so its file keeps what it had.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("debug_log.txt")), "old lines\n");
    // The folders are there all the same.
    EXPECT_TRUE(tdtest::HostExists(dir_.sub("Save")));
    EXPECT_EQ(ExitInstance(), 0);
}

// A program folder of 300 characters or more: the resources cannot be found there
// either, and the user is told so as for a missing bundle.
TEST_F(StartupTest, AProgramFolderTooLongGivesTheResourceErrorBox) {
    std::string host = dir_.path();
    while (host.size() < 320) host += "/a-folder-of-the-program";
    tdtest::MakeHostDirs(host);
    tdtest::WriteHostFile(host + "/TollivaneDunmere", "program");
    plat::SetModulePathForTesting(host + "/TollivaneDunmere");
    installBundle();
    EXPECT_FALSE(InitInstance(&ui));
    ExpectTheResourceErrorBoxAlone();
    EXPECT_EQ(ExitInstance(), 0);
}

TEST_F(StartupTest, AFailedSocketStartStopsBeforeAnythingElse) {
    SetSocketStartupFailureForTesting(true);
    installBundle();
    EXPECT_FALSE(InitInstance(&ui));
    ASSERT_EQ(ui.AskedBoxes().size(), 1u);
    EXPECT_EQ(ui.AskedBoxes()[0].text, "Windows 소켓 초기화에 실패하였습니다.");
    EXPECT_EQ(mainWindow(), 0u);
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("Save")));
}

TEST_F(StartupTest, WithTheBundleTheWindowShowsTheSkinAndCloses) {
    installBundle();
    ASSERT_TRUE(InitInstance(&ui));
    EXPECT_TRUE(ui.AskedBoxes().empty());
    HWND hwnd = mainWindow();
    ASSERT_NE(hwnd, 0u);
    const auto* s = ui.State(hwnd);
    EXPECT_TRUE(s->visible);
    EXPECT_EQ(s->surface.width(), 900);
    EXPECT_EQ(s->surface.height(), 600);
    EXPECT_EQ(GetUiTimerId(), 7070u);
    // The log file was emptied when it was opened.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("debug_log.txt")).find("old lines"), std::string::npos);
    // The background pieces of the skin, not the plain fill.
    ui.Pump();
    int plain = 0;
    for (int y = 0; y < 600; y += 20)
        for (int x = 0; x < 900; x += 20) {
            uint32_t rgb = 0;
            ui.ReadWindowPixel(hwnd, x, y, &rgb);
            if (rgb == 0x232938u) ++plain;
        }
    EXPECT_LT(plain, 45 * 30 / 2);
    // A tick on the background does nothing harmful; the close needs no question.
    ui.Advance(1000);
    EXPECT_TRUE(ui.InjectClose(hwnd));
    EXPECT_TRUE(ui.AskedBoxes().empty());
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(GetMainWnd(), 0u);
    EXPECT_EQ(ExitInstance(), 0);
    // The way down repeats harmlessly, with no window left.
    QuitApplication(1);
    OnMainWindowDestroy();
    EXPECT_EQ(ExitInstance(), 0);
}

TEST_F(StartupTest, TheDriveCountChoosesTheFirstScreen) {
    installBundle();
    static int drives;
    static std::string shown;
    SCREEN_DOORS doors;
    doors.countRemovableDrives = [] { return drives; };
    doors.showDriveChoice = [] { shown = "drive choice"; };
    doors.showStart = [] { shown = "start"; };
    for (int n : {0, 1, 2}) {
        drives = n;
        shown.clear();
        ResetStartupForTesting();
        SetScreenDoors(doors);
        ResetQuitFlagForTesting();
        ASSERT_TRUE(InitInstance(&ui));
        EXPECT_EQ(shown, n > 1 ? "drive choice" : "start") << n;
        QuitApplication(1);
        EXPECT_EQ(mainWindow(), 0u);
        ExitInstance();
    }
}

TEST_F(StartupTest, QuitWithoutAWindowIsHarmless) {
    QuitApplication(1);
    QuitApplication(1);
    OnMainWindowDestroy();
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(ShutdownApplication(), 1);
    EXPECT_EQ(ExitInstance(), 0);
}

TEST_F(StartupTest, TheSecondHolderOfTheLockIsRefused) {
    ASSERT_TRUE(AcquireSingleInstance());
    EXPECT_TRUE(AcquireSingleInstance());   // this process holds it already
    plat::InstanceLock other;
    EXPECT_FALSE(other.acquire(kInstanceName));
    ReleaseSingleInstance();
    EXPECT_TRUE(other.acquire(kInstanceName));
    EXPECT_FALSE(AcquireSingleInstance());
}

// Without XDG_RUNTIME_DIR the private folder under /tmp may already belong to another
// user: the updater says so (a box and a line) and never uses that folder.
TEST_F(StartupTest, ARuntimeFolderOwnedByAnotherUserIsReported) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user owns";
#ifndef TD_TEST_HOOKS
    GTEST_SKIP() << "the folder that stands for /tmp is set through a test-only switch";
#else
    tdtest::TempDir tmp;
    const std::string foreign = tmp.sub("TollivaneDunmere-" + std::to_string((long)getuid()));
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    unsetenv("XDG_RUNTIME_DIR");
    plat::SetNamedObjectTempRootForTesting(tmp.path());
    installBundle();
    EXPECT_FALSE(InitInstance(&ui));
    // The whole run: the start is refused, and the program ends as failed.
    EXPECT_EQ(RunApplication(&ui, true), 1);
    plat::SetNamedObjectTempRootForTesting("");
    ASSERT_EQ(ui.AskedBoxes().size(), 2u);
    EXPECT_EQ(ui.AskedBoxes()[0].text, kRuntimeFolderErrorText);
    EXPECT_EQ(ui.AskedBoxes()[1].text, kRuntimeFolderErrorText);
    EXPECT_EQ(mainWindow(), 0u);
    // Nothing of ours went into the other user's folder.
    EXPECT_TRUE(std::filesystem::is_empty(foreign));
    struct stat st;
    ASSERT_EQ(stat(foreign.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
#endif
}

namespace {
std::vector<std::string> g_startupBoxes;
int RecordBoxAnswerCancel(const char* text, const char*, UINT) {
    g_startupBoxes.push_back(text ? text : "");
    return 2;
}
}  // namespace

// A saved install root that names no card drive is not kept at the start-up: with two
// cards the drive-choice check asks for the card's drive, and the dialog left with Esc
// saves the settings without one.
TEST_F(StartupTest, AStaleInstallRootIsDroppedAndTheDriveChoiceAsksForTheCard) {
    installBundle();
    tdtest::MakeHostDirs(dir_.sub("cardE"));
    tdtest::MakeHostDirs(dir_.sub("cardF"));
    tdtest::MakeHostDirs(dir_.sub("fixed"));
    tdtest::WriteHostFile(volumes, "D: type=fixed fs=NTFS root=" + dir_.sub("fixed") + "\n" +
                                       "E: type=removable fs=FAT32 label=NAVICARD root=" + dir_.sub("cardE") + "\n" +
                                       "F: type=removable fs=FAT32 label=NAVICARD root=" + dir_.sub("cardF") + "\n");
    // The settings file of an earlier run, its install root on the fixed disk.
    UI_SETTING saved{};
    strcpy(saved.installRoot, "D:\\");
    BYTE block[kSettingBlockSize];
    EncodeSettingBlock(saved, block);
    std::string file(kSettingFileSize, '\0');
    const int32_t length = kSettingBlockSize;
    memcpy(&file[0], &length, 4);
    memcpy(&file[4], block, kSettingBlockSize);
    tdtest::MakeHostDirs(dir_.sub("Save"));
    tdtest::WriteHostFile(dir_.sub("Save/ui_setting.cfg"), file);

    plat::ui::HeadlessDriveDialogs dialogs;
    plat::ui::SetDriveDialogs(&dialogs);
    g_startupBoxes.clear();
    SetMessageBoxAnswererForTesting(RecordBoxAnswerCancel);
    struct Undo {
        ~Undo() {
            SetMessageBoxAnswererForTesting(nullptr);
            plat::ui::SetDriveDialogs(nullptr);
            ResetDriveSelectScreenForTesting();
            ResetMainScreenForTesting();
        }
    } undo;
    dialogs.PushScript([](plat::ui::HeadlessDriveDialogs::Session& s) { s.PressEscape(); });
    InstallProgramScreenDoors();
    ResetQuitFlagForTesting();   // an earlier quit answers every box at once

    ASSERT_TRUE(InitInstance(&ui));
    EXPECT_STREQ(GetAppData()->m_setting.installRoot, "");
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    EXPECT_EQ(dialogs.RunCount(), 0);
    ui.Advance(1100);   // the one-second check
    EXPECT_EQ(GetDriveSelectScreen(), nullptr);
    EXPECT_EQ(dialogs.RunCount(), 1);
    EXPECT_EQ(g_startupBoxes, std::vector<std::string>{});   // no drive to refuse
    EXPECT_STREQ(GetAppData()->m_setting.installRoot, "");
    EXPECT_STREQ(GetAppData()->m_chosenCard, "");
    // Saved again without it.
    const std::string after = tdtest::ReadHostFile(dir_.sub("Save/ui_setting.cfg"));
    ASSERT_EQ(after.size(), (size_t)kSettingFileSize);
    UI_SETTING read{};
    DecodeSettingBlock(reinterpret_cast<const BYTE*>(after.data()) + 4, &read, nullptr, 0);
    EXPECT_STREQ(read.installRoot, "");
    QuitApplication(1);
    ExitInstance();
}

TEST_F(StartupTest, ProgramFolderAndCardEntries) {
    char folder[300];
    ASSERT_TRUE(GetProgramFolder(folder, false));
    EXPECT_EQ(std::string(folder), home_);
    ASSERT_TRUE(GetProgramFolder(folder, true));
    EXPECT_EQ(std::string(folder), home_ + "\\TollivaneDunmere");
    EXPECT_STREQ(kCardEntryNames[0], "DATA");
    EXPECT_STREQ(kCardEntryNames[6], "PRADWICK_Navi.apk");
}

// ---- the worker-thread holder ----

// A job reads the quit flag as a stop: an earlier case's exit must not stop this one's.
class WorkerThreadTest : public ::testing::Test {
protected:
    void SetUp() override { tdtest::ResetProgramState(); }
    void TearDown() override { tdtest::ResetProgramState(); }
};

TEST_F(WorkerThreadTest, StopsAtOnceWhenNeverStartedOrFinished) {
    // Only the stops are timed: how long the job's thread takes to start and end is the
    // machine's.
    WorkerThread idle;
    auto t0 = std::chrono::steady_clock::now();
    idle.Stop();
    auto stopping = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(idle.IsRunning());
    EXPECT_FALSE(idle.IsFinished());

    WorkerThread w;
    int owner = 5;
    ASSERT_EQ(w.Start([](WorkerThread::Job* job) { job->SetResult(*static_cast<int*>(job->GetOwner()) * 2); },
                      &owner),
              1);
    ASSERT_TRUE(tdtest::WaitFor([&] { return w.IsFinished(); })) << "the job did not end";
    EXPECT_EQ(w.GetResult(), 10);
    t0 = std::chrono::steady_clock::now();
    w.Stop();
    stopping += std::chrono::steady_clock::now() - t0;
    EXPECT_LT(stopping, std::chrono::seconds(2));
}

TEST_F(WorkerThreadTest, AStopIsARequestTheJobAnswers) {
    WorkerThread w;
    ASSERT_EQ(w.Start(
                  [](WorkerThread::Job* job) {
                      while (!job->IsStopRequested()) plat::Sleep(5);
                      job->SetResult(7);
                  },
                  nullptr),
              1);
    EXPECT_TRUE(w.IsRunning());
    w.Stop();
    EXPECT_TRUE(w.IsFinished());
    EXPECT_EQ(w.GetResult(), 7);
    // A new run starts afresh.
    ASSERT_EQ(w.Start([](WorkerThread::Job* job) { job->SetResult(job->GetResult() + 1); }, nullptr), 1);
    ASSERT_TRUE(tdtest::WaitFor([&] { return w.IsFinished(); })) << "the second run did not end";
    EXPECT_EQ(w.GetResult(), 1);
}

TEST_F(WorkerThreadTest, AJobThatIgnoresTheStopOutlivesItsHolderSafely) {
    static std::atomic<bool> release{false};
    static std::atomic<bool> done{false};
    {
        auto w = std::make_unique<WorkerThread>();
        ASSERT_EQ(w->Start(
                      [](WorkerThread::Job* job) {
                          while (!release) plat::Sleep(5);
                          // Its own state is still there after the holder went.
                          job->SetResult(job->IsStopRequested() ? 1 : 2);
                          done = true;
                      },
                      nullptr),
                  1);
        w->RequestStop();
        EXPECT_TRUE(w->IsStopRequested());
        // Stop gives up after its bound (20 x 500 ms); the holder then goes.
    }
    release = true;
    EXPECT_TRUE(tdtest::WaitFor([] { return done.load(); })) << "the job never ended";
}
