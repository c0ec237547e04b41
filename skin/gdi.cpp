/*
 * Keeps a small in-memory model of GDI: contexts that hold selected objects, bitmaps whose pixels
 * live on the heap, and blits between them. Drawing goes into a bitmap selected in a memory
 * context, and BitBlt hands the finished rows to the UI backend when the target context belongs to
 * a window. Each bitmap counts the contexts holding it, and DeleteObject refuses it while that
 * count is above zero, so it has to be deselected, or its context deleted, first. The blits work
 * on 24-bit bitmaps and reach pixels through row pointers that run top-down over bottom-up memory.
 */
#include "skin/gdi.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/memory.h"
#include "skin/ximage.h"

namespace {

// Stock objects are static. Their second field marks them as stock, which makes DeleteObject
// report success without freeing them.
GdiObject g_blackPen{kGdiPen, true};
GdiObject g_nullPen{kGdiPen, true};
GdiObject g_nullBrush{kGdiBrush, true};
GdiObject g_systemFont{kGdiFont, true};
// Raised by GetDC and lowered by ReleaseDC; contexts from CreateCompatibleDC are not counted.
int g_openWindowDCs = 0;

// Null for bitmaps and regions: SelectObject handles bitmaps before asking for a slot, and a
// region is set through SelectClipRgn.
HGDIOBJ* SlotFor(HDC dc, GdiObjectKind kind) {
    switch (kind) {
        case kGdiPen: return &dc->pen;
        case kGdiBrush: return &dc->brush;
        case kGdiFont: return &dc->font;
        default: return nullptr;
    }
}

}  // namespace

HGDIOBJ GetStockObject(int id) {
    switch (id) {
        case BLACK_PEN: return &g_blackPen;
        case NULL_PEN: return &g_nullPen;
        case NULL_BRUSH: return &g_nullBrush;
        case SYSTEM_FONT: return &g_systemFont;
        default: return nullptr;
    }
}

HGDIOBJ CreateSolidBrush(COLORREF color) {
    GdiBrush* b = new (std::nothrow) GdiBrush;
    if (!b) return nullptr;
    b->kind = kGdiBrush;
    b->stock = false;
    b->color = color & 0x00FFFFFF;
    return b;
}

// Fails when there is no UI or it does not know the window. A context obtained here goes back
// through ReleaseDC, since DeleteDC refuses one with a window.
HDC GetDC(HWND window) {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui || !ui->IsWindow(window)) return nullptr;
    HDC dc = new (std::nothrow) GdiContext;
    if (!dc) return nullptr;
    dc->window = window;
    ++g_openWindowDCs;
    return dc;
}

// Returns 0 and frees nothing when the window is not the one the context was made for.
int ReleaseDC(HWND window, HDC dc) {
    if (!dc || dc->window != window || dc->bitmap) return 0;
    if (dc->clip) DeleteObject(dc->clip);
    delete dc;
    --g_openWindowDCs;
    return 1;
}

int GetOpenWindowDCCount() { return g_openWindowDCs; }

HDC CreateCompatibleDC(HDC) { return new (std::nothrow) GdiContext; }

BOOL DeleteDC(HDC dc) {
    if (!dc || dc->window) return FALSE;
    // Deleting a context leaves its bitmap alive; it is only no longer selected.
    if (dc->bitmap) --dc->bitmap->selectedIn;
    if (dc->clip) DeleteObject(dc->clip);
    delete dc;
    return TRUE;
}

// Returns the object held before, which the caller normally selects back later. Null can mean
// either a refusal or that nothing was selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    if (object->kind == kGdiBitmap) {
        // Only memory contexts hold bitmaps.
        if (dc->window) return nullptr;
        HBITMAP old = dc->bitmap;
        HBITMAP next = static_cast<HBITMAP>(object);
        // Lowering the old count before raising the new one leaves the count unchanged when the
        // same bitmap is selected again: 1, 0, 1.
        if (old) --old->selectedIn;
        ++next->selectedIn;
        dc->bitmap = next;
        return old;
    }
    HGDIOBJ* slot = SlotFor(dc, object->kind);
    if (!slot) return nullptr;
    // Unlike bitmaps these carry no count, so a brush must be deselected by its owner before it is
    // deleted.
    HGDIOBJ old = *slot;
    *slot = object;
    return old;
}

// The kind decides the cast, because each object must be deleted as its concrete type.
BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    if (object->stock) return TRUE;
    if (object->kind == kGdiBitmap) {
        HBITMAP bmp = static_cast<HBITMAP>(object);
        // The bitmap stays alive and still belongs to the caller, who can delete it once no
        // context holds it.
        if (bmp->selectedIn > 0) return FALSE;
        MemFree(bmp->bits);
        delete bmp;
        return TRUE;
    }
    if (object->kind == kGdiRegion) {
        delete static_cast<HRGN>(object);
        return TRUE;
    }
    if (object->kind == kGdiBrush) {
        delete static_cast<GdiBrush*>(object);
        return TRUE;
    }
    return FALSE;  // pens and fonts exist only as stock objects
}

int SetBkMode(HDC dc, int mode) {
    if (!dc) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    HRGN r = new (std::nothrow) GdiRegion;
    if (!r) return nullptr;
    r->kind = kGdiRegion;
    r->stock = false;
    r->box = RECT{left, top, right, bottom};
    return r;
}

int SelectClipRgn(HDC dc, HRGN region) {
    if (!dc) return 0;
    // The context keeps a copy, as GDI does; the caller still owns the region.
    if (dc->clip) DeleteObject(dc->clip);
    // A null region removes the clip.
    dc->clip = region ? CreateRectRgn(region->box.left, region->box.top, region->box.right,
                                      region->box.bottom)
                      : nullptr;
    return 1;
}

HBITMAP CreateDibSection24(int width, int height, uint8_t** bits) {
    return CreateDibSectionBits(width, height, 24, bits);
}

// Makes a zeroed bitmap that owns its pixel buffer until DeleteObject. On success *bits is the
// start of the buffer, which is the bottom row of the picture; on failure it is null.
HBITMAP CreateDibSectionBits(int width, int height, int bitsPerPixel, uint8_t** bits) {
    if (bits) *bits = nullptr;
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
        bitsPerPixel != 32)
        return nullptr;
    HBITMAP bmp = new (std::nothrow) GdiBitmap;
    if (!bmp) return nullptr;
    bmp->kind = kGdiBitmap;
    bmp->stock = false;
    bmp->width = width;
    bmp->height = height;
    bmp->bitsPerPixel = bitsPerPixel;
    bmp->stride = CalcRowBytes(width, bitsPerPixel);
    // Widened before multiplying: 32767 rows of 32767 four-byte pixels take about 4.29 billion
    // bytes, more than an int holds.
    size_t size = static_cast<size_t>(bmp->stride) * height;
    bmp->bits = static_cast<uint8_t*>(MemAlloc(size));
    if (!bmp->bits) {
        delete bmp;
        return nullptr;
    }
    std::memset(bmp->bits, 0, size);
    // Depths 1, 4 and 8 get 2, 16 and 256 black entries; deeper bitmaps have no table, so
    // SetDIBColorTable returns 0 for them.
    if (bitsPerPixel <= 8) bmp->colors.assign(size_t{1} << bitsPerPixel, 0);
    bmp->rows.resize(height);
    // Row 0 is the top of the picture and lies last in memory. With height 3 and stride 12,
    // rows[0] is bits + 24 and rows[2] is bits.
    for (int y = 0; y < height; ++y) bmp->rows[y] = bmp->bits + static_cast<size_t>(height - 1 - y) * bmp->stride;
    if (bits) *bits = bmp->bits;
    return bmp;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const uint32_t* colors) {
    if (!dc || !dc->bitmap || !colors) return 0;
    std::vector<uint32_t>& table = dc->bitmap->colors;
    // Also keeps the unsigned subtraction below from wrapping.
    if (start >= table.size()) return 0;
    // Entries past the end are dropped: 20 colours from index 10 of a 16-entry table store 6.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(table.size() - start));
    for (UINT i = 0; i < n; ++i) table[start + i] = colors[i] & 0x00FFFFFF;
    return n;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    return CreateDibSection24(width, height, nullptr);
}

namespace {

// Clips a w × h copy from (sx, sy) to (x, y) against both surfaces' sizes. In 64 bits:
// a point near the int limits moves the other one that far; what is left lies inside
// both surfaces.
bool ClipCopy(int* x, int* y, int* w, int* h, int* sx, int* sy, int dstW, int dstH, int srcW, int srcH) {
    // Each shift moves both points and shrinks the size, so the pixels stay paired. For x = -5, sx
    // = 0, w = 20, a target 10 wide and a source 100 wide, SX becomes 5, X 0 and W 15, then W is
    // cut to 10.
    int64_t X = *x, Y = *y, W = *w, H = *h, SX = *sx, SY = *sy;
    if (SX < 0) { X -= SX; W += SX; SX = 0; }
    if (SY < 0) { Y -= SY; H += SY; SY = 0; }
    if (X < 0) { SX -= X; W += X; X = 0; }
    if (Y < 0) { SY -= Y; H += Y; Y = 0; }
    W = std::min({W, int64_t{srcW} - SX, int64_t{dstW} - X});
    H = std::min({H, int64_t{srcH} - SY, int64_t{dstH} - Y});
    if (W <= 0 || H <= 0) return false;
    *x = static_cast<int>(X);
    *y = static_cast<int>(Y);
    *w = static_cast<int>(W);
    *h = static_cast<int>(H);
    *sx = static_cast<int>(SX);
    *sy = static_cast<int>(SY);
    return true;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy) {
    if (!dst || !src || !src->bitmap || w <= 0 || h <= 0) return FALSE;
    HBITMAP from = src->bitmap;
    // Offsets below are three bytes per pixel. A window context has no bitmap to check.
    if (from->bitsPerPixel != 24 || (dst->bitmap && dst->bitmap->bitsPerPixel != 24)) return FALSE;
    if (dst->window) {
        plat::ui::Ui* ui = plat::ui::GetUi();
        if (!ui) return FALSE;
        // The backend clips to the window; clip to the source here.
        ui->CopyToWindow(dst->window, from->rows.data(), from->width, from->height,
                         RECT{sx, sy, sx + w, sy + h}, x, y);
        return TRUE;
    }
    HBITMAP to = dst->bitmap;
    if (!to) return FALSE;
    // A copy that falls wholly outside either bitmap counts as done, not as a failure.
    if (!ClipCopy(&x, &y, &w, &h, &sx, &sy, to->width, to->height, from->width, from->height))
        return TRUE;
    // Both contexts may hold the same bitmap, so the two spans of a row can overlap, which memcpy
    // does not allow.
    for (int r = 0; r < h; ++r)
        std::memmove(to->rows[y + r] + 3 * x, from->rows[sy + r] + 3 * sx, static_cast<size_t>(w) * 3);
    return TRUE;
}

// Gives the half-open range of steps i in 0..n for which at + i lies in 0..limit. With at = -3, n
// = 10 and limit = 5 it is 3 to 8, landing on 0 to 4; when nothing fits, end equals first.
void StepsInside(int64_t at, int64_t n, int64_t limit, int64_t* first, int64_t* end) {
    *first = std::max<int64_t>(0, -at);
    *end = std::max(*first, std::min(n, limit - at));
}

BOOL StretchBlt(HDC dst, int64_t x, int64_t y, int64_t w, int64_t h, HDC src, int64_t sx, int64_t sy, int64_t sw,
                int64_t sh) {
    if (!dst || !src || !src->bitmap || !dst->bitmap || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    HBITMAP from = src->bitmap;
    HBITMAP to = dst->bitmap;
    if (from->bitsPerPixel != 24 || to->bitsPerPixel != 24) return FALSE;
    // The rectangles go in unclipped together with both surface sizes. The callback indexes rows
    // unchecked, so it relies on receiving only positions inside both bitmaps.
    ForEachStretchedPixel(x, y, w, h, to->width, to->height, sx, sy, sw, sh, from->width, from->height,
                          [&](int tx, int ty, int fx, int fy) {
                              std::memcpy(to->rows[ty] + 3 * tx, from->rows[fy] + 3 * fx, 3);
                          });
    return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (!dc) return 0;
    const COLORREF old = dc->bkColor;
    dc->bkColor = color;
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (!dc) return 0;
    const COLORREF old = dc->textColor;
    dc->textColor = color;
    return old;
}

// Stored with three bytes per pixel like any other bitmap here; the flag only changes how
// StretchBltRop converts colours, while BitBlt and StretchBlt copy the bytes as they are.
HBITMAP CreateMonoBitmap(int width, int height) {
    HBITMAP bmp = CreateDibSection24(width, height, nullptr);
    if (bmp) bmp->mono = true;
    return bmp;
}

namespace {

// A COLORREF has red in its low byte and the buffer has blue first: 0x00112233 is written as 0x11,
// 0x22, 0x33.
void PutColor(uint8_t* bgr, COLORREF c) {
    bgr[0] = (c >> 16) & 0xFF;
    bgr[1] = (c >> 8) & 0xFF;
    bgr[2] = c & 0xFF;
}

bool SameColor(const uint8_t* bgr, COLORREF c) {
    return bgr[0] == ((c >> 16) & 0xFF) && bgr[1] == ((c >> 8) & 0xFF) && bgr[2] == (c & 0xFF);
}

}  // namespace

BOOL StretchBltRop(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!dst || !src || !src->bitmap || !dst->bitmap || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    if (rop != SRCCOPY && rop != SRCINVERT && rop != SRCAND) return FALSE;
    HBITMAP from = src->bitmap;
    HBITMAP to = dst->bitmap;
    // Pixels are read and written three bytes at a time.
    if (from->bitsPerPixel != 24 || to->bitsPerPixel != 24) return FALSE;
    ForEachStretchedPixel(x, y, w, h, to->width, to->height, sx, sy, sw, sh, from->width, from->height,
                          [&](int tx, int ty, int fx, int fy) {
                              const uint8_t* in = from->rows[fy] + 3 * fx;
                              uint8_t v[3] = {in[0], in[1], in[2]};
                              // Colour to mono: pixels equal to the source context's background
                              // colour turn white and the rest black, so SetBkColor on the source
                              // must come before the call that builds a mask.
                              if (to->mono && !from->mono) {
                                  std::memset(v, SameColor(in, src->bkColor) ? 0xFF : 0, 3);
                              } else if (from->mono && !to->mono) {
                                  // Mono to colour: white takes the target context's background
                                  // colour and black its text colour.
                                  PutColor(v, in[0] ? dst->bkColor : dst->textColor);
                              }
                              uint8_t* out = to->rows[ty] + 3 * tx;
                              // The operation applies to the converted value, byte by byte. With
                              // SRCAND a white source keeps the target and a black one clears it;
                              // with SRCINVERT black keeps it, and 0xF0 with 0x3C gives 0xCC.
                              for (int k = 0; k < 3; ++k) {
                                  if (rop == SRCCOPY) out[k] = v[k];
                                  else if (rop == SRCINVERT) out[k] ^= v[k];
                                  else out[k] &= v[k];
                              }
                          });
    return TRUE;
}
