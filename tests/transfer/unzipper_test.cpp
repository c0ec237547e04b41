// Unpacking zip archives written by minizip's own writer.
#include "transfer/unzipper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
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

// Each file is written under a part name until it is whole: an entry of that name,
// in any folder, as a card compares names, is refused and fails the unpack; it would
// be taken for a part and lose its bytes to the next file. Names that only look like
// it pass.
TEST_F(UnzipperTest, AnEntryWithThePartNameIsRefused) {
    const struct {
        const char* name;
        bool flat;
        const char* lands;   // below the output folder; nullptr: refused
    } rows[] = {
        {"d/~tdunzip.tmp", false, nullptr},
        {"d/~TDUNZIP.TMP", false, nullptr},
        {"~tdunzip.tmp.", false, nullptr},
        {"d/~tdunzip.tmp", true, nullptr},
        {"d/~tdunzip.tmp/", false, nullptr},
        {"~tdunzip.tmp/e.txt", false, nullptr},
        {"~tdunzip.tmp/e.txt", true, "e.txt"},   // flat, the folder is dropped
        {"d/~tdunzip.tmp2", false, "d/~tdunzip.tmp2"},
        {"d/tdunzip.tmp", false, "d/tdunzip.tmp"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name + std::string(row.flat ? ", flat" : ""));
        std::filesystem::remove_all(Host("out"));
        const ZipEntry named = row.name[std::strlen(row.name) - 1] == '/' ? Folder(row.name) : File(row.name, "first");
        const std::string zip = Zip("part.zip", {named, File("d/x.txt", "second")});
        CUnzipper unzipper(zip.c_str());
        EXPECT_EQ(unzipper.UnzipAll("E:\\out", row.flat), row.lands != nullptr);
        if (row.lands) {
            EXPECT_EQ(ReadHostFile(Host(std::string("out/") + row.lands)), "first");
            EXPECT_EQ(ReadHostFile(Host(row.flat ? "out/x.txt" : "out/d/x.txt")), "second");
        } else {
            for (const auto& e : std::filesystem::recursive_directory_iterator(Host("out")))
                EXPECT_EQ(e.path().filename().string().find("tdunzip"), std::string::npos) << e.path();
        }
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

// A link already in the target folder, to a file or a folder elsewhere, is never
// followed: on a card as on a fixed disk, the file outside keeps its bytes.
TEST_F(UnzipperTest, ALinkInTheTargetFolderIsNeverFollowed) {
    tdtest::MakeHostDirs(Host("fixed"));
    volumes.set("E: type=removable fs=FAT32 serial=1234 root=" + dir.path() + "\nF: type=fixed root=" + Host("fixed") +
                "\n");
    tdtest::MakeHostDirs(Host("outside"));
    WriteHostFile(Host("outside/secret.txt"), "secret");
    const std::string zip = Zip("links.zip", {File("secret.txt", "overwritten"), File("linked/x.txt", "planted")});
    struct Row {
        const char* root;     // Windows form
        const char* host;     // the same folder on the host, below the test's folder
    } rows[] = {{"E:\\in", "in"}, {"F:\\in", "fixed/in"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.root);
        tdtest::MakeHostDirs(Host(row.host));
        ASSERT_EQ(symlink(Host("outside/secret.txt").c_str(), Host(std::string(row.host) + "/secret.txt").c_str()), 0);
        CUnzipper unzipper(zip.c_str());
        // The link is replaced by the entry's own file.
        EXPECT_TRUE(unzipper.UnzipFileAt(0, row.root));
        EXPECT_EQ(ReadHostFile(Host("outside/secret.txt")), "secret");
        EXPECT_FALSE(std::filesystem::is_symlink(Host(std::string(row.host) + "/secret.txt")));
        EXPECT_EQ(ReadHostFile(Host(std::string(row.host) + "/secret.txt")), "overwritten");

        // A link standing for a folder of the archive.
        ASSERT_EQ(std::remove(Host(std::string(row.host) + "/secret.txt").c_str()), 0);
        ASSERT_EQ(symlink(Host("outside").c_str(), Host(std::string(row.host) + "/linked").c_str()), 0);
        EXPECT_FALSE(unzipper.UnzipAll(row.root));
        EXPECT_FALSE(HostExists(Host("outside/x.txt")));
        EXPECT_EQ(ReadHostFile(Host(std::string(row.host) + "/secret.txt")), "overwritten");   // ours, in the folder
        EXPECT_EQ(ReadHostFile(Host("outside/secret.txt")), "secret");
    }
}

// A hard link planted where an entry goes, to a file elsewhere: the entry becomes a
// file of its own, whole or in pieces, in a folder of the run or one there before,
// and the other file keeps its bytes. A failed entry leaves the name as it was.
TEST_F(UnzipperTest, AHardLinkWhereAnEntryGoesIsReplacedNotWrittenThrough) {
    tdtest::MakeHostDirs(Host("outside"));
    const std::string big(300000, 'n');
    const struct {
        const char* what;
        bool flat;
        const char* entry;
        const char* lands;   // below the output folder
        std::string data;
        bool partName;       // the file system keeps no file without a name
    } cases[] = {
        {"a small entry", false, "secret.txt", "secret.txt", "overwritten", false},
        {"a large entry", false, "secret.txt", "secret.txt", big, false},
        {"below a folder", false, "sub/secret.txt", "sub/secret.txt", "deeper", false},
        {"flat", true, "sub/secret.txt", "secret.txt", "flat", false},
        {"through a part name", false, "secret.txt", "secret.txt", "named", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool partName = c.partName;
        plat::SetFaultHookForTesting([partName](const char* op, const std::string&) -> DWORD {
            return partName && std::string(op) == "unnamed" ? (DWORD)plat::kErrAccessDenied : 0u;
        });
        std::filesystem::remove_all(Host("in"));
        tdtest::MakeHostDirs(Host("in/sub"));
        WriteHostFile(Host("outside/secret.txt"), "secret");
        const std::string planted = Host(std::string("in/") + c.lands);
        ASSERT_EQ(link(Host("outside/secret.txt").c_str(), planted.c_str()), 0);
        const std::string zip = Zip("hard.zip", {File(c.entry, c.data)});
        EXPECT_TRUE(CUnzipper::UnzipTo(zip.c_str(), "E:\\in", c.flat));
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(ReadHostFile(Host("outside/secret.txt")), "secret");
        EXPECT_EQ(ReadHostFile(planted), c.data);
        EXPECT_EQ(std::filesystem::hard_link_count(planted), 1u);
        EXPECT_FALSE(HostExists(Host("in/~tdunzip.tmp")));
    }

    // A damaged entry (its CRC does not match) over the link: neither file changes.
    std::filesystem::remove_all(Host("in"));
    tdtest::MakeHostDirs(Host("in"));
    ASSERT_EQ(link(Host("outside/secret.txt").c_str(), Host("in/secret.txt").c_str()), 0);
    ZipEntry liar = File("secret.txt", "abcdef");
    liar.declaredSize = 3;
    const std::string bad = Zip("liar.zip", {liar});
    EXPECT_FALSE(CUnzipper::UnzipTo(bad.c_str(), "E:\\in", false));
    EXPECT_EQ(ReadHostFile(Host("outside/secret.txt")), "secret");
    EXPECT_EQ(ReadHostFile(Host("in/secret.txt")), "secret");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Host("in"))) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"secret.txt"});
}

// An output folder that does not fit is refused, never cut to a shorter one (another
// folder); one that fits is kept whole.
TEST_F(UnzipperTest, AnOutputFolderThatDoesNotFitIsRefused) {
    const std::string zip = Zip("fit.zip", {File("x.bin", "b")});
    struct Case {
        size_t length;   // of the whole Windows-form folder
        bool opens;
    };
    for (const Case& c : {Case{259, true}, Case{260, false}, Case{400, false}}) {
        SCOPED_TRACE(c.length);
        // "E:", then parts of a separator and up to 50 letters, to the length.
        std::string folder = "E:";
        while (folder.size() < c.length) {
            folder += "\\";
            folder += std::string(std::min<size_t>(50, c.length - folder.size()), 'a');
        }
        ASSERT_EQ(folder.size(), c.length);
        CUnzipper unzipper;
        EXPECT_EQ(unzipper.OpenZip(zip.c_str(), folder.c_str()), c.opens);
        if (c.opens) {
            EXPECT_EQ(unzipper.GetOutputFolder(), folder);
        } else {
            EXPECT_STREQ(unzipper.GetOutputFolder(), "");
            EXPECT_EQ(unzipper.GetFileCount(), 0);
            EXPECT_FALSE(unzipper.Unzip());
        }
    }
    // Nothing was unpacked into a shorter folder either.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename(), "x.bin") << e.path();
}

// The entries' declared sizes are added up first: past the bound nothing is written,
// not even the small entries before the large ones, nor the folder.
TEST_F(UnzipperTest, AnArchiveDeclaringMoreThanTheBoundWritesNothing) {
    ZipEntry big = File("big1.bin", "tiny");
    big.declaredSize = 3ll << 30;
    ZipEntry big2 = big;
    big2.name = "big2.bin";
    const std::string zip = Zip("large.zip", {File("ok.txt", "fine"), big, big2});
    CUnzipper unzipper(zip.c_str());
    EXPECT_FALSE(unzipper.UnzipAll("E:\\large"));
    EXPECT_FALSE(HostExists(Host("large")));

    // Exactly at the bound it is unpacked (here up to the entry whose data is short).
    big.declaredSize = (int64_t)kUnzipByteLimit - 4;
    const std::string atBound = Zip("bound.zip", {File("ok.txt", "fine"), big});
    CUnzipper second(atBound.c_str());
    EXPECT_FALSE(second.UnzipAll("E:\\bound"));
    EXPECT_EQ(ReadHostFile(Host("bound/ok.txt")), "fine");
    EXPECT_FALSE(HostExists(Host("bound/big1.bin")));
}

// The work of an unzip grows with its entries, not with their square: 100,000 files in
// one folder read no folder listing past a small multiple of that. The count is
// watched as the files are made, so that a run past the bound stops right there.
TEST_F(UnzipperTest, ManyEntriesInOneFolderCostOneListing) {
    constexpr int kEntries = 100000;
    std::vector<ZipEntry> entries;
    entries.reserve(kEntries);
    char name[32];
    for (int i = 0; i < kEntries; ++i) {
        snprintf(name, sizeof name, "many/f%06d.bin", i);
        entries.push_back(File(name, ""));
    }
    const std::string zip = Zip("many.zip", entries);
    entries.clear();

    const uint64_t before = plat::FolderNamesRead();
    const uint64_t bound = 4ull * kEntries;
    plat::SetFaultHookForTesting([&](const char* op, const std::string&) -> DWORD {
        return std::string(op) == "open" && plat::FolderNamesRead() - before > bound ? (DWORD)plat::kErrAccessDenied : 0;
    });
    CUnzipper unzipper(zip.c_str());
    const bool ok = unzipper.UnzipAll("E:\\out");
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_LE(plat::FolderNamesRead() - before, bound);
    ASSERT_TRUE(ok);
    size_t made = 0;
    for (const auto& e : std::filesystem::directory_iterator(Host("out/many"))) made += e.is_regular_file();
    EXPECT_EQ(made, (size_t)kEntries);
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
