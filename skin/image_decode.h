#pragma once
// Decoding PNG, JPEG and BMP data into the toolkit's image record, and the size
// checks. Every entry point zeroes the target first and returns 1 on success, 0 on
// failure with the target left empty. Outside bytes are never trusted: a damaged
// picture fails, it never crashes.
//
// What comes out (and nothing else, so that every format code means one layout):
//   PNG RGB, grey, palette              24 bits, format 0 (RGB), rows top-down
//   PNG with alpha or a transparency    32 bits, format 1 (RGBA), rows top-down
//   JPEG (colour or grey)               24 bits, format 0, rows top-down
//   BMP with a palette (1, 4, 8 bits)   8 bits,  format 8, index rows as in the file
//   BMP of 16 bits                      16 bits, format 4 (5-5-5), rows as in the file
//   BMP of 24 or 32 bits                format 9 (B, G, R), rows as in the file; with
//                                       the swap flag 24 bits format 0, rows top-down
#include <cstddef>
#include <cstdint>

#include "skin/ximage.h"

// Pictures wider or taller than this are refused before any pixel memory is taken.
constexpr int kMaxImageSide = 8192;
// Image files larger than this are not read.
constexpr int64_t kMaxImageFileBytes = 64ll * 1024 * 1024;

int LoadPngFile(const char* fileName, XIMAGE* image);
int DecodePngMemory(const uint8_t* bytes, size_t size, XIMAGE* image);
// True when the PNG's width and height are both at most the limit.
int CheckPngFileSize(const char* fileName, int limit);

int LoadJpegFile(const char* fileName, XIMAGE* image);
int DecodeJpegMemory(const uint8_t* bytes, size_t size, XIMAGE* image);
int CheckJpegFileSize(const char* fileName, int limit);

int LoadBmpFile(const char* fileName, XIMAGE* image, int swapRedBlue);
// A whole BMP file in memory (file header first).
int DecodeBmpFileMemory(const uint8_t* bytes, size_t size, XIMAGE* image, int swapRedBlue);
// The bundle's form: `header` points at the information header inside `block`, a
// MemAlloc block that starts with room for the row table; `size` bytes are valid
// from the header on. On success the image owns the block (or a new one that
// replaced it, which frees the old); on failure the block is the caller's.
int DecodeBmpMemory(uint8_t* header, size_t size, uint8_t* block, XIMAGE* image, int swapRedBlue);

// Writes bottom-up B, G, R rows as an 8-bit RGB PNG.
int SavePngFile(const char* fileName, const uint8_t* const* bottomUpRows, int width, int height);
