#include "app/state/settings_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/state/drive_list.h"
#include "app/state/saved_password.h"
#include "base/app_log.h"
#include "base/byte_order.h"
#include "base/debug_log.h"
#include "base/folders.h"
#include "base/mem_map_file.h"
#include "base/memory.h"
#include "base/text_bounds.h"
#include "base/whole_file.h"
#include "platform/files.h"

namespace {

// Field offsets of the block.
enum : size_t {
    kOffVersion = 0,
    kOffUserName = 4,
    kOffPassword1 = 260,
    kOffDeviceName = 516,
    kOffSizeText = 772,
    kOffDownloadFolder = 804,
    kOffInstallRoot = 1064,
    kOffDeviceInfo = 1328,
    kOffAutoSignIn = 2052,
    kOffPassword2 = 2056,
};
constexpr size_t kPasswordSlot = 256;
constexpr int kRecordSize = 4 + kSettingBlockSize;

void PutInt32(BYTE* at, int32_t v) { WriteLe32(at, (uint32_t)v); }
int32_t GetInt32(const BYTE* at) { return (int32_t)ReadLe32(at); }

// A text into a zeroed field, cut on a character so that its terminator fits.
void PutText(BYTE* block, size_t offset, size_t field, const char* text) {
    CopyUtf8Bounded(reinterpret_cast<char*>(block + offset), text, field - 1);
}

// A field of outside bytes into a text of `size` bytes, always terminated.
void GetText(const BYTE* block, size_t offset, size_t field, char* out, size_t size) {
    std::string raw(reinterpret_cast<const char*>(block + offset), field);
    raw.resize(strnlen(raw.c_str(), field));
    CopyUtf8Bounded(out, raw.c_str(), size - 1);
}

template <size_t N>
void SetField(char (&field)[N], const char* text) {
    memset(field, 0, N);
    CopyUtf8Bounded(field, text ? text : "", N - 1);
}

std::string WorkFolder() {
    std::string work = GetWorkPath("");
    if (work.empty()) work = GetHomePath("\\Save");
    return work;
}

std::string SettingsFilePath() { return WorkFolder() + "\\ui_setting.cfg"; }

// A record file whole: the record (its length word first) at the start of the file as
// it was, or of `fileSize` zero bytes when there is no such file or it holds another
// record. Written beside the old file and moved over it, so that a kill at any moment
// leaves the old settings or the new ones, never a file of zeros.
int WriteRecordFile(const char* path, const BYTE* record, size_t n, size_t fileSize) {
    if (!path || !*path) return 0;
    std::string bytes;
    if (ReadWholeFile(path, kSmallFileLimit, &bytes) != 1 || bytes.size() < n || memcmp(bytes.data(), record, 4) != 0)
        bytes.assign(fileSize, '\0');
    memcpy(&bytes[0], record, n);
    return plat::WriteFileAtomically(path, bytes.data(), bytes.size()) ? 1 : 0;
}

// The settings file holds a record when it starts with the block's length word (a
// block cut short after it gives what it holds). Anything else, the zeros an in-place
// save cut short by a kill used to leave among them, counts as no settings file.
bool HoldsSettingRecord(const char* path) {
    CMemMapFile map;
    if (!isFileExist(path) || !map.open(path, "r")) return false;
    BYTE word[4];
    return map.read(word, 1, 4, 0) == 4 && GetInt32(word) == kSettingBlockSize;
}

}  // namespace

void EncodeSettingBlock(const UI_SETTING& s, BYTE out[kSettingBlockSize]) {
    memset(out, 0, kSettingBlockSize);
    PutInt32(out + kOffVersion, s.version);
    PutText(out, kOffUserName, 256, s.userName);
    PutText(out, kOffDeviceName, 128, s.deviceName);
    PutText(out, kOffSizeText, 32, s.sizeText);
    PutText(out, kOffDownloadFolder, 260, s.downloadFolder);
    PutText(out, kOffInstallRoot, 260, s.installRoot);
    memcpy(out + kOffDeviceInfo, s.deviceInfo, sizeof s.deviceInfo);
    out[kOffAutoSignIn] = s.autoSignIn;
    // Both password slots stay zero: the password is never stored in this file.
}

void DecodeSettingBlock(const BYTE in[kSettingBlockSize], UI_SETTING* s, char* password, size_t passwordSize) {
    memset(s, 0, sizeof *s);
    s->version = GetInt32(in + kOffVersion);
    GetText(in, kOffUserName, 256, s->userName, sizeof s->userName);
    GetText(in, kOffDeviceName, 128, s->deviceName, sizeof s->deviceName);
    GetText(in, kOffSizeText, 32, s->sizeText, sizeof s->sizeText);
    GetText(in, kOffDownloadFolder, 260, s->downloadFolder, sizeof s->downloadFolder);
    GetText(in, kOffInstallRoot, 260, s->installRoot, sizeof s->installRoot);
    memcpy(s->deviceInfo, in + kOffDeviceInfo, sizeof s->deviceInfo);
    s->autoSignIn = in[kOffAutoSignIn];
    if (password && passwordSize > 0) {
        password[0] = 0;
        GetText(in, kOffPassword1, kPasswordSlot, password, passwordSize);
    }
}

int SaveSettings() { return SaveSettingOrMigrate(); }

int SaveSettingOrMigrate() {
    CAppData* app = GetAppData();
    std::string work = WorkFolder();
    if (!work.empty()) plat::CreateDirectory(work.c_str());
    std::string cfg = SettingsFilePath();
    std::string ini = GetHomePath("\\config\\config.ini");
    if (!HoldsSettingRecord(cfg.c_str()) && !ini.empty() && isFileExist(ini.c_str())) {
        struct {
            const char* key;
            char* field;
            size_t size;
        } keys[] = {
            {"UserName", app->m_setting.userName, sizeof app->m_setting.userName},
            {"Download", app->m_setting.downloadFolder, sizeof app->m_setting.downloadFolder},
            {"Device", app->m_setting.deviceName, sizeof app->m_setting.deviceName},
            {"Size", app->m_setting.sizeText, sizeof app->m_setting.sizeText},
        };
        for (auto& k : keys) {
            char value[1024];
            bool found = ReadIniText("config", k.key, ini.c_str(), value, sizeof value);
            memset(k.field, 0, k.size);
            if (found) CopyUtf8Bounded(k.field, value, k.size - 1);
        }
        app->m_setting.version = app->m_programVersion;
        // The values are on disk before the old file goes: a run that never saves
        // again must not lose them.
        if (!SaveSetting(cfg.c_str())) return 0;
        plat::DeleteFile(ini.c_str());
        return 1;
    }
    return SaveSetting(cfg.c_str());
}

int SaveSetting(const char* path) {
    if (!path || !*path) return 0;
    BYTE record[kRecordSize];
    PutInt32(record, kSettingBlockSize);
    EncodeSettingBlock(GetAppData()->m_setting, record + 4);
    return WriteRecordFile(path, record, sizeof record, kSettingFileSize);
}

int CAppData::LoadSetting(const char* path) {
    if (!path || !*path) return 0;
    int result = 1;
    // A file without its record (another length word, or too short to hold one) is no
    // settings file: it is made anew, from the older config.ini when that is still there.
    const bool exists = isFileExist(path);
    if (!exists || !HoldsSettingRecord(path)) {
        if (exists) {
            DebugLog("LoadSetting: %s holds no settings record; it is written anew", path);
            result = 0;
        }
        SetField(m_setting.downloadFolder, GetHomePath("\\Download"));
        SaveSettingOrMigrate();
    }
    bool clearPassword = false;
    CMemMapFile map;
    if (isFileExist(path) && map.open(path, "r")) {
        BYTE word[4];
        BYTE block[kSettingBlockSize];
        if (map.read(word, 1, 4, 0) != 4 || GetInt32(word) != kSettingBlockSize) {
            result = 0;   // another length word: the defaults stay
        } else {
            // A file cut short inside the block gives what it holds; the fields past
            // its end keep what the block held before.
            EncodeSettingBlock(m_setting, block);
            map.read(block, 1, kSettingBlockSize, 4);
            char password[sizeof m_password];
            UI_SETTING loaded;
            DecodeSettingBlock(block, &loaded, password, sizeof password);
            m_setting = loaded;
            if (password[0]) {
                // An older file kept the password in plain text: it moves into the
                // keyring, is used for this run, and leaves the disk at once, kept or not.
                memcpy(m_password, password, sizeof m_password);
                clearPassword = true;
            }
            WipeBytes(password, sizeof password);
        }
        map.close();
    }
    if (clearPassword) {
        KeepSignInPassword(m_setting.userName, m_password);
        SaveSetting(path);
    } else if (result == 1 && m_setting.userName[0]) {
        LoadSignInPassword(m_setting.userName, m_password, sizeof m_password);
    }
    std::string debugFlag = GetHomePath("\\debug.txt");
    if (!debugFlag.empty() && isFileExist(debugFlag.c_str())) DebugLog("LoadSetting : %d", m_programVersion);
    m_setting.version = m_programVersion;
    return result;
}

int CAppData::OpenSettings() {
    std::string work = WorkFolder();
    if (!work.empty()) plat::CreateDirectory(work.c_str());
    return LoadSetting(SettingsFilePath().c_str());
}

int CAppData::LoadSettings() { return OpenSettings(); }

int SaveLegacySetting(const char* path) {
    if (!path || !*path) return 0;
    const UI_SETTING& s = GetAppData()->m_setting;
    BYTE record[4 + kLegacyRecordSize] = {};
    PutInt32(record, kLegacyRecordSize);
    BYTE* r = record + 4;
    PutInt32(r, s.version);
    PutText(r, 4, 256, s.userName);
    PutText(r, 260, 256, s.deviceName);
    PutText(r, 516, 32, s.sizeText);
    memcpy(r + 548, s.deviceInfo, sizeof s.deviceInfo);
    return WriteRecordFile(path, record, sizeof record, kLegacyFileSize);
}

bool LoadLegacySetting(const char* path, LEGACY_SETTING* record) {
    if (!path || !record || !isFileExist(path)) return false;
    CMemMapFile map;
    if (!map.open(path, "r")) return false;
    BYTE word[4];
    BYTE r[kLegacyRecordSize];
    bool ok = map.read(word, 1, 4, 0) == 4 && GetInt32(word) == kLegacyRecordSize &&
              map.read(r, 1, kLegacyRecordSize, 4) == kLegacyRecordSize;
    map.close();
    if (!ok) return false;
    memset(record, 0, sizeof *record);
    record->version = GetInt32(r);
    GetText(r, 4, 256, record->userName, sizeof record->userName);
    GetText(r, 260, 256, record->deviceName, sizeof record->deviceName);
    GetText(r, 516, 32, record->sizeText, sizeof record->sizeText);
    memcpy(record->deviceInfo, r + 548, sizeof record->deviceInfo);
    return true;
}

int LoadStartupSettings() {
    CAppData* app = GetAppData();
    const int result = app->OpenSettings();
    // A saved install root is kept only while its drive is a removable one with a card
    // in it: another drive may have its letter now. Without one the drive-choice check
    // asks for the card's drive.
    char* root = app->m_setting.installRoot;
    DRIVE_ITEM drive;
    if (root[0] && !MakeDriveItem(root, &drive)) {
        LogPrint("[settings] the saved install root %s is no removable drive with a card now: not kept", root);
        root[0] = 0;
    }
    return result;
}
