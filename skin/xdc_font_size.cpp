#include "skin/xdc.h"

// Font size selection. Sizes 0..4 name the presets of the font module, which are 0
// until fonts are set up; larger values are pixels. The glyph engine takes the size
// once fonts are loaded.
void XDC::SetFontSize(int size) {
    fontSize_ = size <= 4 ? 0.0f : static_cast<float>(size);
}
