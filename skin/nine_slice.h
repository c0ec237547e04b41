#pragma once
// The pieces of a nine-slice drawing: corners at the cell size, edges and the middle
// stretched over the rest. A sheet one cell wide (or high) has one column (or row),
// drawn at the cell size. Shared by the images and the sprite sheets.
#include <cstdint>

#include "platform/ui/geometry.h"

// Calls draw(x, y, column, row, width, height) for every piece; a width or height of
// 0 means the cell's own. A negative middle size draws nothing of that column or row.
// Places and sizes in 64 bits: the pieces of a rectangle that reaches the int limits
// lie, and are as large, as the rectangle says.
template <class Draw>
void ForEachNineSlicePiece(const RECT& rect, int cellWidth, int cellHeight, int imageWidth, int imageHeight,
                           Draw draw) {
    const int64_t cw = cellWidth, ch = cellHeight;
    const int64_t midW = int64_t{rect.right} - rect.left - 2 * cw;
    const int64_t midH = int64_t{rect.bottom} - rect.top - 2 * ch;
    // A middle size of 0 draws at the cell size, and what follows moves on by it.
    const int64_t xs[3] = {rect.left, rect.left + cw, rect.left + cw + (midW ? midW : cw)};
    const int64_t ys[3] = {rect.top, rect.top + ch, rect.top + ch + (midH ? midH : ch)};
    const int64_t ws[3] = {cw, midW, cw};
    const int64_t hs[3] = {ch, midH, ch};
    const int columns = cellWidth == imageWidth ? 1 : 3;
    const int rows = cellHeight == imageHeight ? 1 : 3;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (ws[c] < 0 || hs[r] < 0) continue;
            draw(xs[c], ys[r], c, r, columns == 1 ? 0 : ws[c], rows == 1 ? 0 : hs[r]);
        }
}
