// Launcher processes on the headless backend. Each test runs copies of the program
// from a program folder of its own, beside a stand-in updater that only notes that
// it was started, with named objects and a volume table of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/processes.h"
#include "tests/support/saved_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Children of `parent` that ended and were never waited for.
int ZombiesOf(int parent) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        std::string stat = tdtest::ReadHostFile(e.path().string() + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 > stat.size()) continue;
        char state = stat[close + 2];
        int ppid = std::atoi(stat.c_str() + close + 4);
        if (state == 'Z' && ppid == parent) ++n;
    }
    return n;
}

class LauncherProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TOLLIVANE_VOLUMES", table.c_str(), 1);
        setenv("TOLLIVANE_UI", "headless", 1);
        tdtest::WriteHostFile(table, "");
        tdtest::MakeHostDirs(prog);
        std::error_code ec;
        std::filesystem::copy_file(TD_TRAY_APP, launcher, ec);
        ASSERT_FALSE(ec) << ec.message();
        // The stand-in updater notes how many arguments it got.
        tdtest::WriteHostFile(prog + "/TollivaneDunmere", "#!/bin/sh\necho \"started $#\" >> \"" + marker + "\"\n");
        chmod((prog + "/TollivaneDunmere").c_str(), 0755);
    }
    void TearDown() override { children.endAll(); }
    tdtest::SavedEnv env{"TOLLIVANE_VOLUMES", "TOLLIVANE_UI"};

    int start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {launcher};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return children.start(argv);
    }
    // The launcher listens once it is fully up, drive watch included.
    static bool listening(int pid) { return tdtest::IsListening("TollivaneDunmere", pid); }
    template <class F>
    static bool waitFor(F done, int ms = tdtest::kEventWaitMs) { return tdtest::WaitForProcess(done, ms); }
    // True when the launcher ended within `ms`, and ended cleanly.
    bool ended(int pid, DWORD ms) {
        int code = -1;
        if (!plat::WaitProcess(pid, ms, &code)) return false;
        EXPECT_EQ(code, 0) << "launcher " << pid;
        return true;
    }
    std::string card(const std::string& name, const char* line) {
        std::string root = dir.sub(name);
        tdtest::MakeHostDirs(root + "/swversion");
        if (line) tdtest::WriteHostFile(root + "/swversion/swversion.info", line);
        return root;
    }

    tdtest::TempDir dir;
    std::string prog = dir.sub("prog");
    std::string launcher = prog + "/TollivaneDunmere_TrayApp";
    std::string marker = dir.sub("started.txt");
    std::string table = dir.sub("volumes.txt");
    tdtest::ChildProcesses children;   // ended before their folder goes
};

TEST_F(LauncherProcessTest, TheNewestLauncherStays) {
    int a = start();
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    int b = start();
    // Bounds of waits for an event, far beyond what a loaded machine takes.
    EXPECT_TRUE(ended(a, 60000)) << "the older launcher is still running";
    ASSERT_TRUE(waitFor([&] { return listening(b); }));
    EXPECT_FALSE(ended(b, 500));
}

TEST_F(LauncherProcessTest, CloseEndsEveryLauncherAndItself) {
    int a = start();
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    int c = start({"close"});
    EXPECT_TRUE(ended(a, 60000));
    EXPECT_TRUE(ended(c, 60000));
    EXPECT_FALSE(listening(c));
}

// A launcher that stopped reading (stopped, its queue full) does not hold the newer
// one: "close" gives up on it within its bound and ends. Once it runs again, the
// next "close" reaches it.
TEST_F(LauncherProcessTest, AStoppedLauncherDoesNotHoldCloseForEver) {
    int a = start();
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    ASSERT_TRUE(tdtest::StopProcess(a));
    ASSERT_GT(tdtest::FillListenerQueue("TollivaneDunmere", a, 0), 0);
    int c = start({"close"});
    EXPECT_TRUE(ended(c, 60000)) << "close waits for the stopped launcher";
    ASSERT_EQ(kill(a, SIGCONT), 0);
    int d = start({"close"});
    EXPECT_TRUE(ended(d, 60000));
    EXPECT_TRUE(ended(a, 60000));
}

TEST_F(LauncherProcessTest, ASupportedCardStartsTheUpdater) {
    int a = start();
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    // An unknown model and a card without its version file start nothing ...
    tdtest::WriteHostFile(table, "E: type=removable fs=FAT32 root=" + card("other", "ZORVAK.1.0") +
                                     "\nF: type=removable fs=FAT32 root=" + card("bare", nullptr) + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_FALSE(tdtest::HostExists(marker));
    // ... a supported one starts the updater from the launcher's folder, without arguments.
    tdtest::WriteHostFile(table + ".new", tdtest::ReadHostFile(table) + "G: type=removable fs=FAT32 root=" +
                                              card("navi", "SOVRENNA.4.2") + "\n");
    std::filesystem::rename(table + ".new", table);
    ASSERT_TRUE(waitFor([&] { return tdtest::HostExists(marker); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(tdtest::ReadHostFile(marker), "started 0\n");
    EXPECT_FALSE(ended(a, 0));
    // The ended updater is collected at the launcher's next look at the drives.
    EXPECT_TRUE(waitFor([&] { return ZombiesOf(a) == 0; })) << "the ended updater was never collected";
}

// The updater is started by its host path: that is its name in ps, not the launcher's
// Windows form of it.
TEST_F(LauncherProcessTest, TheUpdaterIsNamedByItsHostPath) {
    std::string updater = prog + "/TollivaneDunmere", note = dir.sub("note.txt");
    std::filesystem::remove(updater);
    std::error_code ec;
    std::filesystem::copy_file(TD_ARGV_NOTE, updater, ec);
    ASSERT_FALSE(ec) << ec.message();
    setenv("TD_ARGV_NOTE", note.c_str(), 1);
    int a = start();
    unsetenv("TD_ARGV_NOTE");
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    tdtest::WriteHostFile(table, "E: type=removable fs=FAT32 root=" + card("navi", "VELMOR.1.0") + "\n");
    ASSERT_TRUE(waitFor([&] { return !tdtest::ReadHostFile(note).empty(); }));
    EXPECT_EQ(tdtest::ReadHostFile(note), updater + " 0\n");
}

}  // namespace
