#pragma once
// A long path shown in a short field: its first three bytes (the drive root), "...",
// and as much of the rest as fits, the file or folder name at the end kept whole when
// it can be. Budgets count bytes; no cut splits a UTF-8 character.
#include <cstddef>
#include <string>

// The text when it fits `budget`, else its shortened form (at most `budget` bytes,
// and at most 511).
std::string ShortenPathText(const std::string& text, size_t budget);
// Drops the bytes of a character cut off at the end of the text (atEnd) or at its
// start, so what is left is whole characters only.
std::string TrimSplitDbcsChar(const std::string& text, bool atEnd);
