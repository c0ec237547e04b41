/*
 * Turns one pixel of a bitmap row into 0x00RRGGBB and back. MakeDibPixelLayout settles depth,
 * colour table and channel masks once; ReadDibPixel and WriteDibPixel then take that layout for
 * each pixel and check neither x nor the row's length. The layout points at the caller's colour
 * table without copying it, so the table must outlive it.
 */
#include "skin/dib_pixels.h"

#include "base/byte_order.h"

namespace {

int LowestBit(uint32_t mask) {
    int shift = 0;
    while (shift < 32 && !((mask >> shift) & 1)) ++shift;
    return shift;
}

// One mask channel of a pixel, widened to 8 bits.
uint8_t Channel(uint32_t value, uint32_t mask) {
    // LowestBit gives 32 for an empty mask, and shifting a 32-bit value that far is undefined, so
    // this test must come first.
    if (!mask) return 0;
    const int shift = LowestBit(mask);
    const uint32_t m = mask >> shift;
    // With mask 0x7C00 m is 31: a stored 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    return static_cast<uint8_t>(((value >> shift) & m) * 255 / m);
}

// An 8-bit channel narrowed into a mask, rounded.
uint32_t Pack(uint32_t c, uint32_t mask) {
    if (!mask) return 0;
    const int shift = LowestBit(mask);
    const uint32_t m = mask >> shift;
    // Going back, 131 gives (131 * 31 + 127) / 255 = 16, the value Channel started from.
    return ((c * m + 127) / 255) << shift & mask;
}

}  // namespace

DibPixelLayout MakeDibPixelLayout(int bits, const uint8_t* quads, int colors, bool bitFields) {
    DibPixelLayout l;
    l.bits = bits;
    l.quads = quads;
    l.colors = colors;
    if (bitFields && quads && colors >= 3 && (bits == 16 || bits == 32)) {
        for (int i = 0; i < 3; ++i) l.masks[i] = ReadLe32(quads + 4 * i);
    } else if (bits == 16) {
        l.masks[0] = 0x7C00, l.masks[1] = 0x03E0, l.masks[2] = 0x001F;
    } else if (bits == 32) {
        l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF;
    }
    return l;
}

uint32_t ReadDibPixel(const DibPixelLayout& l, const uint8_t* row, int x) {
    if (l.bits <= 8) {
        const int perByte = 8 / l.bits;
        // The leftmost pixel sits in the high bits: at 4 bits a pixel, x = 0 shifts by 4 and x = 1
        // by 0.
        const int shift = 8 - l.bits * (x % perByte + 1);
        const int i = (row[x / perByte] >> shift) & ((1 << l.bits) - 1);
        // A pixel can hold an index past the end of a shortened table; it reads as black.
        if (!l.quads || i >= l.colors) return 0;
        const uint8_t* q = l.quads + 4 * i;
        return uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    }
    if (l.bits == 24) return uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
    const uint32_t v = l.bits == 16 ? ReadLe16(row + 2 * x) : ReadLe32(row + 4 * x);
    return uint32_t{Channel(v, l.masks[0])} << 16 | uint32_t{Channel(v, l.masks[1])} << 8 | Channel(v, l.masks[2]);
}

void WriteDibPixel(const DibPixelLayout& l, uint8_t* row, int x, uint32_t rgb) {
    if (l.bits <= 8) {
        const int perByte = 8 / l.bits;
        const int shift = 8 - l.bits * (x % perByte + 1);
        const int mask = (1 << l.bits) - 1;
        const int index = NearestDibColor(l.quads, l.colors, rgb) & mask;
        uint8_t& b = row[x / perByte];
        // Clears and sets this pixel's bits alone, as up to seven neighbours share the byte.
        b = static_cast<uint8_t>((b & ~(mask << shift)) | (index << shift));
        return;
    }
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, bl = rgb & 0xFF;
    if (l.bits == 24) {
        row[3 * x] = static_cast<uint8_t>(bl);
        row[3 * x + 1] = static_cast<uint8_t>(g);
        row[3 * x + 2] = static_cast<uint8_t>(r);
        return;
    }
    const uint32_t v = Pack(r, l.masks[0]) | Pack(g, l.masks[1]) | Pack(bl, l.masks[2]);
    if (l.bits == 16) WriteLe16(row + 2 * x, static_cast<uint16_t>(v));
    else WriteLe32(row + 4 * x, v);
}

int NearestDibColor(const uint8_t* quads, int colors, uint32_t rgb) {
    if (!quads || colors <= 0) return 0;
    const long r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 0;
    long bestDistance = -1;
    for (int k = 0; k < colors; ++k) {
        const uint8_t* q = quads + 4 * k;
        const long dr = r - q[2], dg = g - q[1], db = b - q[0];
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal entries; -1 means nothing has been
        // measured yet.
        if (bestDistance < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
            if (d == 0) break;
        }
    }
    return best;
}
