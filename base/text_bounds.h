#pragma once
// Cutting UTF-8 text to a byte limit without splitting a character.
#include <cstddef>

// Largest length <= maxBytes at which `text` (of `length` bytes) can be cut on a
// character boundary.
size_t Utf8CutLength(const char* text, size_t length, size_t maxBytes);
// Removes an incomplete character left at the end of a zero-terminated text (as a
// bounded printf may leave one). Returns the new length.
size_t CutToCharBoundary(char* text);
// Copies at most maxBytes bytes of src (cut on a boundary) into dst and terminates;
// dst holds maxBytes + 1 bytes. Returns the bytes copied.
size_t CopyUtf8Bounded(char* dst, const char* src, size_t maxBytes);
// A fixed text field filled from src (NULL: empty), cut on a character boundary.
template <size_t N>
void CopyUtf8Field(char (&dst)[N], const char* src) {
    CopyUtf8Bounded(dst, src ? src : "", N - 1);
}
