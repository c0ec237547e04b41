#include <algorithm>
#include <climits>
#include <cstdint>

#include "skin/font_engine.h"
#include "skin/font_glyphs.h"
#include "skin/xdc.h"

// Sizes 0..4 name the presets, larger values are pixels; a negative size is taken as
// preset 0 rather than read before the table. The glyph engine is shared, so the last
// call on any XDC decides the size of the next text.
void XDC::SetFontSize(int size) {
    if (size < 0) size = 0;
    // The offset's pixel is added in 64 bits: the largest size stays the largest int.
    const int64_t sum = int64_t{size <= 4 ? GetFontSizePreset(size) : size} + GetFontSizeOffset();
    const int s = static_cast<int>(std::min<int64_t>(sum, INT_MAX));
    fontSize_ = static_cast<float>(s);
    if (s == 0) return;  // the engine keeps the size it has
    // The engine sets whole pixels and takes a width below one as "as wide as high":
    // the narrowest glyphs stay one pixel wide.
    const double width = std::max(s * static_cast<double>(fontWidthScale_), 1.0);
    SetTextGlyphSize(s, width);
}

void XDC::SetFontWidthScale(double scale) {
    if (!(scale > 0)) return;  // zero, negative or not a number
    fontWidthScale_ = static_cast<float>(std::min(scale, kMaxFontWidthScale));
}
