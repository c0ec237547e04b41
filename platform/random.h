#pragma once
#include <cstddef>

namespace plat {

// Bytes from the system's secure random source. False only when it cannot be read.
bool SecureRandom(void* buffer, size_t n);

}  // namespace plat
