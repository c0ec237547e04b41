// The blitters: every format and mode into a 24-bit row table, keys, alpha and the
// 5-5-5 helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/memory.h"
#include "skin/blit.h"
#include "skin/image_decode.h"
#include "tests/skin/image_samples.h"

namespace {

// A 6 × 4 B, G, R target filled with one byte, rows top first.
struct Target {
    explicit Target(uint8_t fill = 0x11, int bytesPerPixel = 3) : bytes(4 * 6 * bytesPerPixel, fill) {
        for (int y = 0; y < 4; ++y) rows[y] = bytes.data() + y * 6 * bytesPerPixel;
    }
    const uint8_t* at(int x, int y) const { return rows[y] + 3 * x; }
    std::vector<uint8_t> bytes;
    uint8_t* rows[4];
};

struct Image {
    explicit Image(const samples::Bytes& file, bool png) {
        ok = png ? DecodePngMemory(file.data(), file.size(), &img) : DecodeBmpFileMemory(file.data(), file.size(), &img, 0);
    }
    ~Image() { FreeDecodedImage(&img); }
    XIMAGE img{};
    int ok = 0;
};

COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | g << 8 | b << 16); }

struct BlitCase {
    const char* what;
    int source;  // 0 png rgb, 1 png rgba, 2 bmp16, 3 bmp8, 4 bmp24, 5 bmp32
    int mode;
    bool keysOutFirstPixel;
};

Image MakeSource(int source) {
    switch (source) {
        case 0: return Image(samples::Png(2, 8, 4, 2), true);
        case 1: return Image(samples::Png(6, 8, 4, 2), true);
        case 2: return Image(samples::Bmp(4, 2, 16), false);
        case 3: return Image(samples::Bmp(4, 2, 8), false);
        case 4: return Image(samples::Bmp(4, 2, 24), false);
        default: return Image(samples::Bmp(4, 2, 32), false);
    }
}

// What image pixel (x, y) should leave on a target byte triple b, g, r.
void Expected(int source, int x, int y, const uint8_t before[3], uint8_t out[3]) {
    int r = samples::R(x, y), g = samples::G(x, y), b = samples::B(x, y);
    if (source == 2) { r &= 0xF8; g &= 0xF8; b &= 0xF8; }
    if (source == 3) {
        const int i = (x + y) % 4;
        r = samples::kPalette[i][0]; g = samples::kPalette[i][1]; b = samples::kPalette[i][2];
    }
    if (source == 1) {
        const int a = samples::A(x, y);
        out[0] = static_cast<uint8_t>(before[0] + (((b - before[0]) * a) >> 8));
        out[1] = static_cast<uint8_t>(before[1] + (((g - before[1]) * a) >> 8));
        out[2] = static_cast<uint8_t>(before[2] + (((r - before[2]) * a) >> 8));
        return;
    }
    out[0] = static_cast<uint8_t>(b);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(r);
}

}  // namespace

class BlitTable : public ::testing::TestWithParam<BlitCase> {};

TEST_P(BlitTable, FormatAndModeDecideCopyKeyOrBlend) {
    const BlitCase& c = GetParam();
    Image src = MakeSource(c.source);
    ASSERT_EQ(src.ok, 1);
    // The key is the colour of image pixel (0, 0) as the image holds it.
    uint8_t first[3];
    const uint8_t zero[3] = {0, 0, 0};
    Expected(c.source == 1 ? 0 : c.source, 0, 0, zero, first);
    const COLORREF key = Rgb(first[2], first[1], first[0]);
    Target t;
    BlitToRows(&src.img, t.rows, RECT{1, 1, 5, 3}, 0, 0, c.mode, key);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint8_t before[3] = {0x11, 0x11, 0x11};
            uint8_t want[3] = {0x11, 0x11, 0x11};
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
            const int ix = x - 1, iy = y - 1;
            if (inside) {
                Expected(c.source, ix, iy, before, want);
                // Pixels of the key's colour: the first and, in the palette, every
                // pixel with the same index.
                const bool keyColour = c.source == 3 ? (ix + iy) % 4 == 0 : ix == 0 && iy == 0;
                if (c.keysOutFirstPixel && keyColour) std::memcpy(want, before, 3);
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(t.at(x, y)[k], want[k]) << c.what << " at " << x << "," << y << " byte " << k;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BlitTable,
    ::testing::Values(BlitCase{"rgb copy", 0, 0, false}, BlitCase{"rgb never keyed", 0, 1, false},
                      BlitCase{"rgba blends", 1, 0, false}, BlitCase{"rgba blends keyed", 1, 2, false},
                      BlitCase{"555 copy", 2, 0, false}, BlitCase{"555 keyed", 2, 1, true},
                      BlitCase{"555 grey mode keyed", 2, 3, true}, BlitCase{"palette copy", 3, 0, false},
                      BlitCase{"palette keyed", 3, 1, true}, BlitCase{"palette blend mode keyed", 3, 2, true},
                      BlitCase{"bgr copy", 4, 0, false}, BlitCase{"bgr keyed", 4, 1, true},
                      BlitCase{"bgr mode 2 copies", 4, 2, false}, BlitCase{"bgr32 copy", 5, 0, false},
                      BlitCase{"bgr32 keyed", 5, 1, true}));

TEST(Blit, EmptyOrInvertedRectanglesAndMissingRowsChangeNothing) {
    Image src = MakeSource(4);
    Target t;
    const std::vector<uint8_t> before = t.bytes;
    BlitToRows(&src.img, t.rows, RECT{3, 1, 3, 3}, 0, 0, 0, 0);
    BlitToRows(&src.img, t.rows, RECT{4, 1, 2, 3}, 0, 0, 0, 0);
    BlitToRows(&src.img, t.rows, RECT{1, 3, 4, 1}, 0, 0, 0, 0);
    XIMAGE empty{};
    empty.format = XIMAGE_FORMAT_BGR;
    BlitToRows(&empty, t.rows, RECT{0, 0, 6, 4}, 0, 0, 0, 0);
    EXPECT_EQ(t.bytes, before);
}

TEST(Blit, NothingIsReadOutsideTheImage) {
    Image src = MakeSource(3);  // a palette image: rows past its last are never read
    Target t;
    BlitToRows(&src.img, t.rows, RECT{0, 0, 6, 4}, 2, 1, 0, 0);
    // Only the 2 × 1 that the image has right of and below (2, 1) is drawn.
    EXPECT_NE(t.at(0, 0)[0], 0x11);
    EXPECT_NE(t.at(1, 0)[0], 0x11);
    EXPECT_EQ(t.at(2, 0)[0], 0x11);
    EXPECT_EQ(t.at(0, 1)[0], 0x11);
    // A source point before the image shifts the target instead.
    Target u;
    BlitToRows(&src.img, u.rows, RECT{0, 0, 6, 4}, -1, 0, 0, 0);
    EXPECT_EQ(u.at(0, 0)[0], 0x11);
    EXPECT_EQ(u.at(1, 0)[2], samples::kPalette[0][0]);
}

TEST(Blit, BlendRoundsDown) {
    // One RGBA pixel made by hand: alpha and colour chosen per case.
    struct Case { int target, source, alpha, want; } cases[] = {
        {0, 255, 128, 127}, {0, 255, 255, 254}, {255, 0, 128, 127}, {90, 200, 0, 90}, {100, 100, 77, 100},
    };
    for (const Case& c : cases) {
        auto* block = static_cast<uint8_t*>(MemAlloc(sizeof(uint8_t*) + 4));
        XIMAGE img{};
        img.width = img.height = 1;
        img.bitsPerPixel = 32;
        img.format = XIMAGE_FORMAT_RGBA;
        img.rowBlock = block;
        uint8_t* px = block + sizeof(uint8_t*);
        px[0] = px[1] = px[2] = static_cast<uint8_t>(c.source);
        px[3] = static_cast<uint8_t>(c.alpha);
        Target t(static_cast<uint8_t>(c.target));
        BlitToRows(&img, t.rows, RECT{0, 0, 1, 1}, 0, 0, 0, 0);
        EXPECT_EQ(t.at(0, 0)[0], c.want) << c.target << " " << c.source << " " << c.alpha;
        FreeDecodedImage(&img);
    }
    uint8_t bgr[3] = {0, 0, 0};
    BlendBgr(bgr, 255, 255, 255, 128);
    EXPECT_EQ(bgr[0], 127);
    BlendBgr(bgr, 0, 0, 0, 0);
    EXPECT_EQ(bgr[0], 127);
}

TEST(Blit, PaletteIndexPastTheColoursIsKeptInside) {
    Image src = MakeSource(3);
    // Index 200 in a 4-colour palette reads the last colour, not pixel bytes.
    GetImageRowTable(&src.img)[1][0] = 200;  // image row 0, column 0 (bottom-up)
    Target t;
    BlitToRows(&src.img, t.rows, RECT{0, 0, 1, 1}, 0, 0, 0, 0);
    EXPECT_EQ(t.at(0, 0)[2], samples::kPalette[3][0]);
}

TEST(Blit, Helpers555) {
    uint8_t bgr[3];
    Color555ToBgr(bgr, 0x7FFF);
    EXPECT_EQ(bgr[0], 0xF8);
    EXPECT_EQ(bgr[1], 0xF8);
    EXPECT_EQ(bgr[2], 0xF8);
    Color555ToBgr(bgr, 0x7C00);
    EXPECT_EQ(bgr[2], 0xF8);
    EXPECT_EQ(bgr[0], 0);
    EXPECT_EQ(Pack555(255, 0, 8), 0x7C01);
    EXPECT_EQ(Color555ToColorRef(0x7C01), Rgb(0xF8, 0, 8));
    uint16_t v = 0;
    Blend555(255, 255, 255, &v, 0);
    EXPECT_EQ(v, 0);
    Blend555(255, 255, 255, &v, 128);
    EXPECT_EQ(v, 0x8000 | Pack555(127, 127, 127));
}

TEST(Blit, SixteenBitTargets) {
    Image rgb = MakeSource(0), pal = MakeSource(3), p555 = MakeSource(2);
    Target t(0, 2);
    uint8_t* rows[4];
    for (int y = 0; y < 4; ++y) rows[y] = t.bytes.data() + y * 12;
    auto at = [&](int x, int y) { return static_cast<uint16_t>(rows[y][2 * x] | rows[y][2 * x + 1] << 8); };
    CopyRgbTo555(rows, RECT{0, 0, 4, 2}, &rgb.img, 0, 0);
    EXPECT_EQ(at(1, 1), Pack555(samples::R(1, 1), samples::G(1, 1), samples::B(1, 1)));
    CopyPaletteTo555Keyed(rows, RECT{0, 2, 4, 4}, &pal.img, 0, 0,
                          Rgb(samples::kPalette[0][0], samples::kPalette[0][1], samples::kPalette[0][2]));
    EXPECT_EQ(at(0, 2), 0) << "keyed out";
    EXPECT_EQ(at(1, 2), Pack555(samples::kPalette[1][0], samples::kPalette[1][1], samples::kPalette[1][2]));
    Copy555To555(rows, RECT{4, 0, 6, 2}, &p555.img, 0, 0);
    EXPECT_EQ(at(4, 0), Pack555(samples::R(0, 0), samples::G(0, 0), samples::B(0, 0)));
}
