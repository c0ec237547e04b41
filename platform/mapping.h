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
bool FlushMapping(void* base, uint64_t size);

}  // namespace plat
