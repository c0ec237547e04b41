/*
 * Maps parts of an open file as shared memory, and unmaps and flushes them; nothing here records a
 * view, so the caller keeps its base and length.
 */
#include "platform/mapping.h"

#include <sys/mman.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"

namespace plat {

void* MapFileRange(File& file, bool writable, uint64_t offset, uint64_t length) {
    if (!file.isOpen()) {
        SetLastError(kErrInvalidHandle);
        return nullptr;
    }
    if (length == 0) {
        SetLastError(kErrInvalidParameter);  // an empty file has nothing to map
        return nullptr;
    }
    // The offset must be a multiple of the page size: with 4096-byte pages 8192 can be mapped, 100
    // fails with EINVAL.
    void* p = mmap(nullptr, (size_t)length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, file.fd(),
                   (off_t)offset);
    if (p == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    return p;
}

void* MapFile(File& file, bool writable, uint64_t size) { return MapFileRange(file, writable, 0, size); }

// A null base gives false and leaves the last error as it was.
bool UnmapFile(void* base, uint64_t size) { return base && munmap(base, (size_t)size) == 0; }

bool FlushMapping(const File& file, void* base, uint64_t size) {
    if (!base) return false;
    if (DWORD e = InjectedFault("flush", file.host_)) {
        SetLastError(e);
        return false;
    }
    if (msync(base, (size_t)size, MS_SYNC) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

}  // namespace plat
