#pragma once
// Small local files (card version files, settings texts) read whole, with a bound, so
// that a damaged or oversized file is refused instead of read in part.
#include <cstddef>
#include <string>

// The file's bytes into *out: 1 read; 0 when it is missing or cannot be read; -1 when
// it holds more than `limit` bytes (out is then empty as well).
int ReadWholeFile(const char* path, size_t limit, std::string* out);

// The bound the program takes for its own small files.
constexpr size_t kSmallFileLimit = 1024 * 1024;
