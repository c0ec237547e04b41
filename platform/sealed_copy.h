#pragma once
// A private copy of a file's bytes in memory that nobody can change any more: no path
// names it, and once sealed it can neither be written nor grow nor shrink. What is
// checked in it is what is later read or run from it.
#include <cstdint>

namespace plat {

class File;

class SealedCopy {
public:
    SealedCopy() = default;
    ~SealedCopy();
    SealedCopy(const SealedCopy&) = delete;
    SealedCopy& operator=(const SealedCopy&) = delete;

    // Copies the first `bytes` bytes of `source` (read from its start, whatever its
    // position) and seals them against writing and growing. False with the last error
    // set; a source shorter than `bytes` by now fails too.
    bool copyFrom(const File& source, uint64_t bytes);
    // Cuts the copy to its first `bytes` bytes and seals it for good; from then on it
    // is held open for reading only.
    bool finish(uint64_t bytes);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    bool finished() const { return finished_; }
    uint64_t size() const { return size_; }
    // Maps the copy for reading (NULL on failure); UnmapFile (mapping.h) ends it.
    const uint8_t* map() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    bool finished_ = false;
};

}  // namespace plat
