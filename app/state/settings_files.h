#pragma once
// Files the application data keeps beside the registry: the binary settings file
// ui_setting.cfg with its one-time migration from the older config\config.ini. The
// version files that mark a download folder or a prepared card are the transfer
// engine's (transfer/version_files.h, included here).
#include <cstddef>
#include <cstdint>

#include "platform/types.h"
#include "transfer/version_files.h"

struct UI_SETTING;

// ui_setting.cfg: int32 block length, the block, zeros up to the file length.
constexpr int kSettingBlockSize = 2564;
constexpr int kSettingFileSize = 12821;

// The work folder's ui_setting.cfg.
int SaveSettings();
// Migrates config\config.ini once when there is no settings file yet (or one without
// its record), else saves.
int SaveSettingOrMigrate();
// Writes the block of the application data as the whole of `path`: the record, then
// zeros up to kSettingFileSize bytes, replacing the old file in one step. 1 written,
// else 0.
int SaveSetting(const char* path);

// Start-up, right after LoadRegistrySettings: loads the settings file. Its install
// root is kept only while the volume table shows that drive as a removable one with
// media; else it is emptied. Returns what LoadSetting returned.
int LoadStartupSettings();

// The older 1784-byte settings record (no caller in this program): int32 1784, then
// version, user name [256], device name [256], size text [32], 724 device bytes and
// 512 zero bytes, in a file that starts as 8921 zero bytes.
constexpr int kLegacyRecordSize = 1784;
constexpr int kLegacyFileSize = 8921;
struct LEGACY_SETTING {
    int32_t version;
    char userName[256];
    char deviceName[256];
    char sizeText[32];
    BYTE deviceInfo[724];
};
// Writes the matching fields of the application data's block. 1 written, else 0.
int SaveLegacySetting(const char* path);
// True when the file holds a record of that length; then *record is filled.
bool LoadLegacySetting(const char* path, LEGACY_SETTING* record);

// The block in its byte layout (the password slots always zero), and back. Decode
// copies a non-empty password of the older first slot into password (128 bytes);
// the second slot is never read.
void EncodeSettingBlock(const UI_SETTING& setting, BYTE out[kSettingBlockSize]);
void DecodeSettingBlock(const BYTE in[kSettingBlockSize], UI_SETTING* setting, char* password, size_t passwordSize);
