#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace plat {

namespace {

// Tries for a fresh name before giving up: each one taken is drawn again.
constexpr int kNameDraws = 64;

// Gives the finished temporary file its name only when nothing has it. Where the file
// system cannot rename so, a second name that fails on a taken one does the same.
int RenameNoReplace(const std::string& temp, const std::string& host) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(temp.c_str(), host.c_str()) != 0) return -1;
    unlink(temp.c_str());
    return 0;
}

std::string FolderOf(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
}

void FlushFolderOf(const std::string& host) {
    int dir = ::open(FolderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
}

// A name beside `host` that no other file is likely to have ("~td" and 12 hex digits):
// it is only ever made exclusively, and drawn again when taken. Short, so that it fits
// the folder whatever the length of the name it stands for.
std::string FreshSibling(const std::string& host) {
    static std::atomic<unsigned> drawn{0};
    unsigned char bytes[6];
    if (!SecureRandom(bytes, sizeof bytes)) {
        const unsigned long v = ((unsigned long)getpid() << 20) ^ drawn.fetch_add(1);
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = (unsigned char)(v >> (8 * i));
    }
    static const char kHex[] = "0123456789abcdef";
    const size_t slash = host.find_last_of('/');
    std::string name = host.substr(0, slash == std::string::npos ? 0 : slash + 1) + "~td";
    for (unsigned char b : bytes) {
        name.push_back(kHex[b >> 4]);
        name.push_back(kHex[b & 15]);
    }
    return name + ".tmp";
}

}  // namespace

int LinkOpenFile(int fd, const std::string& host, bool* byEmptyPath) {
    // By the descriptor itself where the kernel lets its opener do that, else through
    // its entry in /proc ("/proc/self/fd/<n>", without a formatted print per file).
    if (*byEmptyPath) {
        if (linkat(fd, "", AT_FDCWD, host.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return errno;
        *byEmptyPath = false;
    }
    char self[32] = "/proc/self/fd/";
    char digits[12];
    int n = 0;
    for (unsigned v = (unsigned)fd; n == 0 || v > 0; v /= 10) digits[n++] = (char)('0' + v % 10);
    char* at = self + strlen(self);
    while (n > 0) *at++ = digits[--n];
    *at = 0;
    return linkat(AT_FDCWD, self, AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

ReplacingFile::~ReplacingFile() { drop(); }

void ReplacingFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Only the name this object made goes; a file without one goes with its descriptor.
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

bool ReplacingFile::fail(unsigned long code) {
    drop();
    SetLastError((DWORD)code);
    return false;
}

bool ReplacingFile::open(const char* path) {
    std::string host;
    if (!ToHostPath(path, &host)) return false;
    return openHost(host, 0644, true);
}

bool ReplacingFile::openHost(const std::string& host, unsigned mode, bool replace) {
    drop();
    host_ = host;
    replace_ = replace;
    wrote_ = false;
    // A file replaced hands its permission bits on: a private file stays private.
    int carried = -1;
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) {
        if (!replace) return fail(kErrAlreadyExists);
        if (S_ISDIR(st.st_mode)) return fail(kErrAccessDenied);
        if (S_ISREG(st.st_mode)) {
            if ((st.st_mode & S_IWUSR) == 0) return fail(kErrAccessDenied);
            carried = (int)(st.st_mode & 0777);
        }
    }
    if (DWORD e = InjectedFault("open", host + ".tmp")) return fail(e);
    const std::string folder = FolderOf(host);
    // Without a name nothing can meet it, and a run that ends first leaves nothing.
    if (access("/proc/self/fd", X_OK) == 0 && !InjectedFault("unnamed", folder)) {
        fd_ = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, (mode_t)mode);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(ErrorFromErrno(errno));
    }
    for (int draw = 0; fd_ < 0 && draw < kNameDraws; ++draw) {
        temp_ = FreshSibling(host);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
        if (fd_ < 0) {
            const int e = errno;
            temp_.clear();
            if (e != EEXIST || draw + 1 == kNameDraws) return fail(ErrorFromErrno(e));
        }
    }
    if (carried >= 0 && fchmod(fd_, (mode_t)carried) != 0) return fail(ErrorFromErrno(errno));
    return true;
}

bool ReplacingFile::write(const void* data, size_t n) {
    if (fd_ < 0) return fail(kErrInvalidHandle);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(ErrorFromErrno(errno));
        }
        p += w;
        n -= (size_t)w;
    }
    if (!wrote_) {
        wrote_ = true;
        if (DWORD e = InjectedFault("write", host_ + ".tmp")) return fail(e);
    }
    return true;
}

int ReplacingFile::takeName() {
    // A file without a name gets a fresh one first: a link never replaces, and the
    // rename then takes the path's name in one step.
    bool byEmptyPath = true;
    for (int draw = 0; temp_.empty() && draw < kNameDraws; ++draw) {
        const std::string name = FreshSibling(host_);
        const int e = LinkOpenFile(fd_, name, &byEmptyPath);
        if (e == 0) temp_ = name;
        else if (e != EEXIST || draw + 1 == kNameDraws) return e;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return errno;
    return (replace_ ? rename(temp_.c_str(), host_.c_str()) : RenameNoReplace(temp_, host_)) == 0 ? 0 : errno;
}

bool ReplacingFile::commit() {
    if (fd_ < 0) return fail(kErrInvalidHandle);
    if (fsync(fd_) != 0) return fail(ErrorFromErrno(errno));
    if (DWORD e = InjectedFault("rename", host_)) return fail(e);
    if (int e = takeName()) return fail(ErrorFromErrno(e));
    temp_.clear();   // it is the path's now
    // The new name on the device as well, not only the bytes.
    FlushFolderOf(host_);
    return true;
}

}  // namespace plat
