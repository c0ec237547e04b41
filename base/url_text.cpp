/*
 * Encodes and decodes percent-escaped text, extracts tagged text and assembles a GET request. Both
 * form encoders end in PercentEncode, the in-place one feeding it single bytes; the functions
 * share no state.
 */
#include "base/url_text.h"

#include <cctype>
#include <cstring>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The range test keeps the bytes of UTF-8 sequences out, whatever the locale says about them.
bool IsAsciiAlnum(unsigned char c) { return c < 0x80 && std::isalnum(c); }

}  // namespace

std::string PercentEncode(std::string_view text, bool (*keep)(unsigned char c), bool lowerHex, bool blankAsPlus) {
    const char* hex = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // keep is asked first, so a blank it accepts stays a blank even with blankAsPlus; a null
        // keep accepts nothing.
        if (keep && keep(c)) {
            out.push_back((char)c);
        } else if (blankAsPlus && c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string UrlEncodeString(const std::string& text) { return PercentEncode(text, IsAsciiAlnum, true, true); }

void UrlEncodeText(char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    std::string text(buffer, strnlen(buffer, size - 1));
    std::string out;
    // Byte by byte, so that the cut never falls inside a "%xx".
    for (char c : text) {
        std::string piece = UrlEncodeString(std::string(1, c));
        // One byte is held back for the terminator. With size 6, "abc/" stops at "abc", since
        // "%2f" would make 6 bytes where 5 fit.
        if (out.size() + piece.size() > size - 1) break;
        out += piece;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
}

std::string UrlDecodeString(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '%' without two hex digits after it is copied as it stands: "%4" stays "%4", while
        // "%41" gives 4 * 16 + 1 = 65, 'A'.
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += (char)(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string GetTagText(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    size_t b = text.find(open);
    if (b == std::string::npos) return "";
    b += open.size();
    // Searching from the end of the opening tag skips a closing tag that stands before it.
    size_t e = text.find(close, b);
    if (e == std::string::npos) return "";
    return text.substr(b, e - b);
}

bool BuildHttpGetRequest(const std::string& path, const std::string& host, std::string* out) {
    if (!out) return false;
    out->clear();
    // A line break in either text would end its line early and add lines to the request.
    if (path.find_first_of("\r\n") != std::string::npos || host.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string p = (!path.empty() && path[0] == '/') ? path.substr(1) : path;
    *out = "GET " + p + " HTTP/1.0\r\nHOST: " + host + "\r\n\r\n";
    return true;
}
