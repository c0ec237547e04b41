/*
 * Checks, converts and cuts the program's text, and handles the small jobs around it such as
 * trimming, time stamps, URL splitting and line reading. CleanUtf8 and Utf8ToUtf16 walk their
 * input with DecodeUtf8, which answers 0 for a bad sequence; both then emit '?' and step one byte,
 * so the text after the damage is still decoded. The bounded converters are CleanUtf8 with a fixed
 * limit, and the UTF-16 functions build or join surrogate pairs by hand. No function keeps state
 * between calls.
 */
#include "base/string_util.h"

#include <cstdio>
#include <cstring>

#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/time.h"

namespace {

// Decodes one well-formed UTF-8 sequence at s[i]; returns its length, 0 when ill-formed.
size_t DecodeUtf8(const std::string& s, size_t i, uint32_t* cp) {
    unsigned char c = (unsigned char)s[i];
    size_t len;
    uint32_t v, min;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or a byte from F8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop reads its missing
    // bytes.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char d = (unsigned char)s[i + k];
        if ((d & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts with v = 2, becomes 0x82, then
        // 0x20AC.
        v = (v << 6) | (d & 0x3F);
    }
    // A value below min was written with more bytes than it needs: C0 AF gives 0x2F, under 0x80,
    // so it is refused. Surrogates and values past 0x10FFFF are no characters either.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return len;
}

constexpr size_t kConvertBytes = 1500 - 1;
constexpr size_t kConvertLargeBytes = 20480 - 1;

}  // namespace

std::string CleanUtf8(const std::string& text, size_t maxBytes) {
    std::string out;
    out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t n = DecodeUtf8(text, i, &cp);
        if (n == 0) {
            // The '?' counts against the limit too, so a limit of 0 gives an empty result.
            if (out.size() + 1 > maxBytes) break;
            out.push_back('?');
            ++i;
            continue;
        }
        // Stops rather than skipping to a shorter character, so the result stays an unbroken
        // beginning of the text. With a limit of 4, "abc" and a three-byte character give just
        // "abc".
        if (out.size() + n > maxBytes) break;
        out.append(text, i, n);
        i += n;
    }
    return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern is found at every position, so the loop would not end with an empty or
    // growing replacement.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Searching resumes behind the inserted text, so replacing "a" with "aa" ends instead of
        // matching its own output.
        pos += to.size();
    }
}

std::string TrimWhitespace(const std::string& text) {
    const char* ws = " \n\r\t";
    size_t b = text.find_first_not_of(ws);
    // Empty or all-blank text has no first character to keep; past this test the search from the
    // end must succeed.
    if (b == std::string::npos) return "";
    size_t e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

// The result is the full source length, so a value above n tells the caller that the copy was cut.
// A null dst or src gives 0, and a non-null dst is made empty first, so it needs at least one byte
// even when n is 0.
int CopyStringN(char* dst, const char* src, int n) {
    if (!dst) return 0;
    dst[0] = 0;
    if (!src) return 0;
    size_t len = strlen(src);
    if (n > 0) CopyUtf8Bounded(dst, src, (size_t)n);
    return (int)len;
}

int SafeStrlen(const char* text) { return text ? (int)strlen(text) : 0; }

std::string GetLocalTimeText(bool withMilliseconds) {
    SYSTEMTIME st;
    plat::GetLocalTime(&st);
    char buf[64];
    if (withMilliseconds)
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d:%03d", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond, st.wMilliseconds);
    else
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                 st.wMinute, st.wSecond);
    return buf;
}

std::string MakeRandomId() {
    uint16_t v[4] = {0, 0, 0, 0};
    if (!plat::SecureRandom(v, sizeof v)) DebugLog("secure random source unavailable");
    char buf[32];
    // The mask clears the top bit, so 0xFFFF prints as 32767. The longest id is 23 characters,
    // which fits buf.
    snprintf(buf, sizeof buf, "%d-%d-%d-%d", v[0] & 0x7FFF, v[1] & 0x7FFF, v[2] & 0x7FFF, v[3] & 0x7FFF);
    return buf;
}

bool HasUtf8Bom(const std::string& text) {
    // The size test comes first to keep the three reads inside the text. The casts matter where
    // char is signed, since 0xEF would otherwise compare as a negative number.
    return text.size() > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
           (unsigned char)text[2] == 0xBF;
}

std::string Utf8ToAnsi(const std::string& text) { return CleanUtf8(text, kConvertBytes); }
std::string Utf8ToAnsiLarge(const std::string& text) { return CleanUtf8(text, kConvertLargeBytes); }
std::string AnsiToUtf8Text(const std::string& text) { return CleanUtf8(text, kConvertBytes); }

int Utf8ToAnsiInPlace(char* text) {
    if (!text) return 0;
    std::string clean = CleanUtf8(text, strlen(text));  // never longer than the input
    // The extra byte is the terminator, which ends the text at its new length. The buffer is never
    // outgrown, because each input byte yields at most one output byte.
    memcpy(text, clean.c_str(), clean.size() + 1);
    return 0;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // The byte count is enough room: a character takes no more UTF-16 units than UTF-8 bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        size_t n = DecodeUtf8(text, i, &cp);
        if (n == 0) {
            out.push_back(u'?');
            ++i;
            continue;
        }
        i += n;
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two halves: 0x1F600 leaves
            // 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
    }
    return out;
}

std::u16string WideToUtf16(const wchar_t* text, size_t count) {
    std::u16string out;
    if (!text) return out;
    // The count is tested before the character is read, so a text of exactly count characters
    // needs no terminator.
    for (size_t i = 0; i < count && text[i]; ++i) {
        uint32_t cp = static_cast<uint32_t>(text[i]);
        // Surrogate values are refused even in pairs, since one wide character is taken as one
        // whole code point.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'?');
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back((char16_t)(0xD800 + (cp >> 10)));
            out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back((char16_t)cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    // Three bytes per unit is the worst case; a surrogate pair needs four bytes for its two units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins the pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // step of i then skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            out.push_back('?');  // a lone surrogate
            continue;
        }
        if (cp < 0x80) {
            out.push_back((char)cp);
        } else if (cp < 0x800) {
            out.push_back((char)(0xC0 | (cp >> 6)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back((char)(0xE0 | (cp >> 12)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        } else {
            out.push_back((char)(0xF0 | (cp >> 18)));
            out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

void SplitUrl(const std::string& url, std::string& host, std::string& path) {
    std::string u = TrimWhitespace(url);
    size_t scheme = u.compare(0, 8, "https://") == 0 ? 8 : u.compare(0, 7, "http://") == 0 ? 7 : 0;
    size_t slash = u.find('/', scheme + 1);
    std::string hostPart = u.substr(scheme, slash == std::string::npos ? std::string::npos : slash - scheme);
    std::string p = slash == std::string::npos ? "" : u.substr(slash);
    size_t hash = p.find('#');
    if (hash != std::string::npos) p.erase(hash);
    size_t colon = hostPart.find(':');
    host = colon == std::string::npos ? hostPart : hostPart.substr(0, colon);
    size_t query = p.find('?');
    if (query != std::string::npos) p.erase(query);
    path = !p.empty() && p[0] == '/' ? p.substr(1) : p;
}

// Lines are appended to what the vector already holds; it is not cleared first, and blank lines
// are kept as empty strings.
bool ReadTextLines(const char* path, std::vector<std::string>& lines) {
    if (!path || !plat::FileExists(path)) return false;
    FILE* f = plat::OpenStream(path, "rt");
    if (!f) return false;
    char buf[1024];
    while (fgets(buf, sizeof buf, f)) {
        size_t n = strlen(buf);
        bool ended = n > 0 && buf[n - 1] == '\n';
        // A full buffer without a line end is either a line of exactly 1,023 characters or a
        // longer one; the next characters decide which.
        if (!ended && n == sizeof buf - 1 && !feof(f)) {
            // Longer than 1,023 characters: reading stops here, the line is not kept.
            int c = fgetc(f);
            // The line end of an exactly full line is consumed here, whether "\n" or "\r\n"; left
            // unread, it would come back as an extra blank line.
            if (c == '\r') {
                c = fgetc(f);
                // A '\r' not followed by '\n' is more text, so c is set to a value that takes the
                // too-long branch.
                if (c != '\n' && c != EOF) ungetc(c, f), c = 'x';
            }
            if (c != EOF && c != '\n') {
                DebugLog("ReadTextLines: line %d of %s is too long, stopped", (int)lines.size() + 1, path);
                // Leaves only the loop: the file is still closed and the result is true, with the
                // lines before the long one kept.
                break;
            }
        }
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
        lines.push_back(buf);
    }
    fclose(f);
    return true;
}
