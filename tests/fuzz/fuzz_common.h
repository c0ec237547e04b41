#pragma once
// What every decoder target does with a picture that decoded: draw it whole into a
// row table, so that a record whose rows do not match its size is caught.
#include <vector>

#include "skin/blit.h"
#include "skin/ximage.h"

inline void DrawDecoded(XIMAGE* image) {
    if (!image->rowBlock) return;
    const int w = image->width < 64 ? image->width : 64;
    const int h = image->height < 64 ? image->height : 64;
    std::vector<uint8_t> pixels(64 * 64 * 3);
    uint8_t* rows[64];
    for (int y = 0; y < 64; ++y) rows[y] = pixels.data() + y * 64 * 3;
    for (int mode = 0; mode < 2; ++mode)
        BlitToRows(image, rows, RECT{0, 0, w, h}, image->width - w, image->height - h, mode, 0);
}
