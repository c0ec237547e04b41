#pragma once
// The decoded image record every picture of the toolkit is held in: either a bitmap
// object, or one heap block that starts with a table of row pointers and holds the
// rows (or a bitmap header, its palette and the rows) behind it. Records are copied
// by value; only the owner of the block frees it.
#include <cstdint>

#include "skin/gdi.h"

enum XIMAGE_FORMAT : int32_t {
    XIMAGE_FORMAT_RGB = 0,      // 3 bytes R, G, B; image row y = table entry y
    XIMAGE_FORMAT_RGBA = 1,     // 4 bytes R, G, B, A; entry y
    XIMAGE_FORMAT_RGB555 = 4,   // u16 5-5-5; entry height-1-y
    XIMAGE_FORMAT_INDEXED = 8,  // palette index into the palette behind the header; entry height-1-y
    XIMAGE_FORMAT_BGR = 9,      // B, G, R (and a fourth byte at 32 bits); entry height-1-y
};

struct XIMAGE {
    HBITMAP bitmap;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t format;           // XIMAGE_FORMAT
    uint16_t reversed;        // the table lists rows in reverse memory order
    uint16_t hasDibHeader;    // rows follow a 40-byte header and its palette
    uint8_t* rowBlock;        // MemAlloc block: row table, then the rows
};

// Bytes per row, padded to 4; 0 for a depth other than 1, 4, 8, 16, 24, 32, 48, 64.
int CalcRowBytes(int width, int bitsPerPixel);

// Puts the row table where the record's layout says it is; runs before every pixel
// operation.
void BuildRowTable(XIMAGE* image);
// Marks the rows as listed in reverse memory order and rebuilds the table.
void FlipRowTable(XIMAGE* image);
// Frees the bitmap or the row block and clears it; an empty record is left alone.
void FreeDecodedImage(XIMAGE* image);

uint8_t** GetImageRowTable(const XIMAGE* image);
// Where the table ends: the first byte behind it.
uint8_t* GetImageFirstRow(const XIMAGE* image);
int GetImageWidth(const XIMAGE* image);
int GetImageBitsPerPixel(const XIMAGE* image);
// Palette colours behind the header: 0 above 8 bits, else the header's used-colour
// count (at most 2^bits) or 2^bits.
int GetPaletteColorCount(const XIMAGE* image);
// 40 + 4 × palette colours.
int GetBitmapInfoSize(const XIMAGE* image);
