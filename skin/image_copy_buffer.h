#pragma once
// The process-wide 24-bit picture the image painters draw from; empty at start.
#include <cstdint>

struct IMAGE_COPY_BUFFER {
    uint8_t* pixels;  // MemAlloc block, rows bottom-up, stride CalcRowBytes(width, 24)
    int width;
    int height;
};

IMAGE_COPY_BUFFER& GetImageCopyBuffer();
// Frees the pixels and empties the record.
void FreeImageCopyBuffer();
