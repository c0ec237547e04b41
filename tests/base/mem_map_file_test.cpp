#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/mem_map_file.h"
#include "platform/errors.h"
#include "platform/files.h"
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
    // Its size does not fit the answer either: a failure, not the largest int.
    for (long long size : {3ll << 30, 1ll << 31}) {
        ASSERT_EQ(truncate(big.c_str(), size), 0);
        g_errors.clear();
        EXPECT_EQ(m.getFileSize("E:\\big"), 0) << size;
        EXPECT_EQ(lastError(), "E:\\big getFileSize(...) fail!");
    }
    ASSERT_EQ(truncate(big.c_str(), 0x7FFFFFFFll), 0);   // the largest it takes
    EXPECT_EQ(m.getFileSize("E:\\big"), 0x7FFFFFFF);
    ASSERT_EQ(m.open("E:\\big", "r"), 1);
    EXPECT_EQ(m.getSize(), 0x7FFFFFFF);
    EXPECT_EQ(m.seek(0, 2), 0x7FFFFFFF);
    m.close();
}

// A view opened "r" takes no write, and nothing is read into no buffer: both are
// refused (-1) and leave the file open and as it was.
TEST_F(MemMapTest, AReadOnlyViewTakesNoWriteAndNoBufferIsRefused) {
    CMemMapFile m;
    ASSERT_EQ(m.open("E:\\twelve", "r"), 1);
    EXPECT_EQ(m.write("AB", 1, 2, 0), -1);
    EXPECT_EQ(m.write("AB", 1, 2, 4), -1);
    EXPECT_EQ(m.read(nullptr, 1, 4, 0), -1);
    EXPECT_EQ(m.read(nullptr, 4, 1, 2), -1);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_TRUE(m.isOpen());
    EXPECT_EQ(m.getPosition(), 0);
    char buf[4] = {};
    EXPECT_EQ(m.read(buf, 1, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    m.close();
    EXPECT_EQ(ReadHostFile(dir.sub("twelve")), "0123456789ab");

    CMemMapFile w;
    ASSERT_EQ(w.open("E:\\twelve", "r+"), 1);   // anything but "r" writes
    EXPECT_EQ(w.read(nullptr, 1, 1, 0), -1);
    EXPECT_EQ(w.write("AB", 1, 2, 0), 2);
}

// flush hands the view to the file system's flush of the mapped file (the file layer's
// hook sees it, once per flush) and answers 1; a flush that fails answers 0; a closed
// file has nothing to flush.
TEST_F(MemMapTest, FlushWritesTheViewOut) {
    std::vector<std::string> flushed;
    DWORD refuse = 0;
    plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
        if (strcmp(op, "flush") != 0) return 0;
        flushed.push_back(path);
        return refuse;
    });
    struct HookGone {
        ~HookGone() { plat::SetFaultHookForTesting(nullptr); }
    } undo;
    CMemMapFile m;
    EXPECT_EQ(m.flush(), 0);
    EXPECT_TRUE(flushed.empty());
    ASSERT_EQ(m.open("E:\\twelve", "w"), 1);
    EXPECT_EQ(m.write("XY", 1, 2, 3), 2);
    EXPECT_EQ(m.flush(), 1);
    EXPECT_EQ(flushed, std::vector<std::string>{dir.sub("twelve")});
    EXPECT_EQ(ReadHostFile(dir.sub("twelve")), "012XY56789ab");
    refuse = plat::kErrWriteFault;
    EXPECT_EQ(m.flush(), 0);
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrWriteFault);
    EXPECT_EQ(flushed.size(), 2u);
    m.close();
    EXPECT_EQ(m.flush(), 0);
    EXPECT_EQ(flushed.size(), 2u);
}

// Opens "E:\\cut" (three pages of 'c') for reading, cuts its file to `cutTo` bytes as
// another process would, and ends the process with 0 when a read of what is still
// there works and one of what is gone fails and closes the view.
void ReadAfterTheFileIsCut(const std::string& host, off_t cutTo) {
    CMemMapFile m;
    char buf[16] = {};
    bool ok = m.open("E:\\cut", "r") == 1 && m.read(buf, 1, 4, 0) == 4 && std::string(buf, 4) == "cccc";
    ok = ok && truncate(host.c_str(), cutTo) == 0;
    if (cutTo > 104) ok = ok && m.read(buf, 1, 4, 100) == 4 && std::string(buf, 4) == "cccc";
    g_errors.clear();
    ok = ok && m.read(buf, 1, 16, 2 * 4096 + 8) == 0 && !m.isOpen() &&
         g_errors == std::vector<std::pair<std::string, int>>{{"read fail!", -8}};
    _exit(ok ? 0 : 1);
}

// A view opened "r" whose file another process cuts short: a read of what is no
// longer there fails ("read fail!", -8) and closes the view, where a read of the
// mapped pages would end the program. Run in a child, which such an end would kill.
TEST_F(MemMapTest, AReadOfAViewWhoseFileWasCutShortFails) {
    const std::string host = dir.sub("cut");
    for (off_t cutTo : {(off_t)0, (off_t)4096}) {
        SCOPED_TRACE(cutTo);
        WriteHostFile(host, std::string(3 * 4096, 'c'));
        EXPECT_EXIT(ReadAfterTheFileIsCut(host, cutTo), ::testing::ExitedWithCode(0), "");
    }
}

// A path fits the 512-byte field with its terminator: 511 characters open, 512 are
// refused before anything is opened (no error to the sink).
TEST_F(MemMapTest, APathOf512CharactersIsRefused) {
    const std::string folder(200, 'f');
    tdtest::MakeHostDirs(dir.sub(folder + "/" + folder));
    const std::string prefix = "E:\\" + folder + "\\" + folder + "\\";
    for (size_t length : {size_t{511}, size_t{512}}) {
        SCOPED_TRACE(length);
        const std::string name(length - prefix.size(), 'x');
        WriteHostFile(dir.sub(folder + "/" + folder + "/" + name), "0123");
        const std::string path = prefix + name;
        ASSERT_EQ(path.size(), length);
        g_errors.clear();
        CMemMapFile m;
        EXPECT_EQ(m.open(path.c_str(), "r"), length == 511 ? 1 : 0);
        EXPECT_EQ(m.isOpen(), length == 511);
        EXPECT_TRUE(g_errors.empty());
    }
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
