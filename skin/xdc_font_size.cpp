#include "skin/font_engine.h"
#include "skin/font_glyphs.h"
#include "skin/xdc.h"

// Sizes 0..4 name the presets, larger values are pixels; a negative size is taken as
// preset 0 rather than read before the table. The glyph engine is shared, so the last
// call on any XDC decides the size of the next text.
void XDC::SetFontSize(int size) {
    if (size < 0) size = 0;
    int s = size <= 4 ? GetFontSizePreset(size) : size;
    s += GetFontSizeOffset();
    fontSize_ = static_cast<float>(s);
    if (s == 0) return;  // the engine keeps the size it has
    const double width = s * static_cast<double>(fontWidthScale_);
    SetTextGlyphSize(s, width);
}
