#pragma once
// A long path shown in a short field: its first three bytes (the drive root), "...",
// and as much of the rest as fits, the file or folder name at the end kept whole when
// it can be. Budgets count bytes; no cut splits a UTF-8 character.
#include <cstddef>
#include <functional>
#include <string>

// The text when it fits `budget`, else its shortened form (at most `budget` bytes,
// and at most 511).
std::string ShortenPathText(const std::string& text, size_t budget);
// The same for a field `width` pixels wide: the form of the largest budget up to
// `budget` whose drawn width (`measure`) fits, or the shortest form when none does.
// Wide glyphs can make a text that fits its bytes too wide for its place.
std::string ShortenPathToWidth(const std::string& text, size_t budget, int width,
                               const std::function<int(const std::string&)>& measure);
// Drops the bytes of a character cut off at the end of the text (atEnd) or at its
// start, so what is left is whole characters only.
std::string TrimSplitDbcsChar(const std::string& text, bool atEnd);
