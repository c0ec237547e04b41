#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_log.h"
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
    EXPECT_EQ(g_output.size(), 6u);   // every line went to the debugger output too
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

}  // namespace
