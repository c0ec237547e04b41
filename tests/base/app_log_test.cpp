#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "tests/support/app_folder.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_output;
void Collect(const char* line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_output.push_back(line);
}
void FixedClock(SYSTEMTIME* now) {
    *now = SYSTEMTIME{};
    now->wYear = 2026, now->wMonth = 2, now->wDay = 14, now->wHour = 13, now->wMinute = 5, now->wSecond = 9;
}

class AppLog : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        g_output.clear();
        SetDebugOutputForTesting(Collect);
        SetLogClockForTesting(FixedClock);
        log_ = dir_.sub("debug_log.txt");
    }
    void TearDown() override {
        CloseDebugLog();
        SetDebugOutputForTesting(nullptr);
        SetLogClockForTesting(nullptr);
        AppFolder::TearDown();
    }
    std::string log_;
};

TEST_F(AppLog, WithoutTheFileNothingReachesTheDisk) {
    LogPrint("before %d", 1);
    OpenDebugLog();
    EXPECT_EQ(LogPrint("line %s", "one"), 0);
    tdtest::WriteHostFile(log_, "");   // appears while the program runs
    LogPrint("later");
    CloseDebugLog();
    EXPECT_EQ(tdtest::ReadHostFile(log_), "");
    ASSERT_EQ(g_output.size(), 3u);
    EXPECT_EQ(g_output[1], "line one\n");
}

// debug_log.txt that is a link: the file it names is neither emptied nor written to,
// and the log stays closed.
TEST_F(AppLog, ALinkNamedLikeTheLogIsNeverWrittenThrough) {
    const std::string victim = dir_.sub("victim.txt");
    tdtest::WriteHostFile(victim, "someone's file");
    ASSERT_EQ(symlink(victim.c_str(), log_.c_str()), 0);
    OpenDebugLog();
    EXPECT_EQ(LogPrint("a line"), 0);   // no file open
    CloseDebugLog();
    EXPECT_EQ(tdtest::ReadHostFile(victim), "someone's file");
}

// debug_log.txt that is a hard link to another file: the log is made new under the
// name, so the other file keeps its bytes and gets no line.
TEST_F(AppLog, AHardLinkNamedLikeTheLogKeepsItsFile) {
    const std::string other = dir_.sub("other.txt");
    tdtest::WriteHostFile(other, "someone's file");
    ASSERT_EQ(link(other.c_str(), log_.c_str()), 0);
    OpenDebugLog();
    EXPECT_EQ(LogPrint("a line"), 0);
    CloseDebugLog();
    EXPECT_EQ(tdtest::ReadHostFile(other), "someone's file");
    EXPECT_EQ(tdtest::ReadHostFile(log_), "02-14 13h 05m 09s : a line\n");
}

TEST_F(AppLog, LinesOfTheFile) {
    tdtest::WriteHostFile(log_, "old content\r\n");
    LogPrint("before the log is open");
    OpenDebugLog();
    struct {
        std::string text, written;
    } cases[] = {
        {"plain", "plain\n"},
        {"ends\n", "ends\n"},
        {"", "\n"},
        {std::string(2000, 'a'), std::string(1023, 'a') + "\n"},
        // A cut that would fall inside a Hangul syllable (3 bytes) goes before it.
        {std::string(1021, 'b') + "\xea\xb0\x80", std::string(1021, 'b') + "\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(LogPrint("%s", c.text.c_str()), 0);
        expected += "02-14 13h 05m 09s : " + c.written;
    }
    CloseDebugLog();
    EXPECT_EQ(tdtest::ReadHostFile(log_), expected);
    ASSERT_EQ(g_output.size(), 6u);   // every line went to the debugger output too
    EXPECT_EQ(g_output[0], "before the log is open\n");
}

TEST_F(AppLog, TwoThreadsNeverMixTheirLines) {
    tdtest::WriteHostFile(log_, "");
    OpenDebugLog();
    SetDebugOutputForTesting(nullptr);   // keep the console quiet
    auto worker = [](char tag) {
        for (int i = 0; i < 500; ++i) LogPrint("%c %04d %s", tag, i, std::string(200, tag).c_str());
    };
    std::thread a(worker, 'a'), b(worker, 'b');
    a.join();
    b.join();
    SetDebugOutputForTesting(Collect);
    CloseDebugLog();
    std::istringstream in(tdtest::ReadHostFile(log_));
    std::string line;
    std::set<std::string> seen;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.size(), 20u + 7 + 200) << line;
        char tag = line[20];
        EXPECT_EQ(line.substr(27), std::string(200, tag));
        seen.insert(line.substr(20, 6));
    }
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(seen.size(), 1000u);
}

// A batch holds its thread's lines until it is flushed or ends, then writes them in
// the order they came, to each log as the lines would have gone one by one.
TEST_F(AppLog, ABatchWritesItsLinesTogetherInOrder) {
    tdtest::WriteHostFile(log_, "");
    OpenDebugLog();
    ResetDebugLogForTesting();
    const std::string debugLog = dir_.sub("__DEBUG__.txt");
    {
        LogBatch batch;
        EXPECT_EQ(LogPrint("one"), 0);   // held: answered as a flush that went well
        LogBoth("two %d", 2);
        OutputDebugText("raw");
        {
            LogBatch inner;
            DebugLog("three");
        }
        EXPECT_TRUE(g_output.empty());   // the inner end writes nothing yet
        EXPECT_EQ(tdtest::ReadHostFile(log_), "");
        EXPECT_FALSE(tdtest::HostExists(debugLog) && !tdtest::ReadHostFile(debugLog).empty());
        FlushLogBatch();
        EXPECT_EQ(g_output, (std::vector<std::string>{"one\n", "two 2\n", "raw"}));
        LogPrint("four");
        EXPECT_EQ(g_output.size(), 3u);
    }
    EXPECT_EQ(g_output.back(), "four\n");
    EXPECT_EQ(tdtest::ReadHostFile(log_), "02-14 13h 05m 09s : one\n02-14 13h 05m 09s : two 2\n"
                                          "02-14 13h 05m 09s : four\n");
    std::istringstream in(tdtest::ReadHostFile(debugLog));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(24));
    EXPECT_EQ(lines, (std::vector<std::string>{"two 2", "three"}));
    // Without a batch a line goes out at once.
    LogPrint("five");
    ASSERT_FALSE(g_output.empty());
    EXPECT_EQ(g_output.back(), "five\n");
    ResetDebugLogForTesting();
}

// A long run of lines in one batch goes out in pieces: a batch never holds more
// than a bounded amount.
TEST_F(AppLog, ABatchWritesALongRunInPieces) {
    LogBatch batch;
    for (int i = 0; i < 2500; ++i) LogPrint("line %d", i);
    ASSERT_EQ(g_output.size(), 2000u);
    EXPECT_EQ(g_output.back(), "line 1999\n");
    FlushLogBatch();
    EXPECT_EQ(g_output.size(), 2500u);
}

// The process is killed right after a batch was flushed at a point where it waits:
// every line logged before is in both files.
TEST_F(AppLog, LinesFlushedBeforeAWaitSurviveAKill) {
    tdtest::WriteHostFile(log_, "");
    OpenDebugLog();
    ResetDebugLogForTesting();
    const std::string debugLog = dir_.sub("__DEBUG__.txt");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LogBatch batch;
        for (int i = 0; i < 100; ++i) LogBoth("line %d", i);
        FlushLogBatch();   // as before a request or a box
        LogBoth("held %d", 100);   // still in memory when the kill comes
        char c = 1;
        if (write(ready[1], &c, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    CloseDebugLog();
    for (const std::string& file : {log_, debugLog}) {
        SCOPED_TRACE(file);
        std::istringstream in(tdtest::ReadHostFile(file));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_EQ(lines.size(), 100u);
        EXPECT_NE(lines.back().find("line 99"), std::string::npos);
    }
    ResetDebugLogForTesting();
}

}  // namespace
