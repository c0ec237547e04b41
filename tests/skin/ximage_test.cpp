// The decoded image record: row lengths and where the row table points.
#include <gtest/gtest.h>

#include <cstring>

#include "base/memory.h"
#include "skin/ximage.h"

TEST(XImage, RowBytesFollowTheDepth) {
    struct Case {
        int width, bits, expect;
    } cases[] = {
        {3, 24, 12}, {1, 24, 4}, {5, 8, 8}, {0, 24, 0}, {7, 1, 4}, {33, 1, 8}, {9, 4, 8},
        {3, 16, 8},  {3, 32, 12}, {3, 48, 20}, {3, 64, 24}, {5, 2, 0}, {5, 3, 0}, {5, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcRowBytes(c.width, c.bits), c.expect) << c.width << "x" << c.bits;
}

namespace {

// A row block of the given layout: table, optional 40-byte header and palette, rows.
XIMAGE MakeImage(int w, int h, int bits, bool dibHeader, uint32_t usedColors = 0) {
    XIMAGE img{};
    img.width = w;
    img.height = h;
    img.bitsPerPixel = bits;
    img.format = bits <= 8 ? XIMAGE_FORMAT_INDEXED : XIMAGE_FORMAT_BGR;
    img.hasDibHeader = dibHeader ? 1 : 0;
    size_t palette = bits <= 8 ? 4u * (usedColors ? usedColors : (1u << bits)) : 0;
    size_t size = sizeof(uint8_t*) * h + (dibHeader ? 40 + palette : 0) + size_t(CalcRowBytes(w, bits)) * h;
    img.rowBlock = static_cast<uint8_t*>(MemAlloc(size));
    std::memset(img.rowBlock, 0, size);
    if (dibHeader) std::memcpy(GetImageFirstRow(&img) + 32, &usedColors, 4);
    return img;
}

}  // namespace

TEST(XImage, RowTableFollowsTheFlags) {
    const int w = 5, h = 4, len = CalcRowBytes(w, 24);
    struct Case {
        bool reversed, dib;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        XIMAGE img = MakeImage(w, h, 24, c.dib);
        img.reversed = c.reversed;
        BuildRowTable(&img);
        uint8_t* rows = GetImageFirstRow(&img) + (c.dib ? 40 : 0);
        EXPECT_EQ(GetImageFirstRow(&img), img.rowBlock + sizeof(uint8_t*) * h);
        for (int k = 0; k < h; ++k) {
            int memRow = c.reversed ? h - 1 - k : k;
            EXPECT_EQ(GetImageRowTable(&img)[k], rows + memRow * len) << c.reversed << c.dib << k;
        }
        FreeDecodedImage(&img);
        EXPECT_EQ(img.rowBlock, nullptr);
    }
    // Both flags: the table is left as it is.
    XIMAGE img = MakeImage(w, h, 24, true);
    img.reversed = 1;
    BuildRowTable(&img);
    for (int k = 0; k < h; ++k) EXPECT_EQ(GetImageRowTable(&img)[k], nullptr);
    FreeDecodedImage(&img);
}

TEST(XImage, PaletteSitsBetweenHeaderAndRows) {
    XIMAGE img = MakeImage(3, 2, 8, true, 16);
    EXPECT_EQ(GetPaletteColorCount(&img), 16);
    EXPECT_EQ(GetBitmapInfoSize(&img), 40 + 64);
    BuildRowTable(&img);
    EXPECT_EQ(GetImageRowTable(&img)[0], GetImageFirstRow(&img) + 40 + 64);
    FreeDecodedImage(&img);

    // A header claiming more colours than 8 bits hold is not believed.
    XIMAGE bad = MakeImage(3, 2, 8, true, 0);
    uint32_t huge = 100000;
    std::memcpy(GetImageFirstRow(&bad) + 32, &huge, 4);
    EXPECT_EQ(GetPaletteColorCount(&bad), 256);
    FreeDecodedImage(&bad);

    XIMAGE rgb{};
    rgb.bitsPerPixel = 24;
    EXPECT_EQ(GetPaletteColorCount(&rgb), 0);
}

TEST(XImage, FlipListsRowsInReverseMemoryOrder) {
    XIMAGE img = MakeImage(2, 3, 24, false);
    BuildRowTable(&img);
    uint8_t* top = GetImageRowTable(&img)[0];
    FlipRowTable(&img);
    EXPECT_EQ(img.reversed, 1);
    // Rebuilt in reverse memory order, then turned round once more.
    EXPECT_EQ(GetImageRowTable(&img)[0], top);
    // Any later pixel operation rebuilds it after the flag.
    BuildRowTable(&img);
    EXPECT_EQ(GetImageRowTable(&img)[2], top);
    FreeDecodedImage(&img);
}

TEST(XImage, FreeingAnEmptyRecordChangesNothing) {
    XIMAGE img{};
    img.width = 7;
    FreeDecodedImage(&img);
    EXPECT_EQ(img.width, 7);
    EXPECT_EQ(img.rowBlock, nullptr);
    EXPECT_EQ(img.bitmap, nullptr);

    // A bitmap record gives its bitmap back.
    img.bitmap = CreateDibSection24(4, 4, nullptr);
    FreeDecodedImage(&img);
    EXPECT_EQ(img.bitmap, nullptr);
}
