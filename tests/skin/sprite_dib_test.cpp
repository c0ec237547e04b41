// Sprite sheets (cells copied, keyed and blended into memory contexts) and the DIB
// section class (colour entries, row lengths, BMP files of several depths, palettes).
#include <gtest/gtest.h>

#include <climits>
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

// A cell-sized region of any context into a new 24-bit section held by the target.
TEST(SpriteSheet, CopyCellToDib) {
    SpriteSheet sheet;
    Target source(30, 10, 0x000000);
    source.set(12, 3, 0xABCDEF);
    HDC target = CreateCompatibleDC(nullptr);
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(sheet.CopyCellToDib(target, source.dc, 10, 0, &bits), nullptr) << "no cells before a bitmap";
    EXPECT_EQ(bits, nullptr);
    ASSERT_EQ(sheet.AttachBitmap(MakeSheet(), 10, 0, kKey), 1);
    HBITMAP dib = sheet.CopyCellToDib(target, source.dc, 10, 0, &bits);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(target->bitmap, dib) << "selected into the target";
    EXPECT_EQ(dib->width, 10);
    EXPECT_EQ(dib->height, 10);
    EXPECT_EQ(dib->bitsPerPixel, 24);
    EXPECT_EQ(bits, dib->bits);
    const uint8_t* p = dib->rows[3] + 3 * 2;
    EXPECT_EQ(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], 0xABCDEFu) << "(12, 3) of the source at (2, 3)";
    EXPECT_EQ(dib->bits + static_cast<size_t>(dib->stride) * 9, dib->rows[0]) << "bottom-up";
    EXPECT_EQ(sheet.CopyCellToDib(nullptr, source.dc, 0, 0, nullptr), nullptr);
    DeleteDC(target);
    EXPECT_TRUE(DeleteObject(dib));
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

namespace {

// A section of `bits` per pixel whose colour table (when it has one) is `table`.
HBITMAP MakeSection(int w, int h, int bits, const std::vector<uint32_t>& table) {
    HBITMAP bmp = CreateDibSectionBits(w, h, bits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    if (!table.empty()) {
        EXPECT_EQ(SetDIBColorTable(dc, 0, static_cast<UINT>(table.size()), table.data()), table.size());
    }
    DeleteDC(dc);
    return bmp;
}

// Writes pixel (x, y) (row 0 on top) of a section as its depth stores it: an index
// for 8 bits or fewer, 5-5-5 for 16, B, G, R(, 0) for 24 and 32.
void PutSectionPixel(HBITMAP bmp, int x, int y, uint32_t value) {
    uint8_t* row = bmp->rows[y];
    const int bits = bmp->bitsPerPixel;
    if (bits <= 8) {
        const int perByte = 8 / bits, shift = 8 - bits * (x % perByte + 1);
        uint8_t& b = row[x / perByte];
        b = static_cast<uint8_t>((b & ~(((1 << bits) - 1) << shift)) | (value << shift));
    } else if (bits == 16) {
        row[2 * x] = value & 0xFF;
        row[2 * x + 1] = (value >> 8) & 0xFF;
    } else {
        const int step = bits / 8;
        row[step * x] = value & 0xFF;
        row[step * x + 1] = (value >> 8) & 0xFF;
        row[step * x + 2] = (value >> 16) & 0xFF;
    }
}

}  // namespace

// Every section depth comes over with its colours; the pixels of the top row, the
// last in memory, are read within the bitmap (this overran with 8 bits and fewer).
TEST(DibSection, FromABitmapOfEveryDepth) {
    const std::vector<uint32_t> table16 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA,
                                           0x808080, 0xFFFFFF, 0x010203, 0x0A0B0C, 0x111111, 0x222222,
                                           0x333333, 0x444444, 0x555555, 0x666666};
    struct Case {
        int bits;
        uint32_t stored[3];   // pixels 0..2 of the top row, as the depth keeps them
        uint32_t rgb[3];      // the colours they are
        int entries;
    } cases[] = {
        {1, {1, 0, 1}, {0xFF0000, 0x000000, 0xFF0000}, 2},
        {4, {4, 15, 5}, {0x123456, 0x666666, 0xFEDCBA}, 16},
        {8, {3, 9, 4}, {0x0000FF, 0x0A0B0C, 0x123456}, 256},
        {16, {0x7C00, 0x03E0, 0x4210}, {0xFF0000, 0x00FF00, 0x838383}, 0},
        {24, {0x123456, 0xABCDEF, 0x000001}, {0x123456, 0xABCDEF, 0x000001}, 0},
        {32, {0x123456, 0xABCDEF, 0x000001}, {0x123456, 0xABCDEF, 0x000001}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const int n = c.bits == 1 ? 2 : 16;
        HBITMAP bmp = MakeSection(3, 2, c.bits,
                                  c.bits <= 8 ? std::vector<uint32_t>(table16.begin(), table16.begin() + n)
                                              : std::vector<uint32_t>{});
        for (int x = 0; x < 3; ++x) PutSectionPixel(bmp, x, 0, c.stored[x]);
        CDIBSectionLite dib;
        ASSERT_EQ(dib.SetBitmapFromHandle(bmp, nullptr), 1);
        EXPECT_EQ(dib.GetInfo().header.bitCount, c.bits);
        EXPECT_EQ(dib.GetInfo().header.sizeImage, static_cast<uint32_t>(BytesPerLine(3, c.bits) * 2));
        EXPECT_EQ(dib.GetColorEntries(), c.entries);
        for (int x = 0; x < 3; ++x) {
            uint32_t rgb = 0;
            ASSERT_TRUE(dib.GetPixelRgb(x, 0, &rgb));
            EXPECT_EQ(rgb, c.rgb[x]) << "pixel " << x;
        }
        // Drawn as 24-bit pixels.
        Target t(3, 2, 0xFFFFFF);
        ASSERT_EQ(dib.Draw(t.dc, 0, 0, 0), 1);
        EXPECT_EQ(t.at(1, 0), c.rgb[1]);
        CDIBSectionLite info;
        EXPECT_EQ(info.ReadDibInfo(nullptr, bmp), c.entries);
        EXPECT_EQ(info.GetInfo().header.bitCount, c.bits);
        DeleteObject(bmp);
    }
}

// Drawing into the memory context of a section of any depth reaches the section: a
// changed pixel in the depth's own form (the nearest colour of its table), the
// untouched ones as they were.
TEST(DibSection, TheMemoryContextKeepsTheDrawingAtEveryDepth) {
    const std::vector<uint32_t> table = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    struct Case {
        int bits;
        uint32_t drawn[2];   // what pixels 0 and 1 of the top row get
        uint32_t kept[2];    // what the section then holds there
    } cases[] = {
        {1, {0xFFFFFF, 0xF0F0F0}, {0xFFFFFF, 0xFFFFFF}},
        {4, {0xFF0000, 0x7A7A80}, {0xFF0000, 0x808080}},
        {8, {0x0000FF, 0x10F010}, {0x0000FF, 0x00FF00}},
        {16, {0xFF0000, 0x00FF00}, {0xFF0000, 0x00FF00}},
        {24, {0x123456, 0xABCDEF}, {0x123456, 0xABCDEF}},
        {32, {0x123456, 0xABCDEF}, {0x123456, 0xABCDEF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const size_t n = c.bits == 1 ? 2 : table.size();
        HBITMAP bmp = MakeSection(3, 2, c.bits, c.bits <= 8 ? std::vector<uint32_t>(table.begin(), table.begin() + n)
                                                            : std::vector<uint32_t>{});
        CDIBSectionLite dib;
        ASSERT_EQ(dib.SetBitmapFromHandle(bmp, nullptr), 1);
        DeleteObject(bmp);
        uint32_t untouched = 0;
        ASSERT_TRUE(dib.GetPixelRgb(2, 1, &untouched));
        HDC dc = dib.GetMemoryDC(nullptr, 1);
        ASSERT_NE(dc, nullptr);
        Target paint(2, 1, 0);
        paint.set(0, 0, c.drawn[0]);
        paint.set(1, 0, c.drawn[1]);
        ASSERT_TRUE(BitBlt(dc, 0, 0, 2, 1, paint.dc, 0, 0));
        EXPECT_EQ(dib.ReleaseMemoryDC(), 1);
        for (int x = 0; x < 2; ++x) {
            uint32_t rgb = 0;
            ASSERT_TRUE(dib.GetPixelRgb(x, 0, &rgb));
            EXPECT_EQ(rgb, c.kept[x]) << "pixel " << x;
        }
        uint32_t after = 1;
        ASSERT_TRUE(dib.GetPixelRgb(2, 1, &after));
        EXPECT_EQ(after, untouched);
        EXPECT_EQ(dib.ReleaseMemoryDC(), 0) << "released once";
    }
}

TEST(DibSection, ABitmapThatCannotBeReadIsRefused) {
    // A depth no section has, and a depth whose rows would be longer than the bitmap's.
    HBITMAP two = CreateDibSectionBits(4, 2, 8, nullptr);
    two->bitsPerPixel = 2;
    HBITMAP wide = CreateDibSection24(4, 2, nullptr);
    wide->bitsPerPixel = 32;
    for (HBITMAP bmp : {two, wide}) {
        CDIBSectionLite dib;
        EXPECT_EQ(dib.SetBitmapFromHandle(bmp, nullptr), 0);
        EXPECT_FALSE(dib.HasSection());
        EXPECT_EQ(dib.ReadDibInfo(nullptr, bmp), 0);
        DeleteObject(bmp);
    }
    CDIBSectionLite none;
    EXPECT_EQ(none.SetBitmapFromHandle(nullptr, nullptr), 0);
}

// A palette given with a bitmap becomes its colour table, and every pixel keeps its
// colour through the new indices.
TEST(DibSection, APaletteGivenWithABitmapKeepsItsColours) {
    std::vector<uint32_t> table(16);
    for (int i = 0; i < 16; ++i) table[i] = static_cast<uint32_t>(i * 0x100F01 & 0xFFFFFF);
    HBITMAP bmp = MakeSection(4, 1, 4, table);
    for (int x = 0; x < 4; ++x) PutSectionPixel(bmp, x, 0, static_cast<uint32_t>(3 * x + 1));
    DIB_PALETTE_OBJECT reversed{};
    reversed.count = 16;
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = table[15 - i];
        reversed.entries[i] = DIB_PALETTE_ENTRY{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                                static_cast<uint8_t>(c), 0};
    }
    CDIBSectionLite dib;
    ASSERT_EQ(dib.SetBitmapFromHandle(bmp, &reversed), 1);
    EXPECT_EQ(dib.GetInfo().colors[0].red, reversed.entries[0].red);
    EXPECT_EQ(dib.GetInfo().colors[15].blue, reversed.entries[15].blue);
    for (int x = 0; x < 4; ++x) {
        uint32_t rgb = 0;
        dib.GetPixelRgb(x, 0, &rgb);
        EXPECT_EQ(rgb, table[3 * x + 1]) << x;
    }
    EXPECT_EQ(dib.GetBits()[0] >> 4, 15 - 1) << "index 1 is entry 14 of the reversed table";
    DeleteObject(bmp);
}

// A section handed its own palette keeps its colours: the palette is copied before
// the section lets go of it, through either setter.
TEST(DibSection, ItsOwnPaletteHandedBackKeepsItsColours) {
    std::vector<uint32_t> table(16);
    for (int i = 0; i < 16; ++i) table[i] = static_cast<uint32_t>(i * 0x0F0F0F);
    HBITMAP bmp = MakeSection(4, 1, 4, table);
    for (int x = 0; x < 4; ++x) PutSectionPixel(bmp, x, 0, static_cast<uint32_t>(x + 2));
    CDIBSectionLite dib;
    ASSERT_EQ(dib.SetBitmapFromHandle(bmp, nullptr), 1);
    ASSERT_NE(dib.GetPalette(), nullptr);
    const DIB_PALETTE_OBJECT before = *dib.GetPalette();

    ASSERT_EQ(dib.SetBitmapFromHandle(bmp, dib.GetPalette()), 1);
    ASSERT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(std::memcmp(dib.GetPalette()->entries, before.entries, sizeof before.entries), 0);
    for (int x = 0; x < 4; ++x) {
        uint32_t rgb = 0;
        dib.GetPixelRgb(x, 0, &rgb);
        EXPECT_EQ(rgb, table[x + 2]) << x;
    }

    EXPECT_EQ(dib.SetPaletteFromHandle(dib.GetPalette()), 16);
    ASSERT_NE(dib.GetPalette(), nullptr);
    EXPECT_EQ(dib.GetPalette()->count, 16);
    EXPECT_EQ(std::memcmp(dib.GetPalette()->entries, before.entries, sizeof before.entries), 0);
    DeleteObject(bmp);
}

// The mask and cell copies work on 24-bit pixels: other depths are refused there,
// and a sheet takes such a bitmap as its 24-bit copy (this overran in the mask).
TEST(SpriteSheet, SectionsOfOtherDepthsAreReadThroughTheirColours) {
    HBITMAP eight = MakeSection(6, 3, 8, {0xFF00FF, 0x00FF00, 0x0000FF});
    HDC src = CreateCompatibleDC(nullptr);
    SelectObject(src, eight);
    Target t(6, 3, 0x808080);
    EXPECT_EQ(StretchBltRop(t.dc, 0, 0, 6, 3, src, 0, 0, 6, 3, SRCCOPY), FALSE);
    EXPECT_EQ(StretchBltRop(src, 0, 0, 6, 3, t.dc, 0, 0, 6, 3, SRCINVERT), FALSE);
    EXPECT_EQ(t.at(0, 0), 0x808080u);
    DeleteDC(src);

    // Two 3 × 3 cells: green with a key pixel in the middle, then blue.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) PutSectionPixel(eight, x, y, x < 3 ? (x == 1 && y == 1 ? 0 : 1) : 2);
    SpriteSheet sheet;
    ASSERT_EQ(sheet.AttachBitmap(eight, 3, 0, kKey), 1);   // the sheet owns it now
    EXPECT_EQ(sheet.GetCellCount(), 2);
    EXPECT_EQ(sheet.DrawCellAt(t.dc, POINT{0, 0}, 0, SPRITE_KEYED), 1);
    EXPECT_EQ(t.at(0, 0), 0x00FF00u);
    EXPECT_EQ(t.at(1, 1), 0x808080u) << "the key stays transparent";
    EXPECT_EQ(sheet.DrawCellAt(t.dc, POINT{3, 0}, 1, SPRITE_COPY), 1);
    EXPECT_EQ(t.at(4, 2), 0x0000FFu);

    HBITMAP odd = CreateDibSectionBits(6, 3, 8, nullptr);
    odd->bitsPerPixel = 2;
    EXPECT_EQ(sheet.AttachBitmap(odd, 3, 0, kKey), 0);
    EXPECT_FALSE(sheet.IsLoaded());
    DeleteObject(odd);
}

// Percentages outside 0..100 are kept to them; a 50 % blend halves each byte before
// the sum (odd bytes tell it from the weighted form: 129 and 255 give 191, not 192;
// 127 and 255 give 190, not 191).
TEST(SpriteSheet, BlendPercentIsKeptInsideAndHalvesBeforeTheSum) {
    SpriteSheet sheet;
    ASSERT_EQ(sheet.AttachBitmap(MakeSheet(), 10, 0, kKey), 1);
    struct Case {
        int percent;
        uint32_t target, cell;
    } cases[] = {{150, 0x808080, 0x00FF00}, {1000, 0x808080, 0x00FF00}, {-20, 0x808080, 0x808080},
                 {50, 0x818181, 0x40BF40}, {50, 0x7F7F7F, 0x3FBE3F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Target t(10, 10, c.target);
        sheet.DrawBlended(t.dc, POINT{0, 0}, 1, 0, c.percent);
        EXPECT_EQ(t.at(1, 1), c.cell);
        EXPECT_EQ(t.at(4, 4), c.target) << "the key leaves the target alone";
    }
}

namespace {

// A sheet of 3 × 3 cells, 2 × 2 pixels each, cell (c, r) in colour kNine[r][c]; the
// top-left pixel of the middle cell is the key.
const uint32_t kNine[3][3] = {{0x100000, 0x200000, 0x300000},
                              {0x001000, 0x002000, 0x003000},
                              {0x000010, 0x000020, 0x000030}};

HBITMAP MakeNineSheet(int columns, int rows) {
    HBITMAP bmp = CreateDibSection24(2 * columns, 2 * rows, nullptr);
    for (int y = 0; y < 2 * rows; ++y)
        for (int x = 0; x < 2 * columns; ++x) {
            const bool key = columns == 3 && rows == 3 && x == 2 && y == 2;
            PutSectionPixel(bmp, x, y, key ? 0xFF00FF : kNine[y / 2][x / 2]);
        }
    return bmp;
}

}  // namespace

TEST(SpriteSheet, NineSlicePiecesModesAndEdges) {
    const uint32_t back = 0x777777;
    // 3 × 3 cells into 10 × 8: corners at the cell size, edges and middle stretched.
    {
        SpriteSheet sheet;
        ASSERT_EQ(sheet.AttachBitmap(MakeNineSheet(3, 3), 2, 2, kKey), 1);
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            Target t(14, 12, back);
            const RECT r{1, 1, 11, 9};
            ASSERT_EQ(sheet.DrawNineSlice(t.dc, &r, mode), 1);
            const struct {
                int x, y, column, row;
            } probes[] = {{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 1, 1, 0}, {8, 2, 1, 0}, {9, 1, 2, 0}, {10, 2, 2, 0},
                          {1, 3, 0, 1}, {10, 6, 2, 1}, {5, 5, 1, 1}, {1, 7, 0, 2}, {6, 8, 1, 2}, {10, 8, 2, 2}};
            for (const auto& p : probes)
                EXPECT_EQ(t.at(p.x, p.y), kNine[p.row][p.column]) << p.x << "," << p.y;
            // The key pixel of the middle cell lands on its stretched top-left corner.
            EXPECT_EQ(t.at(3, 3), mode == 1 ? back : 0xFF00FFu);
            EXPECT_EQ(t.at(0, 0), back);
            EXPECT_EQ(t.at(11, 9), back) << "nothing beyond the rectangle";
        }
        // Exactly two cells wide: the middle at the cell size, the right column a cell
        // further; narrower: no middle, the right column pulled in.
        Target two(12, 6, back);
        RECT r{0, 0, 4, 4};
        sheet.DrawNineSlice(two.dc, &r, 0);
        EXPECT_EQ(two.at(2, 0), kNine[0][1]);
        EXPECT_EQ(two.at(4, 0), kNine[0][2]);
        Target narrow(12, 6, back);
        r = RECT{0, 0, 3, 3};
        sheet.DrawNineSlice(narrow.dc, &r, 0);
        EXPECT_EQ(narrow.at(0, 0), kNine[0][0]);
        EXPECT_EQ(narrow.at(1, 0), kNine[0][2]) << "right column at 2 + (3 - 4)";
        EXPECT_EQ(sheet.DrawNineSlice(two.dc, nullptr, 0), 0);

        // Rectangles at the int limits: the pieces are placed in 64 bits, the far
        // corner lands at the rectangle's corner, and pieces too large for a copy are
        // left out.
        struct Probe {
            int x, y;
            uint32_t rgb;
        };
        const struct {
            const char* name;
            RECT r;
            int changed;
            std::vector<Probe> probes;
        } limits[] = {
            {"from INT_MIN both ways: the far corner", {INT_MIN, INT_MIN, 12, 12}, 4,
             {{10, 10, kNine[2][2]}, {11, 11, kNine[2][2]}}},
            // The middle shows its key pixel, the cell's top-left, stretched over all.
            {"up to INT_MAX: the edges and the middle stretched over the surface", {0, 0, INT_MAX, INT_MAX}, 144,
             {{0, 0, kNine[0][0]}, {5, 0, kNine[0][1]}, {0, 5, kNine[1][0]}, {5, 5, 0xFF00FF}}},
            {"the whole range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, {}},
        };
        for (const auto& c : limits) {
            SCOPED_TRACE(c.name);
            Target t(12, 12, back);
            ASSERT_EQ(sheet.DrawNineSlice(t.dc, &c.r, 0), 1);
            int changed = 0;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x) changed += t.at(x, y) != back;
            EXPECT_EQ(changed, c.changed);
            for (const Probe& p : c.probes) EXPECT_EQ(t.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
        }
    }
    // One column: only column 0 in each row, stretched over the rows' heights.
    {
        SpriteSheet sheet;
        ASSERT_EQ(sheet.AttachBitmap(MakeNineSheet(1, 3), 2, 2, kKey), 1);
        Target t(12, 12, back);
        const RECT r{0, 0, 8, 8};
        sheet.DrawNineSlice(t.dc, &r, 0);
        EXPECT_EQ(t.at(1, 0), kNine[0][0]);
        EXPECT_EQ(t.at(1, 4), kNine[1][0]);
        EXPECT_EQ(t.at(1, 7), kNine[2][0]);
        EXPECT_EQ(t.at(2, 4), back) << "the one column keeps the cell width";
    }
    // One cell: drawn once at the top-left in the mode asked for.
    {
        SpriteSheet sheet;
        HBITMAP one = CreateDibSection24(2, 2, nullptr);
        for (int i = 0; i < 4; ++i) PutSectionPixel(one, i % 2, i / 2, i == 3 ? 0xFF00FF : 0x00AA00);
        ASSERT_EQ(sheet.AttachBitmap(one, 2, 2, kKey), 1);
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode);
            Target t(8, 8, back);
            const RECT r{3, 3, 8, 8};
            ASSERT_EQ(sheet.DrawNineSlice(t.dc, &r, mode), 1);
            EXPECT_EQ(t.at(3, 3), 0x00AA00u);
            EXPECT_EQ(t.at(4, 4), mode == 1 ? back : 0xFF00FFu) << "the key in mode 1";
            EXPECT_EQ(t.at(5, 5), back) << "not stretched";
        }
    }
}
