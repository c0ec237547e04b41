#include "platform/sealed_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

// Kernels from 6.3 on ask whether a memory file may be run; older ones refuse the flag.
#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U
#endif

namespace plat {

namespace {

bool Failed(int e) {
    SetLastError(ErrorFromErrno(e));
    return false;
}

int NewMemoryFile() {
    int fd = memfd_create("td-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd < 0 && errno == EINVAL) fd = memfd_create("td-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    return fd;
}

}  // namespace

SealedCopy::~SealedCopy() { close(); }

void SealedCopy::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    finished_ = false;
}

bool SealedCopy::copyFrom(const File& source, uint64_t bytes) {
    close();
    if (!source.isOpen()) {
        SetLastError(kErrInvalidHandle);
        return false;
    }
    int fd = NewMemoryFile();
    if (fd < 0) return Failed(errno);
    char buffer[65536];
    uint64_t done = 0;
    while (done < bytes) {
        size_t want = bytes - done < sizeof buffer ? (size_t)(bytes - done) : sizeof buffer;
        ssize_t n = pread(source.fd(), buffer, want, (off_t)done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = n < 0 ? errno : EIO;   // the file is shorter than it was
            ::close(fd);
            return Failed(e);
        }
        for (ssize_t put = 0; put < n;) {
            ssize_t w = ::write(fd, buffer + put, (size_t)(n - put));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                int e = w < 0 ? errno : EIO;
                ::close(fd);
                return Failed(e);
            }
            put += w;
        }
        done += (uint64_t)n;
    }
    // From here on the bytes are fixed; only cutting them shorter stays possible.
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW) != 0) {
        int e = errno;
        ::close(fd);
        return Failed(e);
    }
    fd_ = fd;
    size_ = bytes;
    return true;
}

bool SealedCopy::finish(uint64_t bytes) {
    if (fd_ < 0 || finished_ || bytes > size_) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    if (bytes < size_ && ftruncate(fd_, (off_t)bytes) != 0) return Failed(errno);
    if (fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) return Failed(errno);
    // Kept open for reading only: a program cannot be started from a file that is
    // open for writing anywhere (the kernel refuses it as busy).
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int readOnly = open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (readOnly < 0) return Failed(errno);
    ::close(fd_);
    fd_ = readOnly;
    size_ = bytes;
    finished_ = true;
    return true;
}

const uint8_t* SealedCopy::map() const {
    if (fd_ < 0 || size_ == 0) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    void* base = mmap(nullptr, (size_t)size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) {
        Failed(errno);
        return nullptr;
    }
    return static_cast<const uint8_t*>(base);
}

}  // namespace plat
