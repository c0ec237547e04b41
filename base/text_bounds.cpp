#include "base/text_bounds.h"

#include <cstring>

namespace {

// Length of the sequence that starts with lead byte c (1 for a stray byte).
size_t SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes) return length;
    // The byte at the cut is the first one left out: never a continuation byte.
    size_t cut = maxBytes;
    while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) --cut;
    return cut;
}

size_t CutToCharBoundary(char* text) {
    size_t n = strlen(text);
    size_t lead = n;
    while (lead > 0 && ((unsigned char)text[lead - 1] & 0xC0) == 0x80) --lead;
    if (lead > 0) {
        unsigned char c = (unsigned char)text[lead - 1];
        if (c >= 0xC0 && (lead - 1) + SequenceLength(c) > n) {
            text[lead - 1] = 0;
            return lead - 1;
        }
    }
    return n;
}

size_t CopyUtf8Bounded(char* dst, const char* src, size_t maxBytes) {
    size_t n = Utf8CutLength(src, strlen(src), maxBytes);
    memcpy(dst, src, n);
    dst[n] = 0;
    return n;
}
