#pragma once
// Initial-consonant (chosung) helpers on CP949 text: a bare initial consonant such as
// ㄱ stands for every syllable that begins with it.
#include <cstddef>
#include <cstdint>

// Johab fields: initial 1 = fill, 2 = ㄱ ... 20 = ㅎ; medial 2 = fill, 3 = ㅏ ... 29 = ㅣ;
// final 1 = fill, 2 = ㄱ ... 29 = ㅎ.
inline int JohabInitial(uint16_t code) { return (code >> 10) & 0x1F; }
inline int JohabMedial(uint16_t code) { return (code >> 5) & 0x1F; }
inline int JohabFinal(uint16_t code) { return code & 0x1F; }
inline uint16_t MakeJohab(int initial, int medial, int final) {
    return (uint16_t)(0x8000 | (initial & 0x1F) << 10 | (medial & 0x1F) << 5 | (final & 0x1F));
}
constexpr uint16_t kJohabEmpty = 0x8441;

// First syllable (or jamo) of the range of each compatibility consonant U+3131 + k,
// k = 0..29; range k is [table[k], table[k + 1]); the last entry is 0xFFFF.
extern const char16_t kChosungSyllableRanges[31];
extern const char16_t kChosungJamoRanges[31];

// 0: no bare initial (or empty); 1: bare initials and nothing else that counts
// (digits, blanks, punctuation may accompany them); 2: bare initials and letters,
// syllables or other double-byte characters.
int GetChosungType(const char* text);
// 1 when nothing in the text counts as other than a bare initial (empty gives 1).
int IsAllChosung(const char* text);
// Copies the text with every syllable replaced by its bare initial. Returns 1, or 0
// when `out` (outSize bytes) is too small; `out` is then terminated where it stopped
// (the caller learns that the copy is cut, which a plain 1 would hide).
int ToChosungString(const char* text, char* out, size_t outSize);
// Writes the bare initials of the double-byte characters at their positions in `out`
// (single-byte positions are left as they are; `out` needs strlen(text) + 1 bytes)
// and appends to the string in `leading` the syllables of the first run, which ends
// for good at the first bare initial after a syllable. 0 when a buffer is too small.
int ExtractChosung(const char* text, char* out, size_t outSize, char* leading, size_t leadingSize);
// 1 when `text` begins with `pattern`, a bare initial of the pattern matching any
// character with that initial.
int MatchesChosungPrefix(const char* pattern, const char* text);
// Match in UTF-16 (at most 128 units) over the initial-range tables; characters of
// the text at or below U+3130 are skipped.
int MatchesChosungWide(const char* pattern, const char* text);
// flags 1: the text must begin with A-Z, 2: with 0-9; that first character is the
// category mark and the rest is compared position by position. (The mark is skipped:
// compared, it would fail at once, since every character below U+3131 fails.)
int MatchesChosungWideFiltered(const char* pattern, const char* text, int flags);

int CountChars(const char* text);   // a double-byte character counts once
int HasDigit(const char* text);
// 0 when the text holds only double-byte characters or only ASCII letters, else 1
// (an empty text gives 1).
int IsMixedText(const char* text);
