#pragma once
// Helpers that the screens, the workers and the global data share: drive tests,
// folders, size texts, file sizes and times, path joining, ini reading, free space,
// device-type tests, and the older web helpers. Paths are Windows form.
//
// The transfer-state words (IsDownloadPaused, GetDownloadState, IsInstallState,
// GetCopyState and their setters) live with the workers in transfer_control.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"
#include "transfer/transfer_control.h"

// ---- drives -----------------------------------------------------------------------

// The drive of the path's first letter ("X:") is removable / remote.
bool IsRemovableDrive(const char* path);
bool IsNetworkDrive(const char* path);
// Total and free bytes of the volume; both outputs untouched on failure.
bool GetDiskSpace(const char* root, double* totalBytes, double* freeBytes);

// ---- folders and paths ------------------------------------------------------------

// Creates every folder on the way to the path: the prefix before each '\' or '/'
// except the one right after "X:". The last part is a folder only when the path ends
// with a separator. Prefixes over 259 characters are skipped. Returns the result of
// the last creation (1 created or already there, 0 failed; 0 when nothing to create).
int CreateDirectoryTree(const char* path);
// Removes the path's parent folder, then its parent, while the removal succeeds
// (they must be empty). The text is cut in place.
void RemoveEmptyParentFolders(char* path);
// Appends `part` to `path` (a buffer of `size` bytes), with '/' between when neither
// side has a separator and one separator dropped when both have one. Returns the
// bytes appended with the terminator, or -1 (path unchanged) when the result would
// not fit or an argument is missing.
int JoinPath(char* path, size_t size, const char* part);
template <size_t N>
int JoinPath(char (&path)[N], const char* part) {
    return JoinPath(path, N, part);
}
void ReplaceChar(char* text, char from, char to);

// ---- sizes and times --------------------------------------------------------------

// "1023Byte", "1.00KB", "1.00MB", "5.00GB" into out (size bytes).
void FormatByteSize(uint64_t size, char* out, size_t outSize);
// Size from the file's directory entry; 0 when it is not found.
uint64_t GetFileSizeByFind(const char* path);
// Sets the creation, access and write time to one value on an existing file. The
// file system keeps no settable creation time: it is ignored. 1 done, 0 failed.
int SetFileTimeAll(const char* path, FILETIME time);
// The same with three times (NULL keeps a time). 1 done, 0 failed.
int SetFileTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);
// The creation time as the file system gives it (see platform/files.h).
bool GetFileCreationTime(const char* path, FILETIME* out);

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
// The decimal value (leading digits) of a string of a file's version block, looked
// up under the user's language with code page 1200, then 1252; 0 when absent.
int GetVersionResourceInt(const char* file, const char* name);
// Accessors of the application data.
// The install root of the settings block (the card drive chosen, "X:\"); "" when none.
void GetInstallRootPath(char* out, size_t outSize);
// The older settings' download folder joined with the current device's model folder.
void GetDeviceDownloadFolder(char* out, size_t outSize);
int GetSettingVersion();
const char* GetServerDirectory();
void SetStoredWord(int value);
int GetStoredWord();

bool IsPcDeviceType(int code);
bool IsFixedDriveDeviceType(int code);
bool IsDeviceCode21050(int code);
bool IsQzDeviceType(int code);

// ---- older web helpers ------------------------------------------------------------

// Letters and digits kept, blank → '+', every other byte as "%xx" (lower-case hex).
std::string UrlEncodeString(const std::string& text);
// The same in place, cut to the buffer (never inside a "%xx").
void UrlEncodeText(char* buffer, size_t size);
// '+' → blank, "%xx" → the byte. The decoded bytes are kept as they are (UTF-8).
std::string UrlDecodeString(const std::string& text);
// The text between the first "<tag>" and the first "</tag>" after it; "" when absent.
std::string GetTagText(const std::string& text, const std::string& tag);
// "GET path HTTP/1.0\r\nHOST: host\r\n\r\n" without one leading '/' of the path.
// False (out empty) when the path or the host holds a CR or LF.
bool BuildHttpGetRequest(const std::string& path, const std::string& host, std::string* out);
