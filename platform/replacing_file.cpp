#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/paths.h"

namespace plat {

namespace {

// Gives the finished temporary file its name only when nothing has it. Where the file
// system cannot rename so, a second name that fails on a taken one does the same.
int RenameNoReplace(const std::string& temp, const std::string& host) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(temp.c_str(), host.c_str()) != 0) return -1;
    unlink(temp.c_str());
    return 0;
}

void FlushFolderOf(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
}

}  // namespace

ReplacingFile::~ReplacingFile() { drop(); }

void ReplacingFile::drop() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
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
    temp_ = host + ".tmp";
    replace_ = replace;
    wrote_ = false;
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) {
        if (!replace) return fail(kErrAlreadyExists);
        if (S_ISDIR(st.st_mode)) return fail(kErrAccessDenied);
        if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return fail(kErrAccessDenied);
    }
    if (DWORD e = InjectedFault("open", temp_)) return fail(e);
    for (int attempt = 0; attempt < 2 && fd_ < 0; ++attempt) {
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
        // What an earlier run left under the temporary name (a part, or anything a
        // link may be) is never written through: it goes, and the file is made anew.
        if (fd_ < 0 && errno == EEXIST && attempt == 0) unlink(temp_.c_str());
    }
    if (fd_ < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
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
        if (DWORD e = InjectedFault("write", temp_)) return fail(e);
    }
    return true;
}

bool ReplacingFile::commit() {
    if (fd_ < 0) return fail(kErrInvalidHandle);
    if (fsync(fd_) != 0) return fail(ErrorFromErrno(errno));
    const int fd = fd_;
    fd_ = -1;
    DWORD err = 0;
    if (::close(fd) != 0) err = ErrorFromErrno(errno);
    if (!err) err = InjectedFault("rename", host_);
    if (!err && (replace_ ? rename(temp_.c_str(), host_.c_str()) : RenameNoReplace(temp_, host_)) != 0)
        err = ErrorFromErrno(errno);
    if (err) {
        unlink(temp_.c_str());
        SetLastError(err);
        return false;
    }
    // The new name on the device as well, not only the bytes.
    FlushFolderOf(host_);
    return true;
}

}  // namespace plat
