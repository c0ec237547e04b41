#pragma once
// Texts of the web: the percent encoder every request uses, the older form encoders,
// the tag reader and the plain GET request.
#include <cstddef>
#include <string>
#include <string_view>

// Every byte for which keep() is false becomes "%XX" (upper-case hex, or lower-case
// with lowerHex); with blankAsPlus a blank becomes '+' instead.
std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char c), bool lowerHex = false,
                          bool blankAsPlus = false);

// The older web helpers.
// Letters and digits kept, blank → '+', every other byte as "%xx" (lower-case hex).
std::string UrlEncodeString(const std::string& text);
// The same in place, cut to the buffer (never inside a "%xx").
void UrlEncodeText(char* buffer, size_t size);
// '+' → blank, "%xx" → the byte. The decoded bytes are kept as they are (UTF-8).
std::string UrlDecodeString(const std::string& text);
// The text between the first "<tag>" and the first "</tag>" after it; "" when absent.
std::string GetTagText(const std::string& text, const std::string& tag);
// "GET path HTTP/1.0\r\nHOST: host\r\n\r\n" without one leading '/' of the path.
// False (out empty) when the path or the host holds a CR or LF.
bool BuildHttpGetRequest(const std::string& path, const std::string& host, std::string* out);
