/*
 * Walks CP949 text one character at a time and tells bare initial consonants from full syllables
 * by their Johab fields, where initial, medial and final sit in separate bits. The type checks,
 * the conversions and MatchesChosungPrefix turn each double-byte code into Johab and test the fill
 * values there. The two wide matchers instead convert both strings to UTF-16 and look characters
 * up in the range tables, so their idea of a match differs: ㄱ accepts 까 there, but not in
 * MatchesChosungPrefix. Outside the wide matchers, null text is read as empty.
 */
#include "base/hangul.h"

#include <cstring>

#include "base/codepage.h"

// Equal neighbours make an empty range. ㄱ (k = 0) covers U+AC00 up to but not including U+B098 and
// so takes in the syllables of ㄲ, whose own range [0xB098, 0xB098) matches nothing. The entries
// must stay in ascending order.
const char16_t kChosungSyllableRanges[31] = {
    0xAC00, 0xB098, 0xB098, 0xB098, 0xB2E4, 0xB2E4, 0xB2E4, 0xB530, 0xB77C, 0xB9C8, 0xB9C8,
    0xB9C8, 0xB9C8, 0xB9C8, 0xB9C8, 0xB9C8, 0xB9C8, 0xBC14, 0xC0AC, 0xC0AC, 0xC0AC, 0xC544,
    0xC544, 0xC790, 0xCC28, 0xCC28, 0xCE74, 0xD0C0, 0xD30C, 0xD558, 0xFFFF,
};

// MatchesRange uses this table only for characters below U+314F, so the last range, open to
// 0xFFFF, takes in just ㅎ itself.
const char16_t kChosungJamoRanges[31] = {
    0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137, 0x3138, 0x3139, 0x313A, 0x313B,
    0x313C, 0x313D, 0x313E, 0x313F, 0x3140, 0x3141, 0x3142, 0x3143, 0x3144, 0x3145, 0x3146,
    0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E, 0xFFFF,
};

namespace {

const unsigned char* Bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text ? text : "");
}

// A double-byte character: a byte with the high bit set and a byte after it.
inline bool IsDouble(const unsigned char* p) { return p[0] >= 0x80 && p[1] != 0; }
inline uint16_t CodeAt(const unsigned char* p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The mask picks the medial field, and 0x40 is its fill value 2 shifted by five bits; the final is
// not looked at.
bool IsBareInitial(uint16_t johab) { return johab != 0 && (johab & 0x3E0) == 0x40; }
bool IsSyllable(uint16_t johab) {
    return johab != 0 && JohabInitial(johab) != 1 && JohabMedial(johab) != 2;
}

// The bare initial of a KS X 1001 syllable; other codes come back unchanged.
uint16_t ChosungOf(uint16_t ks) {
    uint16_t johab = KsToJohab(ks);
    if (!IsSyllable(johab)) return ks;
    // 가 is 0x8861 in Johab: the mask keeps 0x8800 (top bit and initial) and 0x41 adds a medial and
    // a final fill, which gives 0x8841, the bare ㄱ.
    uint16_t bare = JohabToKs((uint16_t)((johab & 0xFC00) | 0x41));
    return bare ? bare : ks;
}

// Counts bare initials and characters that count as other.
void Classify(const char* text, int* bare, int* other) {
    *bare = *other = 0;
    const unsigned char* p = Bytes(text);
    while (*p) {
        if (IsDouble(p)) {
            if (IsBareInitial(KsToJohab(CodeAt(p))))
                ++*bare;
            else
                ++*other;
            p += 2;
        } else {
            // Tested only outside double-byte characters, since a CP949 trail byte can be an ASCII
            // letter.
            if (IsAsciiLetter(*p)) ++*other;
            ++p;
        }
    }
}

bool InRange(const char16_t* table, int k, char16_t c) {
    if (k < 0 || k > 29) return false;
    return c >= table[k] && c < table[k + 1];
}

// Range index of a pattern character: its consonant, or ㅎ for anything from the
// vowels on; -1 for a character below the jamo block.
int PatternRange(char16_t c) {
    if (c >= 0x314F) return 29;
    if (c < 0x3131) return -1;
    return c - 0x3131;
}

bool MatchesRange(char16_t patternChar, char16_t textChar) {
    // Vowels in the text go to the syllable table too and lie below its first entry, so they match
    // nothing.
    const char16_t* table = textChar >= 0x314F ? kChosungSyllableRanges : kChosungJamoRanges;
    return InRange(table, PatternRange(patternChar), textChar);
}

int Length16(const char16_t* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

int GetChosungType(const char* text) {
    int bare, other;
    Classify(text, &bare, &other);
    if (bare == 0) return 0;
    return other ? 2 : 1;
}

int IsAllChosung(const char* text) {
    int bare, other;
    Classify(text, &bare, &other);
    return other ? 0 : 1;
}

int ToChosungString(const char* text, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    size_t n = 0;
    const unsigned char* p = Bytes(text);
    while (*p) {
        if (IsDouble(p)) {
            // One byte stays reserved for the terminator, and a pair that does not fit is left out
            // whole: with outSize 4, two syllables give one initial and the result 0.
            if (n + 2 > outSize - 1) break;
            uint16_t code = ChosungOf(CodeAt(p));
            out[n++] = (char)(code >> 8);
            out[n++] = (char)(code & 0xFF);
            p += 2;
        } else {
            if (n + 1 > outSize - 1) break;
            out[n++] = (char)*p++;
        }
    }
    out[n] = 0;
    return *p ? 0 : 1;
}

int ExtractChosung(const char* text, char* out, size_t outSize, char* leading, size_t leadingSize) {
    const unsigned char* p = Bytes(text);
    size_t len = std::strlen(reinterpret_cast<const char*>(p));
    if (!out || outSize < len + 1 || !leading || leadingSize == 0) return 0;
    // `leading` is appended to, so it must hold a terminated string on entry, if only an empty
    // one.
    size_t lead = strnlen(leading, leadingSize);
    if (lead == leadingSize) return 0;   // not a terminated string
    bool copying = true;
    bool seenSyllable = false;
    bool fitted = true;
    size_t i = 0;
    while (p[i]) {
        if (!IsDouble(p + i)) {
            ++i;
            continue;
        }
        uint16_t code = CodeAt(p + i);
        uint16_t johab = KsToJohab(code);
        uint16_t bare = ChosungOf(code);
        out[i] = (char)(bare >> 8);
        out[i + 1] = (char)(bare & 0xFF);
        if (copying) {
            if (IsSyllable(johab)) {
                seenSyllable = true;
                if (lead + 2 <= leadingSize - 1) {
                    leading[lead++] = (char)p[i];
                    leading[lead++] = (char)p[i + 1];
                } else {
                    // A full `leading` ends only the copying; `out` is still filled to the end.
                    fitted = false;
                    copying = false;
                }
            } else if (IsBareInitial(johab) && seenSyllable) {
                copying = false;
            }
        }
        i += 2;
    }
    out[len] = 0;
    leading[lead] = 0;
    return fitted ? 1 : 0;
}

int MatchesChosungPrefix(const char* pattern, const char* text) {
    const unsigned char* p = Bytes(pattern);
    const unsigned char* t = Bytes(text);
    if (std::strlen(reinterpret_cast<const char*>(t)) < std::strlen(reinterpret_cast<const char*>(p)))
        return 0;
    while (*p) {
        if (!IsDouble(p)) {
            if (*p != *t) return 0;
            ++p;
            ++t;
            continue;
        }
        if (!IsDouble(t)) return 0;
        uint16_t pc = CodeAt(p), tc = CodeAt(t);
        // Zero marks a code with no Johab form; such characters match only by equal raw code.
        uint16_t pj = KsToJohab(pc), tj = KsToJohab(tc);
        if (IsBareInitial(pj)) {
            if (tj == 0 || JohabInitial(tj) != JohabInitial(pj)) return 0;
        } else if (pj != 0 && tj != 0) {
            if (pj != tj) return 0;
        } else if (pc != tc) {
            return 0;
        }
        p += 2;
        t += 2;
    }
    return 1;
}

int MatchesChosungWide(const char* pattern, const char* text) {
    char16_t wp[129], wt[129];
    Cp949ToUtf16(wp, pattern, 129);
    Cp949ToUtf16(wt, text, 129);
    int np = Length16(wp), nt = Length16(wt);
    if (nt < np) return 0;
    if (np == 0) return 1;
    int k = 0;
    for (int i = 0; i < nt; ++i) {
        if (wt[i] <= 0x3130) continue;
        // The first mismatch ends the match, with no second try further on: for ㄱㄴ the text "A 가나"
        // passes, since A and the blank are skipped, while 나가나 fails at its first character.
        if (!MatchesRange(wp[k], wt[i])) return 0;
        if (++k == np) return 1;
    }
    return 0;
}

int MatchesChosungWideFiltered(const char* pattern, const char* text, int flags) {
    char16_t wp[129], wt[129];
    Cp949ToUtf16(wp, pattern, 129);
    Cp949ToUtf16(wt, text, 129);
    const char16_t* t = wt;
    if (flags & 1) {
        if (!(t[0] >= 'A' && t[0] <= 'Z')) return 0;
        ++t;
    } else if (flags & 2) {
        if (!(t[0] >= '0' && t[0] <= '9')) return 0;
        ++t;
    }
    int np = Length16(wp), nt = Length16(t);
    if (nt < np) return 0;
    for (int i = 0; i < np; ++i) {
        // Nothing is skipped here: a blank or digit within the compared length fails the match.
        if (t[i] < 0x3131 || !MatchesRange(wp[i], t[i])) return 0;
    }
    return 1;
}

int CountChars(const char* text) {
    int n = 0;
    const unsigned char* p = Bytes(text);
    while (*p) {
        p += IsDouble(p) ? 2 : 1;
        ++n;
    }
    return n;
}

int HasDigit(const char* text) {
    // Going byte by byte is enough, as CP949 trail bytes start at 0x41 and cannot look like
    // digits.
    for (const unsigned char* p = Bytes(text); *p; ++p)
        if (*p >= '0' && *p <= '9') return 1;
    return 0;
}

int IsMixedText(const char* text) {
    const unsigned char* p = Bytes(text);
    if (!*p) return 1;
    bool doubles = false, letters = false, others = false;
    while (*p) {
        if (IsDouble(p)) {
            doubles = true;
            p += 2;
        } else {
            if (IsAsciiLetter(*p))
                letters = true;
            else
                others = true;
            ++p;
        }
    }
    if (others) return 1;
    return doubles && letters ? 1 : 0;
}
