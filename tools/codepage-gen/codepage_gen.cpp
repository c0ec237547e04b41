// Builds base/codepage_tables.cpp from standard data on this machine: the C library's
// CP949 and JOHAB converters and the Hangul readings of the Unihan database. Nothing
// of the tables is written by hand.
//
//   td_codepage_gen OUT.cpp UNIHAN_READINGS.txt.bz2           writes the tables
//   td_codepage_gen --check FILE.cpp UNIHAN_READINGS.txt.bz2  fails when FILE differs
#include <bzlib.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "codepage-gen: %s\n", what.c_str());
    std::exit(1);
}

// One iconv conversion of a short byte string; false when the converter refuses it
// or leaves input unconsumed.
bool Convert(const char* from, const char* to, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) Fail(std::string("no converter ") + from + " -> " + to);
    char inBuf[16];
    char outBuf[32];
    std::memcpy(inBuf, in.data(), in.size());
    char* ip = inBuf;
    size_t il = in.size();
    char* op = outBuf;
    size_t ol = sizeof outBuf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    bool ok = r != (size_t)-1 && il == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &op, &ol) != (size_t)-1;
    iconv_close(cd);
    if (ok) out->assign(outBuf, op - outBuf);
    return ok;
}

// CP949 bytes → one BMP code point, or 0.
uint32_t Cp949ToCodePoint(const std::string& bytes) {
    std::string u;
    if (!Convert("CP949", "UCS-4LE", bytes, &u) || u.size() != 4) return 0;
    uint32_t cp = (uint8_t)u[0] | (uint8_t)u[1] << 8 | (uint8_t)u[2] << 16 | (uint32_t)(uint8_t)u[3] << 24;
    return cp <= 0xFFFF ? cp : 0;
}

std::string Ucs4(uint32_t cp) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = (char)((cp >> (8 * i)) & 0xFF);
    return s;
}

// Code point → code in the named double-byte set (one byte ≤ 0xFF), or 0.
uint32_t CodePointTo(const char* charset, uint32_t cp) {
    std::string b;
    if (!Convert("UCS-4LE", charset, Ucs4(cp), &b)) return 0;
    if (b.size() == 1) return (uint8_t)b[0];
    if (b.size() == 2) return (uint32_t)(uint8_t)b[0] << 8 | (uint8_t)b[1];
    return 0;
}

std::string ReadBz2(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) Fail(std::string("cannot open ") + path);
    int err = 0;
    BZFILE* bz = BZ2_bzReadOpen(&err, f, 0, 0, nullptr, 0);
    if (err != BZ_OK) Fail(std::string("not a bzip2 file: ") + path);
    std::string text;
    char buf[65536];
    while (err == BZ_OK) {
        int n = BZ2_bzRead(&err, bz, buf, sizeof buf);
        if (n > 0) text.append(buf, n);
    }
    BZ2_bzReadClose(&err, bz);
    std::fclose(f);
    if (text.empty()) Fail(std::string("empty data in ") + path);
    return text;
}

struct Reading {
    uint32_t syllable;   // code point of the Hangul reading
    bool ksx1001;        // flagged as the KS X 1001 reading
};

// kHangul lines: "U+4F3D<TAB>kHangul<TAB>가:0N 나:N".
std::map<uint32_t, std::vector<Reading>> ParseHangulReadings(const std::string& text) {
    std::map<uint32_t, std::vector<Reading>> readings;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.compare(0, 2, "U+") != 0) continue;
        size_t t1 = line.find('\t');
        size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string::npos || line.compare(t1 + 1, t2 - t1 - 1, "kHangul") != 0) continue;
        uint32_t cp = (uint32_t)std::strtoul(line.c_str() + 2, nullptr, 16);
        std::string values = line.substr(t2 + 1);
        size_t v = 0;
        while (v < values.size()) {
            size_t sp = values.find(' ', v);
            if (sp == std::string::npos) sp = values.size();
            std::string item = values.substr(v, sp - v);
            v = sp + 1;
            size_t colon = item.find(':');
            std::string syl = item.substr(0, colon);
            std::string flags = colon == std::string::npos ? "" : item.substr(colon + 1);
            // The reading is one UTF-8 Hangul syllable (three bytes).
            if (syl.size() != 3) continue;
            uint32_t s = ((uint8_t)syl[0] & 0x0F) << 12 | ((uint8_t)syl[1] & 0x3F) << 6 | ((uint8_t)syl[2] & 0x3F);
            readings[cp].push_back({s, flags.find('0') != std::string::npos});
        }
    }
    return readings;
}

void EmitArray(std::string* out, const char* decl, const std::vector<uint16_t>& values) {
    char buf[32];
    *out += decl;
    *out += " = {\n";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 16 == 0) *out += "    ";
        if (values[i] == 0) {
            *out += "0,";
        } else {
            std::snprintf(buf, sizeof buf, "0x%04X,", values[i]);
            *out += buf;
        }
        *out += (i % 16 == 15 || i + 1 == values.size()) ? "\n" : "";
    }
    *out += "};\n\n";
}

std::string Generate(const char* unihanPath) {
    // CP949 → UTF-16: ASCII is itself, every lead 0x81–0xFE with trail 0x41–0xFE goes
    // through the converter; what it refuses stays 0.
    std::vector<uint16_t> toUtf16(65536, 0), toCp949(65536, 0);
    for (int c = 1; c < 0x80; ++c) {
        toUtf16[c] = (uint16_t)c;
        toCp949[c] = (uint16_t)c;
    }
    int doubleCount = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            std::string b{(char)lead, (char)trail};
            uint32_t cp = Cp949ToCodePoint(b);
            if (cp == 0) continue;
            uint16_t code = (uint16_t)(lead << 8 | trail);
            toUtf16[code] = (uint16_t)cp;
            if (toCp949[cp] != 0) Fail("two CP949 codes for one code point");
            toCp949[cp] = code;
            ++doubleCount;
        }
    }
    if (doubleCount < 17000) Fail("the CP949 converter maps too few codes");

    // KS X 1001 ↔ Johab: the 21 vowels and 19 initial consonants of the jamo row and
    // all 2,350 syllables, in ascending Johab order.
    std::map<uint16_t, uint16_t> johabToKs;
    auto addKs = [&](int ks, bool jamo) {
        uint32_t cp = toUtf16[ks];
        uint32_t johab = cp ? CodePointTo("JOHAB", cp) : 0;
        if (johab < 0x8000) Fail("no Johab code for a KS X 1001 Hangul code");
        int ini = (johab >> 10) & 31, med = (johab >> 5) & 31, fin = johab & 31;
        if (jamo) {
            bool vowel = ini == 1 && med != 2 && fin == 1;
            bool initial = med == 2 && ini != 1 && fin == 1;
            if (!vowel && !initial) return;   // final-only jamo such as ㄳ
        }
        johabToKs[(uint16_t)johab] = (uint16_t)ks;
    };
    for (int ks = 0xA4A1; ks <= 0xA4D3; ++ks) addKs(ks, true);
    for (int lead = 0xB0; lead <= 0xC8; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) addKs(lead << 8 | trail, false);
    if (johabToKs.size() != 2390) Fail("KS X 1001 / Johab table is not 2,390 entries");
    std::vector<uint16_t> ksColumn, johabColumn;
    for (const auto& [johab, ks] : johabToKs) {
        johabColumn.push_back(johab);
        ksColumn.push_back(ks);
    }
    johabColumn.push_back(0);
    ksColumn.push_back(0);

    // Hanja readings. The KS X 1001 Hanja block is ordered by reading, so where a Hanja
    // has several readings the smallest one not below the previous entry's is taken.
    auto readings = ParseHangulReadings(ReadBz2(unihanPath));
    std::vector<uint16_t> hanja;
    uint16_t previous = 0;
    for (int lead = 0xCA; lead <= 0xFD; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            uint32_t cp = toUtf16[lead << 8 | trail];
            auto it = readings.find(cp);
            if (cp == 0 || it == readings.end()) Fail("a KS X 1001 Hanja without a reading");
            bool anyFlagged = false;
            for (const auto& r : it->second) anyFlagged |= r.ksx1001;
            uint16_t best = 0;
            for (const auto& r : it->second) {
                if (anyFlagged && !r.ksx1001) continue;
                uint16_t code = toCp949[r.syllable];
                if (code < 0xB0A1 || code > 0xC8FE) continue;
                if (code >= previous && (best == 0 || code < best)) best = code;
            }
            if (best == 0) Fail("a Hanja reading out of the block's order");
            hanja.push_back(best);
            previous = best;
        }
    }
    if (hanja.size() != 4888) Fail("Hanja block is not 4,888 entries");

    std::string out;
    out += "// Generated by tools/codepage-gen from the C library's CP949 and JOHAB converters\n"
           "// and the Unihan Hangul readings. Do not edit: run the generator again.\n"
           "#include \"base/codepage_tables.h\"\n\n";
    EmitArray(&out, "const uint16_t kCp949ToUtf16Table[65536]", toUtf16);
    EmitArray(&out, "const uint16_t kUtf16ToCp949Table[65536]", toCp949);
    EmitArray(&out, "const uint16_t kHanjaReadingTable[4888]", hanja);
    EmitArray(&out, "const uint16_t kKsCodeTable[2391]", ksColumn);
    EmitArray(&out, "const uint16_t kJohabCodeTable[2391]", johabColumn);
    return out;
}

std::string ReadWhole(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (!f) return text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc == 4 && std::strcmp(argv[1], "--check") == 0;
    if (!check && argc != 3) {
        std::fprintf(stderr, "usage: %s [--check] TABLES.cpp Unihan_Readings.txt.bz2\n", argv[0]);
        return 2;
    }
    const char* target = argv[check ? 2 : 1];
    std::string text = Generate(argv[check ? 3 : 2]);
    if (check) {
        if (ReadWhole(target) != text) {
            std::fprintf(stderr, "codepage-gen: %s is not what the generator makes; regenerate it\n", target);
            return 1;
        }
        return 0;
    }
    std::string tmp = std::string(target) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        Fail("cannot write " + tmp);
    if (std::rename(tmp.c_str(), target) != 0) Fail(std::string("cannot replace ") + target);
    return 0;
}
