// Stand-ins for text helpers of the base library that are not in this tree yet.
// They are weak: the real ones take over as soon as they are linked.
#include <string>

#include "base/string_util.h"
#include "platform/random.h"

__attribute__((weak)) std::string MakeRandomId() {
    unsigned short v[4];
    if (!plat::SecureRandom(v, sizeof v)) return "";
    return std::to_string(v[0] & 0x7FFF) + "-" + std::to_string(v[1] & 0x7FFF) + "-" + std::to_string(v[2] & 0x7FFF) +
           "-" + std::to_string(v[3] & 0x7FFF);
}

__attribute__((weak)) std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = '?';
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}
