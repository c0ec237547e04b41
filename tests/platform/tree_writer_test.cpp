#include "platform/tree_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;
namespace fs = std::filesystem;

class TreeWriterTest : public ::testing::Test {
protected:
    void SetUp() override { table.set("E: type=removable fs=FAT32 root=" + card.path() + "\n"); }
    // Writes `bytes` under the part name, then gives it its name.
    bool Put(plat::TreeWriter& w, const char* rel, const std::string& bytes, const char* part) {
        plat::File f;
        if (!w.makeParent(rel) || !w.create(part, &f)) return false;
        bool ok = f.write(bytes.data(), bytes.size()) == (int64_t)bytes.size();
        f.close();
        return ok && w.rename(part, rel);
    }
    tdtest::TempDir card;
    tdtest::VolumeTable table;
};

// Folders and files the run makes keep its case; ones already there are found in any
// case and replaced, as on the card's own file system.
TEST_F(TreeWriterTest, NamesAreFoundWithoutRegardToCaseAndReplaced) {
    tdtest::MakeHostDirs(card.sub("navi/data"));
    WriteHostFile(card.sub("navi/data/MAP.BIN"), "old");
    plat::TreeWriter w;
    ASSERT_TRUE(w.begin("E:\\"));
    EXPECT_TRUE(Put(w, "\\NAVI\\DATA\\map.bin", "new", "NAVI\\DATA\\~part"));
    EXPECT_TRUE(Put(w, "/NAVI/Voice/v.dat", "vv", "NAVI/Voice/~part"));
    EXPECT_TRUE(Put(w, "NAVI\\VOICE\\w.dat", "ww", "NAVI\\VOICE\\~part"));
    EXPECT_EQ(tdtest::HostTree(card.path()), (std::map<std::string, std::string>{
                                                 {"navi/data/MAP.BIN", "new"},
                                                 {"navi/Voice/v.dat", "vv"},
                                                 {"navi/Voice/w.dat", "ww"},
                                             }));
    // Files it does not know: a name not there, a folder not made, a name that climbs.
    plat::File f;
    EXPECT_TRUE(w.remove("NAVI\\DATA\\none.bin"));
    EXPECT_FALSE(w.create("OTHER\\x.bin", &f));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrPathNotFound);
    EXPECT_FALSE(w.makeParent("NAVI\\..\\..\\x.bin"));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrInvalidName);
}

// Nothing is written through a link, and a read-only file is not replaced.
TEST_F(TreeWriterTest, LinksAndReadOnlyFilesAreRefused) {
    tdtest::TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), card.sub("NAVI").c_str()), 0);
    tdtest::MakeHostDirs(card.sub("DATA"));
    ASSERT_EQ(symlink(elsewhere.sub("f").c_str(), card.sub("DATA/part").c_str()), 0);
    WriteHostFile(card.sub("DATA/keep.bin"), "keep");
    chmod(card.sub("DATA/keep.bin").c_str(), 0444);
    plat::TreeWriter w;
    ASSERT_TRUE(w.begin("E:\\"));
    plat::File f;
    EXPECT_FALSE(w.makeParent("NAVI\\a\\b.bin"));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrCantAccessFile);
    ASSERT_TRUE(w.makeParent("DATA\\x.bin"));
    EXPECT_FALSE(w.create("DATA\\part", &f));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrCantAccessFile);
    EXPECT_FALSE(Put(w, "DATA\\keep.bin", "new", "DATA\\~part"));
    EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
    EXPECT_EQ(ReadHostFile(card.sub("DATA/keep.bin")), "keep");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
