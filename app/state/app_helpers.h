#pragma once
// Helpers of the application: ini reading, the older-version clean-up, device-type
// tests and the accessors of the application data. The general file helpers (drives,
// folders, sizes, times) are in base/file_helpers.h, the web texts in base/url_text.h
// and the version-block number in version_resource.h; all three come along with this
// header. Paths are Windows form.
//
// The transfer-state words (IsDownloadPaused, GetDownloadState, IsInstallState,
// GetCopyState and their setters) live with the workers in transfer_control.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/state/version_resource.h"
#include "base/file_helpers.h"
#include "base/url_text.h"
#include "platform/types.h"
#include "transfer/legacy_web.h"
#include "transfer/transfer_control.h"

// ---- texts ------------------------------------------------------------------------

// Private-profile text: section and key without regard to ASCII case, at most 1023
// bytes. A missing file, section or key (the default "Load Error") clears out and
// gives false.
bool ReadIniText(const char* section, const char* key, const char* file, char* out, size_t outSize);
// Copies at most `count` bytes of text into a 64-byte buffer, cut on a character.
void CopyText64(char* out, const char* text, int count);

// A stored word that DeleteOtherVersions checks first.
void SetHelperError(int error);
int GetHelperError();
// In `folder`, deletes every other file whose name starts with the same letter as
// `name` and has the same extension (both without regard to case; a leading '/' of
// the name is dropped). Returns the helper error when set, 0 when the folder cannot
// be read, else 1. The process's current folder is never changed.
int DeleteOtherVersions(const char* folder, const char* name);

// ---- device types -----------------------------------------------------------------

// A negative code asks about the current device, which this program never sets, so
// the answer is false.
// Accessors of the application data.
// The install root of the settings block (the card drive chosen, "X:\"); "" when none.
void GetInstallRootPath(char* out, size_t outSize);
// What the usage report sends: its host, the user and device of the settings, the
// device's model code and the first two installed-version texts.
void FillUsageLogFields(USAGE_LOG_FIELDS* out);
// The older settings' download folder joined with the current device's model folder.
void GetDeviceDownloadFolder(char* out, size_t outSize);
int GetSettingVersion();
const char* GetServerDirectory();
void SetStoredWord(int value);
int GetStoredWord();

// Device-type tests of a device type code, or of the current device (its model code)
// for a negative one; without a current device the negative form answers false.
bool IsPcDeviceType(int code);
bool IsFixedDriveDeviceType(int code);
bool IsDeviceCode21050(int code);
bool IsQzDeviceType(int code);

// ---- web pages --------------------------------------------------------------------

// The address of a product page of the web site for a page type (1, 2, 3, other) on
// the web host of the settings, over https unless SSL is off; "" when no web host
// is set.
std::string GetOldWebPageUrl(int type);

