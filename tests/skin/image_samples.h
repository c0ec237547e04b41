#pragma once
// Small pictures made at test time with libpng, libjpeg and by hand (BMP), each
// with a known pattern, for the decoder, bundle and image tests and the fuzz seeds.
#include <cstdint>
#include <vector>

namespace samples {

using Bytes = std::vector<uint8_t>;

// The colour pattern every sample carries at (x, y).
uint8_t R(int x, int y);
uint8_t G(int x, int y);
uint8_t B(int x, int y);
uint8_t A(int x, int y);
uint8_t Grey(int x, int y);

// PNG of a colour type (0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA) and depth.
// Palette pictures use kPalette with index (x + y) % 4 and, with trns, its alphas.
Bytes Png(int colorType, int bitDepth, int w, int h, bool interlace = false, bool trns = false);
extern const uint8_t kPalette[4][3];
// A copy of `png` with a chunk of `type` and `data` placed right after IHDR.
Bytes PngWithChunk(const Bytes& png, const char type[4], const Bytes& data);
// 57 bytes: signature, IHDR of a 1x1 RGB picture, then a `type` chunk whose length
// field claims about 2 GB while 16 bytes follow.
Bytes PngWithHugeChunk(const char type[4]);
extern const uint8_t kPaletteAlpha[4];

// JPEG of the pattern (grey: the Grey pattern; cmyk: four components).
Bytes Jpeg(int w, int h, bool grey = false, bool progressive = false, bool cmyk = false);

// BMP files, bottom-up. 1/4/8 bits: palette kPalette (index (x + y) % 4, 2 colours at
// 1 bit); 16 bits: 5-5-5 of the pattern; 24 and 32 bits: the pattern.
Bytes Bmp(int w, int h, int bits);

}  // namespace samples
