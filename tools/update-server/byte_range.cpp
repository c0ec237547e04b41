/*
 * Splits a Range header at its first dash and lets the blank side, if there is one, choose between
 * a suffix, an open end and a closed span.
 */
#include "tools/update-server/byte_range.h"

#include <algorithm>

namespace upd {

namespace {

// A run of decimal digits, saturated at the largest value rather than wrapped.
bool Digits(const std::string& s, uint64_t* value) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
    uint64_t v = 0;
    for (char c : s) {
        const uint64_t d = (uint64_t)(c - '0');
        // The limit is tested by division before multiplying, because the product itself would
        // wrap unnoticed.
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    *value = v;
    return true;
}

}  // namespace

int ParseByteRange(const std::string& header, uint64_t size, uint64_t* from, uint64_t* to) {
    if (header.compare(0, 6, "bytes=") != 0 || header.find(',') != std::string::npos) return 0;
    const std::string desc = header.substr(6);
    const size_t dash = desc.find('-');
    if (dash == std::string::npos) return 0;
    const std::string a = desc.substr(0, dash), b = desc.substr(dash + 1);
    uint64_t first = 0, last = 0;
    // With 100 bytes, "bytes=-30" gives [70, 100) and "bytes=-500" the whole file.
    if (a.empty()) {
        uint64_t n = 0;
        if (!Digits(b, &n)) return 0;
        if (n == 0) return -1;
        *from = n >= size ? 0 : size - n;
        *to = size;
        return 1;
    }
    if (!Digits(a, &first) || (!b.empty() && !Digits(b, &last))) return 0;
    // This also catches size 0, so size - 1 below cannot wrap.
    if (first >= size) return -1;
    last = b.empty() ? size - 1 : std::min<uint64_t>(last, size - 1);
    if (last < first) return 0;
    *from = first;
    *to = last + 1;
    return 1;
}

}  // namespace upd
