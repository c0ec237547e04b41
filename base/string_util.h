#pragma once
// Small text helpers. Text inside the program is UTF-8 (the "ANSI" of the program's
// converters); UTF-16 is char16_t. No conversion reports errors: an ill-formed
// sequence becomes '?', and a result that does not fit its bound is cut on a
// character boundary.
#include <string>
#include <vector>

void ReplaceAll(std::string& text, const std::string& from, const std::string& to);
std::string TrimWhitespace(const std::string& text);
// dst (n + 1 bytes) gets at most n bytes of src, cut on a character; returns strlen(src).
int CopyStringN(char* dst, const char* src, int n);
int SafeStrlen(const char* text);
// "yyyy-mm-dd hh:mm:ss", or with ":mmm" milliseconds.
std::string GetLocalTimeText(bool withMilliseconds);
// Four values 0..32767 from the secure random source, as "%d-%d-%d-%d".
std::string MakeRandomId();
bool HasUtf8Bom(const std::string& text);

// "ANSI" is UTF-8 here: these check the text, replace ill-formed bytes with '?' and
// bound the result (1,499 bytes; the Large form 20,479).
std::string Utf8ToAnsi(const std::string& text);
std::string Utf8ToAnsiLarge(const std::string& text);
std::string AnsiToUtf8Text(const std::string& text);
int Utf8ToAnsiInPlace(char* text);

// Well-formed copy: every ill-formed byte becomes '?', cut to maxBytes on a character.
std::string CleanUtf8(const std::string& text, size_t maxBytes = std::string::npos);

// Real UTF-8 <-> UTF-16 conversions.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
// A wide (UTF-32) text into UTF-16, up to its terminator or `count` characters; a
// value that is no character becomes '?'.
std::u16string WideToUtf16(const wchar_t* text, size_t count = std::string::npos);

// Host (without the port) and path (without its leading '/') of a URL.
void SplitUrl(const std::string& url, std::string& host, std::string& path);
// Reads a text file into lines (line ends removed); stops at a line over 1,023
// characters. False when the file is missing or cannot be opened.
bool ReadTextLines(const char* path, std::vector<std::string>& lines);
