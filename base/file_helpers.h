#pragma once
// File helpers every floor shares: drive tests, free space, folder trees, path
// joining, size texts, file sizes and times. Paths are Windows form.
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat {
class File;
}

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
// The same on a file already open for writing (the path is for the log lines); a
// file that is not open is opened by its path.
int SetFileTimeAll(plat::File* file, const char* path, FILETIME time);
// The same with three times (NULL keeps a time). 1 done, 0 failed.
int SetFileTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);
// The creation time as the file system gives it (see platform/files.h).
bool GetFileCreationTime(const char* path, FILETIME* out);
