#pragma once
// Comparing names the way the program's home system does: ASCII letters fold, nothing
// else does (a byte of a UTF-8 Korean character never matches another).

namespace plat {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
// Upper-cases the ASCII letters of a text in place.
inline void AsciiUpperText(char* text) {
    for (; text && *text; ++text) *text = AsciiUpper(*text);
}

inline bool AsciiEqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
        if (!*a) return true;
    }
}

}  // namespace plat
