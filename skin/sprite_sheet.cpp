/*
 * Cuts a bitmap into equal cells and draws them by column and row into other contexts.
 * AttachBitmap takes over a 24-bit bitmap and selects it into the sheet's own context, which the
 * drawing methods then read; LoadFile decodes a BMP and hands it on. Transparent drawing builds a
 * mono mask from the colour key with makeMask and combines cell and target through
 * DrawThroughMask. The buffered and blended forms first copy the target region into a temporary
 * DIB. Drawing needs a loaded sheet, so a successful attach must come first.
 */
#include "skin/sprite_sheet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "skin/blit.h"
#include "skin/dib_section.h"
#include "skin/draw_primitives.h"
#include "skin/image_decode.h"
#include "skin/nine_slice.h"
#include "skin/ximage.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr COLORREF kBlack = 0x00000000;

// Draws `cell` (w × h at the source point) through `mask` at (x, y): XOR, AND, XOR
// leave the target where the mask is white and put the cell elsewhere.
void DrawThroughMask(HDC dst, int x, int y, int w, int h, HDC cell, int sx, int sy, int sw, int sh, HDC mask) {
    // When a mono bitmap is copied to a colour context, its set bits take the background colour
    // and its clear bits the text colour. White and black therefore turn the mask into all ones or
    // all zeros for the AND; the caller's colours are put back at the end.
    const COLORREF bk = SetBkColor(dst, kWhite);
    const COLORREF text = SetTextColor(dst, kBlack);
    // For target T and cell C the first step gives T^C. A white mask keeps that, and the last XOR
    // returns T; a black mask clears it to 0, and the last XOR leaves C.
    StretchBltRop(dst, x, y, w, h, cell, sx, sy, sw, sh, SRCINVERT);
    BitBltRop(dst, x, y, w, h, mask, 0, 0, SRCAND);
    StretchBltRop(dst, x, y, w, h, cell, sx, sy, sw, sh, SRCINVERT);
    SetBkColor(dst, bk);
    SetTextColor(dst, text);
}

// The bitmap is deleted last, once no context holds it. Each part may be null, so callers can
// clean up after a partial failure.
void FreeMemoryBitmap(HDC dc, HGDIOBJ previous, HBITMAP bmp) {
    if (dc) {
        if (previous) SelectObject(dc, previous);
        DeleteDC(dc);
    }
    if (bmp) DeleteObject(bmp);
}

}  // namespace

// The decoded image is only a stopover: its pixels are copied into a new 24-bit section and it is
// freed whether or not that section could be made. The caller owns the result.
HBITMAP LoadBmpAsBitmap(const char* fileName) {
    XIMAGE image;
    if (!LoadBmpFile(fileName, &image, 0)) return nullptr;
    HBITMAP bmp = CreateDibSection24(image.width, image.height, nullptr);
    if (bmp) {
        const RECT all{0, 0, image.width, image.height};
        BlitToRows(&image, bmp->rows.data(), all, 0, 0, XBMP_DRAW_COPY, 0);
    }
    FreeDecodedImage(&image);
    return bmp;
}

HBITMAP CopyRegionToDib(HDC* outDC, HDC source, int x, int y, int width, int height, uint8_t** bits,
                        HGDIOBJ* previous) {
    void* pixels = nullptr;
    HBITMAP dib = CreateDibCopy(outDC, source, x, y, width, height, &pixels, previous, 0, 0);
    if (bits) *bits = static_cast<uint8_t*>(pixels);
    return dib;
}

// Any sheet already loaded is released first, so a failed attach leaves this one empty. On failure
// the bitmap still belongs to the caller.
int SpriteSheet::AttachBitmap(HBITMAP bitmap, int cellWidth, int cellHeight, COLORREF key) {
    if (loaded_) Release();
    if (cellWidth == 0 || !bitmap) return 0;
    // The contexts copy 24-bit pixels: a section of another depth is read through its
    // colour table into a 24-bit copy, which the sheet keeps instead.
    HBITMAP converted = nullptr;
    if (bitmap->bitsPerPixel != 24) {
        CDIBSectionLite dib;
        if (!dib.SetBitmapFromHandle(bitmap, nullptr) || !(converted = dib.CreateBitmap24())) return 0;
    }
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) {
        if (converted) DeleteObject(converted);
        return 0;
    }
    if (converted) {
        // The original is deleted only now that nothing can fail any more; earlier, a return of 0
        // would leave the caller with a dead handle.
        DeleteObject(bitmap);
        bitmap = converted;
    }
    width_ = bitmap->width;
    height_ = bitmap->height;
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight ? cellHeight : height_;
    colorKey_ = key;
    bitmap_ = bitmap;
    previous_ = SelectObject(dc_, bitmap);
    loaded_ = 1;
    return 1;
}

int SpriteSheet::LoadFile(const char* fileName, int cellWidth, int cellHeight, COLORREF key) {
    if (loaded_) Release();
    // Refused before the file is decoded, since AttachBitmap would reject the width anyway.
    if (cellWidth == 0) return 0;
    HBITMAP bmp = LoadBmpAsBitmap(fileName);
    if (!bmp) return 0;
    if (AttachBitmap(bmp, cellWidth, cellHeight, key)) return 1;
    // A failed attach did not take the bitmap over, so it is freed here.
    DeleteObject(bmp);
    return 0;
}

int SpriteSheet::LoadResource(const char*, int, int, COLORREF) {
    // A sheet loaded before is dropped even though nothing replaces it.
    if (loaded_) Release();
    return 0;
}

void SpriteSheet::Release() {
    // Deleting the context frees the sheet's bitmap from it; a previous bitmap it
    // held goes back first.
    if (dc_) {
        if (previous_) SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    // Sizes and colour key keep their old values; loaded_ is what tells the drawing methods that
    // there is no bitmap. With the handles null, a second call does nothing.
    loaded_ = 0;
}

// On success the caller must delete both the context and the mask, the context first because the
// mask stays selected in it.
HBITMAP SpriteSheet::makeMask(HDC* maskDC, int sx, int sy, int w, int h) {
    *maskDC = nullptr;
    HBITMAP mask = CreateMonoBitmap(w, h);
    if (!mask) return nullptr;
    HDC dc = CreateCompatibleDC(dc_);
    if (!dc) {
        DeleteObject(mask);
        return nullptr;
    }
    SelectObject(dc, mask);
    // In a copy from colour to mono, pixels equal to the source's background colour become white
    // and all others black. Setting the key as that colour makes the mask; dc_ gets its own colour
    // back afterwards.
    const COLORREF bk = SetBkColor(dc_, colorKey_);
    StretchBltRop(dc, 0, 0, w, h, dc_, sx, sy, cellWidth_, cellHeight_, SRCCOPY);
    SetBkColor(dc_, bk);
    *maskDC = dc;
    return mask;
}

// Column and row are not checked against the bitmap here, unlike in DrawCellAt. With cells of 32 ×
// 16, column 2 and row 1 read from (64, 16).
int SpriteSheet::Draw(HDC dc, int x, int y, int column, int row, int mode, int width, int height) {
    if (!loaded_ || !dc) return 0;
    const int w = width ? width : cellWidth_;
    const int h = height ? height : cellHeight_;
    const int sx = cellWidth_ * column, sy = cellHeight_ * row;
    if (mode == 1) {
        HDC maskDC = nullptr;
        // The mask is built at the target size, so DrawThroughMask can copy it unstretched while
        // it stretches the cell.
        HBITMAP mask = makeMask(&maskDC, sx, sy, w, h);
        if (!mask) return 0;
        DrawThroughMask(dc, x, y, w, h, dc_, sx, sy, cellWidth_, cellHeight_, maskDC);
        FreeMemoryBitmap(maskDC, nullptr, nullptr);
        DeleteObject(mask);
    } else if (width || height) {
        StretchBlt(dc, x, y, w, h, dc_, sx, sy, cellWidth_, cellHeight_);
    } else {
        BitBlt(dc, x, y, cellWidth_, cellHeight_, dc_, sx, sy);
    }
    return 1;
}

int SpriteSheet::DrawCellAt(HDC dc, POINT at, int column, int row, int kind) {
    if (!loaded_ || column < 0 || row < 0) return 0;
    // The cell must fit whole: in a bitmap 100 wide with cells of 32, column 2 ends at 96 and is
    // drawn, column 3 would end at 128 and is refused.
    if ((column + 1) * cellWidth_ > width_ || (row + 1) * cellHeight_ > height_) return 0;
    switch (kind) {
        case SPRITE_KEYED: DrawTransparentBuffered(dc, at, column, row); break;
        case SPRITE_HALF_BLEND: DrawHalfBlended(dc, at, column, row); break;
        default: BitBlt(dc, at.x, at.y, cellWidth_, cellHeight_, dc_, cellWidth_ * column, cellHeight_ * row); break;
    }
    return 1;
}

// The masked drawing happens on a copy of the target, which goes back in a single copy, so the
// intermediate XOR states never appear on dc.
void SpriteSheet::DrawTransparentBuffered(HDC dc, POINT at, int column, int row) {
    if (!loaded_ || !dc) return;
    const int w = cellWidth_, h = cellHeight_;
    HDC work = nullptr;
    HGDIOBJ workPrevious = nullptr;
    HBITMAP copy = CopyRegionToDib(&work, dc, at.x, at.y, w, h, nullptr, &workPrevious);
    if (!copy) return;
    HDC maskDC = nullptr;
    HBITMAP mask = makeMask(&maskDC, w * column, h * row, w, h);
    if (mask) {
        DrawThroughMask(work, 0, 0, w, h, dc_, w * column, h * row, w, h, maskDC);
        BitBlt(dc, at.x, at.y, w, h, work, 0, 0);
        DeleteDC(maskDC);
        DeleteObject(mask);
    }
    FreeMemoryBitmap(work, workPrevious, copy);
}

// Mixes copies of the target region and the cell byte by byte, then draws the mix through the key
// mask. Pixels of the key colour are mixed too, but the mask keeps them off the target.
void SpriteSheet::DrawBlended(HDC dc, POINT at, int column, int row, int percent) {
    if (!loaded_ || !dc) return;
    percent = std::clamp(percent, 0, 100);
    const int w = cellWidth_, h = cellHeight_;
    const int sx = w * column, sy = h * row;
    HDC maskDC = nullptr;
    HBITMAP mask = makeMask(&maskDC, sx, sy, w, h);
    if (!mask) return;
    HDC targetDC = nullptr, cellDC = nullptr;
    HGDIOBJ targetPrevious = nullptr, cellPrevious = nullptr;
    uint8_t* target = nullptr;
    uint8_t* cell = nullptr;
    HBITMAP targetCopy = CopyRegionToDib(&targetDC, dc, at.x, at.y, w, h, &target, &targetPrevious);
    HBITMAP cellCopy = CopyRegionToDib(&cellDC, dc_, sx, sy, w, h, &cell, &cellPrevious);
    if (targetCopy && cellCopy) {
        // Every byte of the padded rows takes part.
        const size_t n = static_cast<size_t>(targetCopy->stride) * h;
        if (percent == 50) {
            // Each half rounds down by itself, so 101 and 51 give 50 + 25 = 75.
            for (size_t i = 0; i < n; ++i) target[i] = static_cast<uint8_t>(target[i] / 2 + cell[i] / 2);
        } else {
            const double k = percent / 100.0;
            // At 25 percent, a cell byte of 200 over a target byte of 100 gives 50 + 75 = 125.
            for (size_t i = 0; i < n; ++i)
                target[i] = static_cast<uint8_t>(std::trunc(k * cell[i] + (1.0 - k) * target[i]));
        }
        DrawThroughMask(dc, at.x, at.y, w, h, targetDC, 0, 0, w, h, maskDC);
    }
    // Reached also when only one of the two copies was made; the null parts are skipped.
    FreeMemoryBitmap(targetDC, targetPrevious, targetCopy);
    FreeMemoryBitmap(cellDC, cellPrevious, cellCopy);
    DeleteDC(maskDC);
    DeleteObject(mask);
}

int SpriteSheet::DrawNineSlice(HDC dc, const RECT* rect, int mode) {
    if (!loaded_ || !rect) return 0;
    // One cell: drawn once, keyed in mode 1 as Draw keys it.
    if (cellWidth_ == width_ && cellHeight_ == height_)
        return DrawCellAt(dc, POINT{rect->left, rect->top}, 0, 0, mode == 1 ? SPRITE_KEYED : SPRITE_COPY);
    // The bitmap copies take int places and sizes: a piece beyond them is not drawn.
    auto fits = [](int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
    // Range checks come before the casts, because a narrowed value could put a piece in the wrong
    // place. Skipped pieces do not change the result of 1.
    ForEachNineSlicePiece(*rect, cellWidth_, cellHeight_, width_, height_,
                          [&](int64_t x, int64_t y, int c, int r, int64_t w, int64_t h) {
                              if (!fits(x) || !fits(y) || !fits(w) || !fits(h)) return;
                              Draw(dc, static_cast<int>(x), static_cast<int>(y), c, r, mode, static_cast<int>(w),
                                   static_cast<int>(h));
                          });
    return 1;
}

HBITMAP SpriteSheet::CopyCellToDib(HDC target, HDC source, int x, int y, uint8_t** bits) {
    if (bits) *bits = nullptr;
    if (!target || !source || cellWidth_ <= 0 || cellHeight_ <= 0) return nullptr;
    uint8_t* pixels = nullptr;
    HBITMAP dib = CreateDibSection24(cellWidth_, cellHeight_, &pixels);
    if (!dib) return nullptr;
    // The new DIB stays selected in target and belongs to the caller. The bitmap it displaces is
    // not reported, so a caller that needs it must save it beforehand.
    SelectObject(target, dib);
    BitBlt(target, 0, 0, cellWidth_, cellHeight_, source, x, y);
    if (bits) *bits = pixels;
    return dib;
}

int SpriteSheet::GetCellCount() const {
    if (!loaded_ || cellWidth_ <= 0 || cellHeight_ <= 0) return 0;
    // Leftover strips do not count: 100 × 40 with cells of 32 × 16 gives 3 × 2 = 6.
    return (width_ / cellWidth_) * (height_ / cellHeight_);
}
