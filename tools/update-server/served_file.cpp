/*
 * Reads a body from an open file while two lengths are kept apart: fileSize_ is what Open found,
 * size_ is what the client is told. SetFaults works from fileSize_, so it belongs after Open, and
 * repeated calls do not add up. The object owns the descriptor.
 */
#include "tools/update-server/served_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace upd {

ServedFile::~ServedFile() {
    if (fd_ >= 0) close(fd_);
}

bool ServedFile::Open(const ContentFolder& content, const std::string& path) {
    if (path.empty() || fd_ >= 0) return false;
    uint64_t size = 0;
    const int fd = content.OpenFile(path, &size);
    if (fd < 0) return false;
    fd_ = fd;
    fileSize_ = size_ = size;
    return true;
}

void ServedFile::SetFaults(long long lengthDelta, bool wrongByte) {
    wrongByte_ = wrongByte && fileSize_ > 0;
    // Clamped at zero: a 10-byte file with a delta of -15 becomes an empty body.
    if (lengthDelta < 0)
        size_ = fileSize_ - std::min<uint64_t>(fileSize_, (uint64_t)-lengthDelta);
    else
        size_ = fileSize_ + (uint64_t)lengthDelta;
}

bool ServedFile::AsOnDisk(uint64_t at, size_t n) const {
    // Compares by subtraction so that at + n cannot overflow.
    if (at > fileSize_ || n > fileSize_ - at || at > size_ || n > size_ - at) return false;
    const uint64_t middle = fileSize_ / 2;
    return !(wrongByte_ && middle >= at && middle < at + n);
}

bool ServedFile::Read(uint64_t at, size_t n, char* out) const {
    if (at > size_ || n > size_ - at) return false;
    // For a 100-byte file made 20 longer, Read(90, 20) takes 10 bytes from disk and fills 10.
    size_t fromFile = at < fileSize_ ? (size_t)std::min<uint64_t>(n, fileSize_ - at) : 0;
    for (size_t done = 0; done < fromFile;) {
        ssize_t got = pread(fd_, out + done, fromFile - done, (off_t)(at + done));
        if (got <= 0) return false;  // shrunk under us, or unreadable
        done += (size_t)got;
    }
    std::memset(out + fromFile, 0x5A, n - fromFile);
    uint64_t middle = fileSize_ / 2;
    if (wrongByte_ && middle >= at && middle < at + n) out[middle - at] ^= 0x5A;
    return true;
}

}  // namespace upd
