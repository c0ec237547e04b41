#pragma once
// PNG through libpng: decoding into an image record, header-only size checks, a
// B, G, R, A reader with its 5-5-5 blend, and the writer for bottom-up B, G, R rows.
// One object per decode; its read position is its own, so decodes never share state.
#include <cstddef>
#include <cstdint>

#include "skin/gdi.h"
#include "skin/ximage.h"

class CPngLoader {
public:
    CPngLoader() = default;
    ~CPngLoader();
    CPngLoader(const CPngLoader&) = delete;
    CPngLoader& operator=(const CPngLoader&) = delete;

    bool LoadMemory(const uint8_t* bytes, size_t size, XIMAGE* target);
    bool LoadFile(const char* fileName, XIMAGE* target);

    static bool HasPngSignature(const uint8_t* buffer, size_t size);
    static bool IsPngFile(const char* fileName);
    // Width and height from the header only.
    static bool ReadHeader(const uint8_t* bytes, size_t size, int* width, int* height);
    static bool CheckFileSize(const char* fileName, int limit);

    // The picture as width × height × 4 bytes B, G, R, A (held by this object).
    bool LoadFileBgra(const char* fileName, bool flip);
    void FlipRows();
    // Blends the B, G, R, A pixels onto a 16-bit 5-5-5 surface when both rectangles
    // have the same size; pixels outside the surface are skipped.
    void BlendOnto555(uint16_t* surface, const RECT* target, int surfaceWidth, int surfaceHeight,
                      const RECT* source) const;

    // Bottom-up B, G, R rows (rowLength bytes apart) as an 8-bit RGB file, written
    // whole or not at all.
    static bool SaveFile(const char* fileName, const uint8_t* const* bottomUpRows, int width, int height,
                         int rowLength);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const uint8_t* Pixels() const { return bgra_; }

private:
    uint8_t done_ = 0;
    int width_ = 0;
    int height_ = 0;
    uint8_t* bgra_ = nullptr;
};
