// The single instance across processes, on the headless window system: this test
// process or a copy of the program is the running updater, another copy the second.
#include "tests/app/program_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/app_startup.h"
#include "app/window/main_window.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "platform/ui/headless/headless_ui.h"
#include "skin/ui_view.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"

namespace {

class SingleInstanceTest : public ProgramProcesses {
protected:
    void SetUp() override {
        ProgramProcesses::SetUp();
        setenv("TOLLIVANE_UI", "headless", 1);
        second = makeProgramFolder("second");
        // This process is a program folder too.
        std::string self = makeProgramFolder("first");
        plat::SetModulePathForTesting(self);
    }
    void TearDown() override {
        ResetStartupForTesting();
        UI_ResetViewsForTesting();
        plat::SetModulePathForTesting("");
        ProgramProcesses::TearDown();
    }
    int runSecond() {
        int pid = start(second);
        int code = -1;
        EXPECT_TRUE(plat::WaitProcess(pid, tdtest::kEventWaitMs, &code));
        return code;
    }
    // An update server that answers: the running updater then waits at the start
    // screen for its user, however long the test takes (against a server that is not
    // there it would end by itself).
    void serveUpdates() {
        ASSERT_TRUE(upd::WriteSampleContent(content.path(), &sample));
        upd::ServerOptions options;
        options.contentDir = content.path();
        server = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server->Start(), 1) << server->error();
        tdtest::WriteHostFile(home.sub("reg/HKCU.json"),
                              "{\"Software\\\\TollivaneDunmere\\\\Updater\\\\reserved\": {"
                              "\"UPDATE_SERVER_URL\": {\"sz\": \"" + server->hostPort() + "\"}, \"SSL\": {\"sz\": \"0\"}}}");
    }
    std::string second;
    tdtest::TempDir content;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;   // stops after the children have ended
};

}  // namespace

TEST_F(SingleInstanceTest, ASecondUpdaterBringsTheRunningWindowForwardAndExitsZero) {
    plat::ui::HeadlessUi ui;
    ASSERT_TRUE(InitInstance(&ui));
    HWND hwnd = ui.FindWindow("TOLLIVANEDUNMERE", "Tollivane Dunmere");
    ASSERT_NE(hwnd, 0u);
    int before = ui.State(hwnd)->frontCount;
    EXPECT_EQ(runSecond(), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            ui.Pump();
            return ui.State(hwnd)->frontCount > before;
        }));
    // The second one made nothing of its own.
    EXPECT_FALSE(tdtest::HostExists(home.sub("second/Save")));
    QuitApplication(1);
    ExitInstance();
}

TEST_F(SingleInstanceTest, AlsoWhileTheRunningOneIsStillStarting) {
    // The lock is the first step; the window comes later.
    ASSERT_TRUE(AcquireSingleInstance());
    EXPECT_EQ(runSecond(), 0);
    plat::ui::HeadlessUi ui;
    ASSERT_TRUE(InitInstance(&ui));
    HWND hwnd = ui.FindWindow("TOLLIVANEDUNMERE", "Tollivane Dunmere");
    ASSERT_NE(hwnd, 0u);
    // The listener thread takes the message before the window is made or after it:
    // either way the window comes forward.
    EXPECT_TRUE(waitFor([&] {
        ui.Pump();
        return ui.State(hwnd)->frontCount >= 1;
    })) << "the window never came forward";
    QuitApplication(1);
    ExitInstance();
}

TEST_F(SingleInstanceTest, TwoProgramProcesses) {
    plat::SetModulePathForTesting("");
    ASSERT_NO_FATAL_FAILURE(serveUpdates());
    std::string first = makeProgramFolder("running");
    int a = start(first);
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    EXPECT_EQ(runSecond(), 0);
    EXPECT_FALSE(plat::WaitProcess(a, 300, nullptr));   // still running
    // The running one made its folders and keeps its lock.
    EXPECT_TRUE(tdtest::HostExists(home.sub("running/Save")));
    plat::InstanceLock lock;
    EXPECT_FALSE(lock.acquire("TOLLIVANEDUNMERE"));
}

// A running updater that takes no message (stopped, its queue full) does not hold
// the second one: that one gives up on reaching it within its bound and ends as a
// second updater does, with 0.
TEST_F(SingleInstanceTest, AStoppedUpdaterDoesNotHoldTheSecondOne) {
    plat::SetModulePathForTesting("");
    ASSERT_NO_FATAL_FAILURE(serveUpdates());
    int a = start(makeProgramFolder("running"));
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    ASSERT_TRUE(tdtest::StopProcess(a));
    ASSERT_GT(tdtest::FillListenerQueue("TOLLIVANEDUNMERE", a, 0), 0);
    EXPECT_EQ(runSecond(), 0);
    EXPECT_FALSE(tdtest::HostExists(home.sub("second/Save")));
    ASSERT_EQ(kill(a, SIGCONT), 0);
    EXPECT_FALSE(plat::WaitProcess(a, 300, nullptr));   // still running
}

TEST_F(SingleInstanceTest, ASecondUpdaterLeavesTheRunningOnesLogsAlone) {
    plat::SetModulePathForTesting("");
    std::string program = makeProgramFolder("running");
    ASSERT_NO_FATAL_FAILURE(serveUpdates());
    std::string debugLog = home.sub("running/__DEBUG__.txt"), appLog = home.sub("running/debug_log.txt");
    // The application log is written only when its file is there at start-up.
    tdtest::WriteHostFile(appLog, "");
    int a = start(program);
    ASSERT_TRUE(waitFor([&] { return listening(a); }));
    ASSERT_TRUE(waitFor(
        [&] { return !tdtest::ReadHostFile(debugLog).empty() && !tdtest::ReadHostFile(appLog).empty(); }));
    std::string debugBefore = tdtest::ReadHostFile(debugLog), appBefore = tdtest::ReadHostFile(appLog);

    // The same program again, beside the same logs.
    int b = start(program);
    int code = -1;
    ASSERT_TRUE(plat::WaitProcess(b, tdtest::kEventWaitMs, &code));
    EXPECT_EQ(code, 0);
    // The running one may have written more meanwhile, never less; nothing of the second.
    std::string debugAfter = tdtest::ReadHostFile(debugLog), appAfter = tdtest::ReadHostFile(appLog);
    EXPECT_EQ(debugAfter.compare(0, debugBefore.size(), debugBefore), 0) << debugAfter;
    EXPECT_EQ(appAfter.compare(0, appBefore.size(), appBefore), 0) << appAfter;
    EXPECT_EQ(debugAfter.find("another updater"), std::string::npos) << debugAfter;
    EXPECT_FALSE(plat::WaitProcess(a, 300, nullptr));   // still running
}

// Without XDG_RUNTIME_DIR, a private folder under the temporary folder that another user
// owns, or that is open to all, is reported by the real program; it is never taken for
// a running updater.
TEST_F(SingleInstanceTest, AForeignRuntimeFolderIsReportedNotTakenForAnotherUpdater) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a folder another user owns";
#ifndef TD_TEST_HOOKS
    GTEST_SKIP() << "the folder that stands for /tmp is set through a test-only switch";
#else
    plat::SetModulePathForTesting("");
    const std::string runtime = plat::GetEnv("XDG_RUNTIME_DIR");
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
    } cases[] = {{"another user's", 65534, 0700}, {"open to all", 0, 0777}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tdtest::TempDir tmp;
        const std::string folder = tmp.sub("TollivaneDunmere-" + std::to_string((long)getuid()));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        const std::string program = makeProgramFolder(std::string("foreign-") + (c.owner ? "user" : "mode"));
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TOLLIVANE_TEST_TEMP_ROOT", tmp.path().c_str(), 1);
        const int pid = start(program);
        unsetenv("TOLLIVANE_TEST_TEMP_ROOT");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_GT(pid, 0);
        int code = 0;
        ASSERT_TRUE(plat::WaitProcess(pid, tdtest::kEventWaitMs, &code));
        EXPECT_NE(code, 0) << "a refused start is a failed one";
        // A second updater writes no log; this one says why it cannot run.
        const std::string log = tdtest::ReadHostFile(program.substr(0, program.rfind('/')) + "/__DEBUG__.txt");
        EXPECT_NE(log.find("no private runtime folder"), std::string::npos) << log;
        EXPECT_EQ(log.find("another updater"), std::string::npos) << log;
        // Nothing of ours went into the folder we may not use.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
#endif
}
