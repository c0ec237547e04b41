#pragma once
// Files and folders by Windows-form path. Every call translates the path through the
// volume table and sets the last error (errors.h) when it fails.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

enum : DWORD {
    kAttrReadOnly = 0x1,
    kAttrHidden = 0x2,
    kAttrSystem = 0x4,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kAttrReparsePoint = 0x400,   // a symbolic link: never followed by searches
    kInvalidAttributes = 0xFFFFFFFF,
};

// Read-only is the owner's write bit, so it holds for root as well: deleting or
// writing a read-only file fails as it would on the program's home system.
DWORD GetFileAttributes(const char* path);
bool SetFileAttributes(const char* path, DWORD attributes);
bool FileExists(const char* path);   // a file or a folder
bool IsDirectory(const char* path);  // a real folder, not a link to one

bool DeleteFile(const char* path);          // fails on a folder or a read-only file
bool CreateDirectory(const char* path);     // one level
bool RemoveDirectory(const char* path);     // must be empty
bool MoveFile(const char* from, const char* to, bool replaceExisting);

struct FileInfo {
    DWORD attributes = 0;
    uint64_t size = 0;       // 0 for folders
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
    uint32_t links = 1;      // names the file has (hard links)
};
// Information without following a final symbolic link.
bool GetFileInfo(const char* path, FileInfo* info);
// The file system keeps no creation time that can be set: it is ignored on write and
// read back as the change time. NULL keeps a time as it is.
bool SetFileTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                  const FILETIME* lastWrite);

// True when both paths name one existing file (the same device and inode), whatever
// their spelling, a link or a hard link between them.
bool IsSameFile(const char* a, const char* b);
// Whether a name still holds the file opened by it: the name is translated once and
// the file told by its device and inode, so that each look is one stat of the name.
class NameWatch {
public:
    // Watches `path` for the file `stream` has open; false (nothing watched) when the
    // path does not translate or the stream cannot be looked at.
    bool watch(FILE* stream, const char* path);
    // True once that file is no longer the one at the name: removed, or moved away,
    // with another file or none at the name now. False while it is, when the name
    // cannot be looked at, and when nothing is watched.
    bool left() const;

private:
    std::string host_;
    uint64_t device_ = 0, inode_ = 0;
    bool watching_ = false;
};
// True when `path` is the folder `folder` or lies below it, links resolved on both
// sides; a path not made yet counts where its nearest existing folder lies.
bool IsSameOrInsideFolder(const char* path, const char* folder);

// Returns false to stop the copy. Called after every block and once at the start.
using CopyProgress = std::function<bool(uint64_t copied, uint64_t total)>;
// Copies a file's bytes (and its write time) to `to`. A file given as its own target
// is refused (32) before anything is opened for writing. A stopped or failed copy
// fails (1235 when stopped) and removes the target only when this call created it.
bool CopyFile(const char* from, const char* to, bool failIfExists,
              const CopyProgress& progress = nullptr);

// Writes `n` bytes as the whole new content of `path`, so that after a crash or a
// kill the file holds its old bytes or the new ones, never a part (ReplacingFile, in
// replacing_file.h, for one written in pieces; the file replaced hands on its
// permission bits). The fault hook sees "write" with half of the bytes in the
// temporary file.
bool WriteFileAtomically(const char* path, const void* data, size_t n);

// Writes everything the volume holding `path` has cached out to its device (one call
// for a whole copy instead of one flush per file).
bool FlushVolume(const char* path);
// Writes a folder's own entries (names added, renamed or removed) out to its device.
bool FlushFolder(const char* path);

// Standard streams. Mode letters as the C library's; a "t" is accepted (lines end in
// LF on this system). Opening a folder fails with 5. What is written is never reached
// through a link at the name. "w" makes the file new instead of emptying it in place,
// so that a hard link planted at the name keeps its other file's bytes; "a" refuses
// (5) a file that has another name.
FILE* OpenStream(const char* path, const char* mode);

enum FileAccess : DWORD { kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3 };
enum FileDisposition : DWORD {
    kCreateNew = 1,         // fails when it exists
    kCreateAlways = 2,      // a new empty file, whether one was there or not
    kOpenExisting = 3,
    kOpenAlways = 4,        // opens or creates
    kTruncateExisting = 5,  // a new empty file where one is (2 when none is)
};
// A file made new (kCreateAlways, kTruncateExisting, OpenStream's "w") never empties
// the one at the name in place: that one loses the name, and a new file takes it with
// the old one's permission bits.
enum SeekOrigin : DWORD { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// A handle-style file. Share modes of the program's callers are accepted and ignored.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool open(const char* path, DWORD access, DWORD disposition);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Bytes transferred, or -1 with the last error set.
    int64_t read(void* buffer, size_t n);
    int64_t write(const void* data, size_t n);
    // New position, or -1.
    int64_t seek(int64_t offset, DWORD origin);
    int64_t tell() const;
    int64_t size() const;
    bool flush();              // to the device
    // Starts writing the bytes of a range (to the end for length 0) to the device and
    // does not wait for them: a later flush finds less to do. Not a flush.
    bool startWriteBack(uint64_t offset, uint64_t length);
    bool setTimes(const FILETIME* lastAccess, const FILETIME* lastWrite);
    // What the open file is (size, times, attributes), from the descriptor itself.
    bool info(FileInfo* out) const;
    // Cuts (or extends with zeros) the file to `size` bytes; the position stays.
    bool truncate(uint64_t size);
    // Leaves the file to its owner alone: read and write, and run when `executable`.
    bool setOwnerOnly(bool executable);
    int fd() const { return fd_; }
    // A second handle on the very file `other` has open (not on whatever its path
    // names now), with the access given.
    bool openSame(const File& other, DWORD access);

private:
    friend class FileTree;   // opens the files of its own folders
    friend bool FlushMapping(const File& file, void* base, uint64_t size);   // its fault hook
    int fd_ = -1;
    std::string host_;   // for the test fault hook
};

// True when a user other than the owner could create, replace or delete entries in
// the folder: it belongs to someone else, or its group or others may write to it.
// Also true when the folder cannot be looked at.
bool IsFolderWritableByOthers(const char* path);

// A directory search with a Windows mask in the last component ("X:\dir\*.*",
// "*.dat"): '*' and '?' match without regard to ASCII case and "*.*" matches every
// name. Entries come sorted by name; "." and ".." are listed except at a volume's
// root. Symbolic links are reported as such (kAttrReparsePoint) and never entered.
struct FindData {
    std::string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME creationTime{};
    FILETIME lastAccessTime{};
    FILETIME lastWriteTime{};
};
class DirSearch {
public:
    // False (last error 2, 3 or 18) when nothing matches or the folder is missing.
    bool first(const char* pattern, FindData* out);
    bool next(FindData* out);
    void close() { entries_.clear(); index_ = 0; }

private:
    std::vector<FindData> entries_;
    size_t index_ = 0;
};
// True when `name` matches the Windows mask.
bool MatchesMask(const char* mask, const char* name);

// Test hook: a function that may fail an operation on a host path with a Win32 error
// ("delete", "rmdir", "write" of a copy or a handle, "read" of a handle, "open",
// "copy", "rename", "flush" of a volume or of a mapped view (mapping.h); and
// "unnamed", a file without a name in the folder given, as a card's file system
// refuses it). Returns 0 to let it run.
using FaultHook = std::function<DWORD(const char* op, const std::string& hostPath)>;
void SetFaultHookForTesting(FaultHook hook);

// Internal to the platform: runs the fault hook.
DWORD InjectedFault(const char* op, const std::string& hostPath);

}  // namespace plat
