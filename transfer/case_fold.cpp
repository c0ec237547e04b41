/*
 * Converts ASCII letters to lower case directly and finds other code points by binary search; a
 * code point without a table entry comes back unchanged.
 */
#include "transfer/case_fold.h"

uint32_t FoldCase(uint32_t codePoint) {
    if (codePoint < 0x80) return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
    size_t low = 0, high = kCaseFoldCount;
    // The search needs rows in ascending order of their first column.
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (kCaseFoldTable[mid][0] < codePoint)
            low = mid + 1;
        else
            high = mid;
    }
    return low < kCaseFoldCount && kCaseFoldTable[low][0] == codePoint ? kCaseFoldTable[low][1] : codePoint;
}
