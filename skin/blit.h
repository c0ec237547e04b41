#pragma once
// Moving a decoded image's pixels into a table of row pointers: the 24-bit back
// buffer (bytes B, G, R) or any other row table. One dispatcher picks the routine by
// the image's format and the drawing mode; every routine copies, keys out or blends
// a rectangle with no allocation. A second family writes 16-bit 5-5-5 targets.
//
// The rectangle is in target coordinates, right and bottom exclusive, already clipped
// to the target by the caller; (sx, sy) is the image point that lands on its top-left.
// The routines also keep to the image: what lies outside it is not drawn.
#include <cstdint>

#include "skin/gdi.h"
#include "skin/ximage.h"

// Drawing modes of images: copy, keyed, keyed and half blended, keyed and grey.
enum XBMP_DRAW_MODE : int {
    XBMP_DRAW_COPY = 0,
    XBMP_DRAW_KEYED = 1,
    XBMP_DRAW_BLEND = 2,
    XBMP_DRAW_GREY = 3,
};

void BlitToRows(XIMAGE* image, uint8_t** target, const RECT& rect, int sx, int sy, int mode, COLORREF key);

// 24-bit targets.
void CopyRgbToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyBgrToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyBgrToBgrKeyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key);
void BlendRgbaToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyPaletteToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyPaletteToBgrKeyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key);
void Copy555ToBgr(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void Copy555ToBgrKeyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key);

// 16-bit 5-5-5 targets (u16 per pixel, little-endian as in memory).
void CopyRgbTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyBgrTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void BlendRgbaTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyPaletteTo555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void CopyPaletteTo555Keyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key);
void Copy555To555(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy);
void Copy555To555Keyed(uint8_t** target, const RECT& rect, XIMAGE* image, int sx, int sy, COLORREF key);

// Pixel helpers.
uint16_t Pack555(int red, int green, int blue);
COLORREF Color555ToColorRef(uint16_t value);
void Color555ToBgr(uint8_t* target, uint16_t value);
// Moves a 5-5-5 pixel toward the colour by alpha / 256 and marks it blended (bit 15).
void Blend555(int red, int green, int blue, uint16_t* target, int alpha);
// Moves three B, G, R bytes toward the colour by alpha / 256.
void BlendBgr(uint8_t* target, int red, int green, int blue, int alpha);
