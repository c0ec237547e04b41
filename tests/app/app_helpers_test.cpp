/*
 * Checks the small helpers for paths, drives, file times, INI text, device codes and web text,
 * then the ones that read the shared application data, and the program information box. Most cases
 * are tables of inputs and expected results run in a loop. The file cases use a fixture that maps
 * drive letters onto temporary host folders: a case prepares files through the host path and calls
 * the helper with the Windows path. The other cases write straight into the object from
 * GetAppData(), which outlives each case, so whatever one leaves there a later one can see.
 */
#include "app/state/app_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/dialogs/program_info.h"
#include "app/state/app_data.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "platform/ui/headless/headless_ui.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_records.h"
#include "tests/support/temp_dir.h"

using tdtest::HostExists;
using tdtest::MakeHostDirs;
using tdtest::TempDir;
using tdtest::VolumeTable;
using tdtest::WriteHostFile;

namespace {

// E: is the card most cases work on, N: a network drive and F: a fixed disk. Q: is left out of the
// table on purpose, so that cases can use it as a drive that does not exist. The table is declared
// after the folders it points at and is therefore destroyed before them.
class HelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The free and total sizes given for E: are the figures DriveTestsAndSpace expects back.
        table.set("E: type=removable fs=FAT32 label=CARD free=1000 total=4000 root=" + card.path() + "\n" +
                  "N: type=remote root=" + net.path() + "\n" + "F: type=fixed root=" + disk.path() + "\n");
    }
    TempDir card, net, disk;
    VolumeTable table;
};

// The unit is chosen before the number is rounded. 1048575 is one byte short of a megabyte, so it
// stays in KB, and 1023.999 then rounds up to "1024.00KB". GB is the largest unit, which is why
// 2^42 bytes read "4096.00GB".
TEST(FormatByteSizeTest, UnitsAndRounding) {
    struct {
        uint64_t size;
        const char* text;
    } cases[] = {
        {0, "0Byte"},
        {1023, "1023Byte"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048575, "1024.00KB"},
        {1048576, "1.00MB"},
        {1073741823, "1024.00MB"},
        {1073741824, "1.00GB"},
        {5368709120ull, "5.00GB"},
        {1ull << 42, "4096.00GB"},
    };
    for (const auto& c : cases) {
        char out[32];
        FormatByteSize(c.size, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.size;
    }
    // Four bytes hold three characters and the terminator, so "1.00MB" is cut to "1.0".
    char small[4];
    FormatByteSize(1048576, small, sizeof small);
    EXPECT_STREQ(small, "1.0");
}

// The result counts the bytes added, terminator included: "/b" gives 3, and "b" after an existing
// separator gives 2. "C:\a/b" has six characters, so it needs a size of 7. With 6 the call returns
// -1 and the path stays as it was, not partly joined.
TEST(JoinPathTest, SeparatorsAndBounds) {
    struct {
        const char* path;
        const char* part;
        size_t size;
        const char* result;
        int appended;
    } cases[] = {
        {"C:\\a", "b", 64, "C:\\a/b", 3},          // neither side
        {"C:\\a\\", "\\b", 64, "C:\\a\\b", 2},     // both sides: one dropped
        {"C:\\a\\", "b", 64, "C:\\a\\b", 2},       // path side
        {"C:\\a", "/b", 64, "C:\\a/b", 3},         // part side
        {"C:\\a/", "/b/c", 64, "C:\\a/b/c", 4},
        {"C:\\a", "b", 7, "C:\\a/b", 3},           // exactly fits
        {"C:\\a", "b", 6, "C:\\a", -1},            // one byte short: unchanged
        {"C:\\a\\", "\\bcd", 8, "C:\\a\\", -1},
        {"", "b", 8, "/b", 3},
    };
    for (const auto& c : cases) {
        char buf[80];
        // The filler shows up a write beyond the size the helper was told. The buffer is larger
        // than the biggest size in the table, so each row has guard bytes to check.
        std::memset(buf, 'Z', sizeof buf);
        std::strcpy(buf, c.path);
        EXPECT_EQ(JoinPath(buf, c.size, c.part), c.appended) << c.path << " + " << c.part;
        EXPECT_STREQ(buf, c.result);
        for (size_t i = c.size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'Z') << "wrote past " << c.size;
    }
    char fixed[260] = "E:\\Download\\CAR";
    // Eleven characters and the terminator make 12.
    EXPECT_EQ(JoinPath(fixed, "/NAVI/a.bin"), 12);
    EXPECT_STREQ(fixed, "E:\\Download\\CAR/NAVI/a.bin");
    EXPECT_EQ(JoinPath(nullptr, 10, "x"), -1);
}

// Whatever follows the last separator counts as a file name and is not created; a path ending in a
// separator has its last folder made too.
TEST_F(HelpersTest, CreateDirectoryTreeCreatesEveryPrefix) {
    struct {
        const char* path;
        std::vector<std::string> made;      // host folders expected
        std::vector<std::string> notMade;
    } cases[] = {
        {"E:\\x\\y\\file.bin", {"x", "x/y"}, {"x/y/file.bin"}},
        {"E:\\p\\q\\", {"p", "p/q"}, {}},
        {"E:/m/n/o", {"m", "m/n"}, {"m/n/o"}},
        {"E:\\x\\y\\z\\", {"x/y/z"}, {}},   // the existing part is fine
    };
    // The rows share one card and their order matters: the last one finds x/y already made by the
    // first.
    for (const auto& c : cases) {
        EXPECT_EQ(CreateDirectoryTree(c.path), 1) << c.path;
        for (const auto& d : c.made) EXPECT_TRUE(std::filesystem::is_directory(card.sub(d))) << c.path << " " << d;
        for (const auto& d : c.notMade) EXPECT_FALSE(HostExists(card.sub(d))) << c.path << " " << d;
    }
    EXPECT_EQ(CreateDirectoryTree("Q:\\nowhere\\x\\"), 0);

    // A prefix over 259 characters is skipped.
    std::string longPath = "E:\\" + std::string(250, 'a') + "\\" + std::string(20, 'b') + "\\";
    // The first folder's path is 3 + 250 = 253 characters and is made. The second comes to 253 + 1
    // + 20 = 274, over the limit, and is left out. The return value is not checked here.
    CreateDirectoryTree(longPath.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(card.sub(std::string(250, 'a'))));
    EXPECT_FALSE(HostExists(card.sub(std::string(250, 'a') + "/" + std::string(20, 'b'))));
}

// The helper works upwards from the folder holding the named file, which itself need not exist. It
// shortens the caller's buffer as it goes, so the path must be writable, and it ends as the first
// folder that could not be removed: here E:\a, kept by keep.txt.
TEST_F(HelpersTest, RemoveEmptyParentFoldersStopsAtAFolderInUse) {
    MakeHostDirs(card.sub("a/b/c"));
    WriteHostFile(card.sub("a/keep.txt"), "x");
    char path[MAX_PATH] = "E:\\a\\b\\c\\file.txt";
    RemoveEmptyParentFolders(path);
    EXPECT_FALSE(HostExists(card.sub("a/b")));
    EXPECT_TRUE(HostExists(card.sub("a/keep.txt")));
    EXPECT_STREQ(path, "E:\\a");
}

TEST_F(HelpersTest, GetFileSizeByFindReadsSizesPastFourGigabytes) {
    std::string host = card.sub("big.bin");
    WriteHostFile(host, "");
    // The size is 5 * 2^30. Its low 32 bits alone would read 1073741824, so losing the high half
    // would show.
    std::filesystem::resize_file(host, 5368709120ull);   // sparse
    EXPECT_EQ(GetFileSizeByFind("E:\\big.bin"), 5368709120ull);
    WriteHostFile(card.sub("small.txt"), "12345");
    EXPECT_EQ(GetFileSizeByFind("E:\\small.txt"), 5u);
    // A failed lookup also gives 0, so a caller cannot take 0 as proof that the file is there.
    EXPECT_EQ(GetFileSizeByFind("E:\\missing.bin"), 0u);
    EXPECT_EQ(GetFileSizeByFind(""), 0u);
}

TEST_F(HelpersTest, FileTimesReadBack) {
    WriteHostFile(card.sub("f.bin"), "data");
    FILETIME t = plat::FileTimeFromUnix(1700000000, 0);
    EXPECT_EQ(SetFileTimeAll("E:\\f.bin", t), 1);
    plat::FileInfo info;
    ASSERT_TRUE(plat::GetFileInfo("E:\\f.bin", &info));
    EXPECT_EQ(plat::FileTimeToU64(info.lastWriteTime), plat::FileTimeToU64(t));
    EXPECT_EQ(plat::FileTimeToU64(info.lastAccessTime), plat::FileTimeToU64(t));

    // The access and write times differ from each other and from t, so swapped arguments would be
    // noticed.
    FILETIME a = plat::FileTimeFromUnix(1600000000, 0), w = plat::FileTimeFromUnix(1650000000, 500);
    EXPECT_EQ(SetFileTimes("E:\\f.bin", &t, &a, &w), 1);
    ASSERT_TRUE(plat::GetFileInfo("E:\\f.bin", &info));
    EXPECT_EQ(plat::FileTimeToU64(info.lastAccessTime), plat::FileTimeToU64(a));
    EXPECT_EQ(plat::FileTimeToU64(info.lastWriteTime), plat::FileTimeToU64(w));

    FILETIME created{};
    // Only a non-zero creation time is asked for, not the value passed to SetFileTimes.
    EXPECT_TRUE(GetFileCreationTime("E:\\f.bin", &created));
    EXPECT_NE(plat::FileTimeToU64(created), 0u);

    EXPECT_EQ(SetFileTimeAll("E:\\missing.bin", t), 0);
    EXPECT_EQ(SetFileTimes("E:\\missing.bin", nullptr, &a, &w), 0);
    EXPECT_FALSE(GetFileCreationTime("E:\\missing.bin", &created));
}

// Only the drive at the front of the path decides, in either letter case, and the folders after it
// need not exist. An empty path is not removable.
TEST_F(HelpersTest, DriveTestsAndSpace) {
    EXPECT_TRUE(IsRemovableDrive("E:\\x\\y"));
    EXPECT_TRUE(IsRemovableDrive("e:"));
    EXPECT_FALSE(IsRemovableDrive("F:\\"));
    EXPECT_FALSE(IsRemovableDrive(""));
    EXPECT_TRUE(IsNetworkDrive("N:\\share"));
    EXPECT_FALSE(IsNetworkDrive("E:\\"));

    double total = -1, free = -1;
    EXPECT_TRUE(GetDiskSpace("E:\\", &total, &free));
    EXPECT_EQ(total, 4000.0);
    EXPECT_EQ(free, 1000.0);
    // On failure both outputs must keep what the caller had in them, which the -1 values make
    // visible.
    total = free = -1;
    EXPECT_FALSE(GetDiskSpace("Q:\\", &total, &free));
    EXPECT_EQ(total, -1.0);
    EXPECT_EQ(free, -1.0);
}

// Section and key match in any letter case. The byte order mark, the spaces around a value and its
// enclosing quotes are dropped. A stored value equal to the helper's own default text, "Load
// Error", is reported as missing.
TEST_F(HelpersTest, ReadIniTextFindsValuesAndReportsWhatIsMissing) {
    WriteHostFile(card.sub("set.ini"),
                  "\xEF\xBB\xBF; comment\r\n[Other]\r\nkey=wrong\r\n[Server]\r\n  Host = example.test  \r\n"
                  "Quoted=\"a b\"\r\nBroken=Load Error\r\nKorean=한글값\r\n");
    char out[64];
    struct {
        const char* section;
        const char* key;
        const char* file;
        bool found;
        const char* value;
    } cases[] = {
        {"server", "HOST", "E:\\set.ini", true, "example.test"},
        {"Server", "Quoted", "E:\\set.ini", true, "a b"},
        {"Server", "Korean", "E:\\set.ini", true, "한글값"},
        {"Server", "Missing", "E:\\set.ini", false, ""},
        {"Nowhere", "Host", "E:\\set.ini", false, ""},
        {"Server", "Host", "E:\\missing.ini", false, ""},
        {"Server", "Broken", "E:\\set.ini", false, ""},   // the default text itself
        {"Other", "key", "E:\\set.ini", true, "wrong"},
    };
    for (const auto& c : cases) {
        // The old text shows that a miss empties the buffer and does not leave an earlier value
        // behind.
        std::strcpy(out, "stale");
        EXPECT_EQ(ReadIniText(c.section, c.key, c.file, out, sizeof out), c.found) << c.section << "/" << c.key;
        EXPECT_STREQ(out, c.value);
    }
    // A value longer than the buffer is cut on a character.
    char tiny[5];
    // Five bytes leave four for text. Each of these syllables takes three in UTF-8, so one fits
    // and the second is dropped whole.
    EXPECT_TRUE(ReadIniText("Server", "Korean", "E:\\set.ini", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "한");
}

// The named file is kept whether or not the name starts with a slash; its sibling versions go, in
// either letter case. A different extension, a different name and a folder ending in .exe all
// stay.
TEST_F(HelpersTest, DeleteOtherVersionsKeepsTheNamedFileAndTheCurrentFolder) {
    MakeHostDirs(card.sub("bin"));
    for (const char* name : {"nav_1.exe", "nav_2.exe", "NAV_3.EXE", "nav.txt", "other.exe"})
        WriteHostFile(card.sub(std::string("bin/") + name), "x");
    MakeHostDirs(card.sub("bin/n_dir.exe"));
    std::string cwd = plat::GetCurrentDirectory();

    // A helper error already set is returned at once and nothing is deleted. It has to be cleared
    // afterwards, or the next call would return it as well.
    SetHelperError(-7);
    EXPECT_EQ(DeleteOtherVersions("E:\\bin", "/nav_2.exe"), -7);
    EXPECT_TRUE(HostExists(card.sub("bin/nav_1.exe")));
    SetHelperError(0);

    EXPECT_EQ(DeleteOtherVersions("E:\\bin", "/nav_2.exe"), 1);
    EXPECT_FALSE(HostExists(card.sub("bin/nav_1.exe")));
    EXPECT_FALSE(HostExists(card.sub("bin/NAV_3.EXE")));
    EXPECT_TRUE(HostExists(card.sub("bin/nav_2.exe")));
    EXPECT_TRUE(HostExists(card.sub("bin/nav.txt")));
    EXPECT_TRUE(HostExists(card.sub("bin/other.exe")));
    EXPECT_TRUE(HostExists(card.sub("bin/n_dir.exe")));
    EXPECT_EQ(plat::GetCurrentDirectory(), cwd);

    EXPECT_EQ(DeleteOtherVersions("E:\\missing", "nav.exe"), 0);
}

// The rows sit on the edges of the ranges: 10031 and 10039 are PC codes while 10030 and 10040 are
// not, and 90100 is the last accepted before 90101.
TEST(DeviceTypeTest, CodeRanges) {
    struct {
        int code;
        bool pc, fixed, d21050, qz;
    } cases[] = {
        {10030, false, false, false, false}, {10031, true, false, false, false}, {10039, true, false, false, false},
        {10040, false, false, false, false}, {22040, false, true, false, false}, {21050, false, false, true, false},
        {72050, false, false, false, true},  {72051, false, false, false, true},  {80050, false, false, false, true},
        {81050, false, false, false, true},  {90000, false, false, false, true},  {90100, false, false, false, true},
        {90101, false, false, false, false}, {-1, false, false, false, false},
    };
    // The -1 row expects no current device, so this loop has to run before the pointer is set
    // below.
    for (const auto& c : cases) {
        EXPECT_EQ(IsPcDeviceType(c.code), c.pc) << c.code;
        EXPECT_EQ(IsFixedDriveDeviceType(c.code), c.fixed) << c.code;
        EXPECT_EQ(IsDeviceCode21050(c.code), c.d21050) << c.code;
        EXPECT_EQ(IsQzDeviceType(c.code), c.qz) << c.code;
    }
    // A negative code asks about the current device.
    DEVICE_INFO device{};
    GetAppData()->m_pCurrentDevice = &device;
    for (const auto& c : cases) {
        if (c.code < 0) continue;
        device.modelCode = c.code;
        EXPECT_EQ(IsPcDeviceType(-1), c.pc) << c.code;
        EXPECT_EQ(IsFixedDriveDeviceType(-1), c.fixed) << c.code;
        EXPECT_EQ(IsDeviceCode21050(-1), c.d21050) << c.code;
        EXPECT_EQ(IsQzDeviceType(-1), c.qz) << c.code;
    }
    // The device is a local of this case while the application data lives on, so the pointer must
    // not outlast it.
    GetAppData()->m_pCurrentDevice = nullptr;
}

TEST(TextHelpersTest, CopyAndReplace) {
    char out[64];
    std::string longText = std::string(62, 'a') + "한";   // the Korean letter would cross byte 63
    // The count of 100 exceeds the 64-byte buffer, which then sets the limit: 63 bytes of text.
    // The three-byte letter after 62 others would end at 65, so it is left out entirely.
    CopyText64(out, longText.c_str(), 100);
    EXPECT_EQ(std::string(out), std::string(62, 'a'));
    CopyText64(out, "abcdef", 3);
    EXPECT_STREQ(out, "abc");

    char path[] = "a/b/c";
    ReplaceChar(path, '/', '\\');
    EXPECT_STREQ(path, "a\\b\\c");
}

TEST(WebHelpersTest, EncodeDecodeTagsAndRequestLine) {
    EXPECT_EQ(UrlEncodeString("a b/가~"), "a+b%2f%ea%b0%80%7e");
    // Hex digits are read in either case. An escape that is malformed or cut short, such as %zz or
    // a final %4, stays as it is.
    EXPECT_EQ(UrlDecodeString("a+b%2f%EA%B0%80%7e%zz%4"), "a b/가~%zz%4");

    // The encoded text has seven characters, which with the terminator fill the buffer exactly.
    char buf[8] = "a/b c";
    UrlEncodeText(buf, sizeof buf);
    EXPECT_STREQ(buf, "a%2fb+c");
    char cut[5] = "ab/c";
    // Encoding stops at the first character that does not fit; the "c" after it is not moved up.
    UrlEncodeText(cut, sizeof cut);
    EXPECT_STREQ(cut, "ab");   // "%2f" would not fit whole

    EXPECT_EQ(GetTagText("<Device0><UTitle>Hi</UTitle></Device0>", "UTitle"), "Hi");
    EXPECT_EQ(GetTagText("<UTitle>open only", "UTitle"), "");
    EXPECT_EQ(GetTagText("none", "UTitle"), "");

    std::string req;
    EXPECT_TRUE(BuildHttpGetRequest("/dir/file.bin", "host.test", &req));
    EXPECT_EQ(req, "GET dir/file.bin HTTP/1.0\r\nHOST: host.test\r\n\r\n");
    // A line break in the path or host would end its line and begin a header of its own, so the
    // request is refused. The output, still holding the previous request, is emptied.
    EXPECT_FALSE(BuildHttpGetRequest("/x\r\nEvil: 1", "host.test", &req));
    EXPECT_EQ(req, "");
    EXPECT_FALSE(BuildHttpGetRequest("/x", "host\n", &req));
}

}  // namespace

TEST(AppDataHelpers, InstallRootDeviceFolderAndSettingVersion) {
    CAppData* app = GetAppData();
    snprintf(app->m_setting.installRoot, sizeof app->m_setting.installRoot, "%s", "E:\\");
    snprintf(app->m_setting.downloadFolder, sizeof app->m_setting.downloadFolder, "%s", "C:\\Down");
    // GetDeviceDownloadFolder takes the folder name from offset 32 of this block, so the space
    // left is smaller by the same 32.
    snprintf(app->m_deviceTexts + 32, sizeof app->m_deviceTexts - 32, "%s", "MODEL_A");
    app->m_setting.version = 1203;
    char out[64];
    GetInstallRootPath(out, sizeof out);
    EXPECT_STREQ(out, "E:\\");
    // Below the root, the root path of the last table header.
    LEGACY_CONTEXT context{};
    // With or without its own leading slash, the table root is joined to the install root by a
    // single backslash.
    strcpy(context.tblRoot, "/SET");
    SetLegacyContext(context);
    GetInstallRootPath(out, sizeof out);
    EXPECT_STREQ(out, "E:\\SET");
    strcpy(context.tblRoot, "MAPS");
    SetLegacyContext(context);
    GetInstallRootPath(out, sizeof out);
    EXPECT_STREQ(out, "E:\\MAPS");
    ResetLegacyContext();
    GetDeviceDownloadFolder(out, sizeof out);
    EXPECT_STREQ(out, "C:\\Down/MODEL_A");
    char tiny[8];
    // The whole path needs 16 bytes. "C:\Down" alone would fit these eight exactly, yet the result
    // is empty, because a shortened path would name a different folder.
    GetDeviceDownloadFolder(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "");  // never cut into another folder's name
    EXPECT_EQ(GetSettingVersion(), 1203);
}

TEST(AppDataHelpers, TheUsageReportFieldsComeFromTheSettings) {
    ResetAppDataForTesting();
    CAppData* app = GetAppData();
    app->m_usageLogHost = "log.example:8443";
    strcpy(app->m_setting.userName, "kim");
    strcpy(app->m_setting.deviceName, "VELMOR");
    strcpy(app->m_setting.sizeText, "8GB");
    DEVICE_INFO device{};
    device.modelCode = 21050;
    // The settings keep the device record as raw bytes, so it is copied in whole; its model code
    // comes back as the power field.
    memcpy(app->m_setting.deviceInfo, &device, sizeof device);
    USAGE_LOG_FIELDS fields;
    FillUsageLogFields(&fields);
    EXPECT_STREQ(fields.host, "log.example:8443");
    EXPECT_STREQ(fields.user, "kim");
    EXPECT_EQ(fields.power, 21050);
    EXPECT_STREQ(fields.device, "VELMOR");
    EXPECT_STREQ(fields.size, "8GB");
    EXPECT_STREQ(fields.appVersion, "MARBECK 2.5.2 (2009.06.04)");
    EXPECT_STREQ(fields.mapVersion, "V4.0 (2009.06.04)");
    // Clears the user name, host and device so that later cases do not find them.
    ResetAppDataForTesting();
}

// The number 1203 is shown here as 1.203, unlike m_versionText, which splits it digit by digit.
// The build stamp is compared word for word, so it has to be a fixed text. Type 0x30 is a Windows
// message box with the warning icon and an OK button.
TEST(ProgramInfo, TheBoxShowsTitleVersionAndBuildStampAsAWarning) {
    plat::ui::HeadlessUi ui;
    GetAppData()->m_programVersion = 1203;
    EXPECT_EQ(ShowProgramInfo(), 0) << "no answer scripted";
    ASSERT_EQ(ui.AskedBoxes().size(), 1u);
    const auto& box = ui.AskedBoxes()[0];
    EXPECT_EQ(box.caption, "프로그램 정보");
    EXPECT_EQ(box.text, "Tollivane Dunmere \n\n버전 1.203\n\nFeb 14 2024, 13:13:52");
    EXPECT_EQ(box.type, 0x30u);
    // With no user interface set, the call still returns 0.
    plat::ui::SetUi(nullptr);
    EXPECT_EQ(ShowProgramInfo(), 0);
}
