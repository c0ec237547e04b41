#include "skin/font_engine.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/folders.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "skin/font_glyphs.h"

namespace {

// The character map the font engine is set up for. Our font (NanumGothic) has no
// Wansung map and the texts arrive as UTF-16 units, so every face gets its Unicode
// map selected after loading; this value is kept only as the engine's setting.
[[maybe_unused]] constexpr FT_Encoding kRecordedCharMap = FT_ENCODING_WANSUNG;

constexpr unsigned kMaxFaces = 32;
constexpr unsigned kMaxFontVariants = 32;
constexpr size_t kMaxFontPath = 256;
// A font file larger than this is not a font we ship.
constexpr int64_t kMaxFontFileBytes = 64ll << 20;

// The five size presets, as handed to SetFontSizePreset (which adds 3): pixel heights
// 12, 14, 16, 20 and 24. Preset 2 (16 pixels) is what every control and every fresh
// binding starts with; the screens name their larger sizes (15, 18, 24, 36, 50) in
// pixels.
constexpr int kFontSizePresetArgs[5] = {9, 11, 13, 17, 21};

// Bytes of a loaded font file; FreeType reads the face from them as long as it lives.
struct FontFile {
    std::string name;
    std::vector<char> bytes;
};

struct FontSet {
    std::unique_ptr<FontEngineType> engine;
    std::unique_ptr<FontCacheType> cache;  // refers to the engine: goes first
    unsigned faces = 0;
};

// Declared before the engines so that the files outlive the faces at exit.
std::vector<std::unique_ptr<FontFile>> g_files;
FontSet g_text;     // the gray-8 engine every text uses
FontSet g_outline;  // outline form of the same font; no text reads it
// Set by the first load; ReleaseFonts clears it, so that a window made after the last
// one was destroyed loads the fonts again instead of drawing no text.
int g_fontsLoaded = 0;
int g_presets[5] = {0, 0, 0, 0, 0};
int g_sizeOffset = 0;
// The glyph size last asked for; a face loaded later takes it too.
double g_glyphHeight = 0;
double g_glyphWidth = 0;
uint64_t g_glyphLookups = 0;   // UI thread only, as the font itself

bool EnsureSet(FontSet& set) {
    if (set.engine) return true;
    set.engine.reset(new FontEngineType(kMaxFaces));
    if (set.engine->last_error() != 0) {
        set.engine.reset();
        return false;
    }
    set.cache.reset(new FontCacheType(*set.engine, kMaxFontVariants));
    set.faces = 0;
    return true;
}

void ReleaseSet(FontSet& set) {
    set.cache.reset();
    set.engine.reset();
    set.faces = 0;
}

const FontFile* ReadFontFile(const std::string& path) {
    for (const auto& f : g_files)
        if (f->name == path) return f.get();
    plat::File file;
    if (!file.open(path.c_str(), plat::kAccessRead, plat::kOpenExisting)) return nullptr;
    int64_t size = file.size();
    if (size <= 0 || size > kMaxFontFileBytes) return nullptr;
    auto f = std::make_unique<FontFile>();
    f->name = path;
    f->bytes.resize(static_cast<size_t>(size));
    if (file.read(f->bytes.data(), f->bytes.size()) != size) return nullptr;
    g_files.push_back(std::move(f));
    return g_files.back().get();
}

bool LoadInto(FontSet& set, const FontFile& file, agg::glyph_rendering rendering) {
    if (!EnsureSet(set)) return false;
    FontEngineType& e = *set.engine;
    if (!e.load_font(file.name.c_str(), 0, rendering, file.bytes.data(), static_cast<long>(file.bytes.size())))
        return false;
    // The face came with FreeType's own choice of map; make it the Unicode one.
    e.char_map(FT_ENCODING_UNICODE);
    e.flip_y(true);
    // The size asked for before the face existed reaches it only now.
    e.height(g_glyphHeight);
    e.width(g_glyphWidth);
    ++set.faces;
    return true;
}

// Loads the file as the text face (gray-8) and into the outline engine.
bool LoadFace(const char* path) {
    size_t n = std::strlen(path);
    std::string cut(path, Utf8CutLength(path, n, kMaxFontPath));
    const FontFile* file = ReadFontFile(cut);
    if (!file) {
        DebugLog("font %s cannot be read", cut.c_str());
        return false;
    }
    if (!LoadInto(g_text, *file, agg::glyph_ren_agg_gray8)) {
        DebugLog("font %s cannot be loaded", cut.c_str());
        return false;
    }
    LoadInto(g_outline, *file, agg::glyph_ren_outline);
    return true;
}

struct RegisterFontLoader {
    RegisterFontLoader() { SetFontFileLoader(LoadFontFile); }
} g_registerFontLoader;

}  // namespace

void LoadUiFonts() {
    if (g_fontsLoaded) return;
    g_fontsLoaded = 1;
    SetFontFileLoader(LoadFontFile);
    for (int i = 0; i < 5; ++i) SetFontSizePreset(i, 0, kFontSizePresetArgs[i]);

    std::string path = GetHomePath("\\USER\\FONT\\font.dat");
    if (path.empty() || !isFileExist(path.c_str())) path = std::string(GetImagePath("")) + "\\" + GetIconBundleName(0);
    if (isFileExist(path.c_str())) {
        if (LoadFace(path.c_str())) SetFontSizeOffsetFlag(0);
    } else {
        path = GetImagePath("\\iconb.uib");
        if (!path.empty() && isFileExist(path.c_str())) LoadFace(path.c_str());
        else DebugLog("no font: texts are not drawn");
    }
    if (g_text.engine) g_text.engine->flip_y(true);
}

int LoadFontFile(const char* path) {
    if (!path || !isFileExist(path)) return 0;
    if (!LoadFace(path)) return 0;
    g_fontsLoaded = 1;
    return 1;
}

void LoadDefaultFont() {
    std::string path = GetImagePath(("\\" + std::string(GetIconBundleName(1))).c_str());
    if (!path.empty() && isFileExist(path.c_str()) && LoadFace(path.c_str())) g_fontsLoaded = 1;
}

void ReleaseFonts() { FontEngine::ReleaseAll(); }
bool ReinitFonts() { return FontEngine::Reinit(); }

void FontEngine::ReleaseAll() {
    ReleaseSet(g_text);
    ReleaseSet(g_outline);
    g_files.clear();
    g_fontsLoaded = 0;
}

void ResetFontsForTesting() {
    FontEngine::ReleaseAll();
    for (int& preset : g_presets) preset = 0;
    g_sizeOffset = 0;
    g_glyphHeight = 0;
    g_glyphWidth = 0;
}

bool FontEngine::Reinit() {
    bool ok = EnsureSet(g_text);
    EnsureSet(g_outline);
    return ok;
}

int SetFontSizePreset(int index, int, int size) {
    if (index < 0) index = 0;
    if (index > 4) index = 4;
    g_presets[index] = size + 3;
    return size + 3;
}

int GetFontSizePreset(int index) {
    if (index < 0) index = 0;
    if (index > 4) index = 4;
    return g_presets[index];
}

int SetFontSizeOffsetFlag(int on) {
    g_sizeOffset = on ? 1 : 0;
    return g_sizeOffset;
}

int GetFontSizeOffset() { return g_sizeOffset; }

FontCacheType* TextFontCache() { return g_text.faces ? g_text.cache.get() : nullptr; }

uint64_t TextGlyphLookups() { return g_glyphLookups; }

const agg::glyph_cache* FindTextGlyph(unsigned code) {
    ++g_glyphLookups;
    FontCacheType* cache = TextFontCache();
    if (!cache) return nullptr;
    const agg::glyph_cache* g = cache->glyph(code);
    // Index 0 is the face's .notdef box: the font has no such character.
    if (!g || g->glyph_index == 0) return nullptr;
    return g;
}

void SetTextGlyphSize(double height, double width) {
    if (height != 0) g_glyphHeight = height;
    if (width != 0) g_glyphWidth = width;
    if (!g_text.engine) return;
    if (height != 0) g_text.engine->height(height);
    if (width != 0) g_text.engine->width(width);
}

double TextGlyphHeight() { return g_glyphHeight; }
double TextGlyphWidth() { return g_glyphWidth; }
