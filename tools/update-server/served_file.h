#pragma once
// A file served from disk in pieces, never held whole, with the download faults
// applied on the way: a body longer or shorter than the file, one byte changed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/update-server/content.h"

namespace upd {

class ServedFile {
public:
    ServedFile() = default;
    ~ServedFile();
    ServedFile(const ServedFile&) = delete;
    ServedFile& operator=(const ServedFile&) = delete;

    // Opens the regular file `path` below the content folder (content.h's
    // OpenContentFile): false when there is none inside it.
    bool Open(const ContentFolder& content, const std::string& path);
    // The body gets `lengthDelta` bytes of 0x5A more (or that many fewer when < 0);
    // `wrongByte` changes the file's middle byte.
    void SetFaults(long long lengthDelta, bool wrongByte);
    uint64_t size() const { return size_; }
    // Body bytes [at, at + n) into `out`; false when the file cannot be read.
    bool Read(uint64_t at, size_t n, char* out) const;
    // True when body bytes [at, at + n) are the file's own, unchanged by a fault:
    // they may be sent from the file (fd()) as they are.
    bool AsOnDisk(uint64_t at, size_t n) const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    uint64_t size_ = 0;
    bool wrongByte_ = false;
};

}  // namespace upd
