#include "platform/file_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;
namespace fs = std::filesystem;

class FileTreeTest : public ::testing::Test {
protected:
    void SetUp() override { table.set("E: type=removable fs=FAT32 root=" + card.path() + "\n"); }
    // Writes `bytes` under the part name, then gives it its name.
    bool Put(plat::FileTree& w, const char* rel, const std::string& bytes, const char* part) {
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
TEST_F(FileTreeTest, NamesAreFoundWithoutRegardToCaseAndReplaced) {
    tdtest::MakeHostDirs(card.sub("navi/data"));
    WriteHostFile(card.sub("navi/data/MAP.BIN"), "old");
    plat::FileTree w;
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

// A hard link at a name the run creates: the file is made new, and the other file
// keeps its bytes.
TEST_F(FileTreeTest, AFileCreatedOverAHardLinkIsNew) {
    tdtest::TempDir elsewhere;
    WriteHostFile(elsewhere.sub("other.bin"), "someone's file");
    tdtest::MakeHostDirs(card.sub("DATA"));
    ASSERT_EQ(link(elsewhere.sub("other.bin").c_str(), card.sub("DATA/map.bin").c_str()), 0);
    plat::FileTree w;
    ASSERT_TRUE(w.begin("E:\\"));
    ASSERT_TRUE(w.makeParent("DATA\\map.bin"));
    plat::File f;
    ASSERT_TRUE(w.create("DATA\\map.bin", &f));
    EXPECT_EQ(f.write("new", 3), 3);
    f.close();
    EXPECT_EQ(ReadHostFile(card.sub("DATA/map.bin")), "new");
    EXPECT_EQ(ReadHostFile(elsewhere.sub("other.bin")), "someone's file");
}

// Nothing is written through a link, and a read-only file is not replaced.
TEST_F(FileTreeTest, LinksAndReadOnlyFilesAreRefused) {
    tdtest::TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), card.sub("NAVI").c_str()), 0);
    tdtest::MakeHostDirs(card.sub("DATA"));
    ASSERT_EQ(symlink(elsewhere.sub("f").c_str(), card.sub("DATA/part").c_str()), 0);
    WriteHostFile(card.sub("DATA/keep.bin"), "keep");
    chmod(card.sub("DATA/keep.bin").c_str(), 0444);
    plat::FileTree w;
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

// A tree read from: names in any case, what the open file is with it, and nothing
// through a link nor from anything but a regular file (a FIFO fails at once).
TEST_F(FileTreeTest, FilesAreReadInAnyCaseAndNeverThroughALink) {
    tdtest::TempDir elsewhere;
    WriteHostFile(elsewhere.sub("secret"), "secret");
    tdtest::MakeHostDirs(card.sub("navi/data"));
    WriteHostFile(card.sub("navi/data/MAP.BIN"), "mapbytes");
    ASSERT_EQ(symlink(elsewhere.path().c_str(), card.sub("navi/linked").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.sub("secret").c_str(), card.sub("navi/data/link.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(card.sub("navi/data/pipe.bin").c_str(), 0600), 0);
    plat::FileTree r;
    ASSERT_TRUE(r.begin("E:\\"));

    plat::File f;
    plat::FileInfo info;
    ASSERT_TRUE(r.openRead("\\NAVI\\DATA\\map.bin", &f, &info));
    EXPECT_EQ(info.size, 8u);
    char bytes[16] = {};
    EXPECT_EQ(f.read(bytes, sizeof bytes), 8);
    EXPECT_STREQ(bytes, "mapbytes");
    f.close();

    const struct {
        const char* rel;
        DWORD error;
    } refused[] = {
        {"NAVI\\DATA\\none.bin", plat::kErrFileNotFound},
        {"NAVI\\OTHER\\x.bin", plat::kErrPathNotFound},
        {"NAVI\\LINKED\\secret", plat::kErrCantAccessFile},
        {"NAVI\\DATA\\link.bin", plat::kErrCantAccessFile},
        {"NAVI\\DATA\\pipe.bin", plat::kErrAccessDenied},
        {"NAVI\\DATA", plat::kErrAccessDenied},
        {"NAVI\\..\\..\\x.bin", plat::kErrInvalidName},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.rel);
        EXPECT_FALSE(r.openRead(c.rel, &f, nullptr));
        EXPECT_EQ(plat::GetLastError(), c.error);
        EXPECT_FALSE(f.isOpen());
    }
}

// A file written before it has its name: nothing under that name (an older file
// stays) until it is named, nothing at all when it is dropped, and a part an earlier
// run left goes. Both ways: a file without a name, and a part name where the card's
// file system keeps no file without one.
TEST_F(FileTreeTest, AFileHasNoNameUntilItIsNamed) {
    tdtest::TempDir elsewhere;
    for (const bool partNames : {false, true}) {
        SCOPED_TRACE(partNames ? "with part names" : "without a name");
        fs::remove_all(card.path());
        tdtest::MakeHostDirs(card.sub("navi"));
        WriteHostFile(card.sub("navi/MAP.BIN"), "old");
        WriteHostFile(card.sub("navi/~PART"), "left by a killed run");
        ASSERT_EQ(symlink(elsewhere.sub("f").c_str(), card.sub("navi/~part2").c_str()), 0);
        WriteHostFile(card.sub("navi/keep.bin"), "keep");
        chmod(card.sub("navi/keep.bin").c_str(), 0444);
        plat::SetFaultHookForTesting([partNames](const char* op, const std::string&) -> DWORD {
            return partNames && strcmp(op, "unnamed") == 0 ? (DWORD)plat::kErrAccessDenied : 0u;
        });
        plat::FileTree w;
        ASSERT_TRUE(w.begin("E:\\"));
        plat::File f;
        ASSERT_TRUE(w.makeParent("NAVI\\map.bin"));
        ASSERT_TRUE(w.createUnnamed("NAVI\\map.bin", "~part", &f));
        ASSERT_EQ(f.write("new", 3), 3);
        std::map<std::string, std::string> before = {{"navi/MAP.BIN", "old"}, {"navi/keep.bin", "keep"}};
        if (partNames) before["navi/~PART"] = "new";
        auto tree = tdtest::HostTree(card.path());
        tree.erase("navi/~part2");
        EXPECT_EQ(tree, before);
        EXPECT_TRUE(w.name(&f));
        f.close();

        ASSERT_TRUE(w.createUnnamed("NAVI\\gone.bin", "~part2", &f));
        ASSERT_EQ(f.write("x", 1), 1);
        w.drop(&f);
        EXPECT_FALSE(f.isOpen());
        // A read-only file is not replaced, and its part does not stay either.
        ASSERT_TRUE(w.createUnnamed("navi\\KEEP.BIN", "~part", &f));
        EXPECT_FALSE(w.name(&f));
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrAccessDenied);
        w.drop(&f);
        ASSERT_TRUE(w.createUnnamed("NAVI\\b.bin", "~part", &f));
        ASSERT_EQ(f.write("b", 1), 1);
        EXPECT_TRUE(w.name(&f));
        f.close();
        EXPECT_EQ(tdtest::HostTree(card.path()), (std::map<std::string, std::string>{
                                                     {"navi/MAP.BIN", "new"},
                                                     {"navi/b.bin", "b"},
                                                     {"navi/keep.bin", "keep"},
                                                 }));
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));

        EXPECT_FALSE(w.createUnnamed("OTHER\\x.bin", "~part", &f));
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrPathNotFound);
        EXPECT_FALSE(w.createUnnamed("NAVI\\x.bin", "..", &f));
        EXPECT_EQ(plat::GetLastError(), (DWORD)plat::kErrInvalidName);
        EXPECT_FALSE(w.name(&f));
        plat::SetFaultHookForTesting(nullptr);
        chmod(card.sub("navi/keep.bin").c_str(), 0644);
    }
}

// A file the run gave the part name as its own is no part an earlier run left: a later
// file of its folder never removes it, new or replacing another, and fails where it
// cannot go past it. Both ways, as above.
TEST_F(FileTreeTest, AFileThisRunNamedIsNeverTakenForALeftoverPart) {
    for (const bool partNames : {false, true}) {
        SCOPED_TRACE(partNames ? "with part names" : "without a name");
        fs::remove_all(card.path());
        tdtest::MakeHostDirs(card.sub("d"));
        WriteHostFile(card.sub("d/old.bin"), "old");
        plat::SetFaultHookForTesting([partNames](const char* op, const std::string&) -> DWORD {
            return partNames && strcmp(op, "unnamed") == 0 ? (DWORD)plat::kErrAccessDenied : 0u;
        });
        plat::FileTree w;
        ASSERT_TRUE(w.begin("E:\\"));
        plat::File f;
        ASSERT_TRUE(w.makeParent("D\\~part"));
        ASSERT_TRUE(w.createUnnamed("D\\~part", "~part", &f));
        ASSERT_EQ(f.write("mine", 4), 4);
        ASSERT_TRUE(w.name(&f));
        f.close();
        for (const char* rel : {"D\\x.bin", "D\\old.bin"}) {
            SCOPED_TRACE(rel);
            if (w.createUnnamed(rel, "~part", &f)) {
                ASSERT_EQ(f.write("new", 3), 3);
                if (!w.name(&f)) w.drop(&f);
                f.close();
            }
            EXPECT_EQ(ReadHostFile(card.sub("d/~part")), "mine");
        }
        plat::SetFaultHookForTesting(nullptr);
        auto tree = tdtest::HostTree(card.path());
        EXPECT_EQ(tree["d/~part"], "mine");
        EXPECT_EQ(tree["d/old.bin"], "old");
        // A new file needs no part name where the file system keeps unnamed files.
        if (!partNames) {
            EXPECT_EQ(tree["d/x.bin"], "new");
        }
    }
}

}  // namespace
