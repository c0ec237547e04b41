// Sprite sheets (cells copied, keyed and blended into memory contexts) and the DIB
// section class (colour entries, row lengths, BMP files of several depths, palettes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "skin/dib_section.h"
#include "skin/sprite_sheet.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr COLORREF kKey = 0x00FF00FF;   // magenta

// A 24-bit bitmap in its own memory context, filled with one colour (B, G, R).
struct Target {
    Target(int w, int h, uint32_t rgb) {
        bmp = CreateDibSection24(w, h, nullptr);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bmp);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, rgb);
    }
    ~Target() {
        DeleteDC(dc);
        DeleteObject(bmp);
    }
    void set(int x, int y, uint32_t rgb) {
        uint8_t* p = bmp->rows[y] + 3 * x;
        p[0] = rgb & 0xFF;
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
    }
    uint32_t at(int x, int y) const {
        const uint8_t* p = bmp->rows[y] + 3 * x;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    HBITMAP bmp;
    HDC dc;
};

// Three 10 × 10 cells: red, green with a magenta (key) square at (3..6, 3..6), blue.
HBITMAP MakeSheet(int rows = 1) {
    HBITMAP bmp = CreateDibSection24(30, 10 * rows, nullptr);
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < 10 * rows; ++y)
        for (int x = 0; x < 30; ++x) {
            uint32_t c = colours[x / 10];
            if (x / 10 == 1 && x % 10 >= 3 && x % 10 < 7 && y % 10 >= 3 && y % 10 < 7) c = 0xFF00FF;
            uint8_t* p = bmp->rows[y] + 3 * x;
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    return bmp;
}

void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A BMP file: headers, a palette of `colours` entries, then `pixels`.
std::string MakeBmp(int w, int h, int bits, const std::vector<uint32_t>& palette, const std::string& pixels,
                    uint32_t pixelOffset = 0) {
    std::string s(54 + 4 * palette.size(), '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 10, pixelOffset ? pixelOffset : static_cast<uint32_t>(s.size()));
    Put32(s, 14, 40);
    Put32(s, 18, static_cast<uint32_t>(w));
    Put32(s, 22, static_cast<uint32_t>(h));
    s[26] = 1;
    s[28] = static_cast<char>(bits);
    Put32(s, 46, static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) Put32(s, 54 + 4 * i, palette[i]);
    s += pixels;
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    return s;
}

class Files : public ::testing::Test {
protected:
    std::string write(const char* name, const std::string& bytes) {
        tdtest::WriteHostFile(dir.sub(name), bytes);
        std::string out;
        EXPECT_TRUE(plat::ToWindowsPath(dir.sub(name), &out));
        return out;
    }
    tdtest::TempDir dir;
};

}  // namespace

TEST(SpriteSheet, AttachCellsAndCount) {
    SpriteSheet sheet;
    HBITMAP refused = MakeSheet();
    EXPECT_EQ(sheet.AttachBitmap(refused, 0, 0, kKey), 0);   // no cell width: not taken
    EXPECT_FALSE(sheet.IsLoaded());
    DeleteObject(refused);
    HBITMAP two = MakeSheet(2);
    ASSERT_EQ(sheet.AttachBitmap(two, 10, 10, kKey), 1);
    EXPECT_EQ(sheet.GetCellCount(), 6);   // 3 columns by 2 rows
    ASSERT_EQ(sheet.AttachBitmap(MakeSheet(), 10, 0, kKey), 1);   // releases the first
    EXPECT_EQ(sheet.GetCellHeight(), 10);                         // the bitmap's height
    EXPECT_EQ(sheet.GetCellCount(), 3);
}

TEST(SpriteSheet, CellsCopiedKeyedAndOutside) {
    SpriteSheet sheet;
    ASSERT_EQ(sheet.AttachBitmap(MakeSheet(), 10, 0, kKey), 1);
    Target t(40, 20, 0xFFFFFF);
    EXPECT_EQ(sheet.DrawCellAt(t.dc, POINT{0, 0}, 3, 0, SPRITE_COPY), 0);   // column 3 of three
    EXPECT_EQ(sheet.DrawCellAt(t.dc, POINT{0, 0}, 0, 1, SPRITE_COPY), 0);   // row 1 of one
    EXPECT_EQ(t.at(0, 0), 0xFFFFFFu);

    EXPECT_EQ(sheet.DrawCellAt(t.dc, POINT{0, 0}, 1, 0, SPRITE_COPY), 1);
    EXPECT_EQ(t.at(5, 5), 0xFF00FFu);   // a plain copy keeps the key colour
    EXPECT_EQ(sheet.DrawCellAt(t.dc, POINT{20, 5}, 1, SPRITE_KEYED), 1);
    EXPECT_EQ(t.at(25, 10), 0xFFFFFFu);   // keyed: the target shows through
    EXPECT_EQ(t.at(21, 6), 0x00FF00u);
    // Mode 1 of Draw, stretched to 20 × 10: the key stays transparent there too.
    Target s(40, 20, 0x123456);
    EXPECT_EQ(sheet.Draw(s.dc, 0, 0, 1, 0, 1, 20, 10), 1);
    EXPECT_EQ(s.at(10, 5), 0x123456u);
    EXPECT_EQ(s.at(1, 1), 0x00FF00u);
    EXPECT_EQ(s.at(0, 15), 0x123456u);
}

TEST(SpriteSheet, BlendByPercent) {
    SpriteSheet sheet;
    ASSERT_EQ(sheet.AttachBitmap(MakeSheet(), 10, 0, kKey), 1);
    struct Case {
        int percent;
        uint32_t cell;   // where the cell is green
    } cases[] = {{100, 0x00FF00}, {0, 0x808080}, {50, 0x40BF40}, {25, 0x609F60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Target t(20, 20, 0x808080);
        sheet.DrawBlended(t.dc, POINT{0, 0}, 1, 0, c.percent);
        EXPECT_EQ(t.at(1, 1), c.cell);
        EXPECT_EQ(t.at(4, 4), 0x808080u);   // the key leaves the target alone
        EXPECT_EQ(t.at(15, 15), 0x808080u);
    }
}

TEST_F(Files, SpriteSheetFromABmpFile) {
    // 2 × 1, 24 bits: blue, then red (B, G, R bytes), padded to 8.
    std::string px("\xFF\x00\x00\x00\x00\xFF\x00\x00", 8);
    SpriteSheet sheet;
    ASSERT_EQ(sheet.LoadFile(write("s.bmp", MakeBmp(2, 1, 24, {}, px)).c_str(), 1, 0, kKey), 1);
    Target t(2, 1, 0);
    sheet.DrawCellAt(t.dc, POINT{0, 0}, 1, 0, SPRITE_COPY);
    EXPECT_EQ(t.at(0, 0), 0xFF0000u);
    EXPECT_EQ(sheet.LoadFile(write("bad.bmp", "BM nothing").c_str(), 1, 0, kKey), 0);
    EXPECT_EQ(sheet.LoadResource("IDB_SHEET", 1, 0, kKey), 0);
}

TEST(DibSection, ColourEntriesAndRowLengths) {
    struct Case {
        int bits;
        uint32_t compression, used;
        int entries;
    } cases[] = {{8, 0, 16, 16}, {8, 0, 300, 256}, {24, 0, 0, 0}, {16, 3, 0, 3}, {1, 0, 0, 2},
                 {4, 0, 0, 16},  {32, 0, 0, 0},    {32, 3, 2, 2},  {2, 0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NumColorEntries(c.bits, c.compression, c.used), c.entries) << c.bits << "/" << c.used;
    EXPECT_EQ(BytesPerLine(3, 24), 12);
    EXPECT_EQ(BytesPerLine(1, 24), 4);
    EXPECT_EQ(BytesPerLine(9, 1), 4);
    EXPECT_EQ(BytesPerLine(5, 4), 4);
    DIB_LOGPALETTE log;
    InitLogPalette(&log);
    EXPECT_EQ(log.version, 0x300);
    EXPECT_EQ(log.count, 0);
}

TEST(DibSection, HalftonePalettes) {
    HPALETTE p = nullptr;
    const struct {
        int colours, count;
    } cases[] = {{1, 2}, {2, 2}, {3, 16}, {16, 16}, {17, 256}, {256, 256}};
    for (const auto& c : cases) {
        CreateHalftonePaletteOf(&p, c.colours);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->count, c.count) << c.colours;
    }
    // The cube between the static colours: its first entry black, its last white.
    EXPECT_EQ(HalftoneEntry(10).red, 0);
    const DIB_PALETTE_ENTRY w = HalftoneEntry(10 + 215);
    EXPECT_EQ(w.red + w.green + w.blue, 3 * 255);
    EXPECT_EQ(HalftoneEntry(10 + 1).blue, 44);
    EXPECT_EQ(HalftoneEntry(255).red, 255);
    DeletePaletteRecord(p);
}

TEST_F(Files, LoadKeepsTheColourTableAndGuardsTheFile) {
    // 4 × 2, 4 bits, two colours used: rows bottom-up, 4 bytes each.
    const std::vector<uint32_t> palette = {0x000000FF, 0x0000FF00};   // blue, green (B, G, R, 0)
    const std::string px("\x01\x10\x00\x00\x00\x11\x00\x00", 8);
    CDIBSectionLite dib;
    ASSERT_EQ(dib.Load(write("a.bmp", MakeBmp(4, 2, 4, palette, px)).c_str()), 1);
    EXPECT_EQ(dib.GetColorEntries(), 2);
    ASSERT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPalette()->count, 2);
    EXPECT_EQ(dib.GetPalette()->entries[1].green, 0xFF);
    uint32_t rgb = 0;
    ASSERT_TRUE(dib.GetPixelRgb(0, 1, &rgb));   // bottom row, first pixel: index 0
    EXPECT_EQ(rgb, 0x0000FFu);
    dib.GetPixelRgb(1, 1, &rgb);
    EXPECT_EQ(rgb, 0x00FF00u);
    dib.GetPixelRgb(2, 0, &rgb);   // top row: 0x00 0x11 → index 1 at x 2
    EXPECT_EQ(rgb, 0x00FF00u);

    // Drawn into a memory context as 24-bit pixels.
    Target t(6, 4, 0xFFFFFF);
    EXPECT_EQ(dib.Draw(t.dc, 1, 1, 0), 1);
    EXPECT_EQ(t.at(1, 2), 0x0000FFu);
    EXPECT_EQ(t.at(2, 2), 0x00FF00u);
    EXPECT_EQ(t.at(5, 3), 0xFFFFFFu);

    CDIBSectionLite none;
    EXPECT_EQ(none.Load(write("x", "").c_str()), 0);
    EXPECT_EQ(none.Load("Z:\\missing.bmp"), 0);
    EXPECT_FALSE(none.HasSection());
    EXPECT_EQ(none.GetPalette(), nullptr);
    // A pixel offset past the end of the file.
    EXPECT_EQ(none.Load(write("far.bmp", MakeBmp(4, 2, 4, palette, px, 5000)).c_str()), 0);
    EXPECT_FALSE(none.HasSection());
    // A short file: what it lacks stays black.
    ASSERT_EQ(none.Load(write("short.bmp", MakeBmp(4, 2, 24, {}, std::string(16, '\x7F'))).c_str()), 1);
    none.GetPixelRgb(0, 1, &rgb);
    EXPECT_EQ(rgb, 0x7F7F7Fu);
    none.GetPixelRgb(3, 0, &rgb);
    EXPECT_EQ(rgb, 0u);
    EXPECT_EQ(none.LoadResource("IDB_X"), 0);
}

TEST(DibSection, FromABitmapAndBackAndTheMemoryContext) {
    HBITMAP sheet = MakeSheet();
    CDIBSectionLite dib;
    ASSERT_EQ(dib.SetBitmapFromHandle(sheet, nullptr), 1);
    EXPECT_EQ(dib.GetInfo().header.bitCount, 24);
    EXPECT_EQ(dib.GetInfo().header.sizeImage, static_cast<uint32_t>(BytesPerLine(30, 24) * 10));
    ASSERT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPalette()->count, 256);   // halftone without a colour table
    uint32_t rgb = 0;
    dib.GetPixelRgb(15, 5, &rgb);
    EXPECT_EQ(rgb, 0xFF00FFu);

    CDIBSectionLite copy;
    ASSERT_EQ(copy.CopyFrom(dib), 1);
    Target t(30, 10, 0);
    copy.Stretch(t.dc, 0, 0, 15, 5, 0);   // half size
    EXPECT_EQ(t.at(2, 2), 0xFF0000u);
    EXPECT_EQ(t.at(12, 2), 0x0000FFu);

    // What is drawn into a 24-bit section's context stays in it.
    HDC dc = copy.GetMemoryDC(nullptr, 1);
    ASSERT_NE(dc, nullptr);
    Target white(1, 1, 0xFFFFFF);
    BitBlt(dc, 0, 0, 1, 1, white.dc, 0, 0);
    EXPECT_EQ(copy.ReleaseMemoryDC(), 1);
    copy.GetPixelRgb(0, 0, &rgb);
    EXPECT_EQ(rgb, 0xFFFFFFu);
    DeleteObject(sheet);
}

TEST(DibSection, PaletteSettersAndTheBmpImage) {
    const std::vector<uint32_t> palette = {0x00000000, 0x00FFFFFF};
    const std::string px("\x80\x00\x00\x00", 4);   // 1 × 1 at 1 bit: index 1
    const std::string image = MakeBmp(1, 1, 1, palette, px);
    HBITMAP bmp = DibFromBmpImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), 1);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->rows[0][0], 0xFF);
    DeleteObject(bmp);
    std::string bad = image;
    bad[0] = 'X';
    EXPECT_EQ(DibFromBmpImage(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), 0), nullptr);
    std::string far = MakeBmp(1, 1, 1, palette, px, 4000);
    EXPECT_EQ(DibFromBmpImage(reinterpret_cast<const uint8_t*>(far.data()), far.size(), 0), nullptr);

    // A palette given to a section with a colour table rewrites the table.
    CDIBSectionLite dib;
    DIB_INFO info{};
    info.header = DIB_HEADER{40, 2, 1, 1, 8, 0, 0, 0, 0, 2, 0};
    info.colors[1] = DIB_QUAD{0, 0, 0xFF, 0};
    const uint8_t bits[4] = {1, 0, 0, 0};
    ASSERT_EQ(dib.SetBitmap(&info, bits), 1);
    EXPECT_EQ(dib.GetInfo().header.sizeImage, 4u);
    DIB_LOGPALETTE log;
    InitLogPalette(&log);
    log.count = 2;
    log.entries[1] = DIB_PALETTE_ENTRY{0, 0xFF, 0, 0};
    EXPECT_EQ(dib.SetPalette(&log), 2);
    uint32_t rgb = 0;
    dib.GetPixelRgb(0, 0, &rgb);
    EXPECT_EQ(rgb, 0x00FF00u);
    const DIB_QUAD table[2] = {{0, 0, 0, 0}, {0xFF, 0, 0, 0}};
    EXPECT_EQ(dib.SetColorTable(2, table), 2);
    dib.GetPixelRgb(0, 0, &rgb);
    EXPECT_EQ(rgb, 0x0000FFu);
    log.count = 0;
    EXPECT_EQ(dib.SetPalette(&log), 0);   // refused: a palette from the table again
    ASSERT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPalette()->entries[1].blue, 0xFF);
}
