#pragma once
// JPEG through libjpeg: from a file or from memory into an image record, header-only
// size checks, and the path into a 24-bit DIB. A decoding error of the library ends
// the decode with failure; it never ends the process.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "skin/gdi.h"
#include "skin/ximage.h"

struct jpeg_decompress_struct;

class CJpegLoader {
public:
    CJpegLoader() = default;
    ~CJpegLoader();
    CJpegLoader(const CJpegLoader&) = delete;
    CJpegLoader& operator=(const CJpegLoader&) = delete;

    bool LoadMemory(const uint8_t* bytes, size_t size, XIMAGE* target);
    bool LoadFile(const char* fileName, XIMAGE* target);
    static bool CheckFileSize(const char* fileName, int limit);
    // Our own source over a buffer: a read past its end gets an end-of-image marker,
    // so a picture cut short decodes as far as it goes.
    static void SetMemorySource(jpeg_decompress_struct* cinfo, const uint8_t* bytes, size_t size);

    // Top-down R, G, B rows packed to width × 3 bytes into a new 24-bit DIB.
    bool LoadFileToDib(const char* fileName, HBITMAP* out);

private:
    FILE* file_ = nullptr;
    uint8_t* buffer_ = nullptr;
};

bool DecodeJpegMemoryToDib(const uint8_t* bytes, size_t size, HBITMAP* out);

// A 24-bit bottom-up DIB whose row width is rounded up to 4 pixels.
class CSTScreenBuffer {
public:
    CSTScreenBuffer() = default;
    virtual ~CSTScreenBuffer();
    CSTScreenBuffer(const CSTScreenBuffer&) = delete;
    CSTScreenBuffer& operator=(const CSTScreenBuffer&) = delete;

    bool Create(int width, int height);
    // Rows top-down, width × 3 bytes R, G, B each.
    bool FillFromRgb(const uint8_t* rows, int width, int height);
    // Hands the bitmap over; the caller deletes it.
    HBITMAP Release();
    HBITMAP Bitmap() const { return bitmap_; }
    int RowWidth() const { return rowWidth_; }

private:
    int width_ = 0;
    int height_ = 0;
    int rowWidth_ = 0;
    HBITMAP bitmap_ = nullptr;
};

int RoundUpTo4(int value);
HBITMAP MakeDibFromRgb(const uint8_t* rows, int width, int height);
