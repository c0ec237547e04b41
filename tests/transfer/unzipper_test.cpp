// Unpacking zip archives written by minizip's own writer.
#include "transfer/unzipper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/time.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace {

using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;
using tdtest::ZipEntry;

class UnzipperTest : public ::testing::Test {
protected:
    void SetUp() override { volumes.set("E: type=removable fs=FAT32 serial=1234 root=" + dir.path() + "\n"); }
    std::string Host(const std::string& rel) const { return dir.sub(rel); }
    // Writes the archive as E:\<name>.
    std::string Zip(const std::string& name, const std::vector<ZipEntry>& entries) {
        EXPECT_TRUE(tdtest::WriteZip(Host(name), entries));
        return "E:\\" + name;
    }

    tdtest::TempDir dir;
    tdtest::VolumeTable volumes;
};

ZipEntry File(const std::string& name, const std::string& data) {
    ZipEntry e;
    e.name = name;
    e.data = data;
    return e;
}

ZipEntry Folder(const std::string& name) {
    ZipEntry e;
    e.name = name;
    e.folderAttribute = true;
    return e;
}

TEST_F(UnzipperTest, FolderEntryAndFileWithItsDateAndTime) {
    ZipEntry file = File("maps/seoul.bin", std::string(5000, 'k') + "end");
    file.year = 2019, file.month = 7, file.day = 4, file.hour = 13, file.minute = 45, file.second = 30;
    ZipEntry unixFolder;   // a folder by its name alone, as archives made on Unix hold them
    unixFolder.name = "empty/";
    const std::string zip = Zip("a.zip", {Folder("maps/"), file, unixFolder});

    CUnzipper unzipper(zip.c_str());
    EXPECT_STREQ(unzipper.GetOutputFolder(), "E:\\");
    ASSERT_EQ(unzipper.GetFileCount(), 3);
    UZ_FILE_INFO info;
    ASSERT_TRUE(unzipper.GetFileInfoAt(1, &info));
    EXPECT_STREQ(info.name, "maps\\seoul.bin");
    EXPECT_EQ(info.uncompressedSize, 5003u);
    EXPECT_FALSE(info.isFolder);
    ASSERT_TRUE(unzipper.GetFileInfoAt(2, &info));
    EXPECT_TRUE(info.isFolder);

    ASSERT_TRUE(unzipper.UnzipAll("E:\\out"));
    EXPECT_TRUE(HostExists(Host("out/empty")));
    EXPECT_EQ(ReadHostFile(Host("out/maps/seoul.bin")), file.data);
    plat::FileInfo fi;
    ASSERT_TRUE(plat::GetFileInfo("E:\\out\\maps\\seoul.bin", &fi));
    FILETIME local;
    SYSTEMTIME st;
    ASSERT_TRUE(plat::FileTimeToLocalFileTime(&fi.lastWriteTime, &local));
    ASSERT_TRUE(plat::FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond}),
              std::vector<int>({2019, 7, 4, 13, 45, 30}));

    // UnzipTo: an unzipper of its own with that output folder.
    EXPECT_TRUE(CUnzipper::UnzipTo(zip.c_str(), "E:\\to", false));
    EXPECT_TRUE(HostExists(Host("to/maps/seoul.bin")));
}

TEST_F(UnzipperTest, FlatModeLetsTheLaterEntryWin) {
    const std::string zip = Zip("flat.zip", {File("a/same.txt", "first"), File("b/c/same.txt", "second")});
    CUnzipper unzipper;
    ASSERT_TRUE(unzipper.OpenZip(zip.c_str(), "E:\\flat"));
    ASSERT_TRUE(unzipper.Unzip(true));
    EXPECT_EQ(ReadHostFile(Host("flat/same.txt")), "second");
    EXPECT_FALSE(HostExists(Host("flat/a")));
}

TEST_F(UnzipperTest, NavigationAndOutputFolder) {
    const std::string zip =
        Zip("nav.zip", {File("Doc/Read.TXT", "r"), File("x.bin", "b"), File("more/two.txt", "t")});
    CUnzipper unzipper(zip.c_str());
    UZ_FILE_INFO info;
    EXPECT_FALSE(unzipper.GotoFile(3));   // the entry count
    EXPECT_FALSE(unzipper.GotoFile(-1));
    ASSERT_TRUE(unzipper.GotoFile(2));
    ASSERT_TRUE(unzipper.GetFileInfo(&info));
    EXPECT_STREQ(info.name, "more\\two.txt");

    ASSERT_TRUE(unzipper.GotoFirstFile("txt"));
    ASSERT_TRUE(unzipper.GetFileInfo(&info));
    EXPECT_STREQ(info.name, "Doc\\Read.TXT");
    ASSERT_TRUE(unzipper.GotoNextFile(".txt"));
    ASSERT_TRUE(unzipper.GetFileInfo(&info));
    EXPECT_STREQ(info.name, "more\\two.txt");
    EXPECT_FALSE(unzipper.GotoNextFile("txt"));

    EXPECT_TRUE(unzipper.FindFile("doc\\read.txt", false));
    EXPECT_FALSE(unzipper.FindFile("two.txt", false));
    ASSERT_TRUE(unzipper.FindFile("TWO.txt", true));
    ASSERT_TRUE(unzipper.GetFileInfo(&info));
    EXPECT_STREQ(info.name, "more\\two.txt");

    WriteHostFile(Host("plain"), "x");
    ASSERT_TRUE(unzipper.SetOutputFolder("E:\\o1"));
    EXPECT_FALSE(unzipper.SetOutputFolder("E:\\plain"));
    EXPECT_STREQ(unzipper.GetOutputFolder(), "E:\\o1");
    ASSERT_TRUE(unzipper.UnzipFileAt(1));
    EXPECT_EQ(ReadHostFile(Host("o1/x.bin")), "b");

    EXPECT_TRUE(unzipper.Close());
    EXPECT_EQ(unzipper.GetFileCount(), 0);
    EXPECT_FALSE(unzipper.UnzipCurrentFile());
    EXPECT_FALSE(unzipper.OpenZip("E:\\missing.zip", nullptr));
    WriteHostFile(Host("junk.zip"), "PK not an archive");
    EXPECT_FALSE(unzipper.OpenZip("E:\\junk.zip", nullptr));
}

TEST_F(UnzipperTest, EntriesThatWouldLeaveTheFolderAreRefused) {
    for (const char* name : {"../evil", "/abs", "C:\\x", "a/../../evil", "a\\..\\evil", "ctl\x01name", "./a/b"}) {
        SCOPED_TRACE(name);
        const std::string zip = Zip("bad.zip", {File("ok.txt", "fine"), File(name, "bad")});
        CUnzipper unzipper(zip.c_str());
        EXPECT_FALSE(unzipper.UnzipAll("E:\\t\\in"));
        EXPECT_TRUE(HostExists(Host("t/in/ok.txt")));   // what came before stays
        EXPECT_FALSE(unzipper.UnzipFileAt(1, "E:\\t\\in", true));
        EXPECT_FALSE(HostExists(Host("t/evil")));
        EXPECT_FALSE(HostExists(Host("evil")));
        EXPECT_FALSE(HostExists(Host("t/in/evil")));
        EXPECT_FALSE(HostExists(Host("abs")));
    }
}

TEST_F(UnzipperTest, DataPastTheDeclaredSizeFailsAndLeavesNothing) {
    ZipEntry bomb = File("bomb.bin", std::string(1 << 20, '\0'));
    bomb.declaredSize = 100;
    const std::string zip = Zip("bomb.zip", {bomb});
    CUnzipper unzipper(zip.c_str());
    EXPECT_FALSE(unzipper.UnzipAll("E:\\b"));
    EXPECT_FALSE(HostExists(Host("b/bomb.bin")));

    // A damaged entry (its CRC does not match) is removed as well.
    ZipEntry liar = File("short.bin", "abcdef");
    liar.declaredSize = 3;
    const std::string zip2 = Zip("liar.zip", {liar});
    EXPECT_FALSE(CUnzipper::UnzipTo(zip2.c_str(), "E:\\c", false));
    EXPECT_FALSE(HostExists(Host("c/short.bin")));

    // An empty archive unpacks nothing and says so.
    const std::string empty = Zip("empty.zip", {});
    CUnzipper e(empty.c_str());
    EXPECT_EQ(e.GetFileCount(), 0);
    EXPECT_FALSE(e.Unzip());
}

}  // namespace

// Flat, the files land in the folder itself and the archive's folder entries make no
// folder there; unpacked as a tree the same archive makes them.
TEST_F(UnzipperTest, FlatModeMakesNoFolderOfAFolderEntry) {
    const std::string zip = Zip("tree.zip", {Folder("maps/"), File("maps/seoul.bin", "s"), Folder("empty/")});
    EXPECT_TRUE(CUnzipper::UnzipTo(zip.c_str(), "E:\\flat", true));
    EXPECT_EQ(ReadHostFile(Host("flat/seoul.bin")), "s");
    EXPECT_FALSE(HostExists(Host("flat/maps")));
    EXPECT_FALSE(HostExists(Host("flat/empty")));
    EXPECT_TRUE(CUnzipper::UnzipTo(zip.c_str(), "E:\\tree", false));
    EXPECT_EQ(ReadHostFile(Host("tree/maps/seoul.bin")), "s");
    EXPECT_TRUE(HostExists(Host("tree/empty")));
}
