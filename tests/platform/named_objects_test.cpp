#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>

#include "platform/named_objects.h"
#include "platform/time.h"
#include "tests/support/saved_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

class NamedObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        chmod(runtime.path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    tdtest::SavedEnv env{"XDG_RUNTIME_DIR"};
    tdtest::RuntimeDir runtime;
};

TEST_F(NamedObjectsTest, OneHolderAtATime) {
    plat::InstanceLock a, b;
    ASSERT_TRUE(a.acquire("TOLLIVANEDUNMERE"));
    EXPECT_FALSE(b.acquire("TOLLIVANEDUNMERE"));
    EXPECT_TRUE(b.acquire("OTHER"));
    a.release();
    EXPECT_TRUE(b.acquire("TOLLIVANEDUNMERE"));
    EXPECT_FALSE(a.acquire("../escape"));
    EXPECT_EQ(plat::NamedObjectFolder(), runtime.path() + "/TollivaneDunmere");
}

TEST_F(NamedObjectsTest, AnUnsafeRuntimeFolderIsNotUsed) {
    chmod(runtime.path().c_str(), 0777);
    std::string dir = plat::NamedObjectFolder();
    EXPECT_EQ(dir.find(runtime.path()), std::string::npos);
    struct stat st;
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(NamedObjectsTest, MessagesReachOtherListenersNotTheSender) {
    std::atomic<uint32_t> got{0};
    plat::MessageListener listener;
    ASSERT_TRUE(listener.start("TollivaneDunmere", [&](uint32_t v) { got = v; }));
    // The sender is this process too, so it skips its own socket: nothing is reached.
    EXPECT_EQ(plat::SendToListeners("TollivaneDunmere", 1), 0);
    // A listener left by a process that is gone is cleaned away.
    std::string stale = plat::NamedObjectFolder() + "/TollivaneDunmere.999999.sock";
    tdtest::WriteHostFile(stale, "");
    EXPECT_EQ(plat::SendToListeners("TollivaneDunmere", 1), 0);
    EXPECT_FALSE(tdtest::HostExists(stale));
    listener.stop();
    EXPECT_EQ(got.load(), 0u);
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST_F(NamedObjectsTest, AnotherProcessReceivesTheMessage) {
    std::string ready = runtime.sub("ready");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<uint32_t> got{0};
        plat::MessageListener listener;
        if (!listener.start("TollivaneDunmere", [&](uint32_t v) { got = v; })) _exit(90);
        tdtest::WriteHostFile(ready, "1");
        tdtest::WaitFor([&] { return got != 0; }, tdtest::kEventWaitMs, 10);
        listener.stop();
        _exit((int)got.load());
    }
    EXPECT_TRUE(tdtest::WaitFor([&] { return tdtest::HostExists(ready); }, tdtest::kEventWaitMs, 10))
        << "the child never listened";
    EXPECT_EQ(plat::SendToListeners("TollivaneDunmere", 7), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace

#include <signal.h>

namespace {

// A process killed while it listens leaves its socket; the next start removes it and
// keeps the sockets of processes that still listen.
TEST_F(NamedObjectsTest, AStartRemovesTheSocketsOfKilledProcesses) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        plat::MessageListener listener;
        if (!listener.start("TollivaneDunmere", [](uint32_t) {})) _exit(90);
        if (write(ready[1], "1", 1) != 1) _exit(91);
        for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    const std::string dead = plat::NamedObjectFolder() + "/TollivaneDunmere." + std::to_string((long)child) + ".sock";
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(tdtest::HostExists(dead));

    plat::MessageListener live, next;
    ASSERT_TRUE(live.start("Other", [](uint32_t) {}));
    const std::string liveSocket = plat::NamedObjectFolder() + "/Other." + std::to_string((long)getpid()) + ".sock";
    ASSERT_TRUE(next.start("TollivaneDunmere", [](uint32_t) {}));
    EXPECT_FALSE(tdtest::HostExists(dead));
    EXPECT_TRUE(tdtest::HostExists(liveSocket));
    next.stop();
    live.stop();
}

}  // namespace

#include <future>

#include "tests/support/processes.h"

namespace {

// A listener that no longer reads (its process stopped, its queue full) holds a send
// no longer than the bound: the listeners that read still get the message, and the
// send gives up on the stopped one.
TEST_F(NamedObjectsTest, AListenerThatDoesNotReadHoldsTheSendNoLongerThanTheBound) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    auto listen = [&](bool reports) {
        pid_t child = fork();
        if (child != 0) return child;
        close(ready[0]);
        std::atomic<uint32_t> got{0};
        plat::MessageListener listener;
        if (!listener.start("TollivaneDunmere", [&](uint32_t v) { got = v; })) _exit(90);
        if (write(ready[1], "1", 1) != 1) _exit(91);
        if (!reports) for (;;) pause();
        tdtest::WaitFor([&] { return got == 7; }, tdtest::kEventWaitMs, 10);
        listener.stop();
        _exit((int)got.load());
    };
    const pid_t stopped = listen(false);
    ASSERT_GT(stopped, 0);
    const pid_t reading = listen(true);
    ASSERT_GT(reading, 0);
    close(ready[1]);
    char c[2] = {};
    ASSERT_EQ(read(ready[0], c, 1), 1);
    ASSERT_EQ(read(ready[0], c + 1, 1), 1);
    close(ready[0]);
    ASSERT_TRUE(tdtest::StopProcess(stopped));
    EXPECT_GT(tdtest::FillListenerQueue("TollivaneDunmere", stopped, 0), 0);

    auto send = std::async(std::launch::async, [] { return plat::SendToListeners("TollivaneDunmere", 7); });
    // A bound for a send that would never return, far beyond what a loaded machine takes.
    const bool returned = send.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the send waits for the stopped listener";
    // The stopped listener goes, which ends a send that waited for it.
    kill(stopped, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(stopped, &status, 0), stopped);
    const int reached = send.get();
    if (returned) {
        EXPECT_EQ(reached, 1);
    }
    ASSERT_EQ(waitpid(reading, &status, 0), reading);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace

namespace {

// A listener whose queue is full when the send comes and that reads again while the
// send waits for room is reached, and gets the message.
TEST_F(NamedObjectsTest, AListenerThatReadsAgainWhileTheSendWaitsIsReached) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        std::atomic<uint32_t> got{0};
        plat::MessageListener listener;
        if (!listener.start("TollivaneDunmere", [&](uint32_t v) {
                if (v == 7) got = v;
            }))
            _exit(90);
        if (write(ready[1], "1", 1) != 1) _exit(91);
        tdtest::WaitFor([&] { return got == 7; }, tdtest::kEventWaitMs, 10);
        listener.stop();
        _exit((int)got.load());
    }
    // A case that stops early leaves no stopped child behind.
    struct Collect {
        pid_t pid;
        bool done = false;
        ~Collect() {
            if (done) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } collect{child};
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_TRUE(tdtest::StopProcess(child));
    ASSERT_GT(tdtest::FillListenerQueue("TollivaneDunmere", child, 1), 0);

    std::atomic<int> sender{0};
    auto send = std::async(std::launch::async, [&] {
        sender = (int)gettid();
        return plat::SendToListeners("TollivaneDunmere", 7);
    });
    // The listener goes on once the send has found its queue full and waits for room.
    bool waits = false;
    tdtest::WaitFor([&] {
        waits = sender != 0 && tdtest::ThreadWaitsInPoll(sender);
        return waits || send.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    ASSERT_EQ(kill(child, SIGCONT), 0);
    EXPECT_TRUE(waits) << "the send never waited for room";
    EXPECT_EQ(send.get(), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    collect.done = true;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
