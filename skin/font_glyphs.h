#pragma once
// What the text painters need of the font engine: glyph lookup and the adaptors a
// cached glyph is painted through. Kept inside the toolkit.
#include <cstdint>

#include <agg_font_cache_manager.h>
#include <agg_font_freetype.h>

using FontEngineType = agg::font_engine_freetype_int16;
using FontCacheType = agg::font_cache_manager<FontEngineType>;

// The cache of the engine the texts use; null after ReleaseFonts.
FontCacheType* TextFontCache();
// The glyph of a UTF-16 unit at the current size; null when no font is loaded or the
// font has no glyph for it (its .notdef box is never drawn).
const agg::glyph_cache* FindTextGlyph(unsigned code);
// Sets the glyph size of the text engine (pixels); 0 leaves that dimension as it was.
void SetTextGlyphSize(double height, double width);
// Glyph lookups since the program started (tests: how much a painter measures).
uint64_t TextGlyphLookups();
// The glyph size the engine holds now (tests).
double TextGlyphHeight();
double TextGlyphWidth();
