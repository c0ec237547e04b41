#pragma once
// SpriteSheet: a bitmap held in its own memory context, cut into equal cells and
// drawn into any memory context by column and row: copied, with the colour key left
// transparent, or blended with what lies below. UI thread only.
#include "skin/gdi.h"

// Cell drawing kinds of DrawCellAt.
enum SPRITE_DRAW_KIND : int { SPRITE_COPY = 0, SPRITE_KEYED = 1, SPRITE_HALF_BLEND = 2 };

class SpriteSheet {
public:
    SpriteSheet() = default;
    ~SpriteSheet() { Release(); }
    SpriteSheet(const SpriteSheet&) = delete;
    SpriteSheet& operator=(const SpriteSheet&) = delete;

    // The sheet owns the bitmap from a successful attach on (a section of a depth other
    // than 24 bits is replaced by its 24-bit copy; one that cannot be read is refused).
    // A cell width of 0 fails; a cell height of 0 means the bitmap's height.
    int AttachBitmap(HBITMAP bitmap, int cellWidth, int cellHeight, COLORREF key);
    // A BMP file in the program's path form.
    int LoadFile(const char* fileName, int cellWidth, int cellHeight, COLORREF key);
    // The program carries no bitmap resources: always 0.
    int LoadResource(const char* name, int cellWidth, int cellHeight, COLORREF key);
    void Release();

    // Mode 1 leaves the colour key transparent; width or height 0 mean the cell's, any
    // other size stretches the cell.
    int Draw(HDC dc, int x, int y, int column, int row, int mode, int width, int height);
    // 0 when not loaded or the cell lies outside the bitmap.
    int DrawCellAt(HDC dc, POINT at, int column, int row, int kind);
    int DrawCellAt(HDC dc, POINT at, int column, int kind) { return DrawCellAt(dc, at, column, 0, kind); }
    int DrawCellKeyed(HDC dc, POINT at, int column, int keyed) {
        return DrawCellAt(dc, at, column, 0, keyed == 1 ? SPRITE_KEYED : SPRITE_COPY);
    }
    void DrawTransparentBuffered(HDC dc, POINT at, int column, int row);
    // percent (kept to 0..100) of the cell over the target where the cell is not the
    // colour key.
    void DrawBlended(HDC dc, POINT at, int column, int row, int percent);
    void DrawHalfBlended(HDC dc, POINT at, int column, int row) { DrawBlended(dc, at, column, row, 50); }
    // Mode as in Draw; a sheet of one cell is drawn once at the top-left.
    int DrawNineSlice(HDC dc, const RECT* rect, int mode);
    // A 24-bit DIB of the cell's size selected into target, filled from the source's
    // region at (x, y).
    HBITMAP CopyCellToDib(HDC target, HDC source, int x, int y, uint8_t** bits);

    // Whole columns times whole rows.
    int GetCellCount() const;
    bool IsLoaded() const { return loaded_ != 0; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetCellWidth() const { return cellWidth_; }
    int GetCellHeight() const { return cellHeight_; }
    COLORREF GetColorKey() const { return colorKey_; }

private:
    // A mask of w × h (stretched from the cell) : white where the cell is the key.
    HBITMAP makeMask(HDC* maskDC, int sx, int sy, int w, int h);

    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    HDC dc_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    uint8_t loaded_ = 0;
    COLORREF colorKey_ = 0;
};

// A new memory context with a 24-bit DIB of w × h filled from the source's region;
// the context's first bitmap goes to *previous.
HBITMAP CopyRegionToDib(HDC* outDC, HDC source, int x, int y, int width, int height, uint8_t** bits,
                        HGDIOBJ* previous);
// A BMP file as a 24-bit bitmap, or null.
HBITMAP LoadBmpAsBitmap(const char* fileName);
