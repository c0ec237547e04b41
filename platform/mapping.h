#pragma once
// Shared memory mappings of whole files.
#include <cstdint>

#include "platform/types.h"

namespace plat {

class File;

// Maps the whole of an open file (shared, so writes reach the file). An empty file
// cannot be mapped. Returns NULL with the last error set.
void* MapFile(File& file, bool writable, uint64_t size);
void* MapFileRange(File& file, bool writable, uint64_t offset, uint64_t length);
bool UnmapFile(void* base, uint64_t size);
// Writes a view of `file` out to its device and waits for it. The fault hook sees
// "flush" on the file's path.
bool FlushMapping(const File& file, void* base, uint64_t size);

}  // namespace plat
