#pragma once
// The drawing layer's module-level primitives: the DIB copy of a context region, the
// process-wide image copy buffer, dot masks and the GDI object table.
#include "skin/gdi.h"

// A new 24-bit bottom-up DIB of w × h in a new memory context, filled from the
// source context's (x, y) region (stretched from sourceW × sourceH when they differ;
// 0 means w or h). The caller owns the context and the DIB; the bitmap the context
// held first goes to *replaced.
HBITMAP CreateDibCopy(HDC* outDC, HDC source, int x, int y, int w, int h, void** bits, HGDIOBJ* replaced,
                      int sourceW, int sourceH);

// Copies rows of a picture into the image copy buffer (reused at the same size).
// A negative stride means the picture's rows run bottom-up from `pixels`.
void CopyToImageBuffer(const void* pixels, int height, int width, int stride);

// A 100 x 50 rounded rectangle of radius 10 at the top-left of a 24-bit buffer (B, G,
// R; row 0 at `buffer`), anti-aliased in the colour's alpha; clipped to the buffer.
constexpr int kRoundRectBufferWidth = 100;
constexpr int kRoundRectBufferHeight = 50;
constexpr int kRoundRectBufferRadius = 10;
void DrawRoundRectToBuffer(uint8_t* buffer, int width, int height, int stride, COLORREF color);

// The process-wide dot masks: one 576 × 24 monochrome bitmap in a memory context of
// its own, holding white filled circles of 1 ... 23 pixels across, dot d in the
// 24-pixel cell from x = 24 (d - 1). Creating again replaces them; nothing draws with
// them in this program.
constexpr int kDotMaskWidth = 576;
constexpr int kDotMaskHeight = 24;
void CreateDotMasks(HDC reference);
void ReleaseDotMasks();
HDC GetDotMaskDC();
HBITMAP GetDotMaskBitmap();

// Deletes what the five-entry object table holds (nothing puts anything there).
void ReleaseGdiObjects();
void SwapInts(int* a, int* b);

// Tests: how many times the thick lines have weighed one of their rows against a row of
// the surface, since the program started.
uint64_t ThickLineProbes();
