/*
 * Turns image pixels of five storage formats into rows of B, G, R bytes or 16-bit 5-5-5 pixels,
 * one rectangle at a time. Each copy or blend routine first checks the image's format and returns
 * without drawing if it is not its own. Prepare then clips the rectangle against the image and
 * builds the image's row table, which ImageRow needs for finding rows. Walk steps through the
 * clipped rows and hands each pixel pair to the routine's small function, which writes the target
 * or leaves it as it was; Copy555To555 moves whole rows instead. BlitToRows chooses among the B,
 * G, R routines only, so the 5-5-5 ones are called directly.
 */
#include "skin/blit.h"

#include <cstring>

namespace {

// A COLORREF holds red in its lowest byte, then green, then blue, the reverse of the B, G, R byte
// order in the rows.
inline uint8_t KeyRed(COLORREF k) { return k & 0xFF; }
inline uint8_t KeyGreen(COLORREF k) { return (k >> 8) & 0xFF; }
inline uint8_t KeyBlue(COLORREF k) { return (k >> 16) & 0xFF; }

// t + floor((s − t) × a / 256), kept to 8 bits.
inline uint8_t Mix(int t, int s, int a) { return static_cast<uint8_t>(t + (((s - t) * a) >> 8)); }

// Built from single bytes, so the row address needs no alignment and the low byte comes first
// whatever the host's byte order.
inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Write16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The part of the rectangle that both the image and the row table can give, with
// the image rows in screen order. False when nothing is left.
struct Span {
    int left, top, width, height, sx, sy;
};

// Fills s only when it returns true. Example: rect.left 10, rect.right 20 and sx -3 give left 13,
// source column 0 and width 7; an image 5 wide cuts the width to 5.
bool Prepare(XIMAGE* image, uint8_t** target, const RECT& rect, int sx, int sy, Span* s) {
    if (!image || !target || !image->rowBlock || rect.left >= rect.right || rect.top >= rect.bottom) return false;
    BuildRowTable(image);
    // In 64 bits: a source point near INT_MIN moves the target that far.
    int64_t left = rect.left, top = rect.top, x = sx, y = sy;
    // A source point before the image moves the target instead of reading before a row.
    if (x < 0) {
        left -= x;
        x = 0;
    }
    if (y < 0) {
        top -= y;
        y = 0;
    }
    int64_t width = rect.right - left, height = rect.bottom - top;
    // A source point at or beyond the image's right edge makes this zero or negative, which the
    // test below turns into "nothing to draw".
    if (width > image->width - x) width = image->width - x;
    if (height > image->height - y) height = image->height - y;
    // The row table carries no size, so only negative target positions can be refused here;
    // keeping right and bottom inside the target is up to the caller.
    if (width <= 0 || height <= 0 || left < 0 || top < 0) return false;
    // All of it now lies between the rectangle's corners and inside the image.
    s->left = static_cast<int>(left);
    s->top = static_cast<int>(top);
    s->sx = static_cast<int>(x);
    s->sy = static_cast<int>(y);
    s->width = static_cast<int>(width);
    s->height = static_cast<int>(height);
    return true;
}

// Table entry of image row y: top-down for formats 0 and 1, bottom-up otherwise.
inline const uint8_t* ImageRow(const XIMAGE* image, int y) {
    // Relies on Prepare having built the table. In a bottom-up image 4 rows high, screen row 0 is
    // table entry 3.
    uint8_t** table = GetImageRowTable(image);
    const bool topDown = image->format == XIMAGE_FORMAT_RGB || image->format == XIMAGE_FORMAT_RGBA;
    return table[topDown ? y : image->height - 1 - y];
}

// The palette behind the header and its size; the index is kept inside it.
struct Palette {
    const uint8_t* entries;  // B, G, R, reserved
    int count;
    // An index past the end takes the last entry, so a pixel value of 200 with 16 colours reads
    // entry 15. This needs count to be at least 1, which GetPalette ensures.
    const uint8_t* At(int index) const { return entries + 4 * (index < count ? index : count - 1); }
};

// The entries start after the 40-byte DIB header and are not copied, so p is usable only while the
// image's memory stays in place.
bool GetPalette(const XIMAGE* image, Palette* p) {
    if (!image->hasDibHeader || image->bitsPerPixel != 8) return false;
    p->entries = GetImageFirstRow(image) + 40;
    p->count = GetPaletteColorCount(image);
    return p->count > 0;
}

// The steps are bytes per pixel. fn gets the target first and the source second, and must write no
// more than dstStep bytes; returning without a write keeps the target pixel, which is how keyed
// and fully transparent pixels work.
template <typename PixelFn>
void Walk(XIMAGE* image, uint8_t** target, const RECT& rect, int sx, int sy, int srcStep, int dstStep,
          PixelFn fn) {
    Span s;
    if (!Prepare(image, target, rect, sx, sy, &s)) return;
    for (int y = 0; y < s.height; ++y) {
        const uint8_t* src = ImageRow(image, s.sy + y) + static_cast<size_t>(s.sx) * srcStep;
        uint8_t* dst = target[s.top + y] + static_cast<size_t>(s.left) * dstStep;
        for (int x = 0; x < s.width; ++x, src += srcStep, dst += dstStep) fn(dst, src);
    }
}

// Tests for null as well, so callers may read image fields after it in the same condition.
bool Is(const XIMAGE* image, int format) { return image && image->format == format; }
// The fourth byte of a 32-bit pixel is stepped over and never used as alpha.
int BgrStep(const XIMAGE* image) { return image->bitsPerPixel == 32 ? 4 : 3; }

}  // namespace

// Drops the low three bits of each channel and leaves bit 15 clear: (255, 128, 7) becomes 31, 16,
// 0, which is 0x7E00. Values above 255 wrap through the mask instead of being limited.
uint16_t Pack555(int red, int green, int blue) {
    return static_cast<uint16_t>(((red & 0xFF) >> 3) << 10 | ((green & 0xFF) >> 3) << 5 | ((blue & 0xFF) >> 3));
}

// The low three bits come back as zero, so full intensity 31 gives 248, not 255. Packing the
// result again returns the same 15 bits.
COLORREF Color555ToColorRef(uint16_t v) {
    const uint32_t r = ((v >> 10) & 0x1F) << 3, g = ((v >> 5) & 0x1F) << 3, b = (v & 0x1F) << 3;
    return r | (g << 8) | (b << 16);
}

// Each shift brings a channel's five bits to the top of its byte, and bit 15 falls away: 0x7E00
// gives bytes 0, 128, 248.
void Color555ToBgr(uint8_t* t, uint16_t v) {
    t[0] = static_cast<uint8_t>(v << 3);
    t[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
    t[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
}

// Mixes at 8-bit scale and packs back: a channel of 16 (128) moved toward 255 by alpha 128 gives
// 191, stored as 23. Because Mix rounds down, a darker colour lowers a channel by at least one
// step even at alpha 1, while a slightly lighter one may leave it unchanged. Alpha 0 leaves bit 15
// alone too.
void Blend555(int red, int green, int blue, uint16_t* target, int alpha) {
    if (!target || alpha == 0) return;
    const uint16_t v = *target;
    const int r = Mix(((v >> 10) & 0x1F) << 3, red, alpha);
    const int g = Mix(((v >> 5) & 0x1F) << 3, green, alpha);
    const int b = Mix((v & 0x1F) << 3, blue, alpha);
    *target = static_cast<uint16_t>(0x8000 | Pack555(r, g, b));
}

// Alpha 256 would give the colour exactly; at 255 a rising channel stops just short, 0 toward 255
// ending at 254, while 255 toward 0 does reach 0.
void BlendBgr(uint8_t* t, int red, int green, int blue, int alpha) {
    if (!t || alpha == 0) return;
    t[0] = Mix(t[0], blue, alpha);
    t[1] = Mix(t[1], green, alpha);
    t[2] = Mix(t[2], red, alpha);
}

void CopyRgbToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_RGB) || image->bitsPerPixel != 24) return;
    Walk(image, target, rect, sx, sy, 3, 3, [](uint8_t* d, const uint8_t* s) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    });
}

void CopyBgrToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_BGR)) return;
    Walk(image, target, rect, sx, sy, BgrStep(image), 3, [](uint8_t* d, const uint8_t* s) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    });
}

// The key must match in all 8 bits of each channel, unlike the 5-5-5 routines, which compare
// packed values.
void CopyBgrToBgrKeyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key) {
    if (!Is(image, XIMAGE_FORMAT_BGR)) return;
    const uint8_t kr = KeyRed(key), kg = KeyGreen(key), kb = KeyBlue(key);
    Walk(image, target, rect, sx, sy, BgrStep(image), 3, [=](uint8_t* d, const uint8_t* s) {
        if (s[2] == kr && s[1] == kg && s[0] == kb) return;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    });
}

// The colour bytes are mixed by their own alpha, so they must not already be multiplied by it. Red
// and blue swap places on the way, and alpha 255 is mixed like any other value.
void BlendRgbaToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_RGBA) || image->bitsPerPixel != 32) return;
    Walk(image, target, rect, sx, sy, 4, 3, [](uint8_t* d, const uint8_t* s) {
        const int a = s[3];
        if (a == 0) return;
        d[0] = Mix(d[0], s[2], a);
        d[1] = Mix(d[1], s[1], a);
        d[2] = Mix(d[2], s[0], a);
    });
}

// Palette entries already lie in B, G, R order, so the bytes go over unswapped.
void CopyPaletteToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    Palette p;
    if (!Is(image, XIMAGE_FORMAT_INDEXED) || !GetPalette(image, &p)) return;
    Walk(image, target, rect, sx, sy, 1, 3, [&](uint8_t* d, const uint8_t* s) {
        const uint8_t* e = p.At(*s);
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
    });
}

// The key is compared with the palette colour, not the index, so every index holding that colour
// is left out.
void CopyPaletteToBgrKeyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key) {
    Palette p;
    if (!Is(image, XIMAGE_FORMAT_INDEXED) || !GetPalette(image, &p)) return;
    const uint8_t kr = KeyRed(key), kg = KeyGreen(key), kb = KeyBlue(key);
    Walk(image, target, rect, sx, sy, 1, 3, [&](uint8_t* d, const uint8_t* s) {
        const uint8_t* e = p.At(*s);
        if (e[2] == kr && e[1] == kg && e[0] == kb) return;
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
    });
}

void Copy555ToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_RGB555) || image->bitsPerPixel != 16) return;
    Walk(image, target, rect, sx, sy, 2, 3, [](uint8_t* d, const uint8_t* s) { Color555ToBgr(d, Read16(s)); });
}

void Copy555ToBgrKeyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key) {
    if (!Is(image, XIMAGE_FORMAT_RGB555) || image->bitsPerPixel != 16) return;
    // The key is packed once to the pixels' own precision, so key channels from 248 to 255 all
    // mean 31. Its bit 15 is clear, so a pixel with bit 15 set never matches and is drawn.
    const uint16_t k = Pack555(KeyRed(key), KeyGreen(key), KeyBlue(key));
    Walk(image, target, rect, sx, sy, 2, 3, [=](uint8_t* d, const uint8_t* s) {
        const uint16_t v = Read16(s);
        if (v != k) Color555ToBgr(d, v);
    });
}

// Written pixels have bit 15 clear, which sets them apart from those Blend555 has marked.
void CopyRgbTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_RGB) || image->bitsPerPixel != 24) return;
    Walk(image, target, rect, sx, sy, 3, 2,
         [](uint8_t* d, const uint8_t* s) { Write16(d, Pack555(s[0], s[1], s[2])); });
}

void CopyBgrTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_BGR)) return;
    Walk(image, target, rect, sx, sy, BgrStep(image), 2,
         [](uint8_t* d, const uint8_t* s) { Write16(d, Pack555(s[2], s[1], s[0])); });
}

void BlendRgbaTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_RGBA) || image->bitsPerPixel != 32) return;
    Walk(image, target, rect, sx, sy, 4, 2, [](uint8_t* d, const uint8_t* s) {
        if (s[3] == 0) return;
        // Blend555 works on a whole 16-bit value, so the pixel goes through a local copy instead
        // of a cast of the byte pointer.
        uint16_t v = Read16(d);
        Blend555(s[0], s[1], s[2], &v, s[3]);
        Write16(d, v);
    });
}

void CopyPaletteTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    Palette p;
    if (!Is(image, XIMAGE_FORMAT_INDEXED) || !GetPalette(image, &p)) return;
    Walk(image, target, rect, sx, sy, 1, 2, [&](uint8_t* d, const uint8_t* s) {
        const uint8_t* e = p.At(*s);
        Write16(d, Pack555(e[2], e[1], e[0]));
    });
}

// Both colours are packed before the comparison, so near colours are left out too: with key (255,
// 0, 255), an entry of (250, 3, 251) also packs to 0x7C1F.
void CopyPaletteTo555Keyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key) {
    Palette p;
    if (!Is(image, XIMAGE_FORMAT_INDEXED) || !GetPalette(image, &p)) return;
    const uint16_t k = Pack555(KeyRed(key), KeyGreen(key), KeyBlue(key));
    Walk(image, target, rect, sx, sy, 1, 2, [&](uint8_t* d, const uint8_t* s) {
        const uint8_t* e = p.At(*s);
        const uint16_t v = Pack555(e[2], e[1], e[0]);
        if (v != k) Write16(d, v);
    });
}

// Source and target share one layout, so each row is a single memcpy and bit 15 is carried over.
// The two rows must not overlap.
void Copy555To555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy) {
    if (!Is(image, XIMAGE_FORMAT_RGB555) || image->bitsPerPixel != 16) return;
    Span s;
    if (!Prepare(image, target, rect, sx, sy, &s)) return;
    for (int y = 0; y < s.height; ++y)
        std::memcpy(target[s.top + y] + 2 * static_cast<size_t>(s.left), ImageRow(image, s.sy + y) + 2 * static_cast<size_t>(s.sx),
                    2 * static_cast<size_t>(s.width));
}

// The key test works as in Copy555ToBgrKeyed; pixels that pass are copied byte for byte, bit 15
// included.
void Copy555To555Keyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key) {
    if (!Is(image, XIMAGE_FORMAT_RGB555) || image->bitsPerPixel != 16) return;
    const uint16_t k = Pack555(KeyRed(key), KeyGreen(key), KeyBlue(key));
    Walk(image, target, rect, sx, sy, 2, 2, [=](uint8_t* d, const uint8_t* s) {
        if (Read16(s) != k) {
            d[0] = s[0];
            d[1] = s[1];
        }
    });
}

// Expects target rows of 3 bytes a pixel. Modes 1 to 3 select the keyed routine for 5-5-5 and
// palette images, whereas R, G, B and R, G, B, A images ignore both mode and key.
void BlitToRows(XIMAGE* image, uint8_t** target, const RECT& rect, int sx, int sy, int mode, COLORREF key) {
    if (!image || !target) return;
    const bool keyed = mode >= XBMP_DRAW_KEYED && mode <= XBMP_DRAW_GREY;
    switch (image->format) {
        case XIMAGE_FORMAT_RGB:
            CopyRgbToBgr(target, rect, image, sx, sy);
            break;
        case XIMAGE_FORMAT_RGBA:
            BlendRgbaToBgr(target, rect, image, sx, sy);
            break;
        case XIMAGE_FORMAT_RGB555:
            if (keyed) Copy555ToBgrKeyed(target, rect, image, sx, sy, key);
            else Copy555ToBgr(target, rect, image, sx, sy);
            break;
        case XIMAGE_FORMAT_INDEXED:
            if (keyed) CopyPaletteToBgrKeyed(target, rect, image, sx, sy, key);
            else CopyPaletteToBgr(target, rect, image, sx, sy);
            break;
        case XIMAGE_FORMAT_BGR:
            // Only mode 1 keys a B, G, R image on the pixel path.
            if (mode == XBMP_DRAW_KEYED) CopyBgrToBgrKeyed(target, rect, image, sx, sy, key);
            else CopyBgrToBgr(target, rect, image, sx, sy);
            break;
        // An image of another format leaves the target unchanged, with no sign to the caller.
        default:
            break;
    }
}
