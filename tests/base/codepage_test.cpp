#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "codepage_test_helpers.h"

using tdtest::Cp949;

namespace {

// The C library's own answer for one CP949 character: the UTF-16 unit, or 0.
char16_t LiveCp949ToUtf16(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "CP949");
    char in[4];
    std::memcpy(in, bytes.data(), bytes.size());
    char out[8];
    char* ip = in;
    size_t il = bytes.size();
    char* op = out;
    size_t ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == (size_t)-1 || il != 0 || sizeof out - ol != 2) return 0;
    return (char16_t)((unsigned char)out[0] | (unsigned char)out[1] << 8);
}

uint16_t LiveKsToJohab(uint16_t ks) {
    iconv_t cd = iconv_open("JOHAB", "CP949");
    char in[2] = {(char)(ks >> 8), (char)(ks & 0xFF)};
    char out[8];
    char* ip = in;
    size_t il = 2;
    char* op = out;
    size_t ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == (size_t)-1 || sizeof out - ol != 2) return 0;
    return (uint16_t)((unsigned char)out[0] << 8 | (unsigned char)out[1]);
}

std::string Bytes(uint16_t code) { return std::string{(char)(code >> 8), (char)(code & 0xFF)}; }

}  // namespace

// Every CP949 code agrees with the C library and comes back unchanged through UTF-16.
TEST(Codepage, EveryCodeRoundTripsThroughUtf16) {
    int mapped = 0;
    for (int c = 1; c < 0x80; ++c) {
        char text[2] = {(char)c, 0};
        char16_t w[4];
        ASSERT_EQ(Cp949ToUtf16(w, text, 4), 1);
        ASSERT_EQ(w[0], (char16_t)c);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            std::string b = Bytes((uint16_t)(lead << 8 | trail));
            char16_t live = LiveCp949ToUtf16(b);
            char16_t w[4];
            int n = Cp949ToUtf16(w, b.c_str(), 4);
            if (live == 0) {
                // Unmapped: one '?', and an ASCII second byte stays itself.
                ASSERT_EQ(n, trail < 0x80 ? 2 : 1) << std::hex << lead << trail;
                EXPECT_EQ(w[0], u'?') << std::hex << lead << trail;
                if (trail < 0x80) {
                    EXPECT_EQ(w[1], (char16_t)trail);
                }
                continue;
            }
            ASSERT_EQ(n, 1) << std::hex << lead << trail;
            ++mapped;
            ASSERT_EQ(w[0], live) << std::hex << lead << trail;
            char back[4];
            ASSERT_EQ(Utf16ToCp949(back, w, 4), 2);
            ASSERT_EQ(std::string(back), b) << std::hex << lead << trail;
        }
    }
    EXPECT_EQ(mapped, 17048);
    // The reverse table is the exact inverse: nothing maps one way only.
    int reverse = 0;
    for (int u = 0x80; u <= 0xFFFF; ++u) {
        uint16_t code = kUtf16ToCp949Table[u];
        if (!code) continue;
        ++reverse;
        ASSERT_EQ(kCp949ToUtf16Table[code], u);
    }
    EXPECT_EQ(reverse, 17048);
}

// And the other way: every unit of the BMP agrees with the C library on its way to
// CP949 and, where it has a code there, comes back unchanged; the others become one
// '?'. Surrogate halves are no characters on their own.
TEST(Codepage, EveryUtf16UnitRoundTripsThroughCp949) {
    iconv_t cd = iconv_open("CP949", "UTF-16LE");
    ASSERT_NE(cd, (iconv_t)-1);
    int mapped = 0;
    for (int u = 1; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        char in[2] = {(char)(u & 0xFF), (char)(u >> 8)};
        char live[8];
        char* ip = in;
        size_t il = 2;
        char* op = live;
        size_t ol = sizeof live;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool known = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0;
        const std::string expected = known ? std::string(live, sizeof live - ol) : std::string("?");
        const char16_t text[2] = {(char16_t)u, 0};
        char out[4];
        const int n = Utf16ToCp949(out, text, 4);
        ASSERT_EQ(std::string(out, (size_t)n), expected) << std::hex << u;
        if (!known) continue;
        ++mapped;
        char16_t back[4];
        ASSERT_EQ(Cp949ToUtf16(back, out, 4), 1) << std::hex << u;
        ASSERT_EQ(back[0], (char16_t)u) << std::hex << u;
    }
    iconv_close(cd);
    EXPECT_EQ(mapped, 0x7F + 17048);
}

TEST(Codepage, ConversionBounds) {
    std::string text = "A" + Cp949("가나");   // 1 + 2 + 2 bytes
    char16_t w[8];
    EXPECT_EQ(Cp949ToUtf16(w, text.c_str(), 3), 2);   // count - 1 units and a terminator
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(Cp949ToUtf16(w, "", 8), 0);
    EXPECT_EQ(Cp949ToUtf16(w, "x", 0), 0);
    // A lead byte at the very end ends the conversion.
    std::string cut = "A" + Cp949("가").substr(0, 1);
    EXPECT_EQ(Cp949ToUtf16(w, cut.c_str(), 8), 1);
    EXPECT_EQ(w[0], u'A');

    char out[8];
    const char16_t* wide = u"A가나";
    EXPECT_EQ(Utf16ToCp949(out, wide, 4), 3);   // 나 no longer fits in 3 bytes
    EXPECT_EQ(std::string(out), "A" + Cp949("가"));
    EXPECT_EQ(Utf16ToCp949(out, wide, 2), 1);
    EXPECT_EQ(std::string(out), "A");
    // A lead byte before an ASCII character that makes no pair with it.
    EXPECT_EQ(Cp949ToUtf16(w, "\xCA" "Ab", 8), 3);
    EXPECT_EQ(std::u16string(w), u"?Ab");
    // Unmapped units never become a terminator in the middle.
    EXPECT_EQ(Utf16ToCp949(out, u"a\U0001F600b", 8), 3);
    EXPECT_EQ(std::string(out), "a?b");
}

TEST(Codepage, HanjaReadings) {
    struct Case {
        uint16_t hanja, reading;
    } cases[] = {{0xCAA1, 0xB0A1}, {0xCAFE, 0xB0A8}, {0xCBA1, 0xB0A9}, {0xFDFE, 0xC8FA}};
    for (const auto& c : cases) {
        EXPECT_EQ(HanjaReading(c.hanja), c.reading) << std::hex << c.hanja;
        char out[8];
        std::string text = "x" + Bytes(c.hanja) + "y";
        EXPECT_EQ(HanjaToHangul(out, text.c_str(), sizeof out), 4);
        EXPECT_EQ(std::string(out), "x" + Bytes(c.reading) + "y");
    }
    // The block is ordered by reading, so its readings never go back.
    for (int i = 1; i < 4888; ++i) ASSERT_LE(kHanjaReadingTable[i - 1], kHanjaReadingTable[i]) << i;
    EXPECT_EQ(HanjaReading(0xB0A1), 0);

    char16_t w[4];
    EXPECT_EQ(Cp949ToUtf16Hangul(w, Bytes(0xCAA1).c_str(), 4), 1);
    EXPECT_EQ(w[0], u'가');
    EXPECT_EQ(Cp949ToUtf16(w, Bytes(0xCAA1).c_str(), 4), 1);
    EXPECT_EQ(w[0], LiveCp949ToUtf16(Bytes(0xCAA1)));

    char small[3];   // a reading that does not fit is left out whole
    std::string two = Bytes(0xCAA1) + Bytes(0xCAA1);
    EXPECT_EQ(HanjaToHangul(small, two.c_str(), sizeof small), 2);
    EXPECT_EQ(std::string(small), Bytes(0xB0A1));
}

TEST(Codepage, KsJohabTable) {
    struct Case {
        uint16_t ks, johab;
    } cases[] = {
        {0xA4A1, 0x8841},   // ㄱ
        {0xA4A3, 0},        // ㄳ, final only
        {0xA4BF, 0x8461},   // ㅏ
        {0xB0A1, 0x8861},   // 가
        {0xC8FE, 0xD3B7},   // 힝
        {0xCAA1, 0},        // a Hanja
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KsToJohab(c.ks), c.johab) << std::hex << c.ks;
        if (c.johab) {
            EXPECT_EQ(JohabToKs(c.johab), c.ks);
        }
    }
    int n = 0;
    while (kJohabCodeTable[n]) {
        if (n) {
            ASSERT_LT(kJohabCodeTable[n - 1], kJohabCodeTable[n]);
        }
        ASSERT_EQ(LiveKsToJohab(kKsCodeTable[n]), kJohabCodeTable[n]) << std::hex << kKsCodeTable[n];
        ++n;
    }
    EXPECT_EQ(n, 2390);
    EXPECT_EQ(kKsCodeTable[2390], 0);
}

TEST(Codepage, ConvertKsJohabText) {
    std::string ks = "a" + Cp949("가ㄱ") + "1";
    char johab[16], back[16];
    // A code outside the table (a Hanja) is copied as it is.
    std::string hanja = ks + Bytes(0xCAA1);
    ASSERT_EQ(ConvertKsJohab(hanja.c_str(), johab, sizeof johab, 0), (int)hanja.size());
    EXPECT_EQ(std::string(johab), "a" + Bytes(0x8861) + Bytes(0x8841) + "1" + Bytes(0xCAA1));
    ASSERT_EQ(ConvertKsJohab(ks.c_str(), johab, sizeof johab, 0), (int)ks.size());
    ASSERT_EQ(ConvertKsJohab(johab, back, sizeof back, 1), (int)ks.size());
    EXPECT_EQ(std::string(back), ks);
    // The counted form stops after `len` bytes.
    EXPECT_EQ(ConvertKsJohab(ks.c_str(), 3, johab, sizeof johab, 0), 3);
    EXPECT_EQ(std::string(johab), "a" + Bytes(0x8861));
    // Too small: what fits, terminated, and a failure.
    char tiny[3];
    EXPECT_EQ(ConvertKsJohab(ks.c_str(), tiny, sizeof tiny, 0), -1);
    EXPECT_EQ(std::string(tiny), "a");
}
