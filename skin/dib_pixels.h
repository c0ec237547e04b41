#pragma once
// Pixels of a device-independent bitmap's rows at any BMP depth (1, 4, 8 with a colour
// table; 16 and 32 with channel masks; 24), read and written as 0x00RRGGBB. The DIB
// section class and the pixel map both draw through 24-bit surfaces with them.
#include <cstdint>

struct DibPixelLayout {
    int bits = 24;
    const uint8_t* quads = nullptr;  // colour table: blue, green, red, reserved
    int colors = 0;                  // entries in it
    uint32_t masks[3] = {0, 0, 0};   // red, green, blue of 16- and 32-bit pixels
};

// The layout of a depth: the colour table (depth <= 8), the masks stored in its first
// three entries for bit fields, else 5-5-5 (16 bits) and 8-8-8 (32 bits).
DibPixelLayout MakeDibPixelLayout(int bits, const uint8_t* quads, int colors, bool bitFields);
uint32_t ReadDibPixel(const DibPixelLayout& layout, const uint8_t* row, int x);
// Indexed depths take the nearest colour of the table.
void WriteDibPixel(const DibPixelLayout& layout, uint8_t* row, int x, uint32_t rgb);
// The entry of a colour table nearest to rgb (the first of equals); 0 for an empty one.
int NearestDibColor(const uint8_t* quads, int colors, uint32_t rgb);
