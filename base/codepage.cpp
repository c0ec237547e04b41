/*
 * Converts text character by character through lookup tables, into buffers that the caller
 * supplies. Both UTF-16 decoders share DecodeText, which takes its characters from DecodeOne, and
 * both ConvertKsJohab overloads share Convert. The functions keep no state between calls. When
 * room runs out, the output is cut between characters and terminated; only the Johab conversion
 * reports this as a failure, the others return the shorter count.
 */
#include "base/codepage.h"

#include "base/codepage_tables.h"

namespace {

inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Maps one CP949 character starting at `p` to UTF-16; `*used` gets its byte count.
// Returns 0 when the text ends inside the character.
char16_t DecodeOne(const unsigned char* p, bool hanjaToHangul, int* used) {
    unsigned char c = p[0];
    if (c < 0x80) {
        *used = 1;
        return c;
    }
    if (!IsLeadByte(c)) {
        *used = 1;
        return u'?';
    }
    unsigned char t = p[1];
    // p[1] may be the terminator. *used then keeps the caller's zero, which is what stops
    // DecodeText.
    if (t == 0) return 0;
    if (t < 0x41) {
        // Not a trail byte: the lead stands alone and the next byte is read afresh.
        *used = 1;
        return u'?';
    }
    uint16_t code = (uint16_t)(c << 8 | t);
    // The reading is substituted before the lookup, so both decoders use the same Unicode table.
    if (hanjaToHangul && IsHanjaCode(code)) code = HanjaReading(code);
    char16_t u = kCp949ToUtf16Table[code];
    // An unmapped pair whose second byte is ASCII keeps that character.
    *used = (u == 0 && t < 0x80) ? 1 : 2;
    return u ? u : u'?';
}

int DecodeText(char16_t* out, const char* text, int count, bool hanjaToHangul) {
    if (!out || count <= 0) return 0;
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    // Each pass writes one unit and consumes at least one byte, so a buffer of the text's byte
    // length plus one is large enough.
    while (*p && n < count - 1) {
        int used = 0;
        char16_t u = DecodeOne(p, hanjaToHangul, &used);
        if (used == 0) break;
        out[n++] = u;
        p += used;
    }
    out[n] = 0;
    return n;
}

int Convert(const unsigned char* p, size_t len, char* out, size_t outSize, int toKs) {
    if (!out || outSize == 0) return -1;
    size_t n = 0;
    size_t i = 0;
    while (i < len && p[i]) {
        // A byte from 0x80 up pairs with whatever nonzero byte follows, a wider test than
        // IsLeadByte. One without a partner, at the end of len or before the zero, is copied alone
        // below.
        if (p[i] >= 0x80 && i + 1 < len && p[i + 1]) {
            uint16_t code = (uint16_t)(p[i] << 8 | p[i + 1]);
            uint16_t other = toKs ? JohabToKs(code) : KsToJohab(code);
            if (other) code = other;
            // One byte stays reserved for the terminator. With outSize 4, a second pair fails as 2
            // + 2 > 3: out keeps the first pair, out[2] becomes zero and the result is -1.
            if (n + 2 > outSize - 1) {
                out[n] = 0;
                return -1;
            }
            out[n++] = (char)(code >> 8);
            out[n++] = (char)(code & 0xFF);
            i += 2;
            continue;
        }
        if (n + 1 > outSize - 1) {
            out[n] = 0;
            return -1;
        }
        out[n++] = (char)p[i++];
    }
    out[n] = 0;
    return (int)n;
}

}  // namespace

int Cp949ToUtf16(char16_t* out, const char* text, int count) {
    return DecodeText(out, text, count, false);
}

int Cp949ToUtf16Hangul(char16_t* out, const char* text, int count) {
    return DecodeText(out, text, count, true);
}

int Utf16ToCp949(char* out, const char16_t* text, int count) {
    if (!out || count <= 0) return 0;
    int n = 0;
    const char16_t* p = text ? text : u"";
    while (*p) {
        char16_t u = *p++;
        // The raw unit is the index, so the table needs an entry for all 65536 values.
        uint16_t code = kUtf16ToCp949Table[u];
        if (u >= 0xD800 && u <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF) ++p;   // one '?' per pair
        // Must precede the size test: a zero code would be written as a byte that ends the text
        // early.
        if (code == 0) code = '?';
        if (code <= 0xFF) {
            if (n + 1 > count - 1) break;
            out[n++] = (char)code;
        } else {
            if (n + 2 > count - 1) break;
            out[n++] = (char)(code >> 8);
            out[n++] = (char)(code & 0xFF);
        }
    }
    out[n] = 0;
    return n;
}

bool IsHanjaCode(uint16_t code) {
    unsigned lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xCA && lead <= 0xFD && trail >= 0xA1 && trail <= 0xFE;
}

uint16_t HanjaReading(uint16_t code) {
    if (!IsHanjaCode(code)) return 0;
    // Rows of 94 trail bytes, one per lead byte: 0xCAA1 is entry 0, 0xCBA2 is 1 * 94 + 1 = 95.
    return kHanjaReadingTable[((code >> 8) - 0xCA) * 94 + ((code & 0xFF) - 0xA1)];
}

int HanjaToHangul(char* out, const char* text, int len) {
    if (!out || len <= 0) return 0;
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        if (p[0] >= 0x80 && p[1]) {
            uint16_t code = (uint16_t)(p[0] << 8 | p[1]);
            if (IsHanjaCode(code)) code = HanjaReading(code);
            if (n + 2 > len - 1) break;
            out[n++] = (char)(code >> 8);
            out[n++] = (char)(code & 0xFF);
            p += 2;
        } else {
            if (p[0] >= 0x80) break;   // a lead byte without its trail
            if (n + 1 > len - 1) break;
            out[n++] = (char)*p++;
        }
    }
    out[n] = 0;
    return n;
}

uint16_t KsToJohab(uint16_t code) {
    if (code == 0) return 0;
    // The two tables are parallel, matched by position, and a zero ends the scan.
    for (int i = 0; kKsCodeTable[i]; ++i)
        if (kKsCodeTable[i] == code) return kJohabCodeTable[i];
    return 0;
}

uint16_t JohabToKs(uint16_t code) {
    if (code == 0) return 0;
    for (int i = 0; kJohabCodeTable[i]; ++i)
        if (kJohabCodeTable[i] == code) return kKsCodeTable[i];
    return 0;
}

int ConvertKsJohab(const char* text, char* out, size_t outSize, int toKs) {
    return Convert(reinterpret_cast<const unsigned char*>(text ? text : ""), (size_t)-1, out, outSize, toKs);
}

int ConvertKsJohab(const char* text, size_t len, char* out, size_t outSize, int toKs) {
    return Convert(reinterpret_cast<const unsigned char*>(text ? text : ""), len, out, outSize, toKs);
}
