// The older install lists: .TBL, .EXT and Etc files written by the records' own
// writers, the device fields, the folder scan and the path helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_log.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "transfer/device_list.h"
#include "transfer/etc_list.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_paths.h"
#include "transfer/legacy_records.h"
#include "transfer/scan_file_list.h"
#include "transfer/table_lists.h"

namespace {

using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

// A temporary folder mapped as drive E: (removable, so the card checks pass too).
class LegacyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        volumes.set("E: type=removable fs=FAT32 serial=1234 root=" + dir.path() + "\n");
        ResetLegacyContext();
    }
    // Runs even when an ASSERT leaves a test early. A fault hook left set could hold references to
    // that test's locals, so it is dropped before another test reads or writes a file.
    void TearDown() override {
        plat::SetFaultHookForTesting(nullptr);
        ResetLegacyContext();
    }
    // Host and Win name the same file from two sides: Host("a.tbl") is the real path the test
    // reads and patches, Win("a.tbl") is E:\a.tbl as the loaders expect it.
    std::string Host(const std::string& rel) const { return dir.sub(rel); }
    static std::string Win(const std::string& rel) { return "E:\\" + rel; }

    // Declared before the volume table, so it is destroyed after it: the mapping never outlives
    // the folder it points to.
    tdtest::TempDir dir;
    tdtest::VolumeTable volumes;
};

// The path fills both name fields. The record is zeroed first, so the bytes behind the two strings
// are defined; strcpy checks no length, so test paths must fit the arrays.
FILE_LIST_ITEM Item(const char* path, uint64_t size, DWORD timeLow) {
    FILE_LIST_ITEM item;
    std::memset(&item, 0, sizeof item);
    std::strcpy(item.path, path);
    std::strcpy(item.localPath, path);
    item.size = size;
    item.writeTime = FILETIME{timeLow, 30000000};
    return item;
}

// The size doubles as the low half of the write time, which gives each record its own time from
// one argument; the high half is fixed at 1.
SCAN_FILE_ITEM Scan(const char* path, DWORD size) {
    SCAN_FILE_ITEM item;
    std::memset(&item, 0, sizeof item);
    std::strcpy(item.path, path);
    item.size = size;
    item.writeTime = FILETIME{size, 1};
    return item;
}

// Only the size and the high half of the time vary between callers, so those are what the tests
// use to tell entries apart. The high half of the size stays 0 through the empty initializer.
FILE_ATTRIBUTE_DATA Attributes(DWORD sizeLow, DWORD timeHigh) {
    FILE_ATTRIBUTE_DATA d{};
    d.attributes = 0x20;
    d.lastWriteTime = FILETIME{77, timeHigh};
    d.sizeLow = sizeLow;
    return d;
}

// ---- .TBL -------------------------------------------------------------------------

TEST_F(LegacyListTest, TblReadsHeaderAndRecordsFieldByField) {
    // The first size is 2^32 + 5: a reader or writer that kept only 32 bits would give 5 back, and
    // the size check below would catch it.
    ASSERT_EQ(WriteTblFile(Win("a.tbl").c_str(), "/ROOT/SET",
                           {Item("/NAVI/Map.bin", 0x100000005ull, 11), Item("/DATA/x.dat", 7, 12)}),
              1);
    // Little-endian and packed: the count, the root at 4, the second record's path at 536 + 568 + 260.
    const std::string bytes = ReadHostFile(Host("a.tbl"));
    // A 536-byte header and 568 bytes for each record, 1672 here. Padding slipped into either
    // structure would change this total and make existing lists unreadable.
    ASSERT_EQ(bytes.size(), 536u + 2 * 568u);
    // The length is passed explicitly because the count's upper bytes are zero and would end a
    // plain C string after its first byte.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
    EXPECT_STREQ(bytes.c_str() + 4, "/ROOT/SET");
    EXPECT_STREQ(bytes.c_str() + 536 + 568 + 260, "/DATA/x.dat");

    tbl list;
    ASSERT_EQ(list.LoadFileList(Win("a.tbl").c_str()), 1);
    EXPECT_EQ(list.GetHeader()->count, 2);
    EXPECT_STREQ(list.GetHeader()->rootPath, "/ROOT/SET");
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0)->size, 0x100000005ull);
    EXPECT_EQ(list.GetItem(1)->writeTime.dwLowDateTime, 12u);
    // Both lookups ignore case, but FindItem needs the whole path while FindItemContaining takes a
    // part of it. That is why "/NAVI", a mere prefix of the first path, finds nothing.
    EXPECT_EQ(list.FindItem("/navi/MAP.BIN"), list.GetItem(0));
    EXPECT_EQ(list.FindItemContaining("x.DAT"), list.GetItem(1));
    EXPECT_EQ(list.FindItem("/NAVI"), nullptr);
}

// The return value, not the count, tells whether a list is usable: with the huge count both
// records are read and kept, yet the load fails because the file ends before the claimed number.
TEST_F(LegacyListTest, DamagedTblFailsAndKeepsWhatWasRead) {
    ASSERT_EQ(WriteTblFile(Win("a.tbl").c_str(), "/R", {Item("/a", 1, 1), Item("/b", 2, 2)}), 1);
    const std::string whole = ReadHostFile(Host("a.tbl"));
    struct Case {
        const char* what;
        std::string bytes;
        int kept;
    };
    // Only the first four bytes, the little-endian count, are patched; the two records behind it
    // stay intact. The negative case stores FE FF FF FF, which is -2, and no record is read for
    // it.
    std::string huge = whole;
    huge.replace(0, 4, std::string("\xff\xff\xff\x7f", 4));   // INT_MAX records claimed
    std::string negative = whole;
    negative.replace(0, 4, std::string("\xfe\xff\xff\xff", 4));
    const std::vector<Case> cases = {
        {"short read", whole.substr(0, whole.size() - 10), 1},
        {"huge count", huge, 2},
        {"negative count", negative, 0},
        {"short header", whole.substr(0, 100), 0},
        {"empty file", "", 0},
    };
    // A fresh list for each case, so the kept count can only come from that case's bytes. The
    // short read lacks 10 bytes of the second record, which leaves one whole record.
    for (const Case& c : cases) {
        WriteHostFile(Host("d.tbl"), c.bytes);
        tbl list;
        EXPECT_EQ(list.LoadFileList(Win("d.tbl").c_str()), 0) << c.what;
        EXPECT_EQ(list.GetCount(), c.kept) << c.what;
    }
    tbl list;
    EXPECT_EQ(list.LoadFileList(Win("missing.tbl").c_str()), 0);
}

// A read that fails part way stops the reading there: the records before it stay,
// nothing after it is read, and the list does not count as loaded.
TEST_F(LegacyListTest, AReadErrorEndsTheTblAtThatRecord) {
    ASSERT_EQ(WriteTblFile(Win("e.tbl").c_str(), "/R", {Item("/a", 1, 1), Item("/b", 2, 2), Item("/c", 3, 3)}), 1);
    const std::string host = Host("e.tbl");
    int reads = 0;
    // The header is the first read, each record one more: the third read fails.
    plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
        // The hook sees host paths, hence the comparison with the mapped name. The && chain stops
        // early for other operations and files, so only reads of this list are counted; 0 lets the
        // operation go on, another value is the error it fails with.
        return std::string(op) == "read" && path == host && ++reads == 3 ? 30u : 0u;
    });
    tbl list;
    EXPECT_EQ(list.LoadFileList(Win("e.tbl").c_str()), 0);
    plat::SetFaultHookForTesting(nullptr);
    // Only the third read is made to fail, so a loader that carried on would succeed at a fourth
    // and show up here as a higher count.
    EXPECT_EQ(reads, 3) << "nothing read after the error";
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list.GetItem(0)->localPath, "/a");
    // The header keeps the count the file claimed, 3, although one record was read. Code that
    // walks the list must go by GetCount().
    EXPECT_EQ(list.GetHeader()->count, 3);
    // Read again without the fault, the whole list loads.
    EXPECT_EQ(list.LoadFileList(Win("e.tbl").c_str()), 1);
    // The same object is loaded a second time: 3 and not 4 shows that a load drops the records
    // left by the failed one.
    EXPECT_EQ(list.GetCount(), 3);
}

// ---- .EXT -------------------------------------------------------------------------

TEST_F(LegacyListTest, ExtLookupsStayInsideTheSortedRun) {
    // The records are given in sorted order, which the group lookups rely on. "/BC/1" sits right
    // behind the "/B/" run, as '/' sorts before 'C', so it tests where that run ends.
    ASSERT_EQ(WriteExtFile(Win("a.ext").c_str(), "/R",
                           {Scan("/A/1", 1), Scan("/B/1", 2), Scan("/B/2", 3), Scan("/BC/1", 4), Scan("/C/1", 5)}),
              1);
    EXPECT_EQ(ReadHostFile(Host("a.ext")).size(), 536u + 5 * 540u);
    CExtFileList ext;
    ASSERT_EQ(ext.LoadExtFileList(Win("a.ext").c_str()), 1);
    ASSERT_EQ(ext.GetCount(), 5);
    EXPECT_EQ(ext.GetItem(2)->size, 3u);
    EXPECT_EQ(ext.GetItem(2)->writeTime.dwHighDateTime, 1u);

    // The result is the index of the first match, -1 for none. "/B" gives 1 as well, but its run
    // would also take in "/BC/1"; the trailing slash is what limits a group to one folder.
    EXPECT_EQ(ext.FindFirstWithPrefix("/B/"), 1);
    EXPECT_EQ(ext.FindFirstWithPrefix("/B"), 1);
    EXPECT_EQ(ext.FindFirstWithPrefix("/D"), -1);
    EXPECT_EQ(ext.FindInGroup("/B/", "/B/2"), ext.GetItem(2));
    EXPECT_EQ(ext.FindInGroup("/B/", "/C/1"), nullptr);   // in the list, outside the run
    EXPECT_EQ(ext.FindInGroup("/B/", "/BC/1"), nullptr);
    EXPECT_EQ(ext.FindItem("/C/1"), ext.GetItem(4));
    EXPECT_EQ(ext.FindItem("/c/1"), nullptr);              // exact
    // The substring search ignores case, unlike FindItem, and returns the first hit in list order:
    // "/BC/1" contains "c/1" too and comes before "/C/1".
    EXPECT_EQ(ext.FindItemContaining("c/1"), ext.GetItem(3));

    std::vector<std::string> walked;
    char path[260];
    // The walk moves the index itself: from 1 it returns entries 1 and 2, then stops at 3, the
    // first path without the prefix, and leaves the index there.
    int index = ext.FindFirstWithPrefix("/B/");
    while (ext.NextInGroup(&index, "/B/", path, sizeof path)) walked.push_back(path);
    EXPECT_EQ(walked, (std::vector<std::string>{"/B/1", "/B/2"}));
    EXPECT_EQ(index, 3);

    // Cut 100 bytes into the second record, so one whole record remains. The count of 1 also shows
    // that the five records of the earlier load are gone.
    WriteHostFile(Host("short.ext"), ReadHostFile(Host("a.ext")).substr(0, 536 + 540 + 100));
    EXPECT_EQ(ext.LoadExtFileList(Win("short.ext").c_str()), 0);
    EXPECT_EQ(ext.GetCount(), 1);
}

// ---- Etc --------------------------------------------------------------------------

TEST_F(LegacyListTest, EtcKeyLinesCommentsAndEntries) {
    // Key lines may have blanks around the key and the value, and a comment starts at // or ;. An
    // unknown key such as "other" is passed over. FILECNT switches the reader to entries, each a
    // text line followed directly by raw attribute bytes.
    std::string text = "  server  =\t/srv/set   // the server\r\n; a whole comment\r\nINSTALL = NAVI ;x\r\n"
                       "other=1\r\nFILECNT = 2\r\n";
    BYTE raw[kFileAttributeDataSize];
    // An empty line is not an entry, but its attribute bytes go with it.
    text += "\r\n";
    WriteFileAttributeData(Attributes(1, 1), raw);
    // Appended with its length, since the attribute bytes contain zeros. The blank line's block is
    // skipped without using up one of the two entries; were it left unread, the next line would
    // start inside binary data.
    text.append((const char*)raw, sizeof raw);
    // Only the name before the first comma is kept, with '\\' turned into '/'. The 12 in the text
    // is not the size: that comes from the attribute bytes, 5 here.
    text += "dir\\a.bin,12,x\r\n";
    WriteFileAttributeData(Attributes(5, 9), raw);
    text.append((const char*)raw, sizeof raw);
    text += "b.bin\n";
    WriteFileAttributeData(Attributes(6, 9), raw);
    text.append((const char*)raw, sizeof raw);
    // After the two counted entries the reader is back at key lines, so this later SERVER replaces
    // the first one.
    text += "SERVER=/later\n";
    WriteHostFile(Host("set.lst"), text);

    Etc etc;
    ASSERT_EQ(etc.LoadFileList(Win("set.lst").c_str(), 0), 1);
    EXPECT_STREQ(etc.GetServerRoot(), "/later");
    EXPECT_STREQ(etc.GetInstallRoot(), "NAVI");
    ASSERT_EQ(etc.GetCount(), 2);
    EXPECT_STREQ(etc.GetItem(0)->path, "dir/a.bin");
    EXPECT_EQ(etc.GetItem(0)->size, 5u);
    EXPECT_EQ(etc.GetItem(0)->writeTime.dwHighDateTime, 9u);
    EXPECT_STREQ(etc.GetItem(1)->localPath, "b.bin");
    EXPECT_EQ(etc.FindItem("DIR/A.BIN"), etc.GetItem(0));
    EXPECT_EQ(etc.GetItem(2), nullptr);

    // Built by the writer: the same list back.
    WriteHostFile(Host("w.lst"), BuildEtcListFile("/s", "I", {{"x/y.bin,1", Attributes(3, 4)}}));
    ASSERT_EQ(etc.LoadFileList(Win("w.lst").c_str(), 0), 1);
    ASSERT_EQ(etc.GetCount(), 1);
    EXPECT_STREQ(etc.GetItem(0)->path, "x/y.bin");
}

// The collecting function has no state of its own, so the lines go to a global that each case
// clears before its load.
std::vector<std::string> g_logged;
void CollectLine(const char* line) { g_logged.emplace_back(line); }

// A list of a few hundred lines logs each of them; 60 MB of newlines log one summary
// line, and past the bound of detail lines the rest are counted in it.
TEST_F(LegacyListTest, EtcLogsASummaryInsteadOfALineForEachLine) {
    SetDebugOutputForTesting(CollectLine);
    // In the second case a blank entry takes 1 + 36 = 37 bytes. 1000 newlines make 27 of them (999
    // bytes), and the one byte left has no attribute block behind it, so the load fails with 27
    // blank lines counted. The one detail line is FILECNT itself.
    struct Case {
        const char* what;
        std::string text;
        int result;
        size_t details;      // "readstring" lines
        const char* summary;
    } cases[] = {
        {"60 MB of newlines", std::string(60u << 20, '\n'), 1, 0,
         "62914560 blank lines and 0 further lines not logged"},
        // Blank entry lines, each with its 36 bytes, until the list ends too early.
        {"newlines after FILECNT", "FILECNT=2\n" + std::string(1000, '\n'), 0, 1,
         "27 blank lines and 0 further lines not logged"},
        {"1500 comment lines", [] {
             // 1500 lines against a bound of 1000 detail lines: the last 500 appear only as the
             // number in the summary.
             std::string t;
             for (int i = 0; i < 1500; ++i) t += "; note " + std::to_string(i) + "\r\n";
             return t;
         }(), 1, 1000, "0 blank lines and 500 further lines not logged"},
        {"a short list", "SERVER=/s\r\nINSTALL=I\r\n", 1, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile(Host("big.lst"), c.text);
        g_logged.clear();
        Etc etc;
        EXPECT_EQ(etc.LoadFileList(Win("big.lst").c_str(), 0), c.result);
        size_t details = 0, summaries = 0;
        for (const std::string& line : g_logged) {
            details += line.find("[LoadFileList] readstring") != std::string::npos;
            summaries += line.find("further lines not logged") != std::string::npos;
            // The null check matters for the short list, which expects no summary: searching a
            // string for a null pointer is undefined.
            if (c.summary && line.find("further lines not logged") != std::string::npos) {
                EXPECT_NE(line.find(c.summary), std::string::npos) << line;
            }
        }
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(summaries, c.summary ? 1u : 0u);
        // Besides: the parameter line, the summary and a line on a list that ends early.
        EXPECT_LE(g_logged.size(), c.details + 3);
    }
    SetDebugOutputForTesting(nullptr);
}

// Five bytes are missing from the end of the second entry's attribute block, so only the first
// entry is complete and kept. The other two cases have a count that cannot be met and no entries
// at all.
TEST_F(LegacyListTest, DamagedEtcFailsCleanly) {
    const std::string good = BuildEtcListFile("/s", "I", {{"a", Attributes(1, 1)}, {"b", Attributes(2, 2)}});
    struct Case {
        const char* what;
        std::string bytes;
        int kept;
    };
    const std::vector<Case> cases = {
        {"entries cut short", good.substr(0, good.size() - 5), 1},
        {"FILECNT past the bytes", "FILECNT=1000000000\r\n", 0},
        {"negative FILECNT", "FILECNT=-1\r\n", 0},
    };
    for (const Case& c : cases) {
        WriteHostFile(Host("d.lst"), c.bytes);
        Etc etc;
        EXPECT_EQ(etc.LoadFileList(Win("d.lst").c_str(), 0), 0) << c.what;
        EXPECT_EQ(etc.GetCount(), c.kept) << c.what;
    }
    Etc etc;
    EXPECT_EQ(etc.LoadFileList("", 0), 0);
    EXPECT_EQ(etc.LoadFileList(Win("missing.lst").c_str(), 0), 0);
    // Without an install root the list path stands for both roots.
    EXPECT_STREQ(etc.GetServerRoot(), Win("missing.lst").c_str());
}

TEST_F(LegacyListTest, EtcSecondPathsAndInstalledCopies) {
    LEGACY_CONTEXT c{};
    std::strcpy(c.tblRoot, "/ROOT");
    std::strcpy(c.installRoot, Win("card").c_str());
    std::strcpy(c.downloadRoot, Win("dl").c_str());
    std::strcpy(c.carFolder, "CAR1");
    // Set before the load, because the local paths and the check for existing copies are built
    // from these roots.
    SetLegacyContext(c);

    WriteHostFile(Host("set.lst"), BuildEtcListFile("/s", "NAVI", {{"a.bin", Attributes(4, 7)}}));
    Etc etc;
    ASSERT_EQ(etc.LoadFileList(Win("set.lst").c_str(), 1), 1);
    ASSERT_EQ(etc.GetCount(), 1);
    // With 1 as the second argument the local path is the table root, the list's INSTALL value and
    // the entry name joined: /ROOT + NAVI + a.bin.
    EXPECT_STREQ(etc.GetItem(0)->localPath, "/ROOT/NAVI/a.bin");

    // Not local: the car's download folder is made, and a copy there with the listed
    // time and size leaves the entry out; a file that differs keeps it in.
    ASSERT_EQ(etc.LoadFileList(Win("set.lst").c_str(), 0), 1);
    EXPECT_EQ(etc.GetCount(), 1);
    EXPECT_TRUE(tdtest::HostExists(Host("dl/CAR1")));
    FILE_ATTRIBUTE_DATA same = Attributes(4, 0);
    tdtest::MakeHostDirs(Host("dl/CAR1/NAVI"));
    WriteHostFile(Host("dl/CAR1/NAVI/a.bin"), "1234");
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo(Win("dl\\CAR1\\NAVI\\a.bin").c_str(), &info));
    // The time is read back from the file, as the test cannot know it beforehand. With size 4 for
    // "1234" both values then match, and AddListItem returns 0 for an entry left out.
    same.lastWriteTime = info.lastWriteTime;
    EXPECT_EQ(etc.AddListItem("a.bin", same, 0, 0), 0);
    // The time still matches, so the size alone puts the entry back in.
    same.sizeLow = 5;
    EXPECT_EQ(etc.AddListItem("a.bin", same, 0, 0), 1);
    // Against the install root instead (the reload): the installed copy lies below the
    // table header's root there; a copy at the bare install root is not it.
    tdtest::MakeHostDirs(Host("card/NAVI"));
    WriteHostFile(Host("card/NAVI/a.bin"), "1234");
    ASSERT_TRUE(plat::GetFileInfo(Win("card\\NAVI\\a.bin").c_str(), &info));
    FILE_ATTRIBUTE_DATA installed = Attributes(4, 0);
    installed.lastWriteTime = info.lastWriteTime;
    // The last argument picks the install root. E:\card\NAVI\a.bin matches in size and time, but
    // the place looked at is E:\card\ROOT\NAVI\a.bin, which does not exist yet, so the entry is
    // added.
    EXPECT_EQ(etc.AddListItem("a.bin", installed, 0, 1), 1);
    tdtest::MakeHostDirs(Host("card/ROOT/NAVI"));
    WriteHostFile(Host("card/ROOT/NAVI/a.bin"), "1234");
    ASSERT_TRUE(plat::GetFileInfo(Win("card\\ROOT\\NAVI\\a.bin").c_str(), &info));
    // The second file has its own write time, so it is read again; keeping the first one's could
    // make the comparison fail for the wrong reason.
    installed.lastWriteTime = info.lastWriteTime;
    EXPECT_EQ(etc.AddListItem("a.bin", installed, 0, 1), 0);
    installed.sizeLow = 5;
    EXPECT_EQ(etc.AddListItem("a.bin", installed, 0, 1), 1);
}

// ---- devices ----------------------------------------------------------------------

int g_model21050 = 0;

TEST_F(LegacyListTest, DeviceFields) {
    g_model21050 = 0;
    LEGACY_CONTEXT c{};
    c.onModelCode21050 = [] { ++g_model21050; };
    SetLegacyContext(c);
    CDeviceList devices;
    // A leading P is split off into hasP and the rest gives both the text and the number. In the
    // type list each item's T goes to supportIsT the same way, so "T3,5,T7" becomes 3, 5, 7 with
    // flags 1, 0, 1. An empty time becomes 0.
    ASSERT_EQ(devices.AddFromFields("My car", "P21050", "T3,5,T7", "ST1", "/d1", "/d2", "20240131", ""), 1);
    const DEVICE_INFO* d = devices.GetItem(0);
    EXPECT_STREQ(d->power, "21050");
    EXPECT_EQ(d->modelCode, 21050);
    EXPECT_EQ(d->hasP, 1);
    EXPECT_EQ(g_model21050, 1);
    EXPECT_EQ(d->supportCount, 3);
    EXPECT_EQ(std::vector<int>(d->supportTypes, d->supportTypes + 3), (std::vector<int>{3, 5, 7}));
    EXPECT_EQ(std::vector<int>(d->supportIsT, d->supportIsT + 3), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(d->openDate, 20240131);
    EXPECT_EQ(d->openTime, 0);

    // Nine types: the first eight kept, nothing past the arrays touched.
    ASSERT_EQ(devices.AddFromFields(nullptr, "310", "1,2,3,4,5,6,7,8,T9", nullptr, nullptr, nullptr, "x",
                                    "99999999999"),
              1);
    d = devices.GetItem(1);
    EXPECT_EQ(d->supportCount, 8);
    EXPECT_EQ(d->supportTypes[7], 8);
    // The dropped ninth type carries a T, so a 1 here would mean it had overwritten the eighth
    // slot.
    EXPECT_EQ(d->supportIsT[7], 0);
    EXPECT_STREQ(d->dataPath1, "");
    EXPECT_EQ(d->hasP, 0);
    EXPECT_EQ(d->modelCode, 310);
    // A number too large for an int is held at INT_MAX instead of wrapping round.
    EXPECT_EQ(d->openTime, INT_MAX);
    EXPECT_EQ(g_model21050, 1);
    EXPECT_EQ(devices.GetCount(), 2);

    // Texts are cut on a character boundary.
    std::string longName;
    // Each character takes three bytes in UTF-8, 180 in all. The kept 126 bytes are 42 whole
    // characters; a 43rd would need 129.
    for (int i = 0; i < 60; ++i) longName += "가";
    ASSERT_EQ(devices.AddFromFields(longName.c_str(), "", "", "", "", "", "", ""), 1);
    EXPECT_EQ(std::strlen(devices.GetItem(2)->name), 126u);
}

// ---- folder scan and path helpers -------------------------------------------------

TEST_F(LegacyListTest, ScanFolderGivesUpperCaseRelativePaths) {
    tdtest::MakeHostDirs(Host("set/Navi/sub"));
    tdtest::MakeHostDirs(Host("set/.git"));
    WriteHostFile(Host("set/top.txt"), "1");
    WriteHostFile(Host("set/Navi/sub/Map.bin"), "12345");
    WriteHostFile(Host("set/.git/skipped"), "x");
    CScanFileList scan;
    ASSERT_EQ(scan.ScanFolder("E:\\set"), 1);
    EXPECT_STREQ(scan.GetRoot(), "E:/set");
    // Two files, not three: the one below .git is left out.
    ASSERT_EQ(scan.GetCount(), 2);
    EXPECT_NE(scan.FindItem("/NAVI/SUB/MAP.BIN"), nullptr);
    // Lookups accept a path without its leading slash, in any case and with either separator,
    // although the stored paths have one fixed form.
    EXPECT_EQ(scan.FindItem("navi/sub/map.bin")->size, 5u);
    EXPECT_NE(scan.FindItem("\\TOP.TXT"), nullptr);
    EXPECT_EQ(scan.FindItem("/skipped"), nullptr);
    EXPECT_EQ(scan.ScanFolder("E:\\missing"), 0);
}

TEST_F(LegacyListTest, PathKindAndFolders) {
    tdtest::MakeHostDirs(Host("d"));
    WriteHostFile(Host("d/f.txt"), "x");
    // The working directory belongs to the whole process, so these checks must leave it as they
    // found it; it is compared again after them.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // 1 stands for a file, -1 for a folder or a drive root, 0 for nothing there. Testing the
    // result for non-zero therefore means "exists", not "is a file".
    EXPECT_EQ(GetPathKind("E:\\d\\f.txt"), 1);
    EXPECT_EQ(GetPathKind("E:\\d"), -1);
    EXPECT_EQ(GetPathKind("E:\\d\\"), -1);
    EXPECT_EQ(GetPathKind("E:\\"), -1);
    EXPECT_EQ(GetPathKind("E:\\nothing"), 0);
    EXPECT_TRUE(CanEnterFolder("E:\\d"));
    EXPECT_FALSE(CanEnterFolder("E:\\d\\f.txt"));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);

    struct Parent {
        const char* path;
        const char* parent;
    };
    // The parent keeps its trailing separator in the form the path used, so a name can be appended
    // directly. A drive or its root is its own parent, and a bare name has an empty one.
    for (const Parent& p : std::vector<Parent>{{"E:\\a\\b.txt", "E:\\a\\"}, {"E:\\", "E:\\"}, {"E:", "E:"},
                                               {"E:/a/b", "E:/a/"}, {"b.txt", ""}})
        EXPECT_EQ(GetParentFolder(p.path), p.parent) << p.path;

    // All missing levels are made in one call, and a folder that already exists counts as success.
    // A file in the way, as the last part or in the middle, makes it fail.
    EXPECT_TRUE(MakeFolderPath("E:\\n1\\n2\\n3\\"));
    EXPECT_TRUE(tdtest::HostExists(Host("n1/n2/n3")));
    EXPECT_TRUE(MakeFolderPath("E:\\n1\\n2"));
    EXPECT_TRUE(MakeFolderPath("E:\\"));
    EXPECT_FALSE(MakeFolderPath("E:\\d\\f.txt"));
    EXPECT_FALSE(MakeFolderPath("E:\\d\\f.txt\\below"));

    // Exactly one '/' joins the parts, whatever separators they bring along. An empty first part
    // adds none, so a relative path stays relative.
    EXPECT_EQ(JoinLegacyPath("a", "b"), "a/b");
    EXPECT_EQ(JoinLegacyPath("a\\", "/b"), "a/b");
    EXPECT_EQ(JoinLegacyPath("a/", "b"), "a/b");
    EXPECT_EQ(JoinLegacyPath("", "b"), "b");
}

}  // namespace
