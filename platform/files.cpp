/*
 * Carries out Windows-style file and folder calls on Linux: a path is translated to a host path,
 * system calls act on that, and a failing errno is turned into a Win32 last error. OpenStream,
 * File::open and CopyFile open by name through OpenRegular, which lets only regular files pass,
 * and start a file afresh through OpenMadeNew, which unlinks the old file and creates another
 * under its name. File holds a descriptor between open and close; DirSearch reads the whole folder
 * in first and hands the entries out through next. The fault hook is state shared between threads,
 * asked at set points so that a test can make an operation fail.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
#include "platform/time.h"
#include "platform/volumes.h"

namespace plat {

namespace {

// Guards g_faultHook and stays locked while the hook runs. It is not recursive, so a hook must not
// call a function that asks the hook again on the same thread.
std::mutex g_faultMutex;
FaultHook g_faultHook;
std::atomic<bool> g_faultHookSet{false};   // read without the lock on every read and write

// Returns false so that a caller can set the error and leave in one statement. Callers that return
// a count use the comma operator to give -1 instead.
bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

bool Host(const char* path, std::string* host) { return ToHostPath(path, host); }
// The host path and the open flag its last component needs: no link is followed
// on a card or inside the download root.
bool Host(const char* path, std::string* host, int* noFollow) {
    bool guarded = false;
    if (!ToGuardedHostPath(path, host, &guarded)) return false;
    *noFollow = guarded ? O_NOFOLLOW : 0;
    return true;
}

// Opens a regular file only: a FIFO, device or socket met where a file is expected
// fails at once instead of blocking the caller (opened without waiting, then checked).
// A folder fails with 5 as well. The no-wait flag stays on the descriptor: it has no
// effect on a regular file's reads and writes, and two calls fewer per file count
// when a run opens thousands.
int OpenRegular(const std::string& host, int flags, mode_t mode) {
    // O_NOCTTY keeps a terminal met at the name from becoming the controlling one in the short
    // time before the type check closes it.
    int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        // A FIFO without a reader refuses a writer that does not wait.
        if (errno == ENXIO) errno = EACCES;
        return -1;
    }
    struct stat st;
    // The type is read from the descriptor and not from the path, so the file checked is the one
    // that was opened, even if the name changes in between.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself. Callers translate errno into the
        // last error, so it has to be right on return.
        errno = EACCES;
        return -1;
    }
    return fd;
}

bool OwnerWritable(const struct stat& st) { return (st.st_mode & S_IWUSR) != 0; }

FILETIME ToFileTime(const struct timespec& ts) { return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec); }

// Gives one type bit and then adds read-only where it applies: a folder with mode 0555 yields 0x10
// | 0x1 = 0x11, a file with mode 0444 yields 0x20 | 0x1 = 0x21. A link never gets the read-only
// bit, since its own mode says nothing about its target. The name is left for the caller to fill
// in.
void FillInfo(const struct stat& st, FindData* d) {
    d->attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        d->attributes = kAttrReparsePoint;
    } else if (S_ISDIR(st.st_mode)) {
        d->attributes = kAttrDirectory;
    } else {
        d->attributes = kAttrArchive;
    }
    if (!S_ISLNK(st.st_mode) && !OwnerWritable(st)) d->attributes |= kAttrReadOnly;
    d->size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    d->creationTime = ToFileTime(st.st_ctim);
    d->lastAccessTime = ToFileTime(st.st_atim);
    d->lastWriteTime = ToFileTime(st.st_mtim);
}

// Refuses writing into a read-only file, as the program's home system does (also
// for root, for whom the kernel would allow it).
bool RefuseReadOnlyWrite(const std::string& host) {
    struct stat st;
    // A name that cannot be looked at, one not there yet included, passes, and the open that
    // follows decides. stat follows links, so the write bit that counts is the target's.
    if (stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !OwnerWritable(st)) return Fail(kErrAccessDenied);
    return true;
}

// Compares the text alone, so the host path has to be spelt as ListVolumes spells its roots.
bool IsVolumeRoot(const std::string& host) {
    for (const auto& v : ListVolumes())
        if (v.root == host) return true;
    return false;
}

// Walks mask and name together and calls itself for what follows a star. With "*.dat" and
// "a.b.dat", the rest ".dat" is tried at "a.b.dat", ".b.dat", "b.dat" and ".dat", and the last one
// matches.
bool Match(const char* m, const char* n) {
    for (;;) {
        if (*m == 0) return *n == 0;
        if (*m == '*') {
            while (*m == '*') ++m;
            if (*m == 0) return true;
            // The empty tail is tried too before giving up, because a mask ending in ".*" can
            // match there: with "r*.*" and "readme" the star takes "eadme" and ".*" then meets the
            // end of the name.
            for (const char* k = n;; ++k) {
                if (Match(m, k)) return true;
                if (*k == 0) return false;
            }
        }
        if (*n == 0) {
            // "name.*" and "name." also match a name without an extension.
            return (m[0] == '.' && (m[1] == 0 || (m[1] == '*' && m[2] == 0)));
        }
        // The end of the name was dealt with above, so '?' needs a real character: "a?" does not
        // match "a". It takes one byte, so a two-byte UTF-8 letter needs two of them.
        if (*m == '?' || AsciiLower(*m) == AsciiLower(*n)) {
            ++m;
            ++n;
            continue;
        }
        return false;
    }
}

}  // namespace

DWORD InjectedFault(const char* op, const std::string& hostPath) {
    // Without a hook this costs one atomic load and no lock. Relaxed order is enough, because the
    // hook itself is read under the mutex and tested again there, as it may have been cleared in
    // between.
    if (!g_faultHookSet.load(std::memory_order_relaxed)) return 0;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faultHook ? g_faultHook(op, hostPath) : 0;
}

void SetFaultHookForTesting(FaultHook hook) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faultHook = std::move(hook);
    // Taken from the hook just stored and set under the same lock, so passing an empty function
    // turns the checks off again.
    g_faultHookSet.store(static_cast<bool>(g_faultHook));
}

bool MatchesMask(const char* mask, const char* name) {
    if (!mask || !name) return false;
    // The two commonest match-all masks are answered without walking the name; Match would give
    // the same result for them.
    if (strcmp(mask, "*.*") == 0 || strcmp(mask, "*") == 0) return true;
    return Match(mask, name);
}

DWORD GetFileAttributes(const char* path) {
    std::string host;
    if (!Host(path, &host)) return kInvalidAttributes;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
        FailErrno();
        return kInvalidAttributes;
    }
    FindData d;
    FillInfo(st, &d);
    return d.attributes;
}

bool SetFileAttributes(const char* path, DWORD attributes) {
    std::string host;
    if (!Host(path, &host)) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno();
    // chmod follows links and would change the target's mode, so a link is left as it is and the
    // call counts as done.
    if (S_ISLNK(st.st_mode)) return true;
    mode_t mode = st.st_mode & 07777;
    // Read-only takes the write bit from owner, group and others, but clearing it gives back the
    // owner's alone: 0664 becomes 0444 and then 0644. The other attribute bits have no effect
    // here.
    if (attributes & kAttrReadOnly)
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (chmod(host.c_str(), mode) != 0) return FailErrno();
    return true;
}

// lstat looks at the link itself, so a link counts as existing even when its target is gone.
bool FileExists(const char* path) { return GetFileAttributes(path) != kInvalidAttributes; }

bool IsDirectory(const char* path) {
    DWORD a = GetFileAttributes(path);
    return a != kInvalidAttributes && (a & kAttrDirectory);
}

bool DeleteFile(const char* path) {
    std::string host;
    if (!Host(path, &host)) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno();
    if (S_ISDIR(st.st_mode)) return Fail(kErrAccessDenied);
    // unlink asks for write permission on the folder and not on the file, so the kernel would
    // remove a read-only file. A link is not a regular file and is removed whatever its target
    // allows.
    if (S_ISREG(st.st_mode) && !OwnerWritable(st)) return Fail(kErrAccessDenied);
    if (DWORD e = InjectedFault("delete", host)) return Fail(e);
    if (unlink(host.c_str()) != 0) return FailErrno();
    return true;
}

bool CreateDirectory(const char* path) {
    std::string host;
    if (!Host(path, &host)) return false;
    if (mkdir(host.c_str(), 0755) != 0) return FailErrno();
    return true;
}

bool RemoveDirectory(const char* path) {
    std::string host;
    if (!Host(path, &host)) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno();
    if (!S_ISDIR(st.st_mode)) return Fail(kErrPathNotFound);
    // rmdir does not look at the folder's own write bit either, so the read-only rule has to be
    // applied by hand.
    if (!OwnerWritable(st)) return Fail(kErrAccessDenied);
    if (DWORD e = InjectedFault("rmdir", host)) return Fail(e);
    if (rmdir(host.c_str()) != 0) return FailErrno();
    return true;
}

bool MoveFile(const char* from, const char* to, bool replaceExisting) {
    std::string src, dst;
    if (!Host(from, &src) || !Host(to, &dst)) return false;
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return FailErrno();
    // lstat also finds a link whose target is missing, so a name taken by one counts as taken.
    if (!replaceExisting && lstat(dst.c_str(), &st) == 0) return Fail(kErrAlreadyExists);
    if (rename(src.c_str(), dst.c_str()) == 0) return true;
    if (errno != EXDEV) return FailErrno();
    // EXDEV means that the two names lie on different file systems, where rename cannot work. The
    // source is deleted only after the whole copy has succeeded. CopyFile takes regular files
    // only, so a folder can be moved only within one file system.
    if (!CopyFile(from, to, !replaceExisting)) return false;
    return DeleteFile(from);
}

// Goes through FillInfo so that a path, an open handle and a folder search describe the same file
// in the same way.
void InfoFromStat(const struct stat& st, FileInfo* out) {
    FindData d;
    FillInfo(st, &d);
    out->attributes = d.attributes;
    out->size = d.size;
    out->creationTime = d.creationTime;
    out->lastAccessTime = d.lastAccessTime;
    out->lastWriteTime = d.lastWriteTime;
    out->links = (uint32_t)st.st_nlink;
}

bool GetFileInfo(const char* path, FileInfo* info) {
    std::string host;
    if (!Host(path, &host)) return false;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return FailErrno();
    InfoFromStat(st, info);
    return true;
}

static bool SetHostTimes(int fd, const std::string& host, const FILETIME* lastAccess, const FILETIME* lastWrite) {
    struct timespec ts[2];
    // UTIME_OMIT tells the kernel to leave that time alone and to ignore its tv_sec, so a null
    // pointer needs nothing more. Slot 0 is the access time and slot 1 the write time.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    int64_t s;
    long ns;
    if (lastAccess) {
        FileTimeToUnix(*lastAccess, &s, &ns);
        ts[0].tv_sec = s;
        ts[0].tv_nsec = ns;
    }
    if (lastWrite) {
        FileTimeToUnix(*lastWrite, &s, &ns);
        ts[1].tv_sec = s;
        ts[1].tv_nsec = ns;
    }
    // With a descriptor the host path is not used, and File::setTimes passes an empty one. By
    // name, flags of 0 follow a final link, which is why SetFileTimes turns links away first where
    // they must not be followed.
    int r = fd >= 0 ? futimens(fd, ts) : utimensat(AT_FDCWD, host.c_str(), ts, 0);
    if (r != 0) return FailErrno();
    return true;
}

bool SetFileTimes(const char* path, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                  const FILETIME* lastWrite) {
    std::string host;
    int noFollow = 0;
    if (!Host(path, &host, &noFollow)) return false;
    if (noFollow) {
        // Never the times of what a link names.
        struct stat st;
        if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Fail(kErrCantAccessFile);
    }
    return SetHostTimes(-1, host, lastAccess, lastWrite);
}

bool IsSameFile(const char* a, const char* b) {
    std::string ha, hb;
    if (!Host(a, &ha) || !Host(b, &hb)) return false;
    struct stat sa, sb;
    return stat(ha.c_str(), &sa) == 0 && stat(hb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// Both numbers are needed, since inode numbers are unique only within one device.
bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the copy's target for writing, a new file in any case, so that it can be told
// from the source first. *created says whether no file stood at the name before.
int OpenCopyTarget(const std::string& dst, int dstFlag, bool failIfExists, bool* created) {
    const int base = O_WRONLY | O_CLOEXEC | dstFlag;
    // The exclusive attempt comes first because its success proves that the name was free. That
    // makes the file this copy's own, which CopyFile may remove on failure. With failIfExists the
    // EEXIST is left for the caller to report.
    int fd = OpenRegular(dst, base | O_CREAT | O_EXCL, 0644);
    *created = fd >= 0;
    // A target that is there is replaced by a new file, never emptied in place: a hard
    // link planted at its name keeps its other file's bytes.
    if (fd < 0 && errno == EEXIST && !failIfExists) fd = OpenMadeNew(dst, base, 0644, false);
    return fd;
}

}  // namespace

bool NameWatch::watch(FILE* stream, const char* path) {
    watching_ = false;
    struct stat st;
    // The identity comes from the open stream and not from the name, so a file that was swapped
    // out before this call is noticed by the first left().
    if (!stream || !Host(path, &host_) || fstat(fileno(stream), &st) != 0) return false;
    device_ = (uint64_t)st.st_dev;
    inode_ = (uint64_t)st.st_ino;
    watching_ = true;
    return true;
}

bool NameWatch::left() const {
    if (!watching_) return false;
    struct stat st;
    // Only these two errors prove that the name is gone; ENOTDIR means that a folder on the way to
    // it is now something else. Any other failure, such as a refused permission, proves nothing
    // and gives false.
    if (stat(host_.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    return (uint64_t)st.st_dev != device_ || (uint64_t)st.st_ino != inode_;
}

bool IsSameOrInsideFolder(const char* path, const char* folder) {
    std::string host, top;
    if (!Host(path, &host) || !Host(folder, &top)) return false;
    struct stat topInfo;
    if (stat(top.c_str(), &topInfo) != 0) return false;
    // The part of the path that is there, its links resolved: the rest would be made
    // below it.
    char resolved[PATH_MAX];
    // Cuts the last component off until what remains resolves: with only "/a/b" present,
    // "/a/b/new/x" becomes "/a/b/new" and then "/a/b". The text gets shorter each round and ends
    // at "/", so the loop stops.
    while (!realpath(host.c_str(), resolved)) {
        size_t slash = host.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            host = "/";
            if (!realpath(host.c_str(), resolved)) return false;
            break;
        }
        host.resize(slash);
    }
    // Up one real parent at a time: a folder is told by its device and inode, not by
    // how its name is spelt ("a/bc" is not below "a/b").
    std::string at = resolved;
    for (;;) {
        struct stat st;
        if (stat(at.c_str(), &st) == 0 && SameInode(st, topInfo)) return true;
        if (at == "/") return false;
        size_t slash = at.find_last_of('/');
        // A slash at position 0 means a name such as "/a", which is cut to length 1 to leave "/".
        // The next round compares the root as well and then ends the walk.
        at.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
    }
}

bool CopyFile(const char* from, const char* to, bool failIfExists, const CopyProgress& progress) {
    std::string src, dst;
    int srcFlag = 0, dstFlag = 0;
    if (!Host(from, &src, &srcFlag) || !Host(to, &dst, &dstFlag)) return false;
    int in = OpenRegular(src, O_RDONLY | O_CLOEXEC | srcFlag, 0);
    if (in < 0) return FailErrno();
    struct stat st;
    if (fstat(in, &st) != 0) {
        close(in);
        return FailErrno();
    }
    // A file copied onto itself would be emptied by the copy.
    struct stat target;
    if (stat(dst.c_str(), &target) == 0 && SameInode(st, target)) {
        close(in);
        return Fail(kErrSharingViolation);
    }
    // Has to be asked before OpenCopyTarget, which unlinks the old file. Unlinking needs no write
    // permission on the file, so a read-only target would otherwise be replaced.
    if (!RefuseReadOnlyWrite(dst)) {
        close(in);
        return false;
    }
    if (DWORD e = InjectedFault("copy", dst)) {
        close(in);
        return Fail(e);
    }
    bool created = false;
    int out = OpenCopyTarget(dst, dstFlag, failIfExists, &created);
    if (out < 0) {
        DWORD e = ErrorFromErrno(errno);
        close(in);
        // A taken name is reported as kErrFileExists here, as in OpenStream and File::open, while
        // MoveFile reports kErrAlreadyExists.
        return Fail(e == kErrAlreadyExists ? kErrFileExists : e);
    }
    // The name may have been turned into the source since it was looked at.
    if (fstat(out, &target) != 0 || SameInode(st, target)) {
        ::close(out);
        close(in);
        return Fail(kErrSharingViolation);
    }
    DWORD err = 0;
    const uint64_t total = (uint64_t)st.st_size;
    uint64_t done = 0;
    // A false from this first call stops the copy before any byte is moved. For an empty source it
    // is the only call, since the loop below does not run.
    if (!err && progress && !progress(0, total)) err = kErrRequestAborted;
    // 8u << 20 is 8,388,608 bytes, the most one kernel copy is asked for, so progress is heard at
    // least that often: a file of 20 MiB takes at least three rounds.
    static const size_t kBlock = 8u << 20;
    std::vector<char> buf;
    bool useRange = true;
    while (!err && done < total) {
        ssize_t n = -1;
        if (useRange) {
            // Null offsets make both descriptors move their own positions. If the kernel copy is
            // refused, between file systems for example, read and write can take over exactly
            // where it stopped.
            n = copy_file_range(in, nullptr, out, nullptr, (size_t)std::min<uint64_t>(kBlock, total - done), 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                useRange = false;
                continue;
            }
        } else {
            // Allocated only once the kernel copy has been refused, so the usual copy needs no
            // buffer.
            if (buf.empty()) buf.resize(1u << 20);
            n = read(in, buf.data(), buf.size());
            if (n > 0) {
                ssize_t off = 0;
                while (off < n) {
                    ssize_t w = write(out, buf.data() + off, (size_t)(n - off));
                    if (w < 0) {
                        // An interrupted write is retried here. Left to the check after this
                        // branch, the loop would read the next block and lose the rest of this
                        // one. Other errors leave through n = -1 with errno intact.
                        if (errno == EINTR) continue;
                        n = -1;
                        break;
                    }
                    off += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            err = ErrorFromErrno(errno);
            break;
        }
        if (n == 0) break;  // the source shrank while copying
        done += (uint64_t)n;
        // Asked after the block has gone in, so that an injected failure leaves a partly written
        // target to clean up.
        if (DWORD e = InjectedFault("write", dst)) err = e;
        if (!err && progress && !progress(done, total)) err = kErrRequestAborted;
    }
    // A source that shrank ends the loop with done below total, and such a short copy counts as a
    // failure.
    if (!err && done != total) err = kErrReadFault;
    if (!err) {
        // Set after the last write, because each write moves the target's write time. The values
        // were read before copying began, and failing to set them does not fail the copy.
        struct timespec ts[2] = {st.st_atim, st.st_mtim};
        futimens(out, ts);
    }
    // Some file systems report a failed write only when the file is closed, so the result counts.
    // An error found earlier is kept.
    if (close(out) != 0 && !err) err = ErrorFromErrno(errno);
    close(in);
    if (err) {
        // Only what this call made goes: an existing file is never unlinked.
        if (created) unlink(dst.c_str());
        return Fail(err);
    }
    // Carries the source's read-only state over. Its other permission bits are not copied: the
    // target has those of the file it replaced, or the defaults of a new one.
    if (!OwnerWritable(st)) chmod(dst.c_str(), 0444);
    return true;
}

// Returns a descriptor, or -1 with errno set for the caller to translate. The file at the name is
// unlinked and a new one created exclusively, so other hard links and handles already open keep
// the old content. Another process can take the name between the two steps; after three lost
// rounds the call fails with EEXIST.
int OpenMadeNew(const std::string& host, int flags, unsigned mode, bool mustExist) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The file that loses the name hands its permission bits on: a private log
        // or setting stays private.
        int carried = -1;
        struct stat st;
        if (lstat(host.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                errno = ELOOP;
                return -1;
            }
            if (!S_ISREG(st.st_mode)) {
                errno = EACCES;
                return -1;
            }
            // Only the nine read, write and run bits are kept; set-user, set-group and sticky bits
            // are dropped.
            carried = (int)(st.st_mode & 0777);
            if (unlink(host.c_str()) != 0 && errno != ENOENT) return -1;
        } else if (errno != ENOENT || (mustExist && attempt == 0)) {
            // mustExist matters in the first round only. Later rounds are reached only after a
            // file was found, so a name that is free by then is expected.
            return -1;
        }
        const int fd = OpenRegular(host, flags | O_CREAT | O_EXCL | O_NOFOLLOW, (mode_t)mode);
        // fchmod is not subject to the umask, so the old bits come back exactly: where the old
        // file had 0600 and 0644 is asked for, the new one has 0600 before the caller writes
        // anything.
        if (fd >= 0 && carried >= 0 && fchmod(fd, (mode_t)carried) != 0) {
            const int e = errno;
            ::close(fd);
            unlink(host.c_str());
            errno = e;
            return -1;
        }
        if (fd >= 0 || errno != EEXIST) return fd;
        // Another file took the name in between: it goes as well.
    }
    return -1;
}

DWORD ReplaceHostFile(const std::string& host, const void* data, size_t n, unsigned mode, bool replace) {
    ReplacingFile file;
    // In two pieces, so that the fault hook's "write" finds half of the bytes in.
    const char* bytes = static_cast<const char*>(data);
    // For an odd count the second piece is the larger: 5 bytes go as 2 and 3. For n of 0 both
    // pieces are empty.
    const size_t half = n / 2;
    if (file.openHost(host, mode, replace) && file.write(bytes, half) && file.write(bytes + half, n - half) &&
        file.commit())
        return 0;
    return GetLastError();
}

bool WriteFileAtomically(const char* path, const void* data, size_t n) {
    std::string host;
    if (!Host(path, &host)) return false;
    // Null data is accepted with a count of 0, which gives an empty file.
    if (!data && n) return Fail(kErrInvalidParameter);
    if (DWORD e = ReplaceHostFile(host, data, n, 0644)) return Fail(e);
    return true;
}

FILE* OpenStream(const char* path, const char* mode) {
    std::string host;
    int noFollow = 0;
    if (!mode || !Host(path, &host, &noFollow)) return nullptr;
    std::string m;
    // A 't' is dropped wherever it stands, so "rt+" becomes "r+".
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m.push_back(*p);
    struct stat st;
    if (stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(kErrAccessDenied);
        return nullptr;
    }
    bool writing = m.find_first_of("wa+") != std::string::npos;
    // Comes before the open because "w" unlinks the old file, and its write bit could no longer be
    // asked for.
    if (writing && !RefuseReadOnlyWrite(host)) return nullptr;
    if (DWORD e = InjectedFault("open", host)) {
        SetLastError(e);
        return nullptr;
    }
    // The mode's letters as open() flags, so that the file is checked before use. What
    // the program writes is never written through a link: a link where a log, a
    // setting or a list goes would hand its bytes (or an emptying) to another file.
    int flags = O_CLOEXEC | noFollow | (writing ? O_NOFOLLOW : 0);
    const bool plus = m.find('+') != std::string::npos;
    const bool exclusive = m.find('x') != std::string::npos;
    bool madeNew = false;
    switch (m.empty() ? 0 : m[0]) {
        case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
        case 'w':
            flags |= plus ? O_RDWR : O_WRONLY;
            if (exclusive) flags |= O_CREAT | O_EXCL;
            // A plain "w" needs no create or truncate flag here, since OpenMadeNew adds O_CREAT
            // and O_EXCL itself. "wx" must fail on an existing file and so goes straight to
            // OpenRegular.
            madeNew = !exclusive;
            break;
        case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: SetLastError(kErrInvalidParameter); return nullptr;
    }
    int fd = madeNew ? OpenMadeNew(host, flags, 0666, false) : OpenRegular(host, flags, 0666);
    if (fd < 0) {
        DWORD e = ErrorFromErrno(errno);
        SetLastError(e == kErrAlreadyExists ? kErrFileExists : e);
        return nullptr;
    }
    // What is appended to has no other name: the lines would go into that file too.
    if ((flags & O_APPEND) && (fstat(fd, &st) != 0 || st.st_nlink > 1)) {
        ::close(fd);
        SetLastError(kErrAccessDenied);
        return nullptr;
    }
    std::string fdMode;
    // The 'x' has done its work as O_EXCL and means nothing for a file already open. A "w" that
    // remains does not empty the file, because fdopen never truncates.
    for (char c : m)
        if (c != 'x') fdMode.push_back(c);
    FILE* f = fdopen(fd, fdMode.c_str());
    if (!f) {
        // Called before the close, which could overwrite the errno left by fdopen.
        FailErrno();
        ::close(fd);
    }
    return f;
}

File::~File() { close(); }

bool File::open(const char* path, DWORD access, DWORD disposition) {
    // The old file is let go before anything is checked, so a failed open leaves the handle closed
    // and never on the previous file.
    close();
    std::string host;
    int noFollow = 0;
    if (!Host(path, &host, &noFollow)) return false;
    // Written files are never reached through a final link (see OpenStream).
    int flags = O_CLOEXEC | noFollow | ((access & kAccessWrite) ? O_NOFOLLOW : 0);
    switch (access & kAccessReadWrite) {
        case kAccessRead: flags |= O_RDONLY; break;
        case kAccessWrite: flags |= O_WRONLY; break;
        case kAccessReadWrite: flags |= O_RDWR; break;
        default: return Fail(kErrInvalidParameter);
    }
    switch (disposition) {
        case kCreateNew: flags |= O_CREAT | O_EXCL; break;
        case kCreateAlways: break;       // made new
        case kOpenExisting: break;
        case kOpenAlways: flags |= O_CREAT; break;
        case kTruncateExisting: break;   // made new where a file is
        default: return Fail(kErrInvalidParameter);
    }
    if ((access & kAccessWrite) && !RefuseReadOnlyWrite(host)) return false;
    if (DWORD e = InjectedFault("open", host)) return Fail(e);
    // These two dispositions added no flag above because OpenMadeNew supplies the creation flags.
    // The last argument makes kTruncateExisting fail when no file is there, while kCreateAlways
    // goes on.
    const bool madeNew = disposition == kCreateAlways || disposition == kTruncateExisting;
    int fd = madeNew ? OpenMadeNew(host, flags, 0644, disposition == kTruncateExisting)
                     : OpenRegular(host, flags, 0644);
    if (fd < 0) {
        DWORD e = ErrorFromErrno(errno);
        return Fail(e == kErrAlreadyExists ? kErrFileExists : e);
    }
    fd_ = fd;
    host_ = host;
    return true;
}

// This handle is closed first, so passing the handle itself as other fails with kErrInvalidHandle.
bool File::openSame(const File& other, DWORD access) {
    close();
    if (other.fd_ < 0) return Fail(kErrInvalidHandle);
    int flags = O_CLOEXEC;
    switch (access & kAccessReadWrite) {
        case kAccessRead: flags |= O_RDONLY; break;
        case kAccessWrite: flags |= O_WRONLY; break;
        case kAccessReadWrite: flags |= O_RDWR; break;
        default: return Fail(kErrInvalidParameter);
    }
    // The descriptor's own entry names the open file itself, not a path.
    std::string self = "/proc/self/fd/" + std::to_string(other.fd_);
    // Opening the entry gives a descriptor with its own file position and access, unlike dup,
    // which shares both. It works even after the file was renamed or unlinked.
    int fd = ::open(self.c_str(), flags);
    if (fd < 0) return FailErrno();
    struct stat a, b;
    if (fstat(fd, &a) != 0 || fstat(other.fd_, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
        ::close(fd);
        return Fail(kErrAccessDenied);
    }
    // host_ stays empty, so the fault hook gets an empty path for reads and writes on this handle.
    fd_ = fd;
    return true;
}

bool IsFolderWritableByOthers(const char* path) {
    std::string host;
    if (!Host(path, &host)) return true;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    // The sticky bit is not considered: a folder of one's own with mode 0755 gives false, while
    // 0775 and 1777 give true.
    return st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

void File::close() {
    // The result of the close is dropped, so a caller that must know its bytes reached the device
    // calls flush first.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    host_.clear();
}

// Keeps reading until n bytes are in or the file ends, so a short count means the end of the file
// or an error after some bytes. In the second case the last error is set and the bytes read so far
// still count.
int64_t File::read(void* buffer, size_t n) {
    if (fd_ < 0) return Fail(kErrInvalidHandle), -1;
    if (DWORD e = InjectedFault("read", host_)) return Fail(e), -1;
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd_, (char*)buffer + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            FailErrno();
            return got ? (int64_t)got : -1;
        }
        if (r == 0) break;
        got += (size_t)r;
    }
    return (int64_t)got;
}

int64_t File::write(const void* data, size_t n) {
    if (fd_ < 0) return Fail(kErrInvalidHandle), -1;
    if (DWORD e = InjectedFault("write", host_)) return Fail(e), -1;
    size_t put = 0;
    while (put < n) {
        ssize_t w = ::write(fd_, (const char*)data + put, n - put);
        if (w < 0) {
            if (errno == EINTR) continue;
            FailErrno();
            // Unlike read, a failure gives -1 even when part of the data went out; the file
            // position has then moved past that part.
            return -1;
        }
        put += (size_t)w;
    }
    return (int64_t)put;
}

int64_t File::seek(int64_t offset, DWORD origin) {
    if (fd_ < 0) return Fail(kErrInvalidHandle), -1;
    // An origin that is neither current nor end counts as the beginning.
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    off_t r = lseek(fd_, (off_t)offset, whence);
    if (r < 0) return FailErrno(), -1;
    return (int64_t)r;
}

int64_t File::tell() const {
    if (fd_ < 0) return -1;
    return (int64_t)lseek(fd_, 0, SEEK_CUR);
}

int64_t File::size() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
    return (int64_t)st.st_size;
}

bool File::flush() {
    if (fd_ < 0) return Fail(kErrInvalidHandle);
    // EINVAL means that the file does not support syncing, and this counts as flushed.
    if (fsync(fd_) != 0 && errno != EINVAL) return FailErrno();
    return true;
}

bool File::startWriteBack(uint64_t offset, uint64_t length) {
    if (fd_ < 0) return Fail(kErrInvalidHandle);
    if (sync_file_range(fd_, (off_t)offset, (off_t)length, SYNC_FILE_RANGE_WRITE) != 0) return FailErrno();
    return true;
}

bool File::truncate(uint64_t size) {
    if (fd_ < 0) return Fail(kErrInvalidHandle);
    // off_t is signed, so a larger size would turn negative in the cast.
    if (size > (uint64_t)INT64_MAX) return Fail(kErrInvalidParameter);
    if (ftruncate(fd_, (off_t)size) != 0) return FailErrno();
    return true;
}

bool File::setOwnerOnly(bool executable) {
    if (fd_ < 0) return Fail(kErrInvalidHandle);
    if (fchmod(fd_, executable ? 0700 : 0600) != 0) return FailErrno();
    return true;
}

bool File::setTimes(const FILETIME* lastAccess, const FILETIME* lastWrite) {
    if (fd_ < 0) return Fail(kErrInvalidHandle);
    return SetHostTimes(fd_, "", lastAccess, lastWrite);
}

bool DirSearch::first(const char* pattern, FindData* out) {
    close();
    if (!pattern) return Fail(kErrInvalidParameter);
    std::string pat = pattern;
    // Either slash splits the pattern. "X:*.dat" has none and gives the folder "X:" with the mask
    // "*.dat"; a bare "*.dat" searches ".".
    size_t sep = pat.find_last_of("\\/");
    std::string dir, mask;
    if (sep == std::string::npos) {
        if (pat.size() >= 2 && pat[1] == ':') {
            dir = pat.substr(0, 2);
            mask = pat.substr(2);
        } else {
            dir = ".";
            mask = pat;
        }
    } else {
        dir = pat.substr(0, sep);
        mask = pat.substr(sep + 1);
        // For "X:\*.*" the cut leaves "X:", which without its separator does not name the root, so
        // the separator is put back. "\*.dat" likewise keeps "\" as its folder.
        if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir = pat.substr(0, sep + 1);
    }
    if (mask.empty()) return Fail(kErrFileNotFound);
    std::string host;
    int noFollow = 0;
    if (!Host(dir.c_str(), &host, &noFollow)) return false;
    // A folder that is a link is never entered where links are not followed.
    struct stat self;
    if (noFollow && lstat(host.c_str(), &self) == 0 && S_ISLNK(self.st_mode)) return Fail(kErrCantAccessFile);
    int dfd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
    DIR* d = dfd >= 0 ? fdopendir(dfd) : nullptr;
    if (!d) {
        int e = errno;
        // Once fdopendir succeeds the stream owns the descriptor and closedir closes it, so it is
        // closed here only on failure.
        if (dfd >= 0) ::close(dfd);
        return Fail(e == ELOOP ? kErrCantAccessFile : kErrPathNotFound);
    }
    bool root = IsVolumeRoot(host);
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        bool dot = name == "." || name == "..";
        if (dot && root) continue;
        if (!MatchesMask(mask.c_str(), name.c_str())) continue;
        std::string full = host == "/" ? "/" + name : host + "/" + name;
        struct stat st;
        // An entry removed since readdir returned it is left out, and the search goes on.
        if (lstat(full.c_str(), &st) != 0) continue;
        FindData fd;
        fd.name = name;
        FillInfo(st, &fd);
        entries_.push_back(fd);
    }
    closedir(d);
    // readdir gives no fixed order. The dot entries need their own test, since '-' sorts below '.'
    // and "-x" would come before them. Other names compare by bytes, so "B" comes before "a".
    std::sort(entries_.begin(), entries_.end(), [](const FindData& a, const FindData& b) {
        bool ad = a.name == "." || a.name == "..", bd = b.name == "." || b.name == "..";
        if (ad != bd) return ad;
        return a.name < b.name;
    });
    index_ = 0;
    if (entries_.empty()) return Fail(kErrFileNotFound);
    return next(out);
}

bool DirSearch::next(FindData* out) {
    // The index stays at the end, so further calls keep failing with kErrNoMoreFiles.
    if (index_ >= entries_.size()) return Fail(kErrNoMoreFiles);
    *out = entries_[index_++];
    return true;
}

}  // namespace plat

namespace plat {

bool FlushFolder(const char* path) {
    std::string host;
    if (!ToHostPath(path, &host)) return false;
    // A descriptor open for reading is enough for fsync, and O_DIRECTORY turns away anything but a
    // folder. Syncing a file does not by itself save its name, so a new or renamed file needs this
    // on its folder.
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailErrno();
    bool ok = fsync(fd) == 0;
    if (!ok) FailErrno();
    ::close(fd);
    return ok;
}

bool File::info(FileInfo* out) const {
    if (fd_ < 0) return Fail(kErrInvalidHandle);
    struct stat st;
    if (fstat(fd_, &st) != 0) return FailErrno();
    // out may be null; the call then only tells whether the open file can be looked at.
    if (out) InfoFromStat(st, out);
    return true;
}

bool FlushVolume(const char* path) {
    std::string host;
    if (!ToHostPath(path, &host)) return false;
    if (DWORD e = InjectedFault("flush", host)) return Fail(e);
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FailErrno();
    // syncfs covers the whole file system behind the descriptor, so a file or a folder on the
    // volume will do, and O_DIRECTORY is not asked for.
    bool ok = syncfs(fd) == 0;
    if (!ok) FailErrno();
    ::close(fd);
    return ok;
}

}  // namespace plat
