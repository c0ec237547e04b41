#pragma once
// A device-independent bitmap in memory: a 40-byte bitmap header, its palette and the
// pixel rows in one block (or the header beside a DIB section's pixels), with BMP file
// reading and writing and a few row and 16-bit pixel helpers.
#include <cstdint>
#include <cstdio>

#include "skin/gdi.h"

struct XIMAGE;

class PixelMap {
public:
    PixelMap() = default;
    ~PixelMap() { Destroy(); }
    PixelMap(const PixelMap&) = delete;
    PixelMap& operator=(const PixelMap&) = delete;

    void Destroy();
    // A width or height of 0 becomes 1; a fill value below 256 fills the pixels.
    void Create(int width, int height, int bitsPerPixel, unsigned fill);
    // A section with a grey palette (maps of 8 bits or fewer); the bitmap belongs to the
    // caller, the header to the map. Only 24-bit sections can be drawn.
    HBITMAP CreateDibSection(HDC dc, int width, int height, int bitsPerPixel, unsigned fill);
    // The same without the palette filled (left zero) and without Destroy.
    HBITMAP CreateDibSectionRaw(HDC dc, int width, int height, int bitsPerPixel);
    // Uses a header block someone else owns.
    void Attach(uint8_t* block);
    void AttachBitmapInfo(uint8_t* block);
    void Clear(unsigned value);

    uint8_t* Buffer() const { return pixels_; }
    int Width() const;
    int Height() const;
    int Stride() const { return CalcRowLen(Width(), bitsPerPixel_); }
    int BitsPerPixel() const { return bitsPerPixel_; }
    size_t ImageSize() const { return imageSize_; }
    size_t FullSize() const { return fullSize_; }
    const uint8_t* Header() const { return header_; }
    bool Owns() const { return owns_ != 0; }

    // The map onto a context, 1:1 or stretched (memory contexts only), at any BMP depth:
    // palette maps (1, 4, 8 bits), 5-5-5, 24 and 32 bits.
    int Draw(HDC dc, const RECT* dst, const RECT* src);
    int DrawRegion(HDC dc, const RECT* dst, const RECT* src) { return Draw(dc, dst, src); }
    int DrawAt(HDC dc, int x, int y) { return DrawScaled(dc, x, y, 1.0f); }
    int DrawScaled(HDC dc, int x, int y, float scale);

    // BMP files. Every size and offset from the file is checked; a damaged file fails.
    bool LoadBmpStream(FILE* file);
    bool LoadBmp(const char* fileName);
    bool WriteBmp(FILE* file) const;
    // The file is written whole, or not at all: a file at its name keeps its bytes
    // until the new one takes the name.
    bool SaveBmpFile(const char* fileName) const;

    // Fill the pixel rows: one run of Stride() × Height() bytes, or one row per entry.
    void CopyFromBuffer(const uint8_t* bytes);
    void CopyRowsFrom(const uint8_t* const* rows);
    // Rows of entries first … first + count − 1, 3 × x bytes in, written from the last
    // row in memory upward.
    void CopyRowsBottomUp(const uint8_t* const* rows, int x, int first, int unused, int count);
    // Width × Height 5-6-5 values (no padding) into 16-bit 5-5-5 or 24-bit rows.
    void Load565As555(const uint16_t* values);
    void Load565To24(const uint16_t* values);
    // Copies a same-size block of this 5-5-5 map onto a 16-bit surface, skipping 0x03E0.
    // Only the points inside both the map and the surface are visited.
    void Blit555Keyed(uint16_t* surface, int surfaceWidth, int surfaceHeight, const RECT* target,
                      const RECT* source) const;
    // The points Blit555Keyed has visited in this process, for the tests that show its
    // walk keeps to the surface.
    static uint64_t KeyedBlitVisits();

    // BMP files into an image record (one MemAlloc block: row table, header, palette,
    // rows). Damaged files fail and leave the record empty.
    static bool LoadBmpFile(const char* fileName, XIMAGE* image, int swapRedBlue);
    // `header` lies inside `block`, right behind room for the row table; `size` bytes
    // are valid from it. On success the record owns the block (1- and 4-bit rows are
    // widened into a new block, and the old one is freed); on failure it is the
    // caller's.
    static bool AttachToImage(uint8_t* header, size_t size, uint8_t* block, XIMAGE* image, int swapRedBlue);

    static int CalcRowLen(int width, int bitsPerPixel);
    // Palette colours: 0 above 8 bits, else the used count when set, else 2^bits.
    static int GetDibColorCount(uint32_t usedColors, int bitsPerPixel);
    static int GetDibPaletteSize(const uint8_t* header);
    static int GetDibHeaderSize(const uint8_t* header) { return 40 + 4 * GetDibPaletteSize(header); }
    static uint8_t* GetDibPixels(uint8_t* header) { return header + GetDibHeaderSize(header); }

    // A header block (new[]) for width × height at the depth: header, palette, rows.
    static uint8_t* NewBitmapInfo(int width, int height, int bitsPerPixel);
    // Palette entry i of n = grey i × 255 / (n − 1).
    static void SetGreyPalette(uint8_t* header);

private:
    // Hands the BMP file's bytes, in the pieces they are kept in, to put(data, n).
    template <typename Put>
    bool PutBmp(const Put& put) const;
    int drawArea(HDC dc, int64_t x, int64_t y, int64_t dw, int64_t dh, const RECT& source);

    size_t imageSize_ = 0;
    uint8_t* header_ = nullptr;
    uint8_t* pixels_ = nullptr;
    int bitsPerPixel_ = 0;
    uint8_t owns_ = 0;
    size_t fullSize_ = 0;
};
