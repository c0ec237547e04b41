#include "app/state/settings_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/state/app_data.h"
#include "base/folders.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tests/support/app_folder.h"
#include "tests/support/kill_point.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads four bytes, lowest first, so the answer does not depend on the host's byte order: 04 0A 00
// 00 gives 4 + 10 * 256 = 2564. The cast to unsigned char keeps a byte of 0x80 or more from being
// sign-extended over the higher bits. The caller must make sure that at + 4 is within the string,
// since the index is not checked.
int32_t Int32At(const std::string& bytes, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= (uint32_t)(unsigned char)bytes[at + i] << (8 * i);
    return (int32_t)u;
}

// Cuts out the fixed-width field, then ends it at its first NUL. A field with no NUL comes back at
// full width, because find gives npos. A start past the end of the bytes throws from substr.
std::string TextAt(const std::string& bytes, size_t at, size_t field) {
    std::string f = bytes.substr(at, field);
    return f.substr(0, f.find('\0'));
}

// An empty range counts as zero. The index is not checked, so callers assert the file size before
// they test ranges reaching to its end.
bool AllZero(const std::string& bytes, size_t at, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[at + i] != 0) return false;
    }
    return true;
}

class SettingsFilesTest : public AppFolder {
protected:
    // The base class runs first, because home_ and dir_ are used right after it. The work
    // directory must be set before any test opens or saves settings, as that is where
    // ui_setting.cfg is expected.
    void SetUp() override {
        AppFolder::SetUp();
        SetWorkDirectory((home_ + "\\Save").c_str());
        cfg_ = dir_.sub("Save/ui_setting.cfg");
        tdtest::MakeHostDirs(dir_.sub("card"));
        table_.set("E: type=removable fs=FAT32 label=NAVICARD root=" + dir_.sub("card"));
    }
    void TearDown() override {
        // An ASSERT that fails leaves the test body early, possibly with a hook still installed
        // that refers to a local of that test. It is taken out before the base class cleans up, so
        // no later file step runs it.
        plat::SetFaultHookForTesting(nullptr);
        AppFolder::TearDown();
    }
    // The path as the program sees it; cfg_ is the same file as the host sees it.
    std::string cfgPath() const { return home_ + "\\Save\\ui_setting.cfg"; }

    tdtest::VolumeTable table_;
    std::string cfg_;
};

TEST_F(SettingsFilesTest, VersionFilesHoldTheFirmwareTextTwice) {
    strcpy(GetAppData()->m_latest.firmware, "CT01.M01.1.0.0 한글");
    // The root needs its backslash: a bare "E:" is refused and nothing is created on the card.
    EXPECT_EQ(WriteVersionInfoFiles("E:", GetAppData()->m_latest.firmware), 0);
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("card/swversion")));

    // One root ends in a backslash and the other does not; both must lead to the same swversion
    // folder layout below them.
    for (const char* root : {"E:\\", "E:\\sub"}) {
        SCOPED_TRACE(root);
        std::string host = std::string(root) == "E:\\" ? dir_.sub("card") : dir_.sub("card/sub");
        tdtest::MakeHostDirs(host);
        ASSERT_EQ(WriteVersionInfoFiles(root, GetAppData()->m_latest.firmware), 1);
        EXPECT_EQ(tdtest::ReadHostFile(host + "/swversion/swversion.info"), "CT01.M01.1.0.0 한글");
        EXPECT_EQ(tdtest::ReadHostFile(host + "/swversion/sdversion.info"), "CT01.M01.1.0.0 한글");
        // The text goes through a .tmp file that is renamed into place, so none may remain after a
        // success.
        EXPECT_FALSE(tdtest::HostExists(host + "/swversion/swversion.info.tmp"));
        // Written again over the old ones.
        strcpy(GetAppData()->m_latest.firmware, "CT01.M01.2.0.0");
        // The second text is shorter than the first, so a write that did not replace the whole
        // file would leave the old tail behind and fail the comparison.
        ASSERT_EQ(WriteVersionInfoFiles(root, GetAppData()->m_latest.firmware), 1);
        EXPECT_EQ(tdtest::ReadHostFile(host + "/swversion/sdversion.info"), "CT01.M01.2.0.0");
        // Puts the first text back, since the next root starts by expecting it.
        strcpy(GetAppData()->m_latest.firmware, "CT01.M01.1.0.0 한글");
    }
    // A folder that is not there: the failure is told.
    EXPECT_EQ(WriteVersionInfoFiles("E:\\missing", GetAppData()->m_latest.firmware), 0);
    // A root of 3 + 509 = 512 characters must be refused with 0.
    std::string longRoot = "E:\\" + std::string(509, 'a');
    EXPECT_EQ(WriteVersionInfoFiles(longRoot.c_str(), GetAppData()->m_latest.firmware), 0);
}

// swversion.info, the file that makes a card known, is put in place last: a write that
// stops at sdversion.info leaves a card that is not taken for one holding both.
TEST_F(SettingsFilesTest, TheFileThatMakesACardKnownComesLast) {
    std::vector<std::string> renamed;
    // The hook sees each file step with its host path, and returning 0 lets the step go on. For a
    // rename the path is the final name, not the .tmp one, so the last path component is enough to
    // record the order.
    plat::SetFaultHookForTesting([&renamed](const char* op, const std::string& host) -> DWORD {
        if (strcmp(op, "rename") == 0) renamed.push_back(host.substr(host.rfind('/') + 1));
        return 0;
    });
    ASSERT_EQ(WriteVersionInfoFiles("E:\\", "CT01.M01.1.0.0"), 1);
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_EQ(renamed, (std::vector<std::string>{"sdversion.info", "swversion.info"}));

    // Removes the files of the successful write; otherwise the swversion.info found in the loop
    // below could be the old one.
    DeleteVersionInfoFiles("E:\\");
    for (const char* op : {"open", "write", "rename"}) {
        SCOPED_TRACE(op);
        // Matches by substring and not by ending, so a step on sdversion.info.tmp fails as well as
        // one on the final name. The path of swversion.info does not contain "/sdversion.info" and
        // is let through.
        plat::SetFaultHookForTesting([op](const char* what, const std::string& host) -> DWORD {
            return strcmp(what, op) == 0 && host.find("/sdversion.info") != std::string::npos
                       ? (DWORD)plat::kErrDiskFull
                       : 0u;
        });
        EXPECT_EQ(WriteVersionInfoFiles("E:\\", "CT01.M01.1.0.0"), 0);
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("card/swversion/swversion.info")));
    }
}

TEST_F(SettingsFilesTest, DeleteVersionFilesKeepsAFolderWithOtherFiles) {
    strcpy(GetAppData()->m_latest.firmware, "CT01.M01.1.0.0");
    ASSERT_EQ(WriteVersionInfoFiles("E:\\", GetAppData()->m_latest.firmware), 1);
    tdtest::WriteHostFile(dir_.sub("card/swversion/other.txt"), "keep");
    // As with writing, a root without its backslash is refused and the files stay.
    EXPECT_EQ(DeleteVersionInfoFiles("E:"), 0);
    EXPECT_TRUE(tdtest::HostExists(dir_.sub("card/swversion/swversion.info")));
    EXPECT_EQ(DeleteVersionInfoFiles("E:\\"), 1);
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("card/swversion/swversion.info")));
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("card/swversion/sdversion.info")));
    EXPECT_TRUE(tdtest::HostExists(dir_.sub("card/swversion/other.txt")));

    ASSERT_EQ(WriteVersionInfoFiles("E:\\", GetAppData()->m_latest.firmware), 1);
    // A leftover .tmp has to be deleted along with the two files, or the folder would not be empty
    // and could not go. Removing other.txt on the next line takes away the other thing that kept
    // it.
    tdtest::WriteHostFile(dir_.sub("card/swversion/sdversion.info.tmp"), "left from a crash");
    std::remove(dir_.sub("card/swversion/other.txt").c_str());
    EXPECT_EQ(DeleteVersionInfoFiles("E:\\"), 1);
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("card/swversion")));
    EXPECT_EQ(DeleteVersionInfoFiles("E:\\"), 1);   // nothing there: fine
}

TEST_F(SettingsFilesTest, SavedFileHasTheByteLayout) {
    CAppData* app = GetAppData();
    // s refers into the shared application data, so it is good for filling values in only until
    // the reset further down.
    UI_SETTING& s = app->m_setting;
    s.version = 1203;
    strcpy(s.userName, "사용자");
    strcpy(s.deviceName, "DEV-1");
    strcpy(s.sizeText, "16GB");
    strcpy(s.downloadFolder, "C:\\old\\Download");
    strcpy(s.installRoot, "E:\\");
    // Gives neighbouring bytes different values so that a shifted or cut copy shows. Byte 0 is 1,
    // and byte 723 is 723 * 7 + 1 = 5062, which is 198 once cut to a byte.
    for (size_t i = 0; i < sizeof s.deviceInfo; ++i) s.deviceInfo[i] = (BYTE)(i * 7 + 1);
    s.autoSignIn = 1;
    // Set so that the zero checks on both password slots prove something: the password is in
    // memory at the save and must not reach the file.
    strcpy(app->m_password, "secret");
    ASSERT_EQ(SaveSettings(), 1);

    std::string bytes = tdtest::ReadHostFile(cfg_);
    ASSERT_EQ(bytes.size(), (size_t)kSettingFileSize);
    // The length 4 is passed because the literal holds NULs, at which a plain conversion would
    // stop. The word is 0x0A04 = 2564, the size of the block and not of the file.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x04\x0A\x00\x00", 4));
    const size_t b = 4;   // the block follows the length word
    // Offsets count from the start of the block, and each field starts where the one before it
    // ends: 4 + 256 = 260, 260 + 256 = 516, 516 + 128 = 644, and so on. Changing a field's width
    // moves everything after it and makes existing files unreadable.
    EXPECT_EQ(Int32At(bytes, b + 0), 1203);
    EXPECT_EQ(TextAt(bytes, b + 4, 256), "사용자");
    EXPECT_TRUE(AllZero(bytes, b + 260, 256));   // password slot 1
    EXPECT_EQ(TextAt(bytes, b + 516, 128), "DEV-1");
    EXPECT_TRUE(AllZero(bytes, b + 644, 128));
    EXPECT_EQ(TextAt(bytes, b + 772, 32), "16GB");
    EXPECT_EQ(TextAt(bytes, b + 804, 260), "C:\\old\\Download");
    EXPECT_EQ(TextAt(bytes, b + 1064, 260), "E:\\");
    // These four bytes lie between the install root, which ends at 1064 + 260 = 1324, and the
    // device info at 1328.
    EXPECT_TRUE(AllZero(bytes, b + 1324, 4));
    EXPECT_EQ((unsigned char)bytes[b + 1328], 1);
    EXPECT_EQ((unsigned char)bytes[b + 1328 + 723], (unsigned char)(723 * 7 + 1));
    // The device info takes 724 bytes, so the flag stands at 1328 + 724 = 2052. It is one byte
    // wide, and the three up to the next slot at 2056 stay zero.
    EXPECT_EQ(bytes[b + 2052], 1);
    EXPECT_TRUE(AllZero(bytes, b + 2053, 3));
    EXPECT_TRUE(AllZero(bytes, b + 2056, 128));   // password slot 2
    // The count runs exactly to the end of the file, so stray memory written anywhere after the
    // last slot is caught.
    EXPECT_TRUE(AllZero(bytes, b + 2184, kSettingFileSize - b - 2184));

    // And back, into fresh application data.
    std::string deviceInfo((const char*)s.deviceInfo, sizeof s.deviceInfo);
    // The device bytes were copied out beforehand, because the reset clears what s refers to.
    ResetAppDataForTesting();
    CAppData* again = GetAppData();
    ASSERT_EQ(again->LoadSetting(cfgPath().c_str()), 1);
    // The saved 1203 does not come back: loading puts the running program's version in its place.
    EXPECT_EQ(again->m_setting.version, again->m_programVersion);
    EXPECT_STREQ(again->m_setting.userName, "사용자");
    EXPECT_STREQ(again->m_setting.deviceName, "DEV-1");
    EXPECT_STREQ(again->m_setting.sizeText, "16GB");
    EXPECT_STREQ(again->m_setting.downloadFolder, "C:\\old\\Download");
    EXPECT_STREQ(again->m_setting.installRoot, "E:\\");
    EXPECT_EQ(std::string((const char*)again->m_setting.deviceInfo, deviceInfo.size()), deviceInfo);
    EXPECT_EQ(again->m_setting.autoSignIn, 1);
    EXPECT_STREQ(again->m_password, "");
}

TEST_F(SettingsFilesTest, FirstLoadCreatesTheFileWithDefaults) {
    CAppData* app = GetAppData();
    // A missing file is no failure: OpenSettings returns 1 and writes one. Compare a file that is
    // there but holds no record, for which it returns 0.
    ASSERT_EQ(app->OpenSettings(), 1);
    EXPECT_EQ(tdtest::ReadHostFile(cfg_).size(), (size_t)kSettingFileSize);
    EXPECT_EQ(std::string(app->m_setting.downloadFolder), home_ + "\\Download");
}

// Files that are not what a save leaves: without the length word the block keeps its
// defaults; a block cut short gives what it holds.
TEST_F(SettingsFilesTest, DamagedOrShortFiles) {
    // Here result is what LoadSetting returns and sizeAfterSave is the file's length after a save
    // over it. In the short block, 96 bytes follow the length word: 4 go to the version and the
    // other 92 to the user name. That file grows to 12821 bytes, while the one of 3000, which
    // already has room for the length word and the block (4 + 2564 = 2568), keeps its length.
    struct Case {
        const char* what;
        std::string bytes;
        int result;
        size_t sizeAfterSave;
        std::string userName;
    } cases[] = {
        {"another length word", std::string("\x03\x0A\x00\x00", 4) + std::string(12817, 'A'), 0, 12821, "default"},
        {"short block", std::string("\x04\x0A\x00\x00", 4) + std::string(96, 'A'), 1, 12821, std::string(92, 'A')},
        {"only two bytes", std::string("\x04\x0A", 2), 0, 12821, "default"},
        {"longer file", std::string("\x04\x0A\x00\x00", 4) + std::string(2996, '\0'), 1, 3000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAppDataForTesting();
        CAppData* app = GetAppData();
        // A marker that tells a block left alone ("default") from one overwritten by the file,
        // even with an empty name.
        strcpy(app->m_setting.userName, "default");
        tdtest::WriteHostFile(cfg_, c.bytes);
        EXPECT_EQ(app->LoadSetting(cfgPath().c_str()), c.result);
        EXPECT_EQ(app->m_setting.userName, c.userName);
        ASSERT_EQ(SaveSetting(cfgPath().c_str()), 1);
        std::string after = tdtest::ReadHostFile(cfg_);
        EXPECT_EQ(after.size(), c.sizeAfterSave);
        EXPECT_EQ(after.substr(0, 4), std::string("\x04\x0A\x00\x00", 4));
        ResetAppDataForTesting();
        // Whatever the file was before, one save must make it loadable again.
        EXPECT_EQ(GetAppData()->LoadSetting(cfgPath().c_str()), 1);
    }
}

// A block cut short after the user name: the fields the file holds are read, those
// past its end keep what the block held.
TEST_F(SettingsFilesTest, ACutShortBlockGivesWhatItHolds) {
    // The file ends 4 + 256 + 100 = 360 bytes into the block. The device name starts at 516 and
    // the install root at 1064, so both are past the end and must keep the values set below.
    std::string bytes("\x04\x0A\x00\x00", 4);
    bytes += std::string("\x07\x00\x00\x00", 4);   // the block's version
    std::string name(256, '\0');
    memcpy(&name[0], "톨리안", strlen("톨리안"));
    bytes += name;
    bytes += std::string(100, '\0');   // part of the old password slot
    CAppData* app = GetAppData();
    strcpy(app->m_setting.deviceName, "kept device");
    strcpy(app->m_setting.installRoot, "E:\\");
    tdtest::WriteHostFile(cfg_, bytes);
    EXPECT_EQ(app->LoadSetting(cfgPath().c_str()), 1);
    EXPECT_STREQ(app->m_setting.userName, "톨리안");
    EXPECT_STREQ(app->m_setting.deviceName, "kept device");
    EXPECT_STREQ(app->m_setting.installRoot, "E:\\");
    // The version 7 in the file was read but is replaced by the program's own.
    EXPECT_EQ(app->m_setting.version, app->m_programVersion);
    EXPECT_STREQ(app->m_password, "") << "no password in what was read";
}

TEST_F(SettingsFilesTest, PlainTextPasswordOfAnOlderFileIsTakenAndCleared) {
    std::string bytes(kSettingFileSize, '\0');
    memcpy(&bytes[0], "\x04\x0A\x00\x00", 4);
    // Each position is the length word's 4 bytes plus the offset in the block, as in the layout
    // test: 4 for the user name, 260 and 2056 for the password slots.
    memcpy(&bytes[4 + 4], "user", 4);
    memcpy(&bytes[4 + 260], "pw", 2);
    memcpy(&bytes[4 + 2056], "other", 5);   // the second slot is never read
    tdtest::WriteHostFile(cfg_, bytes);
    CAppData* app = GetAppData();
    ASSERT_EQ(app->LoadSetting(cfgPath().c_str()), 1);
    EXPECT_STREQ(app->m_password, "pw");
    EXPECT_STREQ(app->m_setting.userName, "user");
    // No save is called here: the load itself has rewritten the file. Both slots are cleared, the
    // ignored second one too, and the other fields are kept.
    std::string after = tdtest::ReadHostFile(cfg_);
    EXPECT_TRUE(AllZero(after, 4 + 260, 256));
    EXPECT_TRUE(AllZero(after, 4 + 2056, 128));
    EXPECT_EQ(TextAt(after, 4 + 4, 256), "user");
}

TEST_F(SettingsFilesTest, OldConfigIniIsMigratedOnce) {
    tdtest::MakeHostDirs(dir_.sub("config"));
    tdtest::WriteHostFile(dir_.sub("config/config.ini"),
                          "[config]\nUserName=톨리안\nDownload=C:\\dl\nDevice=Load Error\nSize=8GB\n");
    CAppData* app = GetAppData();
    // Filled beforehand so that the empty name expected below shows the field was cleared, not
    // merely skipped.
    strcpy(app->m_setting.deviceName, "before");
    ASSERT_EQ(app->OpenSettings(), 1);
    EXPECT_STREQ(app->m_setting.userName, "톨리안");
    EXPECT_STREQ(app->m_setting.downloadFolder, "C:\\dl");
    EXPECT_STREQ(app->m_setting.deviceName, "");   // "Load Error" clears the field
    EXPECT_STREQ(app->m_setting.sizeText, "8GB");
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("config/config.ini")));
    // Kept on disk before the old file went.
    std::string bytes = tdtest::ReadHostFile(cfg_);
    EXPECT_EQ(TextAt(bytes, 4 + 4, 256), "톨리안");

    // A later run with both files: nothing is migrated again.
    tdtest::WriteHostFile(dir_.sub("config/config.ini"), "[config]\nUserName=other\n");
    // With a good ui_setting.cfg in place, the new config.ini must be neither read nor deleted,
    // even after a save.
    ResetAppDataForTesting();
    ASSERT_EQ(GetAppData()->OpenSettings(), 1);
    ASSERT_EQ(SaveSettings(), 1);
    EXPECT_STREQ(GetAppData()->m_setting.userName, "톨리안");
    EXPECT_TRUE(tdtest::HostExists(dir_.sub("config/config.ini")));
}

// A migration whose settings file cannot be written keeps config.ini: the next start
// migrates it again.
TEST_F(SettingsFilesTest, AFailedMigrationKeepsConfigIni) {
    tdtest::MakeHostDirs(dir_.sub("config"));
    for (const char* op : {"open", "write", "rename"}) {
        SCOPED_TRACE(op);
        // The round before ended with a migrated settings file. Left in place, it would stop this
        // round's migration and break the check that no file exists after the failure.
        std::remove(cfg_.c_str());
        tdtest::WriteHostFile(dir_.sub("config/config.ini"), "[config]\nUserName=톨리안\n");
        ResetAppDataForTesting();
        // Matching on the settings file's name leaves steps on config.ini alone, and it also
        // catches a temporary file whose name begins the same way.
        plat::SetFaultHookForTesting([op](const char* what, const std::string& host) -> DWORD {
            return strcmp(what, op) == 0 && host.find("/ui_setting.cfg") != std::string::npos ? (DWORD)plat::kErrDiskFull
                                                                                               : 0u;
        });
        EXPECT_EQ(SaveSettings(), 0);
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_TRUE(tdtest::HostExists(dir_.sub("config/config.ini")));
        EXPECT_FALSE(tdtest::HostExists(cfg_));

        // With the fault gone, a fresh start must pick up the kept config.ini, and only now may
        // that file disappear.
        ResetAppDataForTesting();
        ASSERT_EQ(GetAppData()->OpenSettings(), 1);
        EXPECT_STREQ(GetAppData()->m_setting.userName, "톨리안");
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("config/config.ini")));
    }
}

// A settings file without its record (what a save cut short by a kill left on an
// older build: zeros) is no settings file: the older config.ini is migrated again.
TEST_F(SettingsFilesTest, AFileWithoutItsRecordCountsAsMissing) {
    // Both files have the full 12821 bytes, so size alone cannot tell them from a good one. The
    // length word must: it is 0 in the first and 0x0A03 = 2563 in the second, one short of the
    // 2564 expected.
    for (const std::string& bytes : {std::string(kSettingFileSize, '\0'),
                                     std::string("\x03\x0A\x00\x00", 4) + std::string(12817, 'A')}) {
        tdtest::MakeHostDirs(dir_.sub("config"));
        tdtest::WriteHostFile(dir_.sub("config/config.ini"), "[config]\nUserName=톨리안\nDownload=C:\\dl\n");
        tdtest::WriteHostFile(cfg_, bytes);
        ResetAppDataForTesting();
        CAppData* app = GetAppData();
        EXPECT_EQ(app->OpenSettings(), 0);   // the file found held no record
        EXPECT_STREQ(app->m_setting.userName, "톨리안");
        EXPECT_STREQ(app->m_setting.downloadFolder, "C:\\dl");
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("config/config.ini")));
        const std::string after = tdtest::ReadHostFile(cfg_);
        ASSERT_EQ(after.size(), (size_t)kSettingFileSize);
        EXPECT_EQ(Int32At(after, 0), kSettingBlockSize);
        EXPECT_EQ(TextAt(after, 4 + 4, 256), "톨리안");
        // The migration has replaced the bad file with a whole one, so the next start finds a
        // record and returns 1.
        ResetAppDataForTesting();
        EXPECT_EQ(GetAppData()->OpenSettings(), 1);
        EXPECT_STREQ(GetAppData()->m_setting.userName, "톨리안");
    }
}

// A kill at the open, the write or the rename of ui_setting.cfg, then the next start:
// the settings are the ones saved before or the new ones, never lost; settings that
// were still to be migrated are migrated then.
TEST_F(SettingsFilesTest, AKilledSaveLosesNoSetting) {
    // Runs both scenarios once for each step of an atomic write. The kill is matched on the last
    // path component, slash included, so it strikes at the file that step works on.
    for (const tdtest::AtomicStep& step : tdtest::AtomicWriteSteps(cfg_)) {
        SCOPED_TRACE(step.op);
        std::string why;
        // A save over saved settings.
        ResetAppDataForTesting();
        strcpy(GetAppData()->m_setting.userName, "before");
        ASSERT_EQ(SaveSettings(), 1);
        ASSERT_TRUE(tdtest::KillAtFileStep(step.op, tdtest::EndsWith(step.path.substr(step.path.rfind('/'))),
                                           [] {
                                               strcpy(GetAppData()->m_setting.userName, "after");
                                               SaveSettings();
                                           },
                                           &why))
            << why;
        ResetAppDataForTesting();
        // Each kill comes before the rename has taken effect, so the old file must still be whole
        // and hold "before", not "after".
        ASSERT_EQ(GetAppData()->OpenSettings(), 1);
        EXPECT_STREQ(GetAppData()->m_setting.userName, "before");

        // The first start, migrating config.ini.
        std::remove(cfg_.c_str());
        tdtest::MakeHostDirs(dir_.sub("config"));
        tdtest::WriteHostFile(dir_.sub("config/config.ini"), "[config]\nUserName=톨리안\n");
        ResetAppDataForTesting();
        ASSERT_TRUE(tdtest::KillAtFileStep(step.op, tdtest::EndsWith(step.path.substr(step.path.rfind('/'))),
                                           [] { GetAppData()->OpenSettings(); }, &why))
            << why;
        ResetAppDataForTesting();
        // The result is not checked here, only that the name arrives. The start after it must
        // return 1 from the settings file alone, with config.ini gone.
        GetAppData()->OpenSettings();
        EXPECT_STREQ(GetAppData()->m_setting.userName, "톨리안");
        ResetAppDataForTesting();
        ASSERT_EQ(GetAppData()->OpenSettings(), 1);
        EXPECT_STREQ(GetAppData()->m_setting.userName, "톨리안");
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("config/config.ini")));
    }
}

TEST_F(SettingsFilesTest, OlderRecordLayout) {
    // This layout has its own offsets: the device name is 256 bytes wide here, against 128 in the
    // current one. With the length word counted in, the fields end at 552 + 724 = 1276, and the
    // rest of the file is zero.
    UI_SETTING& s = GetAppData()->m_setting;
    s.version = 7;
    strcpy(s.userName, "user");
    strcpy(s.deviceName, "device");
    strcpy(s.sizeText, "4GB");
    // Marks the first and last of the 724 bytes, so a copy that is one short or shifted is
    // noticed.
    s.deviceInfo[0] = 0xAB;
    s.deviceInfo[723] = 0xCD;
    std::string host = dir_.sub("Save/legacy.cfg");
    ASSERT_EQ(SaveLegacySetting((home_ + "\\Save\\legacy.cfg").c_str()), 1);
    std::string bytes = tdtest::ReadHostFile(host);
    ASSERT_EQ(bytes.size(), (size_t)kLegacyFileSize);
    EXPECT_EQ(Int32At(bytes, 0), 1784);
    EXPECT_EQ(Int32At(bytes, 4), 7);
    EXPECT_EQ(TextAt(bytes, 8, 256), "user");
    EXPECT_EQ(TextAt(bytes, 264, 256), "device");
    EXPECT_EQ(TextAt(bytes, 520, 32), "4GB");
    EXPECT_EQ((unsigned char)bytes[552], 0xAB);
    EXPECT_EQ((unsigned char)bytes[552 + 723], 0xCD);
    EXPECT_TRUE(AllZero(bytes, 552 + 724, kLegacyFileSize - 552 - 724));

    LEGACY_SETTING record;
    ASSERT_TRUE(LoadLegacySetting((home_ + "\\Save\\legacy.cfg").c_str(), &record));
    EXPECT_EQ(record.version, 7);
    EXPECT_STREQ(record.deviceName, "device");
    EXPECT_EQ(record.deviceInfo[723], 0xCD);
    // Changes the length word from 0x06F8 (1784) to 0x0610 (1552). The rest of the file is still
    // good, so the refusal rests on that word alone.
    bytes[0] = 0x10;
    tdtest::WriteHostFile(host, bytes);
    EXPECT_FALSE(LoadLegacySetting((home_ + "\\Save\\legacy.cfg").c_str(), &record));
}

// The saved install root comes back as it was saved, a card drive or not: the
// drive-choice check is the one that refuses it.
// A saved install root is kept only while its drive is a removable one with a card in
// it: a fixed disk, an empty reader or a drive that is not there loses it.
TEST_F(SettingsFilesTest, StartupKeepsTheSavedInstallRootOnlyOnACardDrive) {
    tdtest::MakeHostDirs(dir_.sub("card"));
    tdtest::MakeHostDirs(dir_.sub("fixed"));
    tdtest::MakeHostDirs(dir_.sub("reader"));
    table_.set("E: type=removable fs=FAT32 label=NAVICARD root=" + dir_.sub("card") + "\n" +
               "F: type=fixed fs=NTFS root=" + dir_.sub("fixed") + "\n" +
               "H: type=removable media=0 root=" + dir_.sub("reader"));
    // An accepted root comes back letter for letter: "e:\" keeps its lower case and "E:" gains no
    // backslash. "E" without a colon names no drive and is dropped. G: is not in the volume table,
    // and H: is removable but has media=0.
    const struct {
        const char* saved;
        const char* kept;
    } rows[] = {{"E:\\", "E:\\"}, {"e:\\", "e:\\"}, {"E:", "E:"}, {"F:\\", ""},
                {"G:\\", ""},    {"H:\\", ""},    {"E", ""},   {"", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.saved);
        ResetAppDataForTesting();
        strcpy(GetAppData()->m_setting.installRoot, row.saved);
        ASSERT_EQ(SaveSettings(), 1);
        // Without this reset the root could still be the one set in memory and not the one judged
        // at load.
        ResetAppDataForTesting();
        ASSERT_EQ(LoadStartupSettings(), 1);
        EXPECT_STREQ(GetAppData()->m_setting.installRoot, row.kept);
    }
}

}  // namespace
