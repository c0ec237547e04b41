/*
 * Checks folder deletion, sizing, copying, moving and whole-file helpers against real directories
 * on the host. A volume table presents a temporary directory as a drive letter, so each test
 * passes a Windows-form path to the code and then looks at the host side directly. The shared
 * fixture rebuilds one small tree for each test, with a link leading to a second directory that
 * must survive every deletion. The copy-into-itself cases use a disk of their own as F: instead,
 * because a move empties its source.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/folder_tree.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "tests/support/temp_dir.h"

using tdtest::HostExists;
using tdtest::MakeHostDirs;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

namespace {

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.set("E: type=removable fs=FAT32 root=" + card.path() + "\n");
        // top/ro.txt (read-only), top/.dot, top/a/b/c.tmp, top/a/d.txt, top/link -> outside
        MakeHostDirs(card.sub("top/a/b"));
        WriteHostFile(card.sub("top/ro.txt"), "r");
        // The last check of WholeFileHelpers relies on this mode: writing to the file must fail.
        chmod(card.sub("top/ro.txt").c_str(), 0444);
        WriteHostFile(card.sub("top/.dot"), "d");
        WriteHostFile(card.sub("top/a/b/c.tmp"), "ccc");
        WriteHostFile(card.sub("top/a/d.txt"), "dddd");
        WriteHostFile(card.sub("top/e.tmp"), "ee");
        WriteHostFile(outside.sub("keep.txt"), "keep");
        // The target lies outside the card, so a deletion that followed the link would show as a
        // missing keep.txt.
        symlink(outside.path().c_str(), card.sub("top/link").c_str());
    }
    // Members are destroyed in reverse order, so the table goes before the directories it points
    // to.
    tdtest::TempDir card, outside;
    tdtest::VolumeTable table;
};

TEST_F(FolderTreeTest, DepthZeroEmptiesAndKeepsTheFolderWithoutFollowingLinks) {
    EXPECT_EQ(DeleteFolderTree("E:\\top", 0), kTreeDeleted);
    EXPECT_TRUE(HostExists(card.sub("top")));
    plat::DirSearch s;
    plat::FindData d;
    ASSERT_TRUE(s.first("E:\\top\\*.*", &d));
    // first() has already filled d, so the loop counts before it calls next(). The "*.*" search
    // can also yield "." and "..", which an empty folder still has, so they are left out.
    int entries = 0;
    do entries += d.name != "." && d.name != "..";
    while (s.next(&d));
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(ReadHostFile(outside.sub("keep.txt")), "keep");
}

TEST_F(FolderTreeTest, DepthOneRemovesTheFolderAFileIsDeletedWithMinusOne) {
    // The trailing "\*.*" still names the folder top. Depth 1 takes the folder along with its
    // contents, where depth 0 kept it.
    EXPECT_EQ(DeleteFolderTree("E:\\top\\*.*", 1), kTreeDeleted);
    EXPECT_FALSE(HostExists(card.sub("top")));
    EXPECT_TRUE(HostExists(outside.sub("keep.txt")));
    WriteHostFile(card.sub("file.bin"), "x");
    // A plain file is deleted although the result is kTreeSearchFailed. A missing path gives the
    // same result, so a caller cannot tell the two apart without looking for the file.
    EXPECT_EQ(DeleteFolderTree("E:\\file.bin", 0), kTreeSearchFailed);
    EXPECT_FALSE(HostExists(card.sub("file.bin")));
    EXPECT_EQ(DeleteFolderTree("E:\\missing", 0), kTreeSearchFailed);
}

TEST_F(FolderTreeTest, AFailedDeletionIsReportedAndItsFolderStays) {
    // A nonzero return makes the operation fail with that error, and 0 lets it through. Only the
    // deletion of top/a/d.txt matches here.
    plat::SetFaultHookForTesting([](const char* op, const std::string& host) -> DWORD {
        return std::string(op) == "delete" && host.find("d.txt") != std::string::npos ? 5u : 0u;
    });
    EXPECT_EQ(DeleteFolderTree("E:\\top", 1), kTreeDeleteFailed);
    // The hook is set through a free function, not the fixture, so it is cleared by hand to keep
    // it out of later tests.
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_TRUE(HostExists(card.sub("top/a/d.txt")));
    // The failure on d.txt does not end the walk: its sibling folder b is still removed, while a
    // and top stay because they are not empty.
    EXPECT_FALSE(HostExists(card.sub("top/a/b")));
}

TEST_F(FolderTreeTest, ALinkAtTheTopIsNeverEntered) {
    // Emptying the link would mean emptying the folder it leads to, so depth 0 fails. Depth 1
    // succeeds by removing the link itself.
    EXPECT_EQ(DeleteFolderTree("E:\\top\\link", 0), kTreeDeleteFailed);
    EXPECT_TRUE(HostExists(outside.sub("keep.txt")));
    EXPECT_EQ(DeleteFolderTree("E:\\top\\link", 1), kTreeDeleted);
    EXPECT_FALSE(HostExists(card.sub("top/link")));
    EXPECT_TRUE(HostExists(outside.sub("keep.txt")));
}

TEST_F(FolderTreeTest, PatternDeletionAndStop) {
    plat::Event stop;
    // Set before the call, so the deletion must notice it before touching the first matching file.
    stop.set();
    EXPECT_FALSE(DeleteFolderContents("E:\\top", true, "*.tmp", &stop, false));
    EXPECT_TRUE(HostExists(card.sub("top/e.tmp")));

    EXPECT_TRUE(DeleteFolderContents("E:\\top", true, "*.tmp", nullptr, false));
    EXPECT_FALSE(HostExists(card.sub("top/e.tmp")));
    EXPECT_FALSE(HostExists(card.sub("top/a/b/c.tmp")));
    // b held only c.tmp and is now empty, yet it stays: a pattern run removes matching files, not
    // folders.
    EXPECT_TRUE(HostExists(card.sub("top/a/b")));
    EXPECT_TRUE(HostExists(card.sub("top/a/d.txt")));
    EXPECT_TRUE(HostExists(card.sub("top/.dot")));
}

TEST_F(FolderTreeTest, SizeCopyMoveAndCreate) {
    // ro 1 + e.tmp 2 + d.txt 4 + c.tmp 3; .dot and the link are not counted.
    EXPECT_EQ(GetFolderSize("E:\\top", true, "", nullptr, false), 10.0);
    // Without subfolders only ro.txt and e.tmp count: 1 + 2 = 3.
    EXPECT_EQ(GetFolderSize("E:\\top", false, "", nullptr, false), 3.0);
    EXPECT_EQ(GetFolderSize("E:\\top\\ro.txt", true, "", nullptr, false), 0.0);
    plat::Event stop;
    stop.set();
    // A stopped count answers -1, which cannot be mistaken for the 0 given above for a path that
    // is no folder.
    EXPECT_EQ(GetFolderSize("E:\\top", true, "", &stop, false), -1.0);

    EXPECT_TRUE(CreateFolderPath("E:/x/y/z/"));
    EXPECT_TRUE(HostExists(card.sub("x/y/z")));
    EXPECT_FALSE(CreateFolderPath("\\\\server\\share\\dir"));

    EXPECT_TRUE(CopyFolder("E:\\top", "E:\\copy", true, "*.tmp", nullptr, false));
    EXPECT_TRUE(HostExists(card.sub("copy/e.tmp")));
    EXPECT_FALSE(HostExists(card.sub("copy/ro.txt")));
    EXPECT_TRUE(HostExists(card.sub("copy/a/d.txt")));  // below the top every file goes
    // The move empties the source but leaves the folder copy itself standing.
    EXPECT_TRUE(MoveFolderAll("E:\\copy", "E:\\moved", nullptr, false));
    EXPECT_TRUE(HostExists(card.sub("moved/a/b/c.tmp")));
    EXPECT_TRUE(HostExists(card.sub("copy")));
    EXPECT_FALSE(HostExists(card.sub("copy/a")));
    EXPECT_TRUE(DeleteFolder("E:\\moved", nullptr, false));
    EXPECT_FALSE(HostExists(card.sub("moved")));

    // RemoveBackslash takes the final space and one backslash, and keeps the space before it.
    // AddBackslash then drops that space before it appends, giving "E:\dir\".
    std::string p = "E:\\dir \\ ";
    RemoveBackslash(p);
    EXPECT_EQ(p, "E:\\dir ");
    AddBackslash(p);
    EXPECT_EQ(p, "E:\\dir\\");
}

// A target inside the source (however it is spelt or linked) would take its own copy
// in again at every level without end: refused before anything is made, and a move
// then deletes nothing. A folder whose name only begins like the source's is not
// inside it. Long names make a copy into itself end soon at the path limit.
TEST(FolderTreeCopy, ATargetInsideTheSourceIsRefused) {
    // sub exists inside the source and fresh does not, so both existing and new targets are tried.
    const std::string sub(100, 's'), fresh = "new" + std::string(100, 'n');
    struct Case {
        std::string target;
        bool refused;
    } cases[] = {
        {"F:\\src", true},
        {"F:\\src\\", true},
        {"F:\\src\\" + sub, true},
        {"F:\\src\\" + fresh, true},
        {"F:\\SRC\\" + fresh, true},    // the name found without regard to case
        {"F:\\src\\" + sub + "\\..\\" + fresh, true},
        {"F:\\linked\\" + fresh, true},   // a link to the source
        {"F:\\into\\" + fresh, true},     // a link to a folder inside it
        {"F:\\srcb", false},
        {"F:\\other\\src", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        tdtest::TempDir disk;
        tdtest::VolumeTable table;
        table.set("F: type=fixed root=" + disk.path() + "\n");
        MakeHostDirs(disk.sub("src/" + sub));
        WriteHostFile(disk.sub("src/one.txt"), "1");
        WriteHostFile(disk.sub("src/" + sub + "/two.txt"), "22");
        ASSERT_EQ(symlink(disk.sub("src").c_str(), disk.sub("linked").c_str()), 0);
        ASSERT_EQ(symlink(disk.sub("src/" + sub).c_str(), disk.sub("into").c_str()), 0);
        const auto before = tdtest::HostTree(disk.sub("src"));
        EXPECT_EQ(CopyFolderAll("F:\\src", c.target, nullptr, false), !c.refused);
        // In the accepted cases the move runs onto the copy just made, so it must cope with files
        // already at the target.
        EXPECT_EQ(MoveFolderAll("F:\\src", c.target, nullptr, false), !c.refused);
        if (c.refused) {
            EXPECT_EQ(tdtest::HostTree(disk.sub("src")), before) << "nothing made, nothing deleted";
        } else {
            // Dropping the three characters "F:\" leaves the host's relative path: "F:\other\src"
            // becomes "other/src".
            std::string copy = c.target.substr(3);
            std::replace(copy.begin(), copy.end(), '\\', '/');
            EXPECT_EQ(tdtest::HostTree(disk.sub(copy)), before);
            EXPECT_TRUE(tdtest::HostTree(disk.sub("src")).empty());
        }
    }
}

TEST_F(FolderTreeTest, WholeFileHelpers) {
    EXPECT_TRUE(DumpFileData("E:\\dump.bin", "abc", 3));
    EXPECT_EQ(ReadHostFile(card.sub("dump.bin")), ">>  filename:  E:\\dump.bin,  len:  3 \nabc");
    EXPECT_TRUE(WriteFileData("E:\\w.bin", "\x01\x02", 2));
    char buf[8];
    size_t got = 0;
    // A file shorter than the buffer is still a success; got tells how many of the 8 bytes are
    // filled.
    EXPECT_TRUE(ReadFileData("E:\\w.bin", buf, sizeof buf, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_FALSE(ReadFileData("E:\\none", buf, sizeof buf, &got));
    EXPECT_FALSE(WriteFileData("E:\\top\\ro.txt", "x", 1));
}

}  // namespace
