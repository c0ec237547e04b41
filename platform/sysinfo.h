#pragma once
#include <cstdint>

namespace plat {

// Available virtual address space and physical memory, in bytes.
void GetMemoryStatus(uint64_t* availableVirtual, uint64_t* availablePhysical);

}  // namespace plat
