// The blitters: every format and mode into a 24-bit row table, keys, alpha and the
// 5-5-5 helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "skin/blit.h"
#include "platform/paths.h"
#include "skin/image_decode.h"
#include "skin/png_loader.h"
#include "tests/skin/image_samples.h"
#include "tests/support/temp_dir.h"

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
    // ... by as much as it asks, even from INT_MIN: off the target, nothing drawn.
    Target w;
    const std::vector<uint8_t> before = w.bytes;
    BlitToRows(&src.img, w.rows, RECT{0, 0, 6, 4}, INT_MIN, 0, 0, 0);
    BlitToRows(&src.img, w.rows, RECT{2, 1, 6, 4}, 0, INT_MIN, 0, 0);
    EXPECT_EQ(w.bytes, before);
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

namespace {

// Colours whose red, green and blue all differ, so that a channel taken from another
// one, or red and blue swapped, shows in every case.
struct Rgb3 {
    int r, g, b;
};
const Rgb3 kSources[] = {{200, 40, 10}, {10, 90, 250}, {0, 255, 0}, {255, 0, 128}, {33, 66, 99}, {255, 255, 255}};
const Rgb3 kTargets[] = {{250, 5, 120}, {0, 0, 0}, {16, 136, 248}, {128, 64, 32}};
const int kAlphas[] = {1, 64, 128, 200, 255};

// One channel moved toward the source by (s - t) * a / 256, rounded down.
int Toward(int t, int s, int a) { return t + static_cast<int>(std::floor((s - t) * a / 256.0)); }
uint16_t Value555(const Rgb3& c) { return static_cast<uint16_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)); }
// A 5-5-5 pixel after a blend: each 5-bit channel widened by 3 bits, moved, cut back.
uint16_t Blended555(const Rgb3& t, const Rgb3& s, int a) {
    const Rgb3 wide{(t.r >> 3) << 3, (t.g >> 3) << 3, (t.b >> 3) << 3};
    return static_cast<uint16_t>(0x8000 | Value555(Rgb3{Toward(wide.r, s.r, a), Toward(wide.g, s.g, a),
                                                        Toward(wide.b, s.b, a)}));
}

// A one-row RGBA picture of the source colours, all at one alpha.
struct RgbaRow {
    explicit RgbaRow(int alpha) {
        const int n = static_cast<int>(std::size(kSources));
        block = static_cast<uint8_t*>(MemAlloc(sizeof(uint8_t*) + 4 * n));
        img.width = n;
        img.height = 1;
        img.bitsPerPixel = 32;
        img.format = XIMAGE_FORMAT_RGBA;
        img.rowBlock = block;
        uint8_t* px = block + sizeof(uint8_t*);
        for (int i = 0; i < n; ++i) {
            px[4 * i] = static_cast<uint8_t>(kSources[i].r);
            px[4 * i + 1] = static_cast<uint8_t>(kSources[i].g);
            px[4 * i + 2] = static_cast<uint8_t>(kSources[i].b);
            px[4 * i + 3] = static_cast<uint8_t>(alpha);
        }
    }
    ~RgbaRow() { FreeDecodedImage(&img); }
    uint8_t* block;
    XIMAGE img{};
};

}  // namespace

// Every blend into both target kinds (B, G, R bytes and 5-5-5 words), for each
// source over each target at several alphas.
TEST(Blit, BlendsMoveEachChannelTowardItsOwn) {
    const int n = static_cast<int>(std::size(kSources));
    for (const Rgb3& t : kTargets)
        for (int a : kAlphas) {
            SCOPED_TRACE(testing::Message() << "target " << t.r << "," << t.g << "," << t.b << " alpha " << a);
            RgbaRow row(a);
            // 24-bit targets: the routine and the one-pixel helper.
            std::vector<uint8_t> bgr(3 * n), helper(3 * n);
            for (int i = 0; i < n; ++i) {
                bgr[3 * i] = helper[3 * i] = static_cast<uint8_t>(t.b);
                bgr[3 * i + 1] = helper[3 * i + 1] = static_cast<uint8_t>(t.g);
                bgr[3 * i + 2] = helper[3 * i + 2] = static_cast<uint8_t>(t.r);
                BlendBgr(&helper[3 * i], kSources[i].r, kSources[i].g, kSources[i].b, a);
            }
            uint8_t* bgrRows[1] = {bgr.data()};
            BlitToRows(&row.img, bgrRows, RECT{0, 0, n, 1}, 0, 0, XBMP_DRAW_COPY, 0);
            // 5-5-5 targets: the routine and the one-pixel helper.
            std::vector<uint8_t> words(2 * n);
            std::vector<uint16_t> single(n, Value555(t));
            for (int i = 0; i < n; ++i) {
                words[2 * i] = Value555(t) & 0xFF;
                words[2 * i + 1] = static_cast<uint8_t>(Value555(t) >> 8);
                Blend555(kSources[i].r, kSources[i].g, kSources[i].b, &single[i], a);
            }
            uint8_t* wordRows[1] = {words.data()};
            BlendRgbaTo555(wordRows, RECT{0, 0, n, 1}, &row.img, 0, 0);

            for (int i = 0; i < n; ++i) {
                const Rgb3& s = kSources[i];
                SCOPED_TRACE(testing::Message() << "source " << s.r << "," << s.g << "," << s.b);
                const uint8_t want[3] = {static_cast<uint8_t>(Toward(t.b, s.b, a)),
                                         static_cast<uint8_t>(Toward(t.g, s.g, a)),
                                         static_cast<uint8_t>(Toward(t.r, s.r, a))};
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(bgr[3 * i + k], want[k]) << "BlendRgbaToBgr byte " << k;
                    EXPECT_EQ(helper[3 * i + k], want[k]) << "BlendBgr byte " << k;
                }
                const uint16_t want555 = Blended555(t, s, a);
                EXPECT_EQ(words[2 * i] | words[2 * i + 1] << 8, want555) << "BlendRgbaTo555";
                EXPECT_EQ(single[i], want555) << "Blend555";
            }
        }
}

// The picture loader's blend onto a 5-5-5 surface: each 5-bit channel moves toward
// the picture's own by alpha / 256 of the difference, over pixels of distinct colours
// and alphas.
TEST(Blit, PngBlendOnto555KeepsEachChannelApart) {
    tdtest::TempDir dir;
    const samples::Bytes png = samples::Png(6, 8, 4, 2);
    tdtest::WriteHostFile(dir.sub("a.png"), std::string(png.begin(), png.end()));
    std::string file;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("a.png"), &file));
    CPngLoader loader;
    ASSERT_TRUE(loader.LoadFileBgra(file.c_str(), false));
    for (const Rgb3& t : kTargets) {
        SCOPED_TRACE(testing::Message() << "target " << t.r << "," << t.g << "," << t.b);
        std::vector<uint16_t> surface(4 * 2, Value555(t));
        const RECT r{0, 0, 4, 2};
        loader.BlendOnto555(surface.data(), &r, 4, 2, &r);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const int a = samples::A(x, y);
                auto move = [&](int t8, int s8) { return (t8 >> 3) + ((s8 >> 3) - (t8 >> 3)) * a / 256; };
                const uint16_t want = static_cast<uint16_t>(
                    0x8000 | move(t.r, samples::R(x, y)) << 10 | move(t.g, samples::G(x, y)) << 5 |
                    move(t.b, samples::B(x, y)));
                EXPECT_EQ(surface[4 * y + x], want) << x << "," << y;
            }
    }
}
