/*
 * Exercises the platform layer against the real host: time conversion, threads and events, child
 * processes, random bytes and the message pump. The process tests start real programs, then wait
 * on their ids or poll for the traces they leave. The fake clock and the pump counter sit at
 * namespace scope because plain functions read or change them, and the tests set them before use.
 * The tick source, the pump and PATH belong to the whole process, so the tests that replace them
 * put them back for whatever runs next.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "platform/files.h"
#include "platform/message_pump.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/sealed_copy.h"
#include "platform/socket.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "tests/support/saved_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

TEST(TimeTest, FileTimeAndSystemTimeRoundTrip) {
    // The third field is the day of the week, given as 0 (Sunday) although this date is a
    // Thursday. The way back must yield 4, which shows that the weekday is worked out from the
    // date and not carried over.
    SYSTEMTIME st{2024, 2, 0, 29, 13, 45, 30, 250};
    FILETIME ft;
    ASSERT_TRUE(plat::SystemTimeToFileTime(&st, &ft));
    SYSTEMTIME back;
    ASSERT_TRUE(plat::FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 29);
    EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(back.wHour, 13);
    EXPECT_EQ(back.wMilliseconds, 250);
    // 1970-01-01 is 116444736000000000 in 100 ns units since 1601.
    EXPECT_EQ(plat::FileTimeToU64(plat::FileTimeFromUnix(0, 0)), 116444736000000000ull);
    // Only the round trip is compared, because the local value itself depends on the host's time
    // zone.
    FILETIME local, utc;
    ASSERT_TRUE(plat::FileTimeToLocalFileTime(&ft, &local));
    ASSERT_TRUE(plat::LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(plat::FileTimeToU64(utc), plat::FileTimeToU64(ft));
    // Month 13 must make the conversion fail, not roll over into January 2025.
    SYSTEMTIME bad{2024, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(plat::SystemTimeToFileTime(&bad, &ft));
}

uint64_t g_fakeTicks = 0;
uint64_t FakeTicks() { return g_fakeTicks; }

TEST(TimeTest, TickSourceCanBeDrivenByTests) {
    plat::SetTickSourceForTesting(FakeTicks);
    g_fakeTicks = 5000;
    EXPECT_EQ(plat::GetTickCount(), 5000u);
    // A null source brings the real clock back. g_fakeTicks still holds 5000, so a different value
    // shows that the fake is no longer read.
    plat::SetTickSourceForTesting(nullptr);
    EXPECT_NE(plat::GetTickCount64(), 5000u);
}

TEST(ThreadTest, BoundedJoinLeavesASlowThreadAliveAndSafe) {
    // Lives outside the inner block because the thread body waits on it by reference, so it must
    // outlast the Thread object. The counter is captured by value as a shared pointer, so the body
    // holds its own share.
    plat::Event release;
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        plat::Thread t;
        ASSERT_TRUE(t.start([&release, counter] {
            release.wait(0xFFFFFFFF);
            counter->fetch_add(1);
        }));
        EXPECT_FALSE(t.start([] {}));  // one thread per object
        // The body is blocked until release is set, so 50 ms must run out. The failed join has to
        // leave the thread running and still joinable, since the unbounded join below relies on
        // it.
        EXPECT_FALSE(t.join(50));
        EXPECT_TRUE(t.running());
        release.set();
        EXPECT_TRUE(t.join(plat::Thread::kInfinite));
        EXPECT_FALSE(t.running());
        // After a successful join the same object can be started again, while the start during the
        // first run was refused. The two bodies that ran bring the counter to 2.
        EXPECT_TRUE(t.start([counter] { counter->fetch_add(1); }));
        EXPECT_TRUE(t.join(5000));
    }
    EXPECT_EQ(counter->load(), 2);
}

TEST(EventTest, ManualAndAutoReset) {
    // A wait of 0 only polls. The manual event stays set, so both later polls succeed; the
    // automatic one is used up by its first successful wait, so the second fails.
    plat::Event manual(true), automatic(false);
    EXPECT_FALSE(manual.wait(0));
    manual.set();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0));
    automatic.set();
    EXPECT_TRUE(automatic.wait(0));
    EXPECT_FALSE(automatic.wait(0));
}

TEST(ProcessTest, StartsWithAnArgumentVectorAndNoShell) {
    tdtest::TempDir dir;
    tdtest::WriteHostFile(dir.sub("victim"), "x");
    // A shell would cut this at the semicolon and create a file named just "out". The check for
    // the full name tells the two apart.
    std::string marker = dir.sub("out; rm victim");
    // The whole text is one argument: no shell splits it.
    int pid = plat::StartProcess({"touch", marker});
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(plat::WaitProcess(pid, tdtest::kEventWaitMs, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(tdtest::HostExists(marker));
    EXPECT_TRUE(tdtest::HostExists(dir.sub("victim")));

    pid = plat::StartProcess({"sleep", "5"});
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(plat::WaitProcess(pid, 50, &code));
    // Exits with 1, unlike the 0 left in code by touch, so the child's own exit code must have
    // been passed on.
    pid = plat::StartProcess({"false"});
    ASSERT_TRUE(plat::WaitProcess(pid, tdtest::kEventWaitMs, &code));
    EXPECT_EQ(code, 1);
    // A program that cannot be run is reported by the start itself as a negative value, not later
    // as an exit code.
    EXPECT_LT(plat::StartProcess({"/no/such/program"}), 0);
}

// A program started by its Windows-form path carries its host path as its name (what
// ps shows); the Windows form stays ours.
TEST(ProcessTest, TheStartedProgramIsNamedByItsHostPath) {
    tdtest::TempDir dir;
    const std::string host = dir.sub("a folder/sleeper");
    tdtest::MakeHostDirs(dir.sub("a folder"));
    std::filesystem::copy_file("/bin/sleep", host);
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(host, &win));
    // The program must really be named in Windows form here, or finding the host path in its
    // command line would prove nothing.
    ASSERT_EQ(win.compare(0, 3, "C:\\"), 0) << win;
    plat::File file;
    ASSERT_TRUE(file.open(win.c_str(), plat::kAccessRead, plat::kOpenExisting));
    // Both ways of starting share one signature. The by-path case wraps StartProcess in a lambda
    // that ignores the file.
    struct Case {
        const char* how;
        int (*start)(const plat::File& file, const std::vector<std::string>& argv);
    };
    const Case cases[] = {
        {"by path", [](const plat::File&, const std::vector<std::string>& argv) { return plat::StartProcess(argv); }},
        {"from the open file", plat::StartProcessFromFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Sleeps for 30 seconds so that the process is still there when its command line is read;
        // it is killed afterwards.
        int pid = c.start(file, {win, "30"});
        ASSERT_GT(pid, 0);
        // The start returns while the new program is still being set up.
        std::string cmdline;
        tdtest::WaitFor([&] {
            cmdline = tdtest::ReadHostFile("/proc/" + std::to_string(pid) + "/cmdline");
            return !cmdline.empty();
        });
        // Linux ends each argument in this file with a zero byte, so the text is the host path, a
        // zero, "30" and a zero.
        EXPECT_EQ(cmdline, host + '\0' + "30" + '\0');
        kill(pid, SIGKILL);
        // The wait also collects the killed child. A null pointer is accepted when the exit code
        // is not wanted.
        EXPECT_TRUE(plat::WaitProcess(pid, tdtest::kEventWaitMs, nullptr));
    }
}

TEST(ProcessTest, OnlyWebAddressesGoToTheBrowser) {
    EXPECT_FALSE(plat::OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(plat::OpenUrl("javascript:alert(1)"));
    // A web address is refused too when it holds a space.
    EXPECT_FALSE(plat::OpenUrl("https://example.invalid/a b"));
}

// Whatever else the program holds open (a file, a connection, a pipe a library made
// without close-on-exec), a program it starts holds 0, 1 and 2 only: started by its
// path, from its open file or a sealed copy of it, or as the browser of OpenUrl.
TEST(ProcessTest, AStartedProgramHoldsNoDescriptorOfOurs) {
    tdtest::SavedEnv env{"TD_FD_NOTE", "PATH"};
    tdtest::TempDir dir;
    const std::string note = dir.sub("fds.txt");
    // The started program finds the variable in its environment and writes its open descriptors to
    // that file, one number a line.
    setenv("TD_FD_NOTE", note.c_str(), 1);
    std::string program;
    ASSERT_TRUE(plat::ToWindowsPath(TD_FD_NOTE_PROGRAM, &program));
    plat::File file;
    ASSERT_TRUE(file.open(program.c_str(), plat::kAccessRead, plat::kOpenExisting));
    plat::SealedCopy copy;
    ASSERT_TRUE(copy.copyFrom(file, (uint64_t)file.size()));
    ASSERT_TRUE(copy.finish(copy.size()));
    // Plain pipe() sets no close-on-exec flag, so both ends would pass into a child unless the
    // start itself keeps them out. The listener below is the same kind of leak.
    int leaky[2];
    ASSERT_EQ(pipe(leaky), 0);
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(listener, (sockaddr*)&addr, sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // The port was left at 0, so bind let the system choose a free one; this reads it back for the
    // connection.
    ASSERT_EQ(getsockname(listener, (sockaddr*)&addr, &len), 0);
    plat::StreamSocket connection;
    // Nobody accepts this connection: the listen backlog lets it complete, and an open socket is
    // all the test needs.
    ASSERT_EQ(connection.Connect("127.0.0.1", ntohs(addr.sin_port), tdtest::kEventWaitMs), 0);
    // The desktop's handler is a stand-in named xdg-open, first in PATH.
    tdtest::MakeHostDirs(dir.sub("bin"));
    ASSERT_EQ(symlink(TD_FD_NOTE_PROGRAM, dir.sub("bin/xdg-open").c_str()), 0);
    const std::string path = plat::GetEnv("PATH");
    setenv("PATH", (dir.sub("bin") + ":" + path).c_str(), 1);

    struct Case {
        const char* how;
        std::function<int()> start;   // a process id, or 0 when there is none to wait for
    } cases[] = {
        {"by its path", [&] { return plat::StartProcess({TD_FD_NOTE_PROGRAM}); }},
        {"from its open file", [&] { return plat::StartProcessFromFile(file, {program}); }},
        {"from a sealed copy", [&] { return plat::StartProcessFromCopy(copy, {program}); }},
        {"as the browser", [&] { return plat::OpenUrl("http://127.0.0.1/page") ? 0 : -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The note of the previous case must go first, or the wait below would find it and check
        // the wrong program.
        std::remove(note.c_str());
        const int pid = c.start();
        ASSERT_GE(pid, 0);
        if (pid > 0) {
            EXPECT_TRUE(plat::WaitProcess(pid, tdtest::kEventWaitMs, nullptr));
        }
        // OpenUrl gives no process id to wait for, so the appearance of the note is what shows
        // that its program ran.
        ASSERT_TRUE(tdtest::WaitFor([&] { return tdtest::HostExists(note); })) << "the started program wrote no note";
        std::istringstream lines(tdtest::ReadHostFile(note));
        std::string line;
        int seen = 0;
        while (std::getline(lines, line)) {
            ++seen;
            EXPECT_LT(std::stoi(line), 3) << "inherited: " << line;
        }
        // An empty note would pass the loop without a single check.
        EXPECT_GT(seen, 0);
    }
    setenv("PATH", path.c_str(), 1);
    close(leaky[0]);
    close(leaky[1]);
    close(listener);
}

TEST(RandomTest, SecureBytesDiffer) {
    uint8_t a[16], b[16];
    // Two independent 16-byte draws match with a chance of 1 in 2^128, so equal buffers mean the
    // source repeats itself.
    ASSERT_TRUE(plat::SecureRandom(a, sizeof a));
    ASSERT_TRUE(plat::SecureRandom(b, sizeof b));
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
}

int g_pumped = 0;
bool OnUi() { return true; }
void Dispatch() { ++g_pumped; }
// Adds 100 where Dispatch adds 1, so the total shows which of the two was called and how often.
void RunFor(DWORD) { g_pumped += 100; }

TEST(MessagePumpTest, WithoutALoopWaitingOnlySleeps) {
    g_pumped = 0;
    uint64_t start = plat::GetTickCount64();
    plat::PumpPendingMessages();
    plat::WaitPumping(30);
    EXPECT_GE(plat::GetTickCount64() - start, 30u);
    // The pump is passed by address; being static, it stays valid for as long as it is installed.
    static const plat::MessagePump pump{OnUi, Dispatch, RunFor};
    plat::SetMessagePump(&pump);
    plat::PumpPendingMessages();
    plat::WaitPumping(10);
    // One dispatch and one timed run give 1 + 100. The calls made before the pump was installed
    // added nothing.
    EXPECT_EQ(g_pumped, 101);
    plat::SetMessagePump(nullptr);
}

}  // namespace
