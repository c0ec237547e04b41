#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>

#include "base/debug_log.h"
#include "base/folders.h"
#include "base/memory.h"
#include "platform/paths.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"

using tdtest::ReadHostFile;

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.set("E: type=fixed root=" + dir.path() + "\n");
        plat::SetModulePathForTesting(dir.sub("TollivaneDunmere"));
        ResetDebugLogForTesting();
    }
    void TearDown() override { plat::SetModulePathForTesting(tdtest::TestProgramPath()); }
    std::string logText() { return ReadHostFile(dir.sub("__DEBUG__.txt")); }
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

const std::regex kPrefix(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");

TEST_F(DebugLogTest, FirstCallStartsAFreshFileLaterCallsAppend) {
    tdtest::WriteHostFile(dir.sub("__DEBUG__.txt"), "left by an earlier run\n");
    DebugLog("one %d", 1);
    DebugLog("two %s", "2");
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(lines[0], kPrefix));
    EXPECT_EQ(lines[0].substr(24), "one 1");
    EXPECT_EQ(lines[1].substr(24), "two 2");
}

// A program sharing the folder keeps its own file and leaves the updater's alone.
TEST_F(DebugLogTest, AnotherFileNameLeavesTheDefaultFileAlone) {
    tdtest::WriteHostFile(dir.sub("__DEBUG__.txt"), "the updater's\n");
    tdtest::WriteHostFile(dir.sub("other.log"), "an earlier run\n");
    SetDebugLogFileName("other.log");
    DebugLog("mine");
    SetDebugLogFileName(nullptr);
    EXPECT_EQ(logText(), "the updater's\n");
    auto lines = Lines(ReadHostFile(dir.sub("other.log")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "mine");
}

// A program put elsewhere (each test has a folder of its own) logs there from its next
// line on, into a fresh file, and writes the file it left no more.
TEST_F(DebugLogTest, AMovedProgramLogsBesideItsNewPlace) {
    DebugLog("here");
    tdtest::TempDir other;
    table.set("E: type=fixed root=" + dir.path() + "\nF: type=fixed root=" + other.path() + "\n");
    tdtest::WriteHostFile(other.sub("__DEBUG__.txt"), "left by an earlier run\n");
    plat::SetModulePathForTesting(other.sub("TollivaneDunmere"));
    DebugLog("there");
    auto lines = Lines(ReadHostFile(other.sub("__DEBUG__.txt")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "there");
    lines = Lines(logText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "here");
}

// The PNG library's allocator says what was free and what was asked for when it
// fails; a success writes nothing. Sizes past an int are written as INT_MAX.
TEST_F(DebugLogTest, PngAllocatorFailureLines) {
    void* ok = PngMemAlloc(64);
    ASSERT_NE(ok, nullptr);
    PngMemFree(ok);
    PngMemFree(nullptr);
    EXPECT_EQ(logText(), "");
    SetAllocFailureForTesting(1);
    EXPECT_EQ(PngMemAlloc(1234), nullptr);
    SetAllocFailureForTesting(1);
    EXPECT_EQ(PngMemAlloc(size_t{3} << 31), nullptr);   // 6 GiB, refused by the hook
    SetAllocFailureForTesting(0);
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 4u);
    const std::regex memory(R"(^png \[511\] mem : \d+/\d+$)");
    EXPECT_TRUE(std::regex_match(lines[0].substr(24), memory)) << lines[0];
    EXPECT_EQ(lines[1].substr(24), "png alloc error : 1234");
    EXPECT_TRUE(std::regex_match(lines[2].substr(24), memory)) << lines[2];
    EXPECT_EQ(lines[3].substr(24), "png alloc error : 2147483647");
}

TEST_F(DebugLogTest, LongMessageIsCutToOneLine) {
    std::string big(20000, 'x');
    DebugLog("%s", big.c_str());
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 24u + 9999u);
}

TEST_F(DebugLogTest, CutNeverSplitsAKoreanCharacter) {
    std::string text = std::string(9998, 'a') + "가";  // the syllable would straddle the limit
    DebugLog("%s", text.c_str());
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 24u + 9998u);
}

TEST_F(DebugLogTest, TwoThreadsWriteWholeLines) {
    auto writer = [](char c) {
        std::string body(200, c);
        for (int i = 0; i < 1000; ++i) DebugLog("%s", body.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 2000u);
    for (const auto& l : lines) {
        ASSERT_TRUE(std::regex_search(l, kPrefix)) << l;
        std::string body = l.substr(24);
        ASSERT_TRUE(body == std::string(200, 'a') || body == std::string(200, 'b'));
    }
}

// The file kept open is given up once it is removed or moved away: the next line goes
// to a file at the name again, and the moved file gets nothing more.
TEST_F(DebugLogTest, ARemovedOrMovedFileIsOpenedAnew) {
    DebugLog("one");
    ASSERT_EQ(unlink(dir.sub("__DEBUG__.txt").c_str()), 0);
    DebugLog("two");
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "two");

    ASSERT_EQ(rename(dir.sub("__DEBUG__.txt").c_str(), dir.sub("kept.txt").c_str()), 0);
    DebugLog("three");
    lines = Lines(logText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "three");

    // Another file given the name: the lines go on at its end.
    tdtest::WriteHostFile(dir.sub("other.txt"), "put there\n");
    ASSERT_EQ(rename(dir.sub("other.txt").c_str(), dir.sub("__DEBUG__.txt").c_str()), 0);
    DebugLog("four");
    lines = Lines(logText());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "put there");
    EXPECT_EQ(lines[1].substr(24), "four");
    lines = Lines(ReadHostFile(dir.sub("kept.txt")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "two");
}

TEST_F(DebugLogTest, TraceLogWritesWithoutLineEndsOnlyWhileOpen) {
    SetHomeDirectory("E:");
    TraceLog("dropped");
    ASSERT_NE(OpenTraceLog(), nullptr);
    TraceLog("a%d", 1);
    TraceLog("b");
    CloseTraceLog();
    TraceLog("dropped too");
    EXPECT_EQ(ReadHostFile(dir.sub("log.txt")), "a1b");
}

// A hard link to another file planted at a log's name: the trace log is made new, so
// the other file keeps its bytes; the debug log, which adds to a file it finds at its
// name, adds nothing to one that has another name.
TEST_F(DebugLogTest, AHardLinkAtALogsNameKeepsItsFile) {
    const std::string other = dir.sub("other.txt");
    tdtest::WriteHostFile(other, "someone's file\n");
    SetHomeDirectory("E:");
    ASSERT_EQ(link(other.c_str(), dir.sub("log.txt").c_str()), 0);
    ASSERT_NE(OpenTraceLog(), nullptr);
    TraceLog("traced");
    CloseTraceLog();
    EXPECT_EQ(ReadHostFile(dir.sub("log.txt")), "traced");
    EXPECT_EQ(ReadHostFile(other), "someone's file\n");

    DebugLog("one");
    ASSERT_EQ(unlink(dir.sub("__DEBUG__.txt").c_str()), 0);
    ASSERT_EQ(link(other.c_str(), dir.sub("__DEBUG__.txt").c_str()), 0);
    DebugLog("two");
    EXPECT_EQ(ReadHostFile(other), "someone's file\n");
    // Once the name is a file of its own again, the lines go on there.
    ASSERT_EQ(unlink(dir.sub("__DEBUG__.txt").c_str()), 0);
    DebugLog("three");
    auto lines = Lines(logText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(24), "three");
}

}  // namespace
