#pragma once
// The server's reading of a download's Range header.
#include <cstdint>
#include <string>

namespace upd {

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a file of `size` bytes. 1: a range in
// [*from, *to); 0: no usable single range, so the whole file is served (a list of
// ranges, another unit, a range that ends before it starts); -1: unsatisfiable.
int ParseByteRange(const std::string& header, uint64_t size, uint64_t* from, uint64_t* to);

}  // namespace upd
