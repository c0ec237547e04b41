#pragma once
// The device contexts and bitmaps the drawing code is written against: memory
// contexts that hold a 24-bit bitmap, contexts on a window's surface, stock objects
// and the selection rules between them. Pixels reach a window only through the UI
// backend (plat::ui::Ui::CopyToWindow).
#include <vector>

#include "platform/types.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui.h"

// 0xAABBGGRR: bytes in memory red, green, blue, alpha.
using COLORREF = uint32_t;

enum GdiObjectKind : int { kGdiPen, kGdiBrush, kGdiFont, kGdiBitmap, kGdiRegion };

struct GdiObject {
    GdiObjectKind kind;
    bool stock;
};

// A 24-bit bitmap, rows bottom-up in memory (bytes B, G, R), with a top-down row
// table (rows[0] is the top row on the screen).
struct GdiBitmap : GdiObject {
    int bitsPerPixel = 24;  // only 24-bit bitmaps are copied between contexts
    int width = 0;
    int height = 0;
    int stride = 0;
    uint8_t* bits = nullptr;
    std::vector<uint8_t*> rows;
    int selectedIn = 0;  // contexts that hold it
    bool mono = false;   // a one-bit mask: every pixel black or white
    // Sections of 8 bits or fewer: 2^bits colours as 0x00RRGGBB (an RGB quad's bytes
    // blue, green, red, 0), black when made.
    std::vector<uint32_t> colors;
};

struct GdiRegion : GdiObject {
    RECT box;
};

// A brush of one colour (0x00BBGGRR, the low 24 bits count).
struct GdiBrush : GdiObject {
    COLORREF color = 0;
};

using HGDIOBJ = GdiObject*;
using HBITMAP = GdiBitmap*;
using HRGN = GdiRegion*;

// A device context: a window's surface (window set) or a memory context (bitmap).
struct GdiContext {
    HWND window = 0;
    HBITMAP bitmap = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HRGN clip = nullptr;
    int bkMode = 2;
    COLORREF bkColor = 0x00FFFFFF;
    COLORREF textColor = 0;
};
using HDC = GdiContext*;

enum StockObjectId : int { BLACK_PEN = 7, NULL_PEN = 8, NULL_BRUSH = 5, SYSTEM_FONT = 13 };
enum BackgroundMode : int { TRANSPARENT = 1, OPAQUE = 2 };

HGDIOBJ GetStockObject(int id);
// A solid brush; DeleteObject frees it (a caller takes it out of a context first, as
// with GDI).
HGDIOBJ CreateSolidBrush(COLORREF color);

// A context on the window's surface; ReleaseDC gives it back.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Contexts handed out by GetDC and not yet released (tests watch for leaks).
int GetOpenWindowDCCount();

// A memory context; it starts with no bitmap selected.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);

// Selecting returns the object of that kind it replaced. Regions are not selected
// with it (SelectClipRgn).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects and bitmaps still selected somewhere are not deleted.
BOOL DeleteObject(HGDIOBJ object);
int SetBkMode(HDC dc, int mode);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);

// A 24-bit bottom-up bitmap; its pixel memory is returned through bits.
HBITMAP CreateDibSection24(int width, int height, uint8_t** bits);
// A bottom-up section of 1, 4, 8, 16, 24 or 32 bits per pixel (rows padded to 4
// bytes, zeroed). Sections other than 24 bits hold pixels only: the copies between
// contexts refuse them (CDIBSectionLite reads them).
HBITMAP CreateDibSectionBits(int width, int height, int bitsPerPixel, uint8_t** bits);
// Colour-table entries from `start` of the section selected into dc (0x00RRGGBB);
// returns the entries set, 0 for a section without a table.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const uint32_t* colors);
// A bitmap to copy into a window's picture; 24 bits like every other surface here.
HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height);

// Source copy of a w × h block, clipped to both surfaces. The destination may be a
// window context; the source must hold a bitmap.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy);
// Nearest-neighbour stretch between two memory contexts, clipped to both. Places and
// sizes in 64 bits: a block far larger than the int range is stretched as it says.
BOOL StretchBlt(HDC dst, int64_t x, int64_t y, int64_t w, int64_t h, HDC src, int64_t sx, int64_t sy, int64_t sw,
                int64_t sh);
// The steps 0 .. n - 1 of a run that starts at `at` and land inside 0 .. limit - 1, as
// [*first, *end) (empty when none).
void StepsInside(int64_t at, int64_t n, int64_t limit, int64_t* first, int64_t* end);
// The source block (sx, sy, sw × sh) stretched to w × h at (x, y): put (tx, ty, fx, fy)
// for each target pixel inside toW × toH whose source pixel lies inside fromW × fromH
// (nearest neighbour). In 64 bits and over the target's part only, so that a block
// placed near the int limits neither overflows nor walks the pixels off the target;
// the steps into the source are taken in 128 bits.
template <class Put>
void ForEachStretchedPixel(int64_t x, int64_t y, int64_t w, int64_t h, int toW, int toH, int64_t sx, int64_t sy,
                           int64_t sw, int64_t sh, int fromW, int fromH, Put put) {
    if (w <= 0 || h <= 0) return;
    int64_t r0, r1, c0, c1;
    StepsInside(y, h, toH, &r0, &r1);
    StepsInside(x, w, toW, &c0, &c1);
    auto along = [](int64_t from, int64_t step, int64_t size, int64_t whole) {
        return static_cast<__int128>(from) + static_cast<__int128>(step) * size / whole;
    };
    for (int64_t r = r0; r < r1; ++r) {
        const __int128 fy = along(sy, r, sh, h);
        if (fy < 0 || fy >= fromH) continue;
        for (int64_t c = c0; c < c1; ++c) {
            const __int128 fx = along(sx, c, sw, w);
            if (fx >= 0 && fx < fromW) put(static_cast<int>(x + c), static_cast<int>(y + r), static_cast<int>(fx),
                                          static_cast<int>(fy));
        }
    }
}

// Raster operations of the mask copies.
enum RasterOp : DWORD { SRCCOPY = 0x00CC0020, SRCINVERT = 0x00660046, SRCAND = 0x008800C6 };

COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
// A one-bit mask bitmap, all black.
HBITMAP CreateMonoBitmap(int width, int height);
// Block copy (stretched when the sizes differ) with a raster operation, between
// memory contexts holding 24-bit bitmaps (FALSE for any other depth). Into a mask,
// source pixels of the source context's background colour become white and all others
// black; out of a mask, white becomes the target's background colour and black its
// text colour.
BOOL StretchBltRop(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
inline BOOL BitBltRop(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    return StretchBltRop(dst, x, y, w, h, src, sx, sy, w, h, rop);
}
