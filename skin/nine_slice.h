#pragma once
// The pieces of a nine-slice drawing: corners at the cell size, edges and the middle
// stretched over the rest. A sheet one cell wide (or high) has one column (or row),
// drawn at the cell size. Shared by the images and the sprite sheets.
#include "platform/ui/geometry.h"

// Calls draw(x, y, column, row, width, height) for every piece; a width or height of
// 0 means the cell's own. A negative middle size draws nothing of that column or row.
template <class Draw>
void ForEachNineSlicePiece(const RECT& rect, int cellWidth, int cellHeight, int imageWidth, int imageHeight,
                           Draw draw) {
    const int midW = rect.right - rect.left - 2 * cellWidth;
    const int midH = rect.bottom - rect.top - 2 * cellHeight;
    // A middle size of 0 draws at the cell size, and what follows moves on by it.
    const int xs[3] = {rect.left, rect.left + cellWidth, rect.left + cellWidth + (midW ? midW : cellWidth)};
    const int ys[3] = {rect.top, rect.top + cellHeight, rect.top + cellHeight + (midH ? midH : cellHeight)};
    const int ws[3] = {cellWidth, midW, cellWidth};
    const int hs[3] = {cellHeight, midH, cellHeight};
    const int columns = cellWidth == imageWidth ? 1 : 3;
    const int rows = cellHeight == imageHeight ? 1 : 3;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (ws[c] < 0 || hs[r] < 0) continue;
            draw(xs[c], ys[r], c, r, columns == 1 ? 0 : ws[c], rows == 1 ? 0 : hs[r]);
        }
}
