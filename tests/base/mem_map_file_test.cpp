#include <gtest/gtest.h>
#include <unistd.h>

#include "base/mem_map_file.h"
#include "tests/support/temp_dir.h"

using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

namespace {

std::vector<std::pair<std::string, int>> g_errors;
void Record(const char* message, int code) { g_errors.push_back({message, code}); }

class MemMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.set("E: type=fixed root=" + dir.path() + "\n");
        WriteHostFile(dir.sub("empty"), "");
        WriteHostFile(dir.sub("twelve"), "0123456789ab");
        CMemMapFile::SetErrorSinkForTesting(Record);
        g_errors.clear();
    }
    void TearDown() override { CMemMapFile::SetErrorSinkForTesting(nullptr); }
    std::string lastError() const { return g_errors.empty() ? "" : g_errors.back().first; }
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
};

TEST_F(MemMapTest, EmptyFileMissingFileAndDoubleOpen) {
    CMemMapFile m;
    EXPECT_EQ(m.open("E:\\empty", "r"), 0);
    EXPECT_EQ(lastError(), "m_hMap");
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.open("E:\\missing", "r"), 0);
    EXPECT_EQ(lastError(), "E:\\missing");
    ASSERT_EQ(m.open("E:\\twelve", "r"), 1);
    EXPECT_EQ(m.open("E:\\twelve", "r"), 0);
    EXPECT_EQ(lastError(), "already open!");
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.open(nullptr, "r"), 0);
}

// Size and position are int: a file larger than they can hold (here 3 GiB, kept
// sparse) is refused at the open instead of reading as a negative size.
TEST_F(MemMapTest, AFileLargerThanThePositionHoldsIsRefused) {
    const std::string big = dir.sub("big");
    tdtest::WriteHostFile(big, "");
    ASSERT_EQ(truncate(big.c_str(), 3ll << 30), 0);
    CMemMapFile m;
    EXPECT_EQ(m.open("E:\\big", "r"), 0);
    EXPECT_EQ(lastError(), "m_hMap");
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(m.seek(0, 2), -1);
    ASSERT_EQ(truncate(big.c_str(), 0x7FFFFFFFll), 0);   // the largest it takes
    ASSERT_EQ(m.open("E:\\big", "r"), 1);
    EXPECT_EQ(m.getSize(), 0x7FFFFFFF);
    EXPECT_EQ(m.seek(0, 2), 0x7FFFFFFF);
    m.close();
}

TEST_F(MemMapTest, ReadsAreCutAtTheEnd) {
    CMemMapFile m;
    ASSERT_EQ(m.open("E:\\twelve", "R"), 1);
    char buf[64] = {};
    EXPECT_EQ(m.read(buf, 4, 10, 0), 12);
    EXPECT_EQ(std::string(buf, 12), "0123456789ab");
    EXPECT_EQ(m.read(buf, 2, 1, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "45");
    EXPECT_EQ(m.getPosition(), 6);
    EXPECT_EQ(m.read(buf, 0, 1, 0), -1);
}

TEST_F(MemMapTest, WritesAreAllOrNothingAndReachTheFile) {
    CMemMapFile m;
    ASSERT_EQ(m.open("E:\\twelve", "w"), 1);
    EXPECT_EQ(m.seek(8, 0), 8);
    EXPECT_EQ(m.write("WXYZ", 1, 4, 0), 4);  // exactly the rest
    EXPECT_EQ(m.write("A", 1, 1, 0), 0);     // one byte more
    EXPECT_EQ(lastError(), "overflow write");
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors.back().second, -1);
    EXPECT_FALSE(m.isOpen());
    EXPECT_EQ(ReadHostFile(dir.sub("twelve")), "01234567WXYZ");
    EXPECT_EQ(m.write("A", 1, 1, 0), -1);  // closed
}

TEST_F(MemMapTest, SeekRules) {
    struct {
        int offset, origin;
        int result;
        const char* error;
        int code;
    } cases[] = {
        {0, 2, 12, nullptr, 0},  {12, 0, 12, nullptr, 0}, {-1, 0, 0, "error offset value!", -5},
        {13, 0, 0, "offset underflow!", -6}, {1, 2, 0, "error offset value!", -3},
        {-13, 2, 0, "offset underflow!", -4}, {5, 9, 0, "error SEEK_POS !", -6},
        {13, 1, 0, "Offset overflow!", -2},  {-1, 1, 0, "offset underflow!", -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        g_errors.clear();
        CMemMapFile m;
        ASSERT_EQ(m.open("E:\\twelve", "r"), 1);
        EXPECT_EQ(m.seek(c.offset, c.origin), c.result);
        if (c.error) {
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_EQ(g_errors[0].first, c.error);
            EXPECT_EQ(g_errors[0].second, c.code);
            EXPECT_FALSE(m.isOpen());
        } else {
            EXPECT_TRUE(g_errors.empty());
        }
    }
}

TEST_F(MemMapTest, ClearFileAndFileSize) {
    CMemMapFile m;
    EXPECT_EQ(m.getFileSize("E:\\twelve"), 12);
    EXPECT_EQ(m.getFileSize("E:\\nope"), 0);
    EXPECT_EQ(lastError(), "E:\\nope getFileSize(...) fail!");
    EXPECT_EQ(m.clearFile("E:\\twelve", 5), 1);
    EXPECT_EQ(ReadHostFile(dir.sub("twelve")), std::string(5, '\0') + "56789ab");
    EXPECT_EQ(m.clearFile("E:\\twelve", 0), 1);
    EXPECT_EQ(ReadHostFile(dir.sub("twelve")), std::string(12, '\0'));
    EXPECT_EQ(m.clearFile("E:\\nope", 0), 0);
    EXPECT_EQ(lastError(), "E:\\nope  clear file fail!");
}

}  // namespace
