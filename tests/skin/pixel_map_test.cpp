// The pixel map: its layout, BMP files in and out, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "platform/paths.h"
#include "skin/pixel_map.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes v little-endian, so 70 goes in as 46 00 00 00 whatever the host's byte order. The string
// is not grown: at + 4 must not pass its size, which is why MakeBmp sizes the whole file before it
// fills in a field.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// A well-formed BMP file: w × h at the depth, pixel bytes counting up.
std::string MakeBmp(int w, int h, int bits) {
    // Only depths up to 8 carry a palette: 8 bits gives 256 entries of 4 bytes, so the pixels
    // start at 14 + 40 + 1024 = 1078, while 24 bits has none and starts at 54. The palette entries
    // stay zero here, since the tests that use this file look at sizes and pixels only.
    int colours = bits <= 8 ? 1 << bits : 0;
    // The row length comes from the class under test and includes the padding to 4 bytes: 2 pixels
    // of 24 bits are 6 bytes, padded to 8.
    int row = PixelMap::CalcRowLen(w, bits);
    size_t header = 40 + 4 * colours;
    std::string s(14 + header + size_t(row) * h, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    Put32(s, 10, static_cast<uint32_t>(14 + header));
    Put32(s, 14, 40);
    Put32(s, 18, w);
    Put32(s, 22, h);
    Put16(s, 26, 1);
    Put16(s, 28, static_cast<uint16_t>(bits));
    // Each byte depends on its place in the file, in steps of 7 that wrap at 256, so pixels read
    // from a wrong offset do not compare equal.
    for (size_t i = 14 + header; i < s.size(); ++i) s[i] = static_cast<char>(i * 7);
    return s;
}

class PixelMapFiles : public ::testing::Test {
protected:
    std::string host(const char* name) { return dir.sub(name); }
    // LoadBmp and SaveBmpFile are given Windows paths, while link() and the host file helpers need
    // the path of the host. Both are made from the same name, so a test can write a file on one
    // side and read it on the other.
    std::string win(const char* name) {
        std::string out;
        EXPECT_TRUE(plat::ToWindowsPath(host(name), &out));
        return out;
    }
    tdtest::TempDir dir;
};

}  // namespace

TEST(PixelMap, CreateMakesOneBlockWithAGreyPalette) {
    PixelMap m;
    m.Create(0, 0, 24, 256);  // 0 becomes 1; 256 fills nothing
    EXPECT_EQ(m.Width(), 1);
    EXPECT_EQ(m.Height(), 1);
    EXPECT_EQ(m.Stride(), 4);
    EXPECT_EQ(m.ImageSize(), 4u);
    EXPECT_TRUE(m.Owns());
    EXPECT_EQ(m.Buffer(), m.Header() + 40);

    // A second Create on the same map replaces the first picture. Rows of 3 bytes are padded to 4,
    // so the block is the 40-byte header, 256 × 4 palette bytes and 2 × 4 pixel bytes.
    m.Create(3, 2, 8, 0x7F);
    ASSERT_NE(m.Header(), nullptr);
    EXPECT_EQ(PixelMap::GetDibPaletteSize(m.Header()), 256);
    // Palette entry i lies at header + 40 + 4 * i as three equal grey bytes and a zero. The last
    // entry and the middle one together show that the ramp rises by one for each index.
    const uint8_t* last = m.Header() + 40 + 4 * 255;
    EXPECT_EQ(last[0], 255);
    EXPECT_EQ(last[1], 255);
    EXPECT_EQ(last[2], 255);
    EXPECT_EQ(last[3], 0);
    EXPECT_EQ(m.Header()[40 + 4 * 128], 128);
    EXPECT_EQ(m.Buffer(), m.Header() + 40 + 1024);
    // Byte 5 is the second pixel of memory row 1, so the fill value has to reach beyond the first
    // row.
    EXPECT_EQ(m.Buffer()[5], 0x7F);
    EXPECT_EQ(m.FullSize(), 40u + 1024 + 8);
}

TEST(PixelMap, SectionsOfEightBitsGetAGreyPaletteAndTheirRowsStayInTheSection) {
    // The sizes follow from rows padded to 4 bytes: 3 pixels take 3 bytes at 8 bits and 2 bytes at
    // 4 bits, both padded to 4, and 9 bytes at 24 bits, padded to 12. Two rows then give 8, 8 and
    // 24.
    struct Case {
        int bits, width, height;
        size_t imageSize;
        int colours;
    } cases[] = {
        {8, 3, 2, 8, 256},
        {4, 3, 2, 8, 16},
        {24, 3, 2, 24, 0},
        {8, 0, 0, 4, 256},  // 0 becomes 1
    };
    for (const Case& c : cases) {
        PixelMap map;
        HBITMAP bmp = map.CreateDibSection(nullptr, c.width, c.height, c.bits, 0x7F);
        ASSERT_NE(bmp, nullptr) << c.bits;
        EXPECT_EQ(map.ImageSize(), c.imageSize);
        // FullSize covers a block that the map allocated with its rows inside, as Create makes it.
        // Here Buffer() points into the bitmap instead, so the size is zero although ImageSize is
        // not.
        EXPECT_EQ(map.FullSize(), 0u) << "the rows are the section's";
        EXPECT_EQ(map.Buffer(), bmp->bits);
        EXPECT_EQ(bmp->bitsPerPixel, c.bits);
        EXPECT_EQ(PixelMap::GetDibPaletteSize(map.Header()), c.colours);
        if (c.colours) {
            // The ramp is spread over the number of colours, so the last entry is white at 4 bits
            // too: entry 15 holds 255, not 15.
            const uint8_t* last = map.Header() + 40 + 4 * (c.colours - 1);
            EXPECT_EQ(last[0], 255);
            EXPECT_EQ(last[2], 255);
            EXPECT_EQ(map.Header()[40], 0) << "entry 0 black";
        }
        EXPECT_EQ(map.Buffer()[0], 0x7F);
        // The rows belong to the bitmap and go with it. The map still exists at this point, so any
        // check that reads Buffer() has to stand above this line.
        DeleteObject(bmp);
    }
    PixelMap odd;
    EXPECT_EQ(odd.CreateDibSection(nullptr, 4, 4, 2, 256), nullptr) << "no 2-bit sections";
}

TEST(PixelMap, ColourCounts) {
    // The first argument is the header's count of used colours, where 0 stands for as many as the
    // depth allows: 256 at 8 bits, 2 at 1 bit. A count that is given, such as 16, is taken as it
    // is, and 24 bits has no palette at all.
    EXPECT_EQ(PixelMap::GetDibColorCount(0, 24), 0);
    EXPECT_EQ(PixelMap::GetDibColorCount(0, 8), 256);
    EXPECT_EQ(PixelMap::GetDibColorCount(16, 8), 16);
    EXPECT_EQ(PixelMap::GetDibColorCount(0, 1), 2);
    EXPECT_EQ(PixelMap::GetDibPaletteSize(nullptr), 0);
}

TEST_F(PixelMapFiles, WritesAndReadsBmpFiles) {
    PixelMap m;
    m.Create(2, 2, 24, 0);
    // This fills memory row 0 including its two padding bytes (2 × 3 = 6, padded to 8). The
    // comparison of all 16 bytes after the reload therefore also requires that padding survives
    // the trip unchanged.
    for (int i = 0; i < 8; ++i) m.Buffer()[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(m.SaveBmpFile(win("a.bmp").c_str()));
    std::string file = tdtest::ReadHostFile(host("a.bmp"));
    ASSERT_EQ(file.size(), 14u + 40 + 16);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // The low bytes of two header fields: the file size, 14 + 40 + 16 = 70, and the offset of the
    // pixels, 14 + 40 = 54.
    EXPECT_EQ(static_cast<uint8_t>(file[2]), 70);
    EXPECT_EQ(static_cast<uint8_t>(file[10]), 54);

    PixelMap back;
    ASSERT_TRUE(back.LoadBmp(win("a.bmp").c_str()));
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(back.BitsPerPixel(), 24);
    EXPECT_EQ(std::memcmp(back.Buffer(), m.Buffer(), 16), 0);

    // Palette maps keep their palette through the trip.
    PixelMap grey;
    grey.Create(3, 3, 8, 9);
    ASSERT_TRUE(grey.SaveBmpFile(win("g.bmp").c_str()));
    PixelMap g2;
    ASSERT_TRUE(g2.LoadBmp(win("g.bmp").c_str()));
    EXPECT_EQ(std::memcmp(g2.Header() + 40, grey.Header() + 40, 1024), 0);
    EXPECT_EQ(g2.Buffer()[0], 9);
}

// A hard link to another file at the name a picture is saved under: the picture is a
// new file, and the other file keeps its bytes.
TEST_F(PixelMapFiles, ASaveOverAHardLinkKeepsItsFile) {
    tdtest::WriteHostFile(host("other.bin"), "someone's file");
    // Both names now lead to the same bytes on disk. A save that opened the existing name and
    // wrote into it would change other.bin as well, which the last check would show.
    ASSERT_EQ(link(host("other.bin").c_str(), host("a.bmp").c_str()), 0);
    PixelMap m;
    m.Create(2, 2, 24, 7);
    ASSERT_TRUE(m.SaveBmpFile(win("a.bmp").c_str()));
    EXPECT_EQ(tdtest::ReadHostFile(host("a.bmp")).size(), 14u + 40 + 16);
    EXPECT_EQ(tdtest::ReadHostFile(host("other.bin")), "someone's file");
}

TEST_F(PixelMapFiles, PixelsAreFoundWhereTheFileSaysEvenBehindAGap) {
    std::string bmp = MakeBmp(2, 1, 24);
    std::string pixels = bmp.substr(54);
    // The pixels move from offset 54 to 58, and the size and offset fields are corrected to match.
    // A loader that worked out the start from the header length would take the four gap bytes as
    // the first pixels.
    bmp = bmp.substr(0, 54) + "GAP!" + pixels;
    Put32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    Put32(bmp, 10, 58);
    tdtest::WriteHostFile(host("gap.bmp"), bmp);
    PixelMap m;
    ASSERT_TRUE(m.LoadBmp(win("gap.bmp").c_str()));
    EXPECT_EQ(std::memcmp(m.Buffer(), pixels.data(), pixels.size()), 0);
}

TEST_F(PixelMapFiles, DamagedFilesFailCleanly) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The sound file is 102 bytes: 54 of headers and 4 rows of 12. Each damage below starts from a
    // fresh copy with one change, so a refusal can be put down to that change alone.
    std::string good = MakeBmp(4, 4, 24);
    std::vector<Case> cases;
    auto with = [&](const char* what, std::function<void(std::string&)> change) {
        std::string s = good;
        change(s);
        cases.push_back({what, s});
    };
    cases.push_back({"empty", ""});
    cases.push_back({"only the file header", good.substr(0, 14)});
    cases.push_back({"cut short", good.substr(0, good.size() - 5)});
    with("wrong magic", [](std::string& s) { s[0] = 'X'; });
    with("file size below the headers", [](std::string& s) { Put32(s, 2, 20); });
    with("file size beyond the file", [](std::string& s) { Put32(s, 2, 1u << 20); });
    // The value is close to the top of 32 bits: adding a small number wraps it, and read as signed
    // it is negative. The bounds check has to hold without either slip.
    with("file size absurd", [](std::string& s) { Put32(s, 2, 0xFFFFFFF0u); });
    with("header size not 40", [](std::string& s) { Put32(s, 14, 124); });
    // Create turns a size of 0 into 1, so the loader must refuse a zero width itself, before it
    // asks for a map.
    with("zero width", [](std::string& s) { Put32(s, 18, 0); });
    with("negative height", [](std::string& s) { Put32(s, 22, static_cast<uint32_t>(-4)); });
    // Only the height changes: 4000 rows of 12 bytes need 48000 bytes, and the file holds 48.
    with("rows larger than the file", [](std::string& s) { Put32(s, 22, 4000); });
    with("unknown depth", [](std::string& s) { Put16(s, 28, 7); });
    with("compressed", [](std::string& s) { Put32(s, 30, 1); });
    with("two planes", [](std::string& s) { Put16(s, 26, 2); });
    with("pixel offset inside the header", [](std::string& s) { Put32(s, 10, 20); });
    // Adding the 48 pixel bytes to this offset would overflow a signed 32-bit sum, so the
    // comparison with the file size must not be made that way.
    with("pixel offset past the end", [](std::string& s) { Put32(s, 10, 0x7FFFFFFF); });
    std::string pal = MakeBmp(4, 4, 8);
    // An 8-bit palette has at most 256 entries. Taken at its word, this count would ask for 400000
    // palette bytes from a file of 1094.
    Put32(pal, 46, 100000);  // colours used
    cases.push_back({"palette larger than the depth", pal});

    for (const Case& c : cases) {
        tdtest::WriteHostFile(host("bad.bmp"), c.bytes);
        PixelMap m;
        // The map starts with a picture of its own, so that a load which frees or resizes it
        // before the checks are through is noticed: width 1 and fill 0x55 must both still be
        // there.
        m.Create(1, 1, 24, 0x55);
        EXPECT_FALSE(m.LoadBmp(win("bad.bmp").c_str())) << c.what;
        // A failed load leaves the map it had.
        EXPECT_EQ(m.Width(), 1) << c.what;
        EXPECT_EQ(m.Buffer()[0], 0x55) << c.what;
    }
    PixelMap none;
    EXPECT_FALSE(none.LoadBmp(win("missing.bmp").c_str()));
    EXPECT_FALSE(none.SaveBmpFile(win("x.bmp").c_str())) << "nothing to write";
}

TEST(PixelMap, SixteenBitConversions) {
    PixelMap m;
    m.Create(3, 1, 16, 0);  // 6 bytes, padded to 8
    // Green loses its lowest bit and red moves down by one: 0x07E0 holds green 63, which becomes
    // 31 and so 0x03E0, while 0xF81F becomes 0x7C1F. The source has three values although the
    // padded row has room for four, so the width limits the reading, not the stride.
    const uint16_t in[3] = {0xFFFF, 0x07E0, 0xF81F};
    m.Load565As555(in);
    uint16_t out[3];
    std::memcpy(out, m.Buffer(), 6);
    EXPECT_EQ(out[0], 0x7FFF);
    EXPECT_EQ(out[1], 0x03E0);
    EXPECT_EQ(out[2], 0x7C1F);

    PixelMap rgb;
    rgb.Create(3, 1, 24, 0);
    // The fields are shifted up with their low bits left zero, so full red (31) becomes 0xF8 and
    // full green (63) becomes 0xFC, not 0xFF. The bytes are stored blue, green, red, which puts
    // the red pixel's value last.
    const uint16_t red[3] = {0xF800, 0x07E0, 0x001F};
    rgb.Load565To24(red);
    const uint8_t* p = rgb.Buffer();
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 0, 0xF8}));
    EXPECT_EQ((std::vector<int>{p[3], p[4], p[5]}), (std::vector<int>{0, 0xFC, 0}));
    EXPECT_EQ((std::vector<int>{p[6], p[7], p[8]}), (std::vector<int>{0xF8, 0, 0}));

    // Keyed copy onto a 16-bit surface: 0x03E0 is skipped, the edges clipped.
    PixelMap keyed;
    keyed.Create(2, 2, 16, 0);
    const uint16_t px[4] = {0x0001, 0x07C0, 0x0003, 0x0004};  // 0x07C0 → 0x03E0
    keyed.Load565As555(px);
    uint16_t surface[9];
    for (auto& s : surface) s = 0xAAAA;
    // The target starts at the last point of the 3 × 3 surface, so only source point (0, 0) lands,
    // at index 2 * 3 + 2 = 8. The other three would fall outside and must not wrap into other
    // rows.
    RECT target{2, 2, 4, 4}, source{0, 0, 2, 2};
    keyed.Blit555Keyed(surface, 3, 3, &target, &source);
    EXPECT_EQ(surface[8], 0x0001);
    EXPECT_EQ(surface[7], 0xAAAA);
}

// Keyed copies whose rectangles reach the int limits: the sizes are taken in 64 bits,
// and only the points inside both the map and the surface are visited.
TEST(PixelMap, KeyedCopiesAtTheIntLimitsVisitOnlyWhatLandsOnTheSurface) {
    PixelMap keyed;
    keyed.Create(2, 2, 16, 0);
    const uint16_t px[4] = {0x0002, 0x0004, 0x0006, 0x0008};   // 5-6-5, halved to 5-5-5
    keyed.Load565As555(px);
    const uint16_t* map = reinterpret_cast<const uint16_t*>(keyed.Buffer());   // rows of 2, padded to 4 bytes
    // The expected values are read back from the map, so the cases below test where points land
    // and do not depend on how the colours were converted.
    const uint16_t m00 = map[0], m10 = map[1], m01 = map[2], m11 = map[3];
    constexpr uint16_t kBack = 0xAAAA;
    // Each point keeps its distance from the left and top of its rectangle. In the first case
    // source x 0 is 1000000000 from the left edge and lands at -999999999 + 1000000000 = 1, which
    // on row 1 is surface index 4. A rectangle from INT_MIN to INT_MAX is 4294967295 wide, which
    // does not fit an int.
    struct Case {
        const char* name;
        RECT target, source;
        std::vector<std::pair<int, uint16_t>> put;   // surface index, value
    } cases[] = {
        {"a row two billion wide", {-999999999, 1, 1000000001, 2}, {-1000000000, 0, 1000000000, 1},
         {{4, m00}, {5, m10}}},
        {"the whole int range", {INT_MIN, 0, INT_MAX, 1}, {INT_MIN, 1, INT_MAX, 2}, {{0, m01}, {1, m11}}},
        {"a column over the whole range", {2, INT_MIN, 3, INT_MAX}, {1, INT_MIN, 2, INT_MAX}, {{2, m10}, {5, m11}}},
        {"wholly off the surface", {INT_MAX - 5, 0, INT_MAX, 2}, {0, 0, 5, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t surface[9];
        for (auto& v : surface) v = kBack;
        // The counter is shared by all maps and keeps running, so only the difference counts. A
        // loop that walked billions of points and skipped those outside would give the right
        // pixels but the wrong number here.
        const uint64_t before = PixelMap::KeyedBlitVisits();
        keyed.Blit555Keyed(surface, 3, 3, &c.target, &c.source);
        EXPECT_EQ(PixelMap::KeyedBlitVisits() - before, c.put.size()) << "points visited";
        uint16_t want[9];
        for (auto& v : want) v = kBack;
        for (const auto& [at, v] : c.put) want[at] = v;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(surface[i], want[i]) << "surface point " << i;
    }
}

// Drawing with rectangles and scales that pass the int range: sizes and places in 64
// bits, so what lands on the context is what the rectangles say; a scale that is no
// number draws nothing.
TEST(PixelMap, DrawAtTheIntLimitsAndHugeScales) {
    PixelMap m;
    m.Create(3, 2, 24, 0);
    // Top row (memory row 1) blue 0x10, 0x11, 0x12; bottom row 0x20, 0x21, 0x22.
    for (int x = 0; x < 3; ++x) {
        m.Buffer()[m.Stride() + 3 * x] = static_cast<uint8_t>(0x10 + x);
        m.Buffer()[3 * x] = static_cast<uint8_t>(0x20 + x);
    }
    enum How { kDraw, kScaled };
    // In the stretched case target column 0 lies halfway along a width of 2^32 - 1, so it shows
    // map column 1 (half of 3, rounded down), and so do its neighbours. At a scale of a billion
    // the four columns and two rows all stay within the map's top-left pixel, 0x10.
    struct Case {
        const char* name;
        How how;
        bool hasDst, hasSrc;
        RECT dst, src;
        float scale;
        int result;
        std::vector<int> blue;   // the 4 x 2 target's blue bytes, row by row; 0: untouched
    } cases[] = {
        {"a source over the whole int range", kDraw, false, true, {}, {INT_MIN, 0, INT_MAX, 2}, 0, 2,
         {0x10, 0x11, 0x12, 0, 0x20, 0x21, 0x22, 0}},
        {"copied from far left of the map", kDraw, true, true, {INT_MIN, 0, 2, 2}, {INT_MIN, 0, 2, 2}, 0, 2,
         {0x10, 0x11, 0, 0, 0x20, 0x21, 0, 0}},
        {"stretched over the whole int range", kDraw, true, false, {INT_MIN, 0, INT_MAX, 2}, {}, 0, 2,
         {0x11, 0x11, 0x11, 0x11, 0x21, 0x21, 0x21, 0x21}},
        {"scaled by a billion", kScaled, false, false, {}, {}, 1e9f, 2,
         {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}},
        {"scaled by a number that is none", kScaled, false, false, {}, {}, std::nanf(""), 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"scaled by infinity", kScaled, false, false, {}, {}, HUGE_VALF, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"scaled past 64 bits", kScaled, false, false, {}, {}, 1e30f, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateDibSection24(4, 2, nullptr);
        SelectObject(dc, target);
        const int r = c.how == kScaled ? m.DrawScaled(dc, 0, 0, c.scale)
                                       : m.Draw(dc, c.hasDst ? &c.dst : nullptr, c.hasSrc ? &c.src : nullptr);
        EXPECT_EQ(r, c.result);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(target->rows[y][3 * x], c.blue[4 * y + x]) << x << "," << y;
        // The context goes first because a bitmap that is still selected into one cannot be
        // deleted. The check on DeleteObject relies on this order.
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(target));
    }
}

// Every depth of a map is drawn as its colours: the grey palette of 1, 4 and 8 bits,
// 5-5-5 and B, G, R, x.
TEST(PixelMap, DrawTakesEveryDepth) {
    // Pixels are packed from the high end: 0x80 is index 1 then 0, and 0xF5 is index 15 then 5,
    // where grey 5 of 16 is 5 * 17 = 0x55. At 16 bits the bytes 00 7C form 0x7C00, red 31, which
    // drawing widens to a full 0xFF, unlike Load565To24. The 0x99 at 32 bits must not show.
    struct Case {
        int bits;
        std::vector<uint8_t> row;   // the bytes of the map's one row
        uint32_t rgb[2];            // pixels 0 and 1 as drawn
    } cases[] = {
        {1, {0x80, 0, 0, 0}, {0xFFFFFF, 0x000000}},
        {4, {0xF5, 0, 0, 0}, {0xFFFFFF, 0x555555}},
        {8, {0xFF, 0x80, 0, 0}, {0xFFFFFF, 0x808080}},
        {16, {0x00, 0x7C, 0xE0, 0x03}, {0xFF0000, 0x00FF00}},
        {24, {0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0, 0}, {0x123456, 0xABCDEF}},
        {32, {0x56, 0x34, 0x12, 0x99, 0xEF, 0xCD, 0xAB, 0x99}, {0x123456, 0xABCDEF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        PixelMap m;
        m.Create(2, 1, c.bits, 0);
        // CopyFromBuffer gets no length, so the case must supply exactly one padded row; a shorter
        // one would be read past its end.
        ASSERT_EQ(static_cast<size_t>(m.Stride()), c.row.size());
        m.CopyFromBuffer(c.row.data());
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateDibSection24(4, 2, nullptr);
        SelectObject(dc, target);
        RECT dst{1, 1, 3, 2};
        EXPECT_EQ(m.Draw(dc, &dst, nullptr), 1);
        for (int x = 0; x < 2; ++x) {
            const uint8_t* p = target->rows[1] + 3 * (1 + x);
            EXPECT_EQ(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], c.rgb[x]) << "pixel " << x;
        }
        EXPECT_EQ(target->rows[0][3], 0) << "only the destination";
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(target));
    }
}

// Rows into the map: a block copied whole, a table of rows in memory order, and rows
// from a screen's top-down table written from the last memory row upwards.
TEST(PixelMap, RowsCopiedIn) {
    PixelMap m;
    m.Create(2, 3, 24, 0);   // rows of 8 bytes
    std::vector<uint8_t> block(24);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
    m.CopyFromBuffer(block.data());
    EXPECT_EQ(std::vector<uint8_t>(m.Buffer(), m.Buffer() + 24), block);
    EXPECT_EQ(m.Buffer(), m.Header() + 40) << "the rows lie behind the 40-byte header";

    uint8_t r0[8], r1[8], r2[8];
    std::memset(r0, 0xA0, 8);
    std::memset(r1, 0xA1, 8);
    std::memset(r2, 0xA2, 8);
    // Whole rows of 8 bytes are taken from each entry, padding included, which is why the check on
    // byte 16 + 7 expects 0xA2.
    const uint8_t* table[3] = {r0, r1, r2};
    m.CopyRowsFrom(table);
    EXPECT_EQ(m.Buffer()[0], 0xA0) << "entry 0 is memory row 0";
    EXPECT_EQ(m.Buffer()[16 + 7], 0xA2);

    // A screen of 4 rows, 3 bytes a pixel: rows 1 and 2 from pixel 1 on.
    std::vector<std::vector<uint8_t>> screen(4, std::vector<uint8_t>(12));
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 12; ++i) screen[y][i] = static_cast<uint8_t>(y * 16 + i);
    const uint8_t* rows[4] = {screen[0].data(), screen[1].data(), screen[2].data(), screen[3].data()};
    // The rows still hold 0xA0 to 0xA2. Clearing them lets the zero in memory row 0 show that a
    // count of 2 wrote rows 2 and 1 only.
    m.Clear(0);
    m.CopyRowsBottomUp(rows, 1, 1, 0, 2);
    EXPECT_EQ(m.Buffer()[16], 1 * 16 + 3) << "the first row given is the last in memory";
    EXPECT_EQ(m.Buffer()[8], 2 * 16 + 3);
    EXPECT_EQ(m.Buffer()[0], 0) << "the count ends it";
    // The screen table has four entries, so running on to nine would read past it. The map's three
    // rows end the copy, and screen row 2 comes to lie in memory row 0.
    m.CopyRowsBottomUp(rows, 0, 0, 0, 9);   // more than the map has: its rows only
    EXPECT_EQ(m.Buffer()[0], 2 * 16);
    m.CopyRowsBottomUp(rows, -1, 0, 0, 1);  // refused
    m.CopyRowsBottomUp(nullptr, 0, 0, 0, 1);
    EXPECT_EQ(m.Buffer()[16], 0);
}

TEST(PixelMap, DrawCopiesOrStretchesIntoAContext) {
    PixelMap m;
    m.Create(2, 2, 24, 0);
    // Bottom-up: memory row 0 is the bottom row on the screen.
    m.Buffer()[0] = 0x11;  // bottom-left blue
    m.Buffer()[8] = 0x22;  // top-left blue
    HDC dc = CreateCompatibleDC(nullptr);
    uint8_t* bits = nullptr;
    HBITMAP target = CreateDibSection24(4, 4, &bits);
    SelectObject(dc, target);

    // The rectangle has the size of the map, so this is a plain copy. The map's top-left pixel,
    // 0x22 in memory row 1, appears at (1, 1) and the bottom-left one at (1, 2).
    RECT dst{1, 1, 3, 3};
    EXPECT_EQ(m.Draw(dc, &dst, nullptr), 2);
    EXPECT_EQ(target->rows[1][3], 0x22);
    EXPECT_EQ(target->rows[2][3], 0x11);

    // The result counts rows of the map, not of the target: 2 although four rows are drawn. At
    // twice the size each map pixel covers 2 × 2 points, so (1, 1) still shows the top-left pixel
    // and (1, 3) the bottom-left one.
    EXPECT_EQ(m.DrawScaled(dc, 0, 0, 2.0f), 2);  // stretched to 4 × 4
    EXPECT_EQ(target->rows[0][0], 0x22);
    EXPECT_EQ(target->rows[1][3], 0x22);
    EXPECT_EQ(target->rows[3][3], 0x11);

    PixelMap empty;
    EXPECT_EQ(empty.Draw(dc, nullptr, nullptr), 0);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(target));
}
