/*
 * Works out where the rows of an image lie in memory and keeps its table of row pointers in step
 * with that. One block, rowBlock, holds a pointer per row, then a header and palette if
 * hasDibHeader is set, then the pixel rows. The size functions supply the offsets from which
 * BuildRowTable fills the table, so they must agree with whatever allocated the block.
 */
#include "skin/ximage.h"

#include <cstring>
#include <utility>

#include "base/memory.h"

int CalcRowBytes(int width, int bitsPerPixel) {
    if (width < 0) return 0;
    int64_t bytes;
    switch (bitsPerPixel) {
        case 1:
        case 4: {
            int64_t bits = static_cast<int64_t>(width) * bitsPerPixel;
            bytes = bits / 8 + (bits % 8 ? 1 : 0);
            break;
        }
        case 8: case 16: case 24: case 32: case 48: case 64:
            bytes = static_cast<int64_t>(width) * (bitsPerPixel / 8);
            break;
        default:
            return 0;
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, stored as 16. A
    // size beyond int yields 0, as an unsupported depth does.
    bytes = (bytes + 3) & ~int64_t{3};
    return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

uint8_t** GetImageRowTable(const XIMAGE* image) {
    return image ? reinterpret_cast<uint8_t**>(image->rowBlock) : nullptr;
}

// Skips the pointer table; with hasDibHeader the result is the header, not pixels.
uint8_t* GetImageFirstRow(const XIMAGE* image) {
    if (!image || !image->rowBlock || image->height <= 0) return nullptr;
    return image->rowBlock + sizeof(uint8_t*) * static_cast<size_t>(image->height);
}

int GetImageWidth(const XIMAGE* image) { return image ? image->width : 0; }
int GetImageBitsPerPixel(const XIMAGE* image) { return image ? image->bitsPerPixel : 0; }

// At 4 bits a stored count of 10 gives 10, while 0 or 200 gives the full 16.
int GetPaletteColorCount(const XIMAGE* image) {
    if (!image || image->bitsPerPixel > 8 || image->bitsPerPixel <= 0) return 0;
    int full = 1 << image->bitsPerPixel;
    if (image->hasDibHeader) {
        const uint8_t* header = GetImageFirstRow(image);
        if (header) {
            uint32_t used;
            std::memcpy(&used, header + 32, 4);  // biClrUsed, little-endian as on disk
            // A header claiming more colours than the depth holds is not trusted.
            if (used != 0 && used < static_cast<uint32_t>(full)) return static_cast<int>(used);
        }
    }
    return full;
}

int GetBitmapInfoSize(const XIMAGE* image) { return 40 + 4 * GetPaletteColorCount(image); }

void BuildRowTable(XIMAGE* image) {
    if (!image || !image->rowBlock || image->height <= 0) return;
    if (image->reversed && image->hasDibHeader) return;  // left as the decoder made it
    const int h = image->height;
    const size_t rowLen = static_cast<size_t>(CalcRowBytes(image->width, image->bitsPerPixel));
    uint8_t* rows = GetImageFirstRow(image);
    if (image->hasDibHeader) rows += GetBitmapInfoSize(image);
    uint8_t** table = GetImageRowTable(image);
    // For a reversed image entry 0 is the last row in memory: 3 rows of 16 bytes give offsets 32,
    // 16, 0.
    uint8_t* first = image->reversed ? rows + (h - 1) * rowLen : rows;
    // Two entries reveal base, direction and row length; a single row has no second entry to read.
    if (table[0] == first && (h == 1 || table[1] == (image->reversed ? first - rowLen : first + rowLen)))
        return;
    for (int k = 0; k < h; ++k) {
        size_t memoryRow = image->reversed ? static_cast<size_t>(h - 1 - k) : static_cast<size_t>(k);
        table[k] = rows + memoryRow * rowLen;
    }
}

void FlipRowTable(XIMAGE* image) {
    if (!image) return;
    image->reversed = 1;
    BuildRowTable(image);
    // The table is turned round once more; every pixel operation rebuilds it first,
    // so what it reads follows the reversed flag.
    uint8_t** table = GetImageRowTable(image);
    if (!table || image->height <= 0) return;
    for (int i = 0, j = image->height - 1; i < j; ++i, --j) std::swap(table[i], table[j]);
}

// The XIMAGE itself stays with the caller.
void FreeDecodedImage(XIMAGE* image) {
    if (!image) return;
    if (image->bitmap) {
        DeleteObject(image->bitmap);
        image->bitmap = nullptr;
    } else if (image->rowBlock) {
        MemFree(image->rowBlock);
        image->rowBlock = nullptr;
    }
}
