#include "transfer/download_list.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "base/app_log.h"
#include "platform/message_pump.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "transfer/crc_cache.h"

namespace {

uint32_t Crc(const std::string& bytes) {
    return (uint32_t)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

// One element of a "files" array.
std::string Entry(const std::string& path, uint64_t size, const std::string& crc, const std::string& date = "1609459200") {
    return "{\"path\":\"" + path + "\",\"modified_date\":" + date + ",\"size\":" + std::to_string(size) +
           ",\"crc\":" + crc + "}";
}
std::string Answer(const std::vector<std::string>& entries) {
    std::string s = "{\"files\":[";
    for (size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
    return s + "]}";
}

std::vector<std::string> g_log;
void Collect(const char* line) { g_log.emplace_back(line); }

class DownloadList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::ToWindowsPath(dir_.path(), &base_));
        root_ = base_ + "\\dl";
        ClearTransferSession(&session_);
        snprintf(session_.downloadRoot, sizeof session_.downloadRoot, "%s", root_.c_str());
        snprintf(session_.modelFolder, sizeof session_.modelFolder, "%s", "M1");
        snprintf(session_.latest.map, sizeof session_.latest.map, "%s", "1.1");
        snprintf(session_.latest.firmware, sizeof session_.latest.firmware, "%s", "CT01.M01.1.0.0");
        snprintf(session_.cardRoot, sizeof session_.cardRoot, "%s", "E:\\");
        g_log.clear();
        SetDebugOutputForTesting(Collect);
    }
    void TearDown() override { SetDebugOutputForTesting(nullptr); }

    // A file of the model folder on the host side.
    void file(const std::string& rel, const std::string& bytes) {
        std::string host = dir_.sub("dl/M1/" + rel);
        tdtest::MakeHostDirs(host.substr(0, host.rfind('/')));
        tdtest::WriteHostFile(host, bytes);
    }
    // The list is handed the session as it stands, then prepares its folder.
    int prepare() {
        list_.SetSession(session_);
        return list_.PrepareDownloadFolder();
    }
    std::string host(const std::string& rel) const { return dir_.sub("dl/" + rel); }
    bool logged(const std::string& part) const {
        for (const auto& l : g_log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    tdtest::TempDir dir_;
    std::string base_, root_;
    TRANSFER_SESSION session_;
    CDownloadFileList list_;
};

TEST(FileListItem, RecordLayoutOf568Bytes) {
    FILE_LIST_ITEM item;
    memset(&item, 0, sizeof item);
    strcpy(item.path, "/NAVI/a.bin");
    strcpy(item.localPath, "/NAVI/b.bin");
    item.writeTime = {0x11223344u, 0x55667788u};
    item.size = 0x0000000100000002ull;
    item.existingSize = 0x0000000300000004ull;
    item.isValid = 1;
    item.needDownload = 1;
    item.crc = 0xCBF43926u;
    item.localCrc = 0xDEADBEEFu;
    item.isMap = 1;
    BYTE raw[kFileListItemSize];
    WriteFileListItem(item, raw);
    auto u32 = [&](int at) { return (uint32_t)raw[at] | raw[at + 1] << 8 | raw[at + 2] << 16 | (uint32_t)raw[at + 3] << 24; };
    EXPECT_STREQ((const char*)raw, "/NAVI/a.bin");
    EXPECT_STREQ((const char*)raw + 260, "/NAVI/b.bin");
    struct {
        int offset;
        uint32_t value;
    } fields[] = {{520, 0x11223344u}, {524, 0x55667788u}, {528, 2}, {532, 1}, {536, 4},          {540, 3},
                  {544, 1},           {548, 1},           {552, 0xCBF43926u}, {556, 0xDEADBEEFu}, {560, 1}, {564, 0}};
    for (const auto& f : fields) EXPECT_EQ(u32(f.offset), f.value) << f.offset;

    FILE_LIST_ITEM back;
    ReadFileListItem(raw, &back);
    EXPECT_EQ(memcmp(&back, &item, sizeof item), 0);
    // Texts without a terminator in the bytes still come back terminated.
    memset(raw, 'x', 520);
    ReadFileListItem(raw, &back);
    EXPECT_EQ(strlen(back.path), 259u);
    EXPECT_EQ(strlen(back.localPath), 259u);
}

TEST(FileListItem, UnixTimeToFileTime) {
    struct {
        int64_t seconds;
        uint64_t filetime;
    } cases[] = {
        {1609459200, 132539328000000000ull},
        {0, 116444736000000000ull},
        {4102444800, (4102444800ull + 11644473600ull) * 10000000ull},   // 2100: past 32-bit seconds
        {-11644473600LL - 1, 0},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        CDownloadFileList::UnixTimeToFileTime(c.seconds, &ft);
        EXPECT_EQ((uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime, c.filetime) << c.seconds;
    }
    EXPECT_EQ(UInt64ToString(18446744073709551615ull), "18446744073709551615");
}

TEST_F(DownloadList, EntriesTakeTheListedValues) {
    ASSERT_EQ(prepare(), 1);
    std::string answer = Answer({
        Entry("/a.bin", 5, "3000000000", "1609459200"),
        Entry("b.bin", 6, "\"3000000000\"", "1609459200123"),
        Entry("/c.bin", 7, "\"12\""),
        Entry("/d.bin", 4294967295u, "0"),
        Entry("/e.bin", 6000000000ull, "1"),
    });
    ASSERT_EQ(list_.BuildDownloadFileList(answer.c_str(), 0), 5);
    const FILE_LIST_ITEM* a = list_.GetItem(0);
    const FILE_LIST_ITEM* b = list_.GetItem(1);
    EXPECT_STREQ(a->path, "/a.bin");
    EXPECT_STREQ(b->path, "/b.bin");   // the leading '/' put in front
    EXPECT_STREQ(b->localPath, "/b.bin");
    for (const FILE_LIST_ITEM* e : {a, b}) {
        EXPECT_EQ((uint64_t)e->writeTime.dwHighDateTime << 32 | e->writeTime.dwLowDateTime, 132539328000000000ull);
        EXPECT_EQ(e->crc, 3000000000u);
        EXPECT_EQ(e->isMap, 0);
        EXPECT_EQ(e->needDownload, 1);
    }
    EXPECT_EQ(list_.GetItem(2)->crc, 12u);
    EXPECT_EQ(list_.GetItem(3)->crc, 0u);
    EXPECT_EQ(list_.GetItem(3)->size, 4294967295u);
    // Sizes are 64-bit: a file above 4 GiB is listed with its size.
    EXPECT_EQ(list_.GetItem(4)->size, 6000000000ull);
    EXPECT_EQ(list_.GetTotalSize(), 5ull + 6 + 7 + 4294967295ull + 6000000000ull);
    EXPECT_EQ(list_.GetRefusedCount(), 0);
}

// An entry whose members have the wrong type or range is refused and counted with the
// refused paths, never dropped in silence; a CRC text that does not parse is not "no CRC".
TEST_F(DownloadList, ElementsOfTheWrongShapeAreRefusedAndCounted) {
    ASSERT_EQ(prepare(), 1);
    std::string answer = "{\"files\":["
                         "{\"path\":\"/nocrc\",\"modified_date\":1,\"size\":1},"
                         "{\"path\":\"/neg\",\"modified_date\":1,\"size\":-1,\"crc\":1},"
                         "{\"path\":\"/sizetext\",\"modified_date\":1,\"size\":\"1\",\"crc\":1},"
                         "{\"path\":\"/sizereal\",\"modified_date\":1,\"size\":1.5,\"crc\":1},"
                         "{\"path\":7,\"modified_date\":1,\"size\":1,\"crc\":1},"
                         "{\"path\":\"/date\",\"modified_date\":-5,\"size\":1,\"crc\":1},"
                         "{\"path\":\"/datetext\",\"modified_date\":\"1\",\"size\":1,\"crc\":1},"
                         "{\"path\":\"/crcneg\",\"modified_date\":1,\"size\":1,\"crc\":-1},"
                         "{\"path\":\"/crcbig\",\"modified_date\":1,\"size\":1,\"crc\":4294967296},"
                         "{\"path\":\"/crcnull\",\"modified_date\":1,\"size\":1,\"crc\":null},"
                         "{\"path\":\"/crcword\",\"modified_date\":1,\"size\":1,\"crc\":\"none\"},"
                         "{\"path\":\"/crcmixed\",\"modified_date\":1,\"size\":1,\"crc\":\"12abc\"},"
                         "{\"path\":\"/crctextbig\",\"modified_date\":1,\"size\":1,\"crc\":\"4294967296\"},"
                         "\"text\", 5, [1],"
                         "{\"path\":\"/big\",\"modified_date\":1,\"size\":4294967296,\"crc\":1},"
                         "{\"path\":\"/ok\",\"modified_date\":1,\"size\":1,\"crc\":1}]}";
    EXPECT_EQ(list_.BuildDownloadFileList(answer.c_str(), 1), 2);
    EXPECT_STREQ(list_.GetItem(0)->path, "/big");
    EXPECT_EQ(list_.GetItem(0)->size, 4294967296ull);
    EXPECT_STREQ(list_.GetItem(1)->path, "/ok");
    EXPECT_EQ(list_.GetRefusedCount(), 16);
    EXPECT_TRUE(logged("file list entry refused (bad crc): /crcmixed"));
    EXPECT_TRUE(logged("file list entry refused (bad size): /sizereal"));
    EXPECT_TRUE(logged("file list entry refused (bad modified_date): /datetext"));
    EXPECT_TRUE(logged("file list entry refused (not an entry): #4"));
}

// A list far larger than any real update, or one that would grow without bound when
// parsed, is refused with a log line; nested past the parser's depth it never throws.
TEST_F(DownloadList, HugeOrDeepListsAreRefusedWithALine) {
    ASSERT_EQ(prepare(), 1);
    std::string empties = "{\"files\":[";
    for (int i = 0; i < 100001; ++i) empties += i ? ",{}" : "{}";
    empties += "]}";
    std::string values = "{\"files\":[0";
    for (int i = 0; i < 1100000; ++i) values += ",0";
    values += "]}";
    const std::string deep = "{\"files\":" + std::string(1001, '[') + std::string(1001, ']') + "}";
    struct Case {
        const char* what;
        const std::string& text;
        const char* line;
    } cases[] = {
        {"100001 files", empties, "file list refused: 100001 files, more than 100000"},
        {"a million small values", values, "file list refused: more than 1000000 values"},
        {"1001 levels", deep, "file list refused: nested deeper than"},
    };
    for (const Case& c : cases) {
        g_log.clear();
        EXPECT_EQ(list_.BuildDownloadFileList(c.text.c_str(), 1), 0) << c.what;
        EXPECT_TRUE(logged(c.line)) << c.what;
        EXPECT_EQ(list_.GetRefusedCount(), 0) << c.what;
    }
}

// A comment cannot smuggle masses of values past the count: a 32 MB list of 16.7
// million values behind a comment holding a quote is refused at its first bytes,
// before anything is parsed (so neither memory nor time grows with it).
TEST_F(DownloadList, ACommentedListIsRefusedBeforeItIsParsed) {
    ASSERT_EQ(prepare(), 1);
    const size_t count = ((32u << 20) - 32) / 2;   // just inside the list's byte bound
    std::string text = "{\"files\":[/*\"*/0";
    text.reserve(text.size() + 2 * count + 2);
    for (size_t i = 1; i < count; ++i) text += ",0";
    text += "]}";
    ASSERT_LE(text.size(), 32u << 20);
    EXPECT_EQ(list_.BuildDownloadFileList(text.c_str(), 1), 0);
    EXPECT_TRUE(logged("file list refused: a comment at byte 10 (comments are not JSON)"));
    EXPECT_EQ(list_.GetRefusedCount(), 0);
}

TEST_F(DownloadList, PathsLeavingTheModelFolderAreRefused) {
    ASSERT_EQ(prepare(), 1);
    std::string answer = Answer({
        Entry("/../x", 1, "1"),
        Entry("/a/../../b", 1, "1"),
        Entry("C:/x", 1, "1"),
        Entry("/a\\u0001b", 1, "1"),
        Entry("/a\\u0000b", 1, "1"),
        Entry("//server/x", 1, "1"),
        Entry("/" + std::string(259, 'p'), 1, "1"),
        // Fits 259 alone, but not below the model folder.
        Entry("/" + std::string(258 - (root_.size() + 3), 'q') + "/x", 1, "1"),
        Entry("/NAVI/good.bin", 1, "1"),
    });
    EXPECT_EQ(list_.BuildDownloadFileList(answer.c_str(), 1), 1);
    EXPECT_EQ(list_.GetRefusedCount(), 8);
    EXPECT_STREQ(list_.GetItem(0)->path, "/NAVI/good.bin");
    EXPECT_EQ(list_.m_vtFileListMap, std::vector<std::string>{"\\NAVI\\good.bin"});
    EXPECT_EQ(list_.GetTotalSize(), 1u);
    EXPECT_TRUE(logged("file list path refused (dot part): /../x"));
    EXPECT_TRUE(logged("file list path refused (control character): /a?b"));
    EXPECT_TRUE(logged("file list path refused (drive or colon): C:/x"));
}

// Two entries that would be one name on the card (its file system folds ASCII case,
// drops the dots that end a name, opens a long name's file by its short alias, '/'
// and '\\' separate alike, a name cannot be a file and a folder at once): the later
// one is refused, which refuses the list; across the map and software lists too.
TEST_F(DownloadList, NamesThatFoldToOneNameOnTheCardAreRefused) {
    struct Row {
        const char* name;
        std::vector<std::string> map, firmware;
        int refused;
    } rows[] = {
        {"case", {"/NAVI/Dup.bin", "/NAVI/dup.bin"}, {}, 1},
        {"case of a folder", {"/NAVI/Data/a.bin", "/navi/data/A.BIN", "/Navi/DATA/b.bin"}, {}, 1},
        {"the other separator", {"/NAVI/a.bin", "\\\\NAVI\\\\a.bin"}, {}, 1},
        {"the same name twice", {"/NAVI/a.bin", "/NAVI/a.bin"}, {}, 1},
        {"a file, then a folder of that name", {"/NAVI/x", "/navi/X/y.bin"}, {}, 1},
        {"a folder, then a file of that name", {"/NAVI/dir/y.bin", "/NAVI/DIR"}, {}, 1},
        {"a map file again in the software", {"/NAVI/Dup.bin"}, {"/navi/dup.BIN"}, 1},
        {"dots that end the name", {"/NAVI/a.bin", "/NAVI/A.bin.."}, {}, 1},
        {"dots that end a folder", {"/NAVI/d/x.bin", "/NAVI/D./X.BIN", "/navi/d../y.bin"}, {}, 1},
        {"a file, then a folder of its name and a dot", {"/NAVI/x"}, {"/NAVI/x./y.bin"}, 1},
        // Beyond ASCII the letters fold as on the card: Latin, Cyrillic and Greek
        // letters (the final sigma too) and the fullwidth Latin ones.
        {"a Latin letter with its accent", {"/NAVI/\u00C9t\u00E9.bin", "/NAVI/\u00E9T\u00C9.bin"}, {}, 1},
        {"a Cyrillic letter", {"/NAVI/\u0416.bin"}, {"/navi/\u0436.bin"}, 1},
        {"a Greek letter", {"/NAVI/\u03A3/a.bin", "/NAVI/\u03C3/A.bin", "/NAVI/\u03C2/A.BIN"}, {}, 2},
        {"a fullwidth letter", {"/NAVI/\uFF21.bin", "/NAVI/\uFF41.bin"}, {}, 1},
        {"a fullwidth folder, then a file of its name", {"/\uFF2E\uFF21\uFF36\uFF29/a.bin"},
         {"/\uFF4E\uFF41\uFF56\uFF49"}, 1},
        {"the letters at either end of the alphabet", {"/NAVI/Z.bin", "/NAVI/z.bin", "/NAVI/A.bin", "/NAVI/a.bin"}, {},
         2},
        // A FAT card answers to the short alias of a long name as to the name itself.
        {"a long name, then its alias", {"/NAVI/longfilename.bin", "/NAVI/LONGFI~1.BIN"}, {}, 1},
        {"an alias, then a long name it may stand for", {"/NAVI/longfi~2.bin"}, {"/navi/LongFileName.bin"}, 1},
        {"an alias of the hashed form", {"/NAVI/longfilename.bin", "/NAVI/LO3F2A~1.BIN"}, {}, 1},
        {"the alias of a folder", {"/NAVI/Long Folder Name/a.bin", "/NAVI/LONGFO~1/A.BIN"}, {}, 1},
        {"the alias of a name with blanks, dots and a long extension", {"/my map.v2.data", "/MYMAPV~1.DAT"}, {}, 1},
        {"the alias of a name the card's code page cannot hold", {"/NAVI/\uc9c0\ub3c4\ub370\uc774\ud130.bin"},
         {"/NAVI/_____~1.BIN"}, 1},
        {"aliases of no name here",
         {"/NAVI/longfilename.bin", "/NAVI/LONGFI~1.TXT", "/NAVI/LONGFX~1.BIN", "/DATA/LONGFI~1.BIN",
          "/NAVI/LONGFI~0.BIN", "/NAVI/LONGFI~12.BIN", "/NAVI/readme.bin", "/NAVI/README~1.BIN", "/NAVI/LO3F2G~1.BIN"},
         {}, 0},
        {"names that only look alike",
         {"/NAVI/a.bin", "/NAVI/a.bin2", "/NAVI/ab/c", "/NAVI/a/b", "/NAVI/\uac00.bin", "/NAVI/a..bin", "/NAVI/.a.bin",
          "/NAVI/\uFF41.bin", "/NAVI/e\u0301.bin", "/NAVI/\u00E9.bin", "/NAVI/\u0430.bin",
          // Overlong forms of 'a' are no letters.
          "/NAVI/\xE0\x81\xA1.bin", "/NAVI/\xF0\x80\x81\xA1.bin"},
         {"/NAVI/\uac01.bin"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(prepare(), 1);
        g_log.clear();
        std::vector<std::string> map, firmware;
        for (const std::string& p : row.map) map.push_back(Entry(p, 1, "1"));
        for (const std::string& p : row.firmware) firmware.push_back(Entry(p, 1, "1"));
        list_.BuildDownloadFileList(Answer(map).c_str(), 1);
        const int count = list_.BuildDownloadFileList(Answer(firmware).c_str(), 0);
        EXPECT_EQ(list_.GetRefusedCount(), row.refused);
        EXPECT_EQ(count, (int)(row.map.size() + row.firmware.size()) - row.refused);
        EXPECT_EQ(logged("one name on the card with an earlier entry"), row.refused > 0);
    }
}

// The name the copy writes each file under on the card before it has its own is
// never an entry's, in any folder, as the card compares names: such an entry is
// refused, which refuses the list. Names that only look like it pass.
TEST_F(DownloadList, TheCopysOwnNameOnTheCardIsRefused) {
    struct Row {
        const char* path;
        bool refused;
    } rows[] = {
        {"/~tdcopy.tmp", true},        {"/NAVI/DATA/~tdcopy.tmp", true}, {"/NAVI/~TDCOPY.TMP", true},
        {"/NAVI/~tdcopy.tmp.", true},  {"/~tdcopy.tmp/a.bin", true},     {"/NAVI/~tdcopy.tmp2", false},
        {"/NAVI/tdcopy.tmp", false},   {"/NAVI/~tdcopy.tm", false},      {"/NAVI/~\uFF54dcopy.tmp", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_EQ(prepare(), 1);
        g_log.clear();
        const int count = list_.BuildDownloadFileList(Answer({Entry(row.path, 1, "1")}).c_str(), 1);
        EXPECT_EQ(list_.GetRefusedCount(), row.refused ? 1 : 0);
        EXPECT_EQ(count, row.refused ? 0 : 1);
        EXPECT_EQ(logged("the name the copy keeps for itself on the card"), row.refused);
    }
}

TEST_F(DownloadList, CompleteFilesPassAndOthersAreFlagged) {
    ASSERT_EQ(prepare(), 1);
    file("NAVI/good.bin", "good!");
    file("NAVI/wrongcrc.bin", "wrong");
    file("NAVI/short.bin", "sh");
    file("NOCRC/any.bin", "12345");
    file("NAVI/folder.bin/inner", "x");   // a folder where a file is listed
    std::string answer = Answer({
        Entry("/NAVI/good.bin", 5, std::to_string(Crc("good!"))),
        Entry("/NAVI/wrongcrc.bin", 5, std::to_string(Crc("other"))),
        Entry("/NAVI/short.bin", 5, "1"),
        Entry("/NAVI/missing.bin", 100, "1"),
        Entry("/NOCRC/any.bin", 5, "0"),
        Entry("/NAVI/folder.bin", 0, "0"),
    });
    ASSERT_EQ(list_.BuildDownloadFileList(answer.c_str(), 1), 6);
    int flags[6];
    for (int i = 0; i < 6; ++i) flags[i] = list_.GetItem(i)->needDownload;
    EXPECT_EQ(std::vector<int>(flags, flags + 6), (std::vector<int>{0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(list_.m_passCount, 2);
    EXPECT_EQ(list_.m_passSize, 10u);
    EXPECT_EQ(list_.GetTotalSize(), 120u);
    EXPECT_EQ(list_.GetDownloadSize(), 110u);
    EXPECT_EQ(list_.GetDownloadCount(), 4);
    EXPECT_EQ(list_.m_partialSize, 7u);   // wrong CRC (5) and the short file (2)
    // The check itself changes nothing: asked again it lists nothing twice.
    uint64_t existing = 0;
    EXPECT_EQ(list_.IsPassFile(list_.GetItem(0), 1, &existing), 1);
    EXPECT_EQ(existing, 5u);
    EXPECT_EQ(list_.m_vtFileListMap.size(), 6u);
    EXPECT_EQ(list_.m_partialSize, 7u);
    // The CRC of the complete file was cached under its full path.
    DWORD crc = 0;
    EXPECT_EQ(GetCrcCache().FindFileCrc((root_ + "\\M1\\NAVI\\good.bin").c_str(), &crc, 1), 1);
    EXPECT_EQ(crc, Crc("good!"));
}

TEST_F(DownloadList, ListFilesFollowEachCall) {
    ASSERT_EQ(prepare(), 1);
    std::string map = Answer({Entry("/NAVI/a.bin", 1, "1"), Entry("/NAVI/sub/b.bin", 1, "1")});
    std::string sw = Answer({Entry("/swversion/x.apk", 1, "1")});
    list_.BuildDownloadFileList(map.c_str(), 1);
    EXPECT_EQ(tdtest::ReadHostFile(host("M1_FileListMap.dat")), "\\NAVI\\a.bin\n\\NAVI\\sub\\b.bin");
    EXPECT_TRUE(tdtest::HostExists(host("M1_FileListFirmware.dat")));
    EXPECT_EQ(tdtest::ReadHostFile(host("M1_FileListFirmware.dat")), "");
    list_.BuildDownloadFileList(sw.c_str(), 0);
    EXPECT_EQ(tdtest::ReadHostFile(host("M1_FileListMap.dat")), "\\NAVI\\a.bin\n\\NAVI\\sub\\b.bin");
    EXPECT_EQ(tdtest::ReadHostFile(host("M1_FileListFirmware.dat")), "\\swversion\\x.apk");
    EXPECT_EQ(list_.GetCount(), 3);

    // Read back; a CR LF file and damaged lines are read with care.
    std::vector<std::string> lines;
    ASSERT_EQ(ReadFileListDat((root_ + "\\M1_FileListMap.dat").c_str(), &lines), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"\\NAVI\\a.bin", "\\NAVI\\sub\\b.bin"}));
    tdtest::WriteHostFile(host("other.dat"), "\\a\r\n\r\n\\..\\..\\etc\\x\r\nC:\\x\r\nb\\c\r\n");
    ASSERT_EQ(ReadFileListDat((root_ + "\\other.dat").c_str(), &lines), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"\\a", "\\b\\c"}));
    EXPECT_EQ(ReadFileListDat((root_ + "\\missing.dat").c_str(), &lines), 0);
}

TEST_F(DownloadList, AnswersWithoutFilesAddNothingButRewriteTheLists) {
    ASSERT_EQ(prepare(), 1);
    std::string map = Answer({Entry("/NAVI/a.bin", 3, "1")});
    ASSERT_EQ(list_.BuildDownloadFileList(map.c_str(), 1), 1);
    tdtest::WriteHostFile(host("M1_FileListFirmware.dat"), "stale");
    for (const char* bad : {"", "not json", "[]", "{\"files\":{}}", "{\"other\":[]}"}) {
        EXPECT_EQ(list_.BuildDownloadFileList(bad, 0), 1) << bad;
        EXPECT_EQ(list_.GetTotalSize(), 3u);
        EXPECT_EQ(tdtest::ReadHostFile(host("M1_FileListFirmware.dat")), "");
        EXPECT_EQ(tdtest::ReadHostFile(host("M1_FileListMap.dat")), "\\NAVI\\a.bin");
    }
    EXPECT_EQ(list_.BuildDownloadFileList(nullptr, 0), 1);
}

TEST_F(DownloadList, PrepareResetsTheListAndPointsTheCacheAtTheModel) {
    ASSERT_EQ(prepare(), 1);
    EXPECT_TRUE(tdtest::HostExists(host("M1")));
    EXPECT_EQ(list_.GetFolder(), root_ + "\\M1");
    EXPECT_EQ(GetCrcCache().GetCachePath(), root_ + "\\M1_crc.dat");
    EXPECT_EQ(GetCrcCache().GetMapVersion(), "1.1");
    EXPECT_EQ(GetCrcCache().GetFirmwareVersion(), "CT01.M01.1.0.0");
    std::string map = Answer({Entry("/NAVI/a.bin", 3, "1"), Entry("/../x", 1, "1")});
    list_.BuildDownloadFileList(map.c_str(), 1);
    ASSERT_EQ(list_.GetCount(), 1);
    ASSERT_EQ(prepare(), 1);
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_EQ(list_.GetTotalSize(), 0u);
    EXPECT_EQ(list_.GetRefusedCount(), 0);
    EXPECT_TRUE(list_.m_vtFileListMap.empty());
    EXPECT_TRUE(list_.m_setSDcardPathDel.empty());
}

// A second run of the same update takes the CRCs from the cache file; a new map
// version drops the map section and reads the files again.
TEST_F(DownloadList, SecondRunUsesTheCacheUntilTheVersionChanges) {
    file("NAVI/a.bin", "aaaa");
    file("sw/b.bin", "bbbb");
    std::string map = Answer({Entry("/NAVI/a.bin", 4, std::to_string(Crc("aaaa")))});
    std::string sw = Answer({Entry("/sw/b.bin", 4, std::to_string(Crc("bbbb")))});
    ASSERT_EQ(prepare(), 1);
    list_.BuildDownloadFileList(map.c_str(), 1);
    list_.BuildDownloadFileList(sw.c_str(), 0);
    EXPECT_EQ(list_.GetDownloadCount(), 0);
    ASSERT_EQ(GetCrcCache().SaveCache(), 1);
    EXPECT_EQ(tdtest::ReadHostFile(host("M1_crc.dat")),
              "[MAP]\nVERSION=1.1\nCOUNT=1\nFILE_1=\\NAVI\\a.bin|" + std::to_string(Crc("aaaa")) +
                  "\n[FIRMWARE]\nVERSION=CT01.M01.1.0.0\nCOUNT=1\nFILE_1=\\sw\\b.bin|" + std::to_string(Crc("bbbb")) +
                  "\n");

    // Same length, other bytes: the cached CRC still says complete, so nothing was read.
    file("NAVI/a.bin", "AAAA");
    file("sw/b.bin", "BBBB");
    GetCrcCache().Reset();   // as in a new process: nothing held, pointed nowhere
    GetCrcCache().SetCachePath("");
    ASSERT_EQ(prepare(), 1);
    list_.BuildDownloadFileList(map.c_str(), 1);
    list_.BuildDownloadFileList(sw.c_str(), 0);
    EXPECT_EQ(list_.GetDownloadCount(), 0);

    snprintf(session_.latest.map, sizeof session_.latest.map, "%s", "1.2");
    ASSERT_EQ(GetCrcCache().SaveCache(), 1);
    ASSERT_EQ(prepare(), 1);
    EXPECT_EQ(GetCrcCache().GetEntryCount(1), 0);
    EXPECT_EQ(GetCrcCache().GetEntryCount(0), 1);
    list_.BuildDownloadFileList(map.c_str(), 1);
    list_.BuildDownloadFileList(sw.c_str(), 0);
    EXPECT_EQ(list_.GetDownloadCount(), 1);
    EXPECT_EQ(list_.GetItem(0)->needDownload, 1);
}

// A model folder name from the server that is empty or would leave the download root
// creates, writes and deletes nothing there.
TEST_F(DownloadList, RefusedModelFolderNameTouchesNothing) {
    tdtest::MakeHostDirs(host(""));
    tdtest::WriteHostFile(host("keep.bin"), "keep");
    for (const char* name : {"", ".", "..", "a\\b", "../up", "C:", "x\ty"}) {
        SCOPED_TRACE(name);
        snprintf(session_.modelFolder, sizeof session_.modelFolder, "%s", name);
        EXPECT_EQ(prepare(), 0);
        EXPECT_EQ(list_.GetFolder(), "");
        std::string map = Answer({Entry("/keep.bin", 4, std::to_string(Crc("keep")))});
        EXPECT_EQ(list_.BuildDownloadFileList(map.c_str(), 1), 0);
        EXPECT_EQ(list_.GetTotalSize(), 0u);
        EXPECT_EQ(GetCrcCache().GetCachePath(), "");
        EXPECT_EQ(GetCrcCache().SaveCache(), 0);
    }
    EXPECT_TRUE(logged("model folder refused"));
    EXPECT_EQ(tdtest::ReadHostFile(host("keep.bin")), "keep");
    EXPECT_FALSE(tdtest::HostExists(host("_FileListMap.dat")));
    EXPECT_FALSE(tdtest::HostExists(host("_crc.dat")));
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("up")));

    session_.downloadRoot[0] = 0;
    snprintf(session_.modelFolder, sizeof session_.modelFolder, "%s", "M1");
    EXPECT_EQ(prepare(), 0);
}

TEST_F(DownloadList, CardPathsUnderTheCardDrive) {
    ASSERT_EQ(prepare(), 1);
    std::string map = Answer({Entry("/NAVI/a.bin", 1, "1")});
    list_.BuildDownloadFileList(map.c_str(), 1);
    const std::set<std::string> expected = {"E:\\CORVENNA", "E:\\CORVENNA_M", "E:\\DATA", "E:\\NAVI",
                                            "E:\\PRADWICK_Navi.apk", "E:\\swversion", "E:\\vr2_6"};
    EXPECT_EQ(list_.m_setSDcardPathDel, expected);
    EXPECT_EQ(list_.FillCardDeletePaths("E:\\Target"), 7);
    EXPECT_EQ(list_.m_setSDcardPathDel, expected);
    // Without a drive no path at all: a relative one would delete beside the program.
    for (const char* root : {"", "DATA", "\\\\server\\x", "1:\\", ":\\"}) {
        EXPECT_EQ(list_.FillCardDeletePaths(root), 0) << root;
        EXPECT_TRUE(list_.m_setSDcardPathDel.empty());
    }
    EXPECT_EQ(list_.FillCardDeletePaths(nullptr), 0);
}

// Choosing another model first writes what the cache learnt about the earlier one.
TEST_F(DownloadList, SwitchingModelsKeepsTheEarlierCache) {
    file("NAVI/a.bin", "aaaa");
    ASSERT_EQ(prepare(), 1);
    std::string map = Answer({Entry("/NAVI/a.bin", 4, std::to_string(Crc("aaaa")))});
    list_.BuildDownloadFileList(map.c_str(), 1);
    ASSERT_EQ(GetCrcCache().GetEntryCount(1), 1);
    snprintf(session_.modelFolder, sizeof session_.modelFolder, "%s", "M2");
    ASSERT_EQ(prepare(), 1);
    EXPECT_EQ(GetCrcCache().GetCachePath(), root_ + "\\M2_crc.dat");
    EXPECT_EQ(GetCrcCache().GetEntryCount(1), 0);
    EXPECT_NE(tdtest::ReadHostFile(host("M1_crc.dat")).find("FILE_1=\\NAVI\\a.bin|"), std::string::npos);
}

// The UI thread of a pump that only counts how often the window was kept running.
std::thread::id g_uiThread;
std::atomic<int> g_uiRuns{0};
bool OnUiThread() { return std::this_thread::get_id() == g_uiThread; }
void DispatchPending() {}
void RunFor(DWORD ms) {
    ++g_uiRuns;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
std::vector<std::thread::id> g_lineThreads;
void CollectWithThread(const char* line) {
    g_log.emplace_back(line);
    g_lineThreads.push_back(std::this_thread::get_id());
}

// A long list asked for on the UI thread is read on a worker while the window keeps
// running; the list comes out as it would on the calling thread.
TEST_F(DownloadList, ALongListOnTheUiThreadIsReadOnAWorker) {
    std::vector<std::string> entries;
    for (int i = 0; i < 8000; ++i)
        entries.push_back(Entry("/NAVI/DATA/REGION_" + std::to_string(i % 50) + "/TILES/tile_" + std::to_string(i) +
                                    "_of_a_map_update_with_a_long_file_name.bin",
                                100 + i, std::to_string(1000 + i)));
    const std::string answer = Answer(entries);
    ASSERT_GT(answer.size(), 1u << 20);

    ASSERT_EQ(prepare(), 1);
    ASSERT_EQ(list_.BuildDownloadFileList(answer.c_str(), 1), 8000);
    const uint64_t total = list_.GetTotalSize();

    const plat::MessagePump pump = {OnUiThread, DispatchPending, RunFor};
    g_uiThread = std::this_thread::get_id();
    g_uiRuns = 0;
    plat::SetMessagePump(&pump);
    ASSERT_EQ(prepare(), 1);
    g_log.clear();
    g_lineThreads.clear();
    SetDebugOutputForTesting(CollectWithThread);
    EXPECT_EQ(list_.BuildDownloadFileList(answer.c_str(), 1), 8000);
    SetDebugOutputForTesting(Collect);
    plat::SetMessagePump(nullptr);
    EXPECT_EQ(list_.GetTotalSize(), total);
    EXPECT_EQ(list_.GetDownloadCount(), 8000);
    EXPECT_EQ(list_.m_vtFileListMap.size(), 8000u);
    ASSERT_FALSE(g_lineThreads.empty());
    for (const auto& id : g_lineThreads) EXPECT_NE(id, g_uiThread);
    EXPECT_TRUE(logged("m_fileList.getCount() : 8000"));
}

}  // namespace
