#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "skin/drawn_text.h"
#include "skin/font_engine.h"
#include "skin/font_glyphs.h"
#include "skin/xdc.h"
#include "skin/xdc_paint.h"

// Text measuring and the text painters. Every UTF-16 unit is a glyph code; a unit
// the font has no glyph for is passed over without moving the pen.

namespace {

// The single-line painters convert into a buffer of 256 units.
constexpr size_t kShortTextUnits = 255;

// UTF-8 → UTF-16 for the single-line forms; a longer text counts as empty.
std::u16string ShortUnits(const char* text) {
    std::u16string u = Utf8ToUtf16(text);
    if (u.size() > kShortTextUnits) {
        DebugLog("text of %zu units is longer than %zu: not drawn", u.size(), kShortTextUnits);
        u.clear();
    }
    return u;
}

size_t UnitLength(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool InCount(int i, int count) { return count < 0 || i < count; }

// Where a paged painter starts: at the page the resume index names.
int PageStart(const char16_t* text, const int* resume) {
    if (!resume || *resume <= 0 || *resume > static_cast<int>(UnitLength(text))) return 0;
    return *resume;
}

std::atomic<XdcTextObserver> g_textObserver{nullptr};
thread_local int g_textDepth = 0;   // painters inside a painter tell nothing

// Tells the observer of one painter's text, once for the outermost painter.
class TextNote {
public:
    TextNote(const XDC* xdc, const RECT* rect, int flags) : xdc_(xdc), rect_(rect), flags_(flags) { ++g_textDepth; }
    ~TextNote() { --g_textDepth; }
    TextNote(const TextNote&) = delete;
    TextNote& operator=(const TextNote&) = delete;
    bool Wanted() const { return g_textObserver && g_textDepth == 1 && !(flags_ & XDC_TEXT_LAYOUT); }
    void Tell(const std::string& utf8) const {
        if (!Wanted()) return;
        XDC_DRAWN_TEXT d;
        d.xdc = xdc_;
        d.text = utf8;
        if (rect_) d.rect = *rect_;
        d.color = xdc_->GetTextColor();
        d.fontSize = static_cast<int>(xdc_->GetFontSize());
        d.flags = flags_;
        if (XdcTextObserver observer = g_textObserver.load()) observer(d);
    }
    // Units [from, count) of the text; a count below 0 runs to its end.
    void Tell(const char16_t* units, int count, int from = 0) const {
        if (!Wanted()) return;
        std::u16string u;
        for (int i = from; units[i] && InCount(i, count); ++i) u.push_back(units[i]);
        Tell(Utf16ToUtf8(u));
    }

private:
    const XDC* xdc_;
    const RECT* rect_;
    int flags_;
};

struct ShadowPass {
    int dx, dy, grow;  // offset; right (and for dy also bottom) grow by `grow`
};
constexpr ShadowPass kShadowPasses[3] = {{2, 0, 2}, {2, 2, 2}, {1, 1, 1}};

}  // namespace

// A text's rectangle in 64 bits, moved by an offset: the placement of a rectangle
// that reaches the int limits, or is moved past them, overflows nothing.
struct XdcTextBox {
    int64_t left, top, right, bottom;
};

// Where a run stops and wraps: the rectangle's left, right and bottom edges.
struct XdcRunBounds {
    double left, right, bottom;
};

namespace {

XdcTextBox TextBox(const RECT& r, int dx = 0, int dy = 0) {
    return XdcTextBox{int64_t{r.left} + dx, int64_t{r.top} + dy, int64_t{r.right} + dx, int64_t{r.bottom} + dy};
}

XdcRunBounds RunBounds(const XdcTextBox& b) {
    return XdcRunBounds{static_cast<double>(b.left), static_cast<double>(b.right), static_cast<double>(b.bottom)};
}

XdcRunBounds ShadowBounds(const XdcTextBox& b, const ShadowPass& p) {
    XdcTextBox s = b;
    s.right += p.grow;
    if (p.dy) s.bottom += p.grow;
    return RunBounds(s);
}

float Pen(int64_t v) { return static_cast<float>(v); }

// Lowest edge of a glyph below its baseline; an empty glyph (a blank) has none.
int GlyphDescent(const agg::glyph_cache* g) {
    if (g->data_size == 0 || g->bounds.x1 > g->bounds.x2 || g->bounds.y1 > g->bounds.y2) return 0;
    return g->bounds.y2;
}

}  // namespace

XDC_EXTENT XDC::MeasureTextW(const char16_t* text, int* maxDescent, int count) {
    int width = 0;
    int descent = 0;
    for (int i = 0; text && text[i] && (count <= 0 || i < count); ++i) {
        const agg::glyph_cache* g = FindTextGlyph(text[i]);
        if (!g) continue;
        width += static_cast<int>(g->advance_x);
        int d = GlyphDescent(g);
        if (d > descent) descent = d;
    }
    if (maxDescent) *maxDescent = descent;
    return XDC_EXTENT{width, static_cast<int>(fontSize_)};
}

XDC_EXTENT XDC::MeasureTextWidthW(const char16_t* text, int count) { return MeasureTextW(text, nullptr, count); }

XDC_EXTENT XDC::MeasureText(const char* text, int) {
    const int height = static_cast<int>(fontSize_);
    if (!text) return XDC_EXTENT{0, height};
    std::u16string u = ShortUnits(text);
    double width = 0;
    for (char16_t c : u) {
        const agg::glyph_cache* g = FindTextGlyph(c);
        if (g) width += g->advance_x;
    }
    return XDC_EXTENT{static_cast<int>(width), height};
}

// One glyph at the pen position, from the cache, in the given colour.
static void PaintGlyph(XDC_PIPELINE* p, const agg::glyph_cache* g, double x, double y, COLORREF color) {
    FontCacheType* cache = TextFontCache();
    if (!cache || g->data_type != agg::glyph_data_gray8) return;
    // A blank has no scanlines; its stored box is AGG's "empty" marker, which must not
    // be moved to the pen position.
    if (g->bounds.x1 > g->bounds.x2 || g->bounds.y1 > g->bounds.y2) return;
    // A glyph wholly off the surface is not handed on: its pen may stand anywhere a
    // float reaches, beyond the int cells of the scanlines.
    const double w = p->buffer.width(), h = p->buffer.height();
    if (x + g->bounds.x2 < -1 || y + g->bounds.y2 < -1 || x + g->bounds.x1 > w + 1 || y + g->bounds.y1 > h + 1)
        return;
    cache->init_embedded_adaptors(g, x, y);
    p->aa->color(ToRgba(color));
    agg::render_scanlines(cache->gray8_adaptor(), cache->gray8_scanline(), *p->aa);
}

int XDC::renderRun(const char16_t* text, int count, float x, float y, const XdcRunBounds& rect, int flags,
                   COLORREF color) {
    const bool wrap = flags & XDC_TEXT_WRAP;
    const bool layout = flags & XDC_TEXT_LAYOUT;
    const bool paint = !layout && HasSurface();
    const float startY = y;
    if (wrap && x < rect.left) x = static_cast<float>(rect.left);
    const float startX = x;
    for (int i = 0; text[i] && InCount(i, count); ++i) {
        const char16_t c = text[i];
        if (c == 13) continue;
        if (wrap && c == 10) {
            x = startX;
            y += fontSize_;
            continue;
        }
        if (wrap && c == 9) continue;
        const agg::glyph_cache* g = FindTextGlyph(c);
        if (!g) continue;
        if (wrap && x + g->advance_x >= rect.right) {
            x = startX;
            y += fontSize_;
        }
        if (!layout && y > rect.bottom) break;
        if (x >= rect.right) break;
        if (paint) PaintGlyph(pipeline_, g, x, y, color);
        x += static_cast<float>(g->advance_x);
        y += static_cast<float>(g->advance_y);
    }
    return static_cast<int>(y - startY);
}

int XDC::renderRunCursor(const char16_t* text, int count, int* xio, float x, float y, const XdcRunBounds& rect,
                         int flags, COLORREF color) {
    const bool wrap = flags & XDC_TEXT_WRAP;
    const bool layout = flags & XDC_TEXT_LAYOUT;
    const bool paint = !layout && HasSurface();
    const float startY = y;
    if (wrap && x < rect.left) x = static_cast<float>(rect.left);
    const float startX = x;
    x += static_cast<float>(*xio);
    for (int i = 0; text[i] && InCount(i, count); ++i) {
        const char16_t c = text[i];
        if (wrap && c == 13) continue;
        if (wrap && c == 10) {
            x = startX;
            y += fontSize_;
            *xio = 0;
            continue;
        }
        const agg::glyph_cache* g = FindTextGlyph(c);
        if (!g) continue;
        if (wrap && x + g->advance_x > rect.right) {
            x = startX;
            y += fontSize_;
        }
        if (!layout && y > rect.bottom) break;
        if (paint) PaintGlyph(pipeline_, g, x, y, color);
        x += static_cast<float>(g->advance_x);
        y += static_cast<float>(g->advance_y);
    }
    // The cursor is kept relative to where the run started.
    *xio = static_cast<int>(x - startX);
    return static_cast<int>(y - startY);
}

// Paged run: a line that would start below the rectangle ends the page and leaves
// the index of its first unit in *resume; the next call continues from there. A page
// on which not one glyph fits ends the paging (*resume = 0): its first glyph is wider
// than the box, so no later page would take it either. A line feed always starts a
// new line, also right after the glyph an automatic wrap moved down, and in a text of
// one or two units as in any other.
int XDC::renderRunPaged(const char16_t* text, int count, int* xio, int* resume, float x, float y,
                        const XdcRunBounds& rect, int flags, COLORREF color) {
    const bool wrap = flags & XDC_TEXT_WRAP;
    const bool layout = flags & XDC_TEXT_LAYOUT;
    const bool paint = !layout && HasSurface();
    const float gap = rect_.right <= 480 ? 2.0f : 4.0f;
    const float startY = y;
    if (wrap && x < rect.left) x = static_cast<float>(rect.left);
    const float startX = x;
    x += static_cast<float>(*xio);

    const int length = static_cast<int>(UnitLength(text));
    int i = *resume;
    if (i < 0 || i > length) i = 0;
    bool placed = false;   // a glyph of this page found its place
    for (; text[i] && InCount(i, count); ++i) {
        const char16_t c = text[i];
        if (wrap && c == 13) continue;
        if (wrap && c == 10) {
            x = static_cast<float>(rect.left);
            y += fontSize_ + gap;
            *xio = 0;
            if (!layout && y > rect.bottom) {
                *resume = i + 1;
                return static_cast<int>(y - startY);
            }
            continue;
        }
        const agg::glyph_cache* g = FindTextGlyph(c);
        if (!g) continue;
        if (wrap && x + g->advance_x >= rect.right) {
            x = static_cast<float>(rect.left);
            y += fontSize_ + gap;
            *xio = 0;
            if (!layout && y > rect.bottom) {
                *resume = placed ? i : 0;
                return static_cast<int>(y - startY);
            }
        }
        placed = true;
        if (paint) PaintGlyph(pipeline_, g, x, y, color);
        x += static_cast<float>(g->advance_x);
        y += static_cast<float>(g->advance_y);
    }
    *xio = static_cast<int>(x - startX);
    *resume = 0;
    return static_cast<int>(y - startY);
}

int XDC::drawTextUnits(const char16_t* text, int len, const XdcTextBox& box, int flags, int margin) {
    int descent = 0;
    const int w = MeasureTextW(text, &descent, len).width;
    const int fs = static_cast<int>(fontSize_);
    int64_t x;
    if (flags & XDC_TEXT_CENTER) x = box.left + ((box.right - box.left - w) >> 1);
    else if (flags & XDC_TEXT_RIGHT) x = box.right - w - margin;
    else x = box.left + margin;
    int64_t b = box.top + fs;
    if (flags & XDC_TEXT_VCENTER) b += (box.bottom - box.top - fs) >> 1;
    else if (flags & XDC_TEXT_BOTTOM) b = box.bottom - margin;
    // The lowest glyph of the text ends on the line's bottom.
    const int64_t y = b - descent;

    if ((flags & XDC_TEXT_SHADOW) && !(flags & XDC_TEXT_LAYOUT)) {
        for (const ShadowPass& p : kShadowPasses)
            renderRun(text, len, Pen(x + p.dx), Pen(y + p.dy), ShadowBounds(box, p), flags, textShadowColor_);
    }
    return renderRun(text, len, Pen(x), Pen(y), RunBounds(box), flags, textColor_) - descent;
}

int XDC::DrawText(const char* text, int len, RECT* rect, int flags, int margin) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    std::u16string u = ShortUnits(text);
    const int units = static_cast<int>(u.size());
    if (len < 0 || len > units) len = units;
    note.Tell(u.c_str(), len);
    return drawTextUnits(u.c_str(), len, TextBox(*rect), flags, margin);
}

int XDC::DrawTextW(const char16_t* text, int len, RECT* rect, int flags, int margin) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    if (len < 0) len = static_cast<int>(UnitLength(text));
    note.Tell(text, len);
    return drawTextUnits(text, len, TextBox(*rect), flags, margin);
}

int XDC::drawTextLaidOut(int* xio, const char16_t* text, int count, const XdcTextBox& box, int flags, int64_t x,
                         int64_t y, int* resume) {
    int localCursor = 0;
    if (!xio) xio = &localCursor;
    const int w = MeasureTextW(text, nullptr, count).width;
    const int runCount = count > 0 ? count : -1;
    if ((flags & XDC_TEXT_SHADOW) && !(flags & XDC_TEXT_LAYOUT)) {
        // Each pass starts where the caller's cursor (and page) stand, so that the
        // shadow lies under the same text as the letters.
        for (const ShadowPass& p : kShadowPasses) {
            int cursor = *xio;
            const XdcRunBounds r = ShadowBounds(box, p);
            const float sx = Pen(x + p.dx), sy = Pen(y + p.dy);
            if (resume) {
                int page = *resume;
                renderRunPaged(text, runCount, &cursor, &page, sx, sy, r, flags, textShadowColor_);
            } else {
                renderRunCursor(text, runCount, &cursor, sx, sy, r, flags, textShadowColor_);
            }
        }
    }
    const XdcRunBounds r = RunBounds(box);
    const int moved = resume ? renderRunPaged(text, runCount, xio, resume, Pen(x), Pen(y), r, flags, textColor_)
                             : renderRunCursor(text, runCount, xio, Pen(x), Pen(y), r, flags, textColor_);
    *xio = w;
    return moved + static_cast<int>(fontSize_);
}

int XDC::DrawTextWrappedW(int* xio, const char16_t* text, int count, RECT* rect, int flags, int* resume) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    note.Tell(text, count, PageStart(text, resume));
    int descent = 0;
    const int w = MeasureTextW(text, &descent, count).width;
    const int fs = static_cast<int>(fontSize_);
    const XdcTextBox box = TextBox(*rect);
    int64_t x = box.left;
    if (flags & XDC_TEXT_CENTER) x += (box.right - box.left - w) >> 1;
    else if (flags & XDC_TEXT_RIGHT) x = box.right - w;
    int64_t b = box.top + fs;
    if (flags & XDC_TEXT_VCENTER) b += (box.bottom - box.top - fs) >> 1;
    else if (flags & XDC_TEXT_BOTTOM) b = box.bottom;
    return drawTextLaidOut(xio, text, count, box, flags, x, b - descent, resume);
}

int XDC::DrawTextWrapped(int* xio, const char* text, int len, RECT* rect, int flags, int* resume) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    size_t n = std::strlen(text);
    if (len >= 0 && static_cast<size_t>(len) < n) n = Utf8CutLength(text, n, static_cast<size_t>(len));
    std::u16string u = Utf8ToUtf16(std::string(text, n));
    note.Tell(u.c_str(), -1, PageStart(u.c_str(), resume));
    return DrawTextWrappedW(xio, u.c_str(), -1, rect, flags, resume);
}

int XDC::DrawTextAtW(int* xio, const char16_t* text, int count, RECT* rect, int flags, int dx, int dy, int* resume) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    note.Tell(text, count, PageStart(text, resume));
    int descent = 0;
    MeasureTextW(text, &descent, count);
    const XdcTextBox box = TextBox(*rect);
    const int64_t y = box.top + static_cast<int>(fontSize_) + dy - descent;
    return drawTextLaidOut(xio, text, count, box, flags, box.left + dx, y, resume);
}

int XDC::DrawTextAt(int* xio, const char* text, int count, RECT* rect, int flags, int dx, int dy, int* resume) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    std::u16string u = ShortUnits(text);
    note.Tell(u.c_str(), count, PageStart(u.c_str(), resume));
    return DrawTextAtW(xio, u.c_str(), count, rect, flags, dx, dy, resume);
}

// The outline and bold painters draw the same single line at rectangles moved by a
// pixel or two: moved in 64 bits, as a rectangle at the int limits may be.
int XDC::DrawTextOutline(const char* text, int len, RECT* rect, COLORREF outline, int flags, int thick) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    note.Tell(text);
    const std::u16string u = ShortUnits(text);
    const int units = static_cast<int>(u.size());
    if (len < 0 || len > units) len = units;
    const int d = thick ? 2 : 1;
    const POINT offsets[8] = {{-d, -d}, {0, -d}, {d, -d}, {d, d}, {0, d}, {-d, d}, {-d, 0}, {d, 0}};
    const COLORREF color = SetTextColor(outline);
    for (const POINT& o : offsets) drawTextUnits(u.c_str(), len, TextBox(*rect, o.x, o.y), flags, 0);
    SetTextColor(color);
    return drawTextUnits(u.c_str(), len, TextBox(*rect), flags, 0);
}

int XDC::DrawTextBold(const char* text, int len, const RECT* rect, int flags, int bothSides, int margin) {
    if (!text || !rect) return 0;
    TextNote note(this, rect, flags);
    const std::u16string u = ShortUnits(text);
    const int units = static_cast<int>(u.size());
    if (len < 0 || len > units) len = units;
    note.Tell(u.c_str(), len);
    drawTextUnits(u.c_str(), len, TextBox(*rect), flags, margin);
    int result = drawTextUnits(u.c_str(), len, TextBox(*rect, -1, 0), flags, margin);
    if (bothSides) result = drawTextUnits(u.c_str(), len, TextBox(*rect, 1, 0), flags, margin);
    return result;
}

void XDC::DrawTextBaseline(int x, int y, const char* text) {
    if (!text) return;
    const RECT at{x, y, x, y};
    TextNote note(this, &at, 0);
    std::u16string u = ShortUnits(text);
    note.Tell(u.c_str(), -1);
    const bool paint = HasSurface();
    double px = x;
    double py = y + static_cast<double>(fontSize_) - 2;
    for (char16_t c : u) {
        const agg::glyph_cache* g = FindTextGlyph(c);
        if (!g) continue;
        if (g->data_type != agg::glyph_data_gray8) break;
        if (paint) PaintGlyph(pipeline_, g, px, py, textColor_);
        px += g->advance_x;
        py += g->advance_y;
    }
}

// The candidates are the text itself and then, for c = n - 1 down to 1 characters, its
// first c - d characters followed by d = min(3, c - 1) dots (the cut text's last three
// characters, never its first, become dots). The characters are those the whole text
// is read as: each well-formed sequence one, each byte of an ill-formed one a '?' of
// its own. Each is measured once, so the widths add up to the whole text's, and the
// longest candidate that fits is written; none leaves the text empty.
void XDC::FitTextWithEllipsis(char* text, int maxWidth) {
    if (!text || !text[0]) return;
    const size_t len = std::strlen(text);
    // Measured without the single-line limit, so that an over-long text is cut too.
    const std::u16string units = Utf8ToUtf16(std::string(text, len));
    std::vector<size_t> starts;              // where each character starts
    std::vector<int64_t> before(1, 0);       // width of the first i characters
    size_t at = 0;
    for (size_t i = 0; i < units.size() && at < len;) {
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size();
        const std::u16string one = units.substr(i, pair ? 2 : 1);
        // The character's own bytes when it was well formed there, else the one byte
        // that became its '?'.
        const std::string bytes = Utf16ToUtf8(one);
        const bool same = bytes.size() <= len - at && std::memcmp(text + at, bytes.data(), bytes.size()) == 0;
        starts.push_back(at);
        before.push_back(before.back() + MeasureTextW(one.c_str(), nullptr, -1).width);
        at += same ? bytes.size() : 1;
        i += one.size();
    }
    const size_t n = starts.size();
    if (before[n] <= maxWidth) return;
    const int64_t dot = MeasureTextW(u".", nullptr, -1).width;
    for (size_t c = n - 1; c >= 1; --c) {
        const size_t dots = std::min<size_t>(3, c - 1);
        const size_t keep = c - dots;
        if (before[keep] + static_cast<int64_t>(dots) * dot > maxWidth) continue;
        char* cut = text + starts[keep];
        for (size_t k = 0; k < dots; ++k) cut[k] = '.';
        cut[dots] = 0;
        return;
    }
    text[0] = 0;
}

void SetXdcTextObserverForTesting(XdcTextObserver observer) { g_textObserver = observer; }
