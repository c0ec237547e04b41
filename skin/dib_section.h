#pragma once
// CDIBSectionLite: a device-independent bitmap of any BMP depth (1, 4, 8, 16, 24 or 32
// bits) with its colour table and a matching palette, built from a header and bits, a
// BMP file or a bitmap, and drawn into memory contexts. The surfaces here are 24-bit
// and never palette devices, so palettes are kept as records and never realised.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "skin/gdi.h"

struct DIB_QUAD {
    uint8_t blue, green, red, reserved;
};

struct DIB_PALETTE_ENTRY {
    uint8_t red, green, blue, flags;
};

// The 40-byte information header, field by field.
struct DIB_HEADER {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};

struct DIB_INFO {
    DIB_HEADER header;
    DIB_QUAD colors[256];
};

struct DIB_LOGPALETTE {
    uint16_t version;  // 0x300
    uint16_t count;
    DIB_PALETTE_ENTRY entries[256];
};

// A palette object: a record of its entries.
struct DIB_PALETTE_OBJECT {
    int count;
    DIB_PALETTE_ENTRY entries[256];
};
using HPALETTE = DIB_PALETTE_OBJECT*;

enum DIB_COMPRESSION : uint32_t { DIB_RGB = 0, DIB_BITFIELDS = 3 };
constexpr unsigned kDibRgbColors = 0;   // colour usage: the table holds RGB values
constexpr unsigned kRcPalette = 0x100;  // raster capability of palette devices

// Colour-table entries for a depth: 1 → 2, 4 → 16, 8 → 256, 16 or 32 with bit fields
// → 3, else 0; a used count in 1..that number replaces it.
int NumColorEntries(int bits, uint32_t compression, uint32_t usedColors);
int BytesPerLine(int width, int bits);
// Never true here: every surface is 24-bit.
bool IsPaletteDevice(HDC dc);
void InitLogPalette(DIB_LOGPALETTE* palette);

HPALETTE CreatePaletteRecord(const DIB_LOGPALETTE* palette);
void DeletePaletteRecord(HPALETTE palette);
// Deletes *palette and makes the halftone palette for that many colours: 2 (1-2),
// 16 (3-16) or all 256 entries of the halftone table.
void CreateHalftonePaletteOf(HPALETTE* palette, int colors);
// Entry i of the 256-entry halftone table: 20 static colours around a 6 × 6 × 6 cube
// and grey steps.
DIB_PALETTE_ENTRY HalftoneEntry(int i);

// A BMP file image in memory as a 24-bit bitmap; with deviceBitmap a copy of it in a
// compatible bitmap. Null for a damaged image.
HBITMAP DibFromBmpImage(const uint8_t* image, size_t size, int deviceBitmap);

class CDIBSectionLite {
public:
    CDIBSectionLite();
    virtual ~CDIBSectionLite();
    CDIBSectionLite(const CDIBSectionLite&) = delete;
    CDIBSectionLite& operator=(const CDIBSectionLite&) = delete;

    void DeleteObject();
    // The header's colour table is used; bits may be null (then all zero).
    int SetBitmap(const DIB_INFO* info, const void* bits);
    int Load(const char* fileName);
    int CopyFrom(const CDIBSectionLite& other);
    // A bitmap of 1, 4, 8, 16, 24 or 32 bits with its colour table; anything else 0.
    int SetBitmapFromHandle(HBITMAP bitmap, HPALETTE palette);
    // The program carries no bitmap resources: always 0.
    int LoadResource(const char* name);

    int SetColorTable(int entries, const DIB_QUAD* table);
    int FillColorTable(int entries, const DIB_PALETTE_ENTRY* colors);
    int CreatePaletteFromColorTable();
    int SetPalette(const DIB_LOGPALETTE* palette);
    int SetPaletteFromHandle(HPALETTE palette);

    // A memory context holding the pixels as a 24-bit bitmap, at any depth; releasing
    // it takes what was drawn there back into the section (at 8 bits or fewer, the
    // nearest colour of its table).
    HDC GetMemoryDC(HDC reference, int selectPalette);
    int ReleaseMemoryDC();
    int Draw(HDC dc, int x, int y, int backgroundPalette);
    int Stretch(HDC dc, int x, int y, int width, int height, int backgroundPalette);
    // Header and colour table of a bitmap of any section depth; returns the
    // colour-table entries (0 also for a bitmap that cannot be read).
    int ReadDibInfo(HDC dc, HBITMAP bitmap);
    // The section as a new 24-bit bitmap (the caller deletes it), or null.
    HBITMAP CreateBitmap24() const;

    bool HasSection() const { return !bits_.empty(); }
    const DIB_INFO& GetInfo() const { return info_; }
    const uint8_t* GetBits() const { return bits_.empty() ? nullptr : bits_.data(); }
    size_t GetBitsSize() const { return bits_.size(); }
    int GetColorEntries() const { return entries_; }
    HPALETTE GetPalette() const { return palette_; }
    int GetWidth() const { return info_.header.width; }
    int GetHeight() const { return info_.header.height; }
    // The pixel's colour as 0x00RRGGBB (row 0 = top); false outside.
    bool GetPixelRgb(int x, int y, uint32_t* rgb) const;

private:
    // Pixel indices that pointed into `before` point to the nearest current entry.
    void remapIndices(const DIB_QUAD* before);
    // Replaces the palette with a copy already taken (null: none, 0).
    int setPaletteFromCopy(const DIB_LOGPALETTE* log);

    DIB_INFO info_{};
    std::vector<uint8_t> bits_;
    unsigned usage_ = kDibRgbColors;
    int entries_ = 0;
    HPALETTE palette_ = nullptr;
    HDC memoryDC_ = nullptr;
    HBITMAP memoryBitmap_ = nullptr;
    HGDIOBJ memoryPrevious_ = nullptr;
};
