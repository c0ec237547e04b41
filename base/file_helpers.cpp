/*
 * Tests drives, edits path texts, creates and removes folders, and reads or sets file sizes and
 * times. The functions share no state of their own; those that change a path or text work in the
 * caller's buffer. The time setters open the file for the call, unless SetFileTimeAll is handed
 * one already open, and record what they set in the log.
 */
#include "base/file_helpers.h"

#include <cstdio>
#include <cstring>

#include "base/app_log.h"
#include "platform/files.h"
#include "platform/volumes.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// "X:" of the path's first letter.
UINT DriveTypeOf(const char* path) {
    // A null or empty path gets a type that is neither removable nor remote, so both drive tests
    // answer false.
    if (!path || !path[0]) return plat::kDriveNoRootDir;
    char root[3] = {path[0], ':', 0};
    return plat::GetDriveType(root);
}

}  // namespace

// ---- drives -----------------------------------------------------------------------

bool IsRemovableDrive(const char* path) { return DriveTypeOf(path) == plat::kDriveRemovable; }

bool IsNetworkDrive(const char* path) { return DriveTypeOf(path) == plat::kDriveRemote; }

bool GetDiskSpace(const char* root, double* totalBytes, double* freeBytes) {
    if (!root || !root[0]) return false;
    uint64_t freeB = 0, totalB = 0;
    if (!plat::GetDiskSpace(root, &freeB, &totalB)) return false;
    if (totalBytes) *totalBytes = (double)totalB;
    if (freeBytes) *freeBytes = (double)freeB;
    return true;
}

// ---- folders and paths ------------------------------------------------------------

int CreateDirectoryTree(const char* path) {
    // For "C:\a\b\c.txt" the separator at index 2 is skipped, then "C:\a" and "C:\a\b" are
    // created; "c.txt" has no separator after it and is left alone. A failed prefix does not stop
    // the loop.
    if (!path) return 0;
    int result = 0;
    char prefix[MAX_PATH];
    for (size_t i = 0; path[i]; ++i) {
        if (!IsSep(path[i]) || i == 2) continue;
        // An index of 259 still fits, as the terminator then takes the last byte of `prefix`.
        if (i == 0 || i > MAX_PATH - 1) continue;   // nothing before it, or too long
        std::memcpy(prefix, path, i);
        prefix[i] = 0;
        // An existing folder counts as done: the tree is there either way.
        result = (plat::CreateDirectory(prefix) || plat::IsDirectory(prefix)) ? 1 : 0;
    }
    return result;
}

// Each round cuts at the last '/', or at the last '\' once no '/' is left. On return the text ends
// at the folder where the climb stopped, so a caller that still needs the full path must pass a
// copy.
void RemoveEmptyParentFolders(char* path) {
    if (!path) return;
    for (;;) {
        char* cut = std::strrchr(path, '/');
        if (!cut) cut = std::strrchr(path, '\\');
        if (!cut) return;
        *cut = 0;
        // "X:" is a volume, never a folder to remove.
        if (std::strlen(path) <= 2 || !plat::RemoveDirectory(path)) return;
    }
}

int JoinPath(char* path, size_t size, const char* part) {
    if (!path || !part || size == 0) return -1;
    size_t len = strnlen(path, size);
    if (len == size) return -1;   // not terminated within its buffer
    // An empty path counts as having no separator, so "" joined with "b" gives "/b".
    bool pathSep = len > 0 && IsSep(path[len - 1]);
    bool partSep = IsSep(part[0]);
    const char* add = part;
    bool slash = false;
    if (pathSep && partSep)
        ++add;
    else if (!pathSep && !partSep)
        slash = true;
    size_t addLen = std::strlen(add) + (slash ? 1 : 0);
    // Checked before anything is written, which keeps the path whole on failure. "C:/a" and "b"
    // need 4 + 2 + 1 = 7 bytes, and the call returns 3.
    if (len + addLen + 1 > size) return -1;
    char* p = path + len;
    if (slash) *p++ = '/';
    std::memcpy(p, add, std::strlen(add) + 1);
    return (int)(addLen + 1);
}

void ReplaceChar(char* text, char from, char to) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
}

// ---- sizes and times --------------------------------------------------------------

void FormatByteSize(uint64_t size, char* out, size_t outSize) {
    // The unit is chosen from the exact size, before rounding: 1536 gives "1.50KB", while 1048575
    // gives "1024.00KB" and not "1.00MB". GB is the largest unit, so 2^40 bytes read "1024.00GB".
    if (!out || outSize == 0) return;
    const double v = (double)size;
    if (size < 1024ull)
        snprintf(out, outSize, "%.0fByte", v);
    else if (size < (1ull << 20))
        snprintf(out, outSize, "%.2fKB", v / 1024.0);
    else if (size < (1ull << 30))
        snprintf(out, outSize, "%.2fMB", v / (double)(1ull << 20));
    else
        snprintf(out, outSize, "%.2fGB", v / (double)(1ull << 30));
}

// A result of 0 means an empty file as well as a missing one.
uint64_t GetFileSizeByFind(const char* path) {
    if (!path || !path[0]) return 0;
    plat::DirSearch search;
    plat::FindData data;
    if (!search.first(path, &data)) return 0;
    return data.size;
}

int SetFileTimeAll(const char* path, FILETIME time) { return SetFileTimeAll(nullptr, path, time); }

int SetFileTimeAll(plat::File* open, const char* path, FILETIME time) {
    if (!path) return 0;
    // The file-time lines carry nothing secret: they go to the debug log.
    LogPrint("[SET TIME] %s : %u, %u", path, time.dwLowDateTime, time.dwHighDateTime);
    LogPrint("[SET TIME] ftLastWriteTime:  %u", time.dwLowDateTime);
    plat::File byPath;
    // The caller's file is used only while it is open; otherwise `byPath` is opened, and only that
    // one is closed here. The caller's file stays open.
    plat::File* file = open && open->isOpen() ? open : &byPath;
    if (file == &byPath && !byPath.open(path, plat::kAccessWrite, plat::kOpenExisting)) {
        LogPrint("[SET TIME] error %s", path);
        return 0;
    }
    bool ok = file->setTimes(&time, &time);
    byPath.close();
    LogPrint("[SET TIME] ftLastWriteTime:  %u", time.dwLowDateTime);
    return ok ? 1 : 0;
}

int SetFileTimes(const char* path, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
    if (!path) return 0;
    plat::File file;
    if (!file.open(path, plat::kAccessWrite, plat::kOpenExisting)) return 0;
    bool ok = file.setTimes(lastAccess, lastWrite);
    file.close();
    // Logged whether or not the times were set; the result alone tells success.
    if (lastWrite) LogPrint("[SET TIME] ftLastWriteTime:  %u", lastWrite->dwLowDateTime);
    return ok ? 1 : 0;
}

bool GetFileCreationTime(const char* path, FILETIME* out) {
    plat::FileInfo info;
    if (!path || !out || !plat::GetFileInfo(path, &info)) return false;
    *out = info.creationTime;
    return true;
}
