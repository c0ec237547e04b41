// Texts through the outline font: loading and its fallbacks, sizes, measuring,
// alignment, wrapping, paging, ellipsis, shadow, outline and bold, by pixels and
// against a golden image; and a screenshot of Korean text for a person to read.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "base/folders.h"
#include "base/string_util.h"
#include "skin/font_engine.h"
#include "skin/font_glyphs.h"
#include "skin/ui_button.h"
#include "skin/xdc.h"
#include "tests/skin/draw_fixture.h"

using drawtest::FontHome;
using drawtest::Pixel;
using drawtest::Surface;

namespace {

constexpr COLORREF kBlack = 0xFF000000;
constexpr COLORREF kRed = 0xFF0000FF;

// A home folder with our font, loaded, and a surface to draw on.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadUiFonts();
        ASSERT_NE(TextFontCache(), nullptr) << "the font did not load";
    }
    FontHome home_;
};

int Width(XDC& x, const char* text) { return x.MeasureText(text).width; }

bool AnyRed(const Surface& s) {
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            Pixel p = s.at(x, y);
            if (p.r > p.b + 40) return true;
        }
    return false;
}

}  // namespace

TEST_F(TextTest, HangulIsFoundThroughTheUnicodeMap) {
    Surface s(60, 30);
    s.xdc().SetFontSize(20);
    const agg::glyph_cache* g = FindTextGlyph(0xAC00);  // 가
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->glyph_index, 0u);
    EXPECT_EQ(g->data_type, agg::glyph_data_gray8);
    RECT r{0, 0, 60, 30};
    s.xdc().SetTextColor(kBlack);
    s.xdc().DrawText("가", -1, &r, 0, 0);
    EXPECT_GT(s.countChanged(), 20);
    // The bare initial consonants and the full-width space are in the font too.
    EXPECT_NE(FindTextGlyph(0x3131), nullptr);
    EXPECT_NE(FindTextGlyph(0x3000), nullptr);
}

TEST_F(TextTest, MeasuringLatinHangulAndMixed) {
    Surface s(10, 10);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    // NanumGothic at 20 pixels.
    struct Case {
        const char* text;
        int width;
    } cases[] = {
        {"", 0},        {"A", 15},          {"Hello", 48},       {"가", 19},
        {"가나다", 57}, {"업데이트", 76},   {"SD 카드", 70},     {"ver. 2", 52},
    };
    for (const Case& c : cases) {
        XDC_EXTENT e = x.MeasureText(c.text);
        EXPECT_EQ(e.width, c.width) << c.text;
        EXPECT_EQ(e.height, 20) << c.text;
    }
    // Widths add up glyph by glyph; the UTF-16 forms agree.
    EXPECT_EQ(Width(x, "Hello가나다"), Width(x, "Hello") + Width(x, "가나다"));
    int descent = -1;
    XDC_EXTENT w = x.MeasureTextW(u"가나다", &descent, 0);
    EXPECT_EQ(w.width, 57);
    EXPECT_GT(descent, 0);
    EXPECT_EQ(x.MeasureTextW(u"가나다", nullptr, 2).width, Width(x, "가나"));
    EXPECT_EQ(x.MeasureTextWidthW(u"Hello", -1).width, 48);
    // Larger sizes measure wider.
    x.SetFontSize(40);
    EXPECT_GT(Width(x, "가나다"), 2 * 57 - 6);
}

TEST_F(TextTest, AMissingGlyphIsSkippedWithoutAdvance) {
    Surface s(120, 30);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    EXPECT_EQ(FindTextGlyph(0xFFFD), nullptr);
    EXPECT_EQ(Width(x, "A\xEF\xBF\xBD" "B"), Width(x, "AB"));
    EXPECT_EQ(x.MeasureTextW(u"\uFFFD", nullptr, 0).width, 0);

    RECT r{0, 0, 120, 30};
    x.SetTextColor(kBlack);
    x.DrawText("AB", -1, &r, 0, 0);
    const std::string plain = s.rgbRows();
    s.fill(s.background());
    x.DrawText("A\xEF\xBF\xBD" "B", -1, &r, 0, 0);
    EXPECT_EQ(s.rgbRows(), plain) << "the same pixels as without the missing glyph";
}

TEST_F(TextTest, SingleLineTextsStopAt255Units) {
    Surface s(100, 30);
    XDC& x = s.xdc();
    x.SetFontSize(12);
    x.SetTextColor(kBlack);
    RECT r{0, 0, 100, 30};
    std::string ok(255, 'i');
    std::string tooLong(256, 'i');
    EXPECT_GT(Width(x, ok.c_str()), 0);
    EXPECT_EQ(Width(x, tooLong.c_str()), 0);
    x.DrawText(tooLong.c_str(), -1, &r, 0, 0);
    EXPECT_EQ(s.countChanged(), 0);
    x.DrawText(ok.c_str(), -1, &r, 0, 0);
    EXPECT_GT(s.countChanged(), 0);
    // 255 Hangul syllables are 765 bytes but 255 units: still drawn.
    std::string hangul;
    for (int i = 0; i < 255; ++i) hangul += "가";
    EXPECT_GT(Width(x, hangul.c_str()), 0);
}

TEST_F(TextTest, AlignmentPlacesTheText) {
    const int fs = 20, margin = 5;
    RECT r{10, 10, 190, 70};
    struct Case {
        int flags;
        int margin;
        const char* where;
    } cases[] = {
        {0, margin, "left"},          {0x1, margin, "centre"},        {0x2, margin, "right"},
        {0x4, 0, "middle"},           {0x8, margin, "bottom"},        {0x1 | 0x2, margin, "centre wins"},
        {0x4 | 0x8, margin, "middle wins"},
    };
    for (const Case& c : cases) {
        Surface s(200, 80);
        XDC& x = s.xdc();
        x.SetFontSize(fs);
        x.SetTextColor(kBlack);
        int descent = 0;
        const int w = x.MeasureTextW(u"Hg가", &descent, 0).width;
        RECT rr = r;
        x.DrawText("Hg가", -1, &rr, c.flags, c.margin);
        const RECT box = s.changedBox();
        // Pen x by the flags; the glyphs' left bearings lie within a few pixels of it.
        int penX = c.flags & 0x1 ? r.left + ((r.right - r.left - w) >> 1)
                   : c.flags & 0x2 ? r.right - w - c.margin
                                   : r.left + c.margin;
        EXPECT_GE(box.left, penX) << c.where;
        EXPECT_LE(box.left, penX + 3) << c.where;
        // The lowest glyph ends on the baseline the flags give.
        int b = r.top + fs;
        if (c.flags & 0x4) b += (r.bottom - r.top - fs) >> 1;
        else if (c.flags & 0x8) b = r.bottom - c.margin;
        EXPECT_EQ(box.bottom, b) << c.where;
    }
}

TEST_F(TextTest, ACentredTextWiderThanItsRectangleStartsLeftOfIt) {
    Surface s(200, 40);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    x.SetTextColor(kBlack);
    RECT r{60, 5, 100, 35};
    x.DrawText("ABCDEFGHIJ", -1, &r, 0x1, 0);
    const RECT box = s.changedBox();
    EXPECT_LT(box.left, r.left);
    // The run stops at the first glyph whose pen position reaches the right edge.
    EXPECT_LE(box.right, r.right + 21);
    EXPECT_LT(box.right, 200 - 40);
}

TEST_F(TextTest, WrappingBreaksBetweenCharactersAndAtLineFeeds) {
    Surface s(200, 200);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    int xio = 0;
    RECT wide{0, 0, 200, 200};
    // A carriage return before a line feed gives one new line.
    EXPECT_EQ(x.DrawTextWrapped(&xio, "a\r\nb", -1, &wide, 0x10 | 0x400, nullptr), 40);
    EXPECT_EQ(x.DrawTextWrapped(&xio, "a\nb\nc", -1, &wide, 0x10 | 0x400, nullptr), 60);
    // Without the wrap flag everything stays on one line.
    EXPECT_EQ(x.DrawTextWrapped(&xio, "a\nb", -1, &wide, 0x400, nullptr), 20);

    // A long word breaks between characters: "가나다라마바" is 6 × 19 pixels, and a
    // glyph wraps when it would pass the right edge.
    struct Case {
        int width;
        int height;
    } cases[] = {{200, 20}, {114, 20}, {113, 40}, {57, 40}, {56, 60}, {38, 60}, {37, 120}};
    for (const Case& c : cases) {
        RECT r{0, 0, c.width, 200};
        xio = 0;
        EXPECT_EQ(x.DrawTextWrapped(&xio, "가나다라마바", -1, &r, 0x10 | 0x400, nullptr), c.height) << c.width;
    }
    EXPECT_EQ(s.countChanged(), 0) << "lay-out only paints nothing";

    // The width of the whole text comes back in *xio.
    xio = 0;
    x.DrawTextWrapped(&xio, "가나다라마바", -1, &wide, 0x400, nullptr);
    EXPECT_EQ(xio, 6 * 19);

    // Painted: the second line starts at the left again, one line lower.
    RECT narrow{0, 0, 60, 200};
    x.SetTextColor(kBlack);
    xio = 0;
    x.DrawTextWrapped(&xio, "가나다라마바", -1, &narrow, 0x10, nullptr);
    const RECT box = s.changedBox();
    EXPECT_LE(box.right, 60);
    EXPECT_EQ(box.bottom, 40) << "two lines of three";
}

TEST_F(TextTest, PagingContinuesWhereThePageEnded) {
    Surface s(200, 60);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    x.SetTextColor(kBlack);
    // Baselines 20 - descent, then + 22 per line (gap 2 on a narrow surface); a line
    // whose baseline would pass 50 ends the page.
    const char* text = "aa\nbb\ncc\ndd\nee";
    RECT r{0, 0, 200, 50};
    // The cursor goes in as 0 for each page: it comes back as the text's width.
    int xio = 0, resume = 0;
    x.DrawTextWrapped(&xio, text, -1, &r, 0x10, &resume);
    EXPECT_EQ(resume, 6) << "the page ends after the second line feed";
    EXPECT_LT(s.changedBox().bottom, 50);
    xio = 0;
    x.DrawTextWrapped(&xio, text, -1, &r, 0x10, &resume);
    EXPECT_EQ(resume, 12);
    xio = 0;
    x.DrawTextWrapped(&xio, text, -1, &r, 0x10, &resume);
    EXPECT_EQ(resume, 0) << "the end of the text";

    // An automatic wrap that overflows the page stores the glyph that did not fit.
    s.fill(s.background());
    RECT small{0, 0, 60, 30};
    xio = 0;
    resume = 0;
    x.DrawTextWrapped(&xio, "가나다라마바", -1, &small, 0x10, &resume);
    EXPECT_EQ(resume, 3);
    xio = 0;
    x.DrawTextWrapped(&xio, "가나다라마바", -1, &small, 0x10, &resume);
    EXPECT_EQ(resume, 0);
}

// A box narrower than a glyph: the page where nothing fits ends the paging instead of
// handing back the same start for ever; so does a caller that passes the returned
// width back as the cursor, which pushes the page's first glyph out of the box.
TEST_F(TextTest, PagingEndsWhereNotOneGlyphFits) {
    Surface s(200, 60);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    x.SetTextColor(kBlack);
    const int narrow = Width(x, "ii") + 2;
    ASSERT_LT(narrow, Width(x, "가"));
    struct Case {
        const char* name;
        const char* text;
        int boxHeight;
        bool cursorPassedBack;
        int pages;   // calls until resume comes back 0
    } cases[] = {
        {"one line: the Hangul never fits", "ii가나", 30, false, 2},
        {"tall: one glyph a line, overflowing", "ii가나", 200, false, 1},
        {"nothing fits from the start", "가나다", 30, false, 1},
        {"the width passed back as the cursor", "aa\nbb\ncc", 30, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT r{0, 0, c.cursorPassedBack ? 60 : narrow, c.boxHeight};
        if (c.cursorPassedBack) {
            ASSERT_GT(Width(x, c.text), 60) << "the text is wider than the box";
        }
        int xio = 0, resume = 0, pages = 0;
        do {
            if (!c.cursorPassedBack) xio = 0;
            x.DrawTextWrapped(&xio, c.text, -1, &r, 0x10, &resume);
            ++pages;
        } while (resume != 0 && pages < 10);
        EXPECT_EQ(resume, 0) << "the paging ends";
        EXPECT_EQ(pages, c.pages);
    }
}

TEST_F(TextTest, EllipsisCutsWholeCharacters) {
    Surface s(10, 10);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    struct Case {
        const char* text;
        int maxWidth;
        const char* expect;
    } cases[] = {
        {"Hello", 48, "Hello"},  // fits: unchanged
        {"abcdef", 41, "ab..."},
        {"abcdef", 40, "a..."},
        {"ab", 11, "a"},         // two bytes that do not fit: the first alone
        {"ab", 5, ""},           // and nothing when even that is too wide
        {"가나다라마", 56, "가..."},
        {"가나다라마", 95, "가나다라마"},
        {"가나", 19, "가"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.text);
        x.FitTextWithEllipsis(buf, c.maxWidth);
        EXPECT_STREQ(buf, c.expect) << c.text << " in " << c.maxWidth;
        EXPECT_EQ(CleanUtf8(buf), std::string(buf)) << "valid UTF-8";
        if (std::strlen(buf) > 1) {
            EXPECT_LE(Width(x, buf), c.maxWidth) << c.text;
        }
    }
    // An over-long text is cut as well.
    std::string lng(300, 'x');
    x.FitTextWithEllipsis(&lng[0], 100);
    EXPECT_LE(Width(x, lng.c_str()), 100);
    std::string cut(lng.c_str());
    EXPECT_EQ(cut.substr(cut.find('.')), "...");
}

// Ill-formed bytes are measured as the whole text is read: a text that fits at its own
// width is never cut, and a cut one keeps a start of the text, read as the whole is,
// that fits with its dots.
TEST_F(TextTest, EllipsisReadsIllFormedBytesAsTheWholeTextIs) {
    Surface s(10, 10);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    auto widthOf = [&](const std::string& t) {
        const std::u16string u = Utf8ToUtf16(t);
        return x.MeasureTextW(u.c_str(), nullptr, -1).width;
    };
    const char* texts[] = {
        "\xEA\xB0\x80\x80\x80",   // 가 and two stray continuation bytes
        "\x80\x80\x80\xEA\xB0\x80",
        "ab\xFF" "cd\xFE",
        "가나\xEA\xB0",           // a sequence cut short at the end
        "\xC3\xA9\xC3",
        "\xE0\x80\x80가",         // an overlong form
    };
    for (const char* t : texts) {
        const std::string text = t;
        SCOPED_TRACE(testing::PrintToString(text));
        const int own = widthOf(text);
        ASSERT_GT(own, 0);
        std::string fit = text;
        x.FitTextWithEllipsis(&fit[0], own);
        EXPECT_EQ(fit, text) << "fits at its own width";
        for (int max = own - 1; max >= 0; --max) {
            std::string cut = text;
            x.FitTextWithEllipsis(&cut[0], max);
            cut.resize(std::strlen(cut.c_str()));
            EXPECT_LE(widthOf(cut), max) << "in " << max;
            std::string kept = cut;
            while (!kept.empty() && kept.back() == '.') kept.pop_back();
            ASSERT_EQ(text.compare(0, kept.size(), kept), 0) << "a start of the text";
            const std::u16string whole = Utf8ToUtf16(text), start = Utf8ToUtf16(kept);
            EXPECT_EQ(whole.compare(0, start.size(), start), 0) << "read as the whole text is, in " << max;
        }
    }
    // The one the cut once left a lone lead byte of: its first character and a dot.
    std::string one = "\xEA\xB0\x80\x80\x80";
    x.FitTextWithEllipsis(&one[0], widthOf("가."));
    EXPECT_STREQ(one.c_str(), "가.");
}

// Fitting measures each character of the text once, however long it is: the work is
// counted in glyph lookups, not timed. The result is the longest start of the text
// that fits with its dots.
TEST_F(TextTest, EllipsisMeasuresEachCharacterOnce) {
    Surface s(10, 10);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    std::string text;
    while (text.size() < 20000) text += "가나a";
    const size_t units = Utf8ToUtf16(text).size();
    auto widthOf = [&](const std::string& t) {
        const std::u16string u = Utf8ToUtf16(t);
        return x.MeasureTextW(u.c_str(), nullptr, -1).width;
    };

    std::string fit = text;
    const uint64_t before = TextGlyphLookups();
    x.FitTextWithEllipsis(&fit[0], 200);
    EXPECT_LE(TextGlyphLookups() - before, units + 8);
    fit.resize(std::strlen(fit.c_str()));
    ASSERT_GE(fit.size(), 4u);
    EXPECT_EQ(fit.substr(fit.size() - 3), "...");
    EXPECT_LE(widthOf(fit), 200);
    const std::string kept = fit.substr(0, fit.size() - 3);
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << "the start of the text";
    // One more character of the text would not fit.
    const size_t next = kept.size() + (static_cast<unsigned char>(text[kept.size()]) < 0x80 ? 1 : 3);
    EXPECT_GT(widthOf(text.substr(0, next) + "..."), 200);

    // A long text that fits is measured once and left as it is.
    std::string whole = text;
    const uint64_t again = TextGlyphLookups();
    x.FitTextWithEllipsis(&whole[0], 1 << 30);
    EXPECT_LE(TextGlyphLookups() - again, units + 8);
    EXPECT_EQ(whole, text);
}

// A width scale that is no positive number is refused (the scale stays as it was);
// one beyond the largest is taken as the largest, and the narrowest glyphs stay narrow.
TEST_F(TextTest, FontWidthScaleOutsideItsBounds) {
    Surface s(100, 30);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    const int natural = Width(x, "AB");
    ASSERT_GT(natural, 10);
    x.SetFontWidthScale(0.5);
    x.SetFontSize(20);
    const int half = Width(x, "AB");
    EXPECT_LT(half, natural);
    x.SetFontWidthScale(kMaxFontWidthScale);
    x.SetFontSize(20);
    const int widest = Width(x, "AB");
    EXPECT_LE(widest, natural * kMaxFontWidthScale + 4);

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double scale;
        float kept;
        int width;
    } cases[] = {
        {0.0, 0.5f, half},
        {-1.0, 0.5f, half},
        {-inf, 0.5f, half},
        {nan, 0.5f, half},
        {1e9, static_cast<float>(kMaxFontWidthScale), widest},
        {inf, static_cast<float>(kMaxFontWidthScale), widest},
        {std::numeric_limits<double>::max(), static_cast<float>(kMaxFontWidthScale), widest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        x.SetFontWidthScale(0.5);
        x.SetFontWidthScale(c.scale);
        EXPECT_FLOAT_EQ(x.GetFontWidthScale(), c.kept);
        x.SetFontSize(20);
        EXPECT_EQ(Width(x, "AB"), c.width);
        EXPECT_DOUBLE_EQ(TextGlyphHeight(), 20.0);
    }
    // A scale too small for the engine's pixel squeezes each glyph to one pixel rather
    // than leaving it at its full width.
    x.SetFontWidthScale(1e-9);
    x.SetFontSize(20);
    EXPECT_GT(TextGlyphWidth(), 0.0);
    EXPECT_LT(Width(x, "AB"), half);
    x.SetFontWidthScale(1.0);
    x.SetFontSize(20);
    EXPECT_EQ(Width(x, "AB"), natural);
}

TEST_F(TextTest, ShadowOutlineAndBold) {
    RECT r{10, 5, 190, 45};
    Surface plain(200, 50);
    plain.xdc().SetFontSize(24);
    plain.xdc().SetTextColor(kBlack);
    plain.xdc().DrawText("가A", -1, &r, 0, 0);
    const RECT p = plain.changedBox();

    Surface shadow(200, 50);
    shadow.xdc().SetFontSize(24);
    shadow.xdc().SetTextColor(kBlack);
    shadow.xdc().SetTextShadowColor(kRed);
    shadow.xdc().DrawText("가A", -1, &r, 0x800, 0);
    EXPECT_TRUE(AnyRed(shadow));
    EXPECT_EQ(shadow.changedBox().right, p.right + 2);
    EXPECT_EQ(shadow.changedBox().bottom, p.bottom + 2);
    EXPECT_EQ(shadow.changedBox().left, p.left);
    // Lay-out only: no shadow either.
    Surface none(200, 50);
    none.xdc().SetFontSize(24);
    none.xdc().DrawText("가A", -1, &r, 0x800 | 0x400, 0);
    EXPECT_EQ(none.countChanged(), 0);

    Surface outline(200, 50);
    outline.xdc().SetFontSize(24);
    outline.xdc().SetTextColor(kBlack);
    outline.xdc().DrawTextOutline("가A", -1, &r, kRed, 0, 0);
    EXPECT_TRUE(AnyRed(outline));
    EXPECT_EQ(outline.changedBox().left, p.left - 1);
    EXPECT_EQ(outline.changedBox().top, p.top - 1);
    EXPECT_EQ(outline.changedBox().right, p.right + 1);
    EXPECT_EQ(outline.xdc().GetTextColor(), kBlack) << "the text colour comes back";
    Surface thick(200, 50);
    thick.xdc().SetFontSize(24);
    thick.xdc().DrawTextOutline("가A", -1, &r, kRed, 0, 1);
    EXPECT_EQ(thick.changedBox().left, p.left - 2);

    Surface bold(200, 50);
    bold.xdc().SetFontSize(24);
    bold.xdc().SetTextColor(kBlack);
    bold.xdc().DrawTextBold("가A", -1, &r, 0, 0, 0);
    EXPECT_EQ(bold.changedBox().left, p.left - 1);
    EXPECT_EQ(bold.changedBox().right, p.right);
    Surface both(200, 50);
    both.xdc().SetFontSize(24);
    both.xdc().SetTextColor(kBlack);
    both.xdc().DrawTextBold("가A", -1, &r, 0, 1, 0);
    EXPECT_EQ(both.changedBox().right, p.right + 1);
}

TEST_F(TextTest, TextAtAnOffsetAndOnABaseline) {
    Surface s(200, 60);
    XDC& x = s.xdc();
    x.SetFontSize(20);
    x.SetTextColor(kBlack);
    RECT r{10, 10, 190, 50};
    int xio = 0;
    int h = x.DrawTextAt(&xio, "가나", -1, &r, 0, 30, 5, nullptr);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(xio, 38);
    RECT box = s.changedBox();
    EXPECT_GE(box.left, 40);
    EXPECT_LE(box.left, 43);
    EXPECT_EQ(box.bottom, 10 + 20 + 5);

    s.fill(s.background());
    x.DrawTextBaseline(20, 10, "가");
    box = s.changedBox();
    int descent = 0;
    x.MeasureTextW(u"가", &descent, 0);
    EXPECT_EQ(box.bottom, 10 + 20 - 2 + descent);
    EXPECT_GE(box.left, 20);
}

// Rectangles that reach the int limits, or are moved past them by an outline, a bold
// or a shadow pass, place their text in 64 bits: where a small rectangle of the same
// centre or edges puts it, or nowhere when it lies far outside, and nothing overflows
// (the sanitizer build checks the latter).
TEST_F(TextTest, TextInRectanglesAtTheIntLimits) {
    enum Painter { kPlain, kWrapped, kPaged, kAt, kOutline, kBold };
    struct Case {
        const char* name;
        Painter painter;
        RECT huge;
        RECT same;   // a rectangle the text stands in alike; empty: nothing drawn
        int flags, margin, dx;
    };
    const int kMiddle = XDC_TEXT_CENTER | XDC_TEXT_VCENTER;
    const RECT all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    const RECT centred{-101, -101, 100, 100};
    const RECT none{0, 0, 0, 0};
    const Case cases[] = {
        {"centred in the whole range", kPlain, all, centred, kMiddle, 0, 0},
        {"with a shadow", kPlain, all, centred, kMiddle | XDC_TEXT_SHADOW, 0, 0},
        {"a shadow at the right and bottom limit", kPlain, {0, 0, INT_MAX, INT_MAX}, {0, 0, 100, 100},
         XDC_TEXT_SHADOW, 0, 0},
        {"wrapped, centred", kWrapped, all, centred, kMiddle | XDC_TEXT_WRAP | XDC_TEXT_SHADOW, 0, 0},
        {"paged, centred", kPaged, all, centred, kMiddle | XDC_TEXT_WRAP, 0, 0},
        {"outlined", kOutline, all, centred, kMiddle, 0, 0},
        {"bold", kBold, {INT_MIN, 0, INT_MAX, 30}, {-101, 0, 100, 30}, XDC_TEXT_CENTER, 0, 0},
        {"right of a rectangle ending at INT_MIN", kPlain, {INT_MIN, 0, INT_MIN + 3, 30}, none, XDC_TEXT_RIGHT, 5, 0},
        {"a margin past INT_MAX", kPlain, {INT_MAX - 5, 0, INT_MAX, 30}, none, 0, 100, 0},
        {"bottom of a rectangle ending at INT_MIN", kPlain, {0, INT_MIN, 60, INT_MIN + 2}, none, XDC_TEXT_BOTTOM, 4, 0},
        {"at an offset past INT_MAX", kAt, {INT_MAX - 5, 0, INT_MAX, 30}, none, 0, 0, 100},
    };
    auto draw = [](Painter painter, RECT r, int flags, int margin, int dx) {
        Surface s(60, 30);
        XDC& x = s.xdc();
        x.SetFontSize(20);
        x.SetTextColor(kBlack);
        x.SetTextShadowColor(kRed);
        int xio = 0, resume = 0;
        switch (painter) {
            case kPlain: x.DrawText("가A", -1, &r, flags, margin); break;
            case kWrapped: x.DrawTextWrapped(&xio, "가A", -1, &r, flags, nullptr); break;
            case kPaged: x.DrawTextWrapped(&xio, "가A", -1, &r, flags, &resume); break;
            case kAt: x.DrawTextAt(&xio, "가A", -1, &r, flags, dx, 0, nullptr); break;
            case kOutline: x.DrawTextOutline("가A", -1, &r, kRed, flags, 1); break;
            case kBold: x.DrawTextBold("가A", -1, &r, flags, 1, margin); break;
        }
        return std::make_pair(s.rgbRows(), s.countChanged());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto huge = draw(c.painter, c.huge, c.flags, c.margin, c.dx);
        if (c.same.right == 0) {
            EXPECT_EQ(huge.second, 0);
            continue;
        }
        const auto same = draw(c.painter, c.same, c.flags, c.margin, c.dx);
        ASSERT_GT(same.second, 20);
        EXPECT_EQ(huge.first, same.first);
    }
}

// The UTF-16 form of the offset painter: the same place as the narrow-text one, the
// count limiting the glyphs, and paging like the wrapped painter.
TEST_F(TextTest, WideTextAtAnOffset) {
    Surface a(200, 60), b(200, 60);
    a.xdc().SetFontSize(20);
    b.xdc().SetFontSize(20);
    a.xdc().SetTextColor(kBlack);
    b.xdc().SetTextColor(kBlack);
    RECT r{10, 10, 190, 50};
    int xa = 0, xb = 0;
    EXPECT_EQ(a.xdc().DrawTextAt(&xa, "가나", -1, &r, 0, 30, 5, nullptr),
              b.xdc().DrawTextAtW(&xb, u"가나", -1, &r, 0, 30, 5, nullptr));
    EXPECT_EQ(xa, xb);
    EXPECT_EQ(a.rgbRows(), b.rgbRows());

    Surface one(200, 60);
    one.xdc().SetFontSize(20);
    one.xdc().SetTextColor(kBlack);
    int x1 = 0;
    one.xdc().DrawTextAtW(&x1, u"가나", 1, &r, 0, 30, 5, nullptr);
    EXPECT_LT(one.countChanged(), b.countChanged()) << "the count stops after one glyph";
    EXPECT_LT(one.changedBox().right, b.changedBox().right);

    // Paging: a two-line box takes the first line feed's lines; the rest comes next.
    Surface paged(200, 60);
    paged.xdc().SetFontSize(20);
    int xio = 0, resume = 0;
    RECT page{0, 0, 200, 30};
    paged.xdc().DrawTextAtW(&xio, u"ab\ncd", -1, &page, 0x10, 0, 0, &resume);
    EXPECT_EQ(resume, 3);
    xio = 0;
    paged.xdc().DrawTextAtW(&xio, u"ab\ncd", -1, &page, 0x10, 0, 0, &resume);
    EXPECT_EQ(resume, 0);
}

// The system's text call through the context: its alignment bits and word break are
// the context's own; measuring gives the text's rectangle and paints nothing.
TEST_F(TextTest, SystemTextCallDrawsThroughTheContext) {
    Surface plain(200, 60), gdi(200, 60);
    for (Surface* s : {&plain, &gdi}) {
        s->xdc().SetFontSize(20);
        s->xdc().SetTextColor(kBlack);
    }
    RECT r{10, 5, 190, 55};
    plain.xdc().DrawText("Aa가", -1, &r, 0x1 | 0x4, 0);
    RECT g = r;
    const int height = static_cast<int>(gdi.xdc().GetFontSize());
    EXPECT_EQ(gdi.xdc().DrawTextGdi(L"Aa가", -1, &g, 0x1 | 0x4), height) << "the text's height";
    EXPECT_EQ(gdi.rgbRows(), plain.rgbRows());

    Surface measured(200, 60);
    measured.xdc().SetFontSize(20);
    RECT m{10, 5, 190, 55};
    EXPECT_EQ(measured.xdc().DrawTextGdi(L"Aa가xyz", 3, &m, 0x400), height);
    EXPECT_EQ(measured.countChanged(), 0);
    EXPECT_EQ(m.left, 10);
    EXPECT_EQ(m.right, 10 + Width(measured.xdc(), "Aa가")) << "the length counts characters";
    EXPECT_EQ(m.bottom, 5 + height);

    // Word break: two lines in a narrow box, the block's height back.
    Surface wrapped(200, 60);
    wrapped.xdc().SetFontSize(20);
    wrapped.xdc().SetTextColor(kBlack);
    RECT w{0, 0, Width(wrapped.xdc(), "가나") + 2, 60};
    EXPECT_GT(wrapped.xdc().DrawTextGdi(L"가나다라", -1, &w, 0x10), height);
    EXPECT_GT(wrapped.changedBox().bottom, height + 5);

    XDC bare;   // no surface: nothing
    RECT b{0, 0, 10, 10};
    EXPECT_EQ(bare.DrawTextGdi(L"x", -1, &b, 0), 0);
    EXPECT_EQ(gdi.xdc().DrawTextGdi(nullptr, -1, &b, 0), 0);
}

// The outline pass of the control family: six copies around the rectangle in the
// outline colour, the text colour given back; the centre pass is the caller's.
TEST_F(TextTest, OutlineTextOfTheControls) {
    Surface s(200, 60);
    XDC& x = s.xdc();
    x.SetFontSize(24);
    x.SetTextColor(kBlack);
    RECT r{20, 10, 180, 50};
    Surface centre(200, 60);
    centre.xdc().SetFontSize(24);
    centre.xdc().SetTextColor(kBlack);
    centre.xdc().DrawText("가A", -1, &r, 0x1, 0);
    const RECT c = centre.changedBox();
    DrawOutlineText(&x, "가A", &r, kRed, 0x1);
    EXPECT_EQ(x.GetTextColor(), kBlack);
    EXPECT_TRUE(AnyRed(s));
    const RECT o = s.changedBox();
    EXPECT_EQ(o.left, c.left - 1);
    EXPECT_EQ(o.right, c.right + 1);
    EXPECT_EQ(o.top, c.top - 1);
    EXPECT_EQ(o.bottom, c.bottom + 1);
    DrawOutlineText(nullptr, "x", &r, kRed, 0);
    DrawOutlineText(&x, nullptr, &r, kRed, 0);
}

TEST_F(TextTest, GoldenText) {
    Surface s(160, 64, Pixel{250, 250, 240});
    XDC& x = s.xdc();
    x.SetTextColor(0xFF202020);
    x.SetFontSize(16);
    RECT a{4, 2, 156, 22};
    x.DrawText("Tollivane 업데이트", -1, &a, 0x1, 0);
    x.SetFontSize(20);
    x.SetTextShadowColor(0x80A0A0A0);
    RECT b{4, 22, 156, 46};
    x.DrawText("지도 2024", -1, &b, 0x800 | 0x4, 2);
    x.SetFontSize(14);
    x.SetTextColor(0xFFFFFFFF);
    RECT c{4, 46, 156, 64};
    x.DrawTextOutline("SD 카드", -1, &c, 0xFFC04000, 0x2, 0);
    const std::string why = drawtest::CompareWithGolden(s, "text", 24, 8);
    EXPECT_TRUE(why.empty()) << why;
}

TEST_F(TextTest, ScreenshotOfKoreanText) {
    Surface s(480, 240, Pixel{255, 255, 255});
    XDC& x = s.xdc();
    x.SetGradient(1, 1, 0, 0xFFFFF0E0, 0xFFC08040, 0, 255);
    x.SetPen(0, 2, 0xFF603010);
    RECT face{10, 10, 470, 60};
    x.DrawShape(&face, 0, 10, 10, 10, 10, 0xFFFFFFFF, 0, 1);
    x.SetFontSize(24);
    x.SetTextColor(0xFFFFFFFF);
    x.SetTextShadowColor(0x80000000);
    x.DrawText("내비게이션 업데이트", -1, &face, 0x1 | 0x4 | 0x800, 0);

    x.SetTextColor(0xFF000000);
    x.SetFontSize(15);
    RECT line{16, 70, 470, 92};
    x.DrawText("* 보유하신 차량이 맞습니까?", -1, &line, 0x4, 0);
    x.SetTextColor(0xFF0000FF);
    RECT line2{16, 92, 470, 114};
    x.DrawText("* SD카드가 인식되지 않습니다.", -1, &line2, 0x4, 0);

    x.SetTextColor(0xFF303030);
    x.SetFontSize(16);
    RECT para{16, 118, 300, 232};
    int xio = 0;
    x.DrawTextWrapped(&xio, "서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오. 지도와 소프트웨어를 SD 카드에 복사합니다.",
                      -1, &para, 0x10, nullptr);
    x.SetFontSize(36);
    x.SetTextColor(0xFFFFFFFF);
    RECT big{310, 120, 470, 180};
    x.DrawTextOutline("ㄱ 가 힣", -1, &big, 0xFF2060C0, 0x1 | 0x4, 1);
    x.SetFontSize(14);
    x.SetTextColor(0xFF000000);
    RECT small{310, 190, 470, 230};
    x.DrawTextBold("재시도  ※ 확인", -1, &small, 0x1 | 0x4, 1, 0);

    const std::string path = drawtest::OutputPath("screenshot-korean-text.png");
    ASSERT_TRUE(drawtest::WritePng(path, s.width(), s.height(), s.rgbRows())) << path;
    EXPECT_GT(s.countChanged(), 2000);
}

// Loading, fallbacks, sizes: each home starts with the fonts unloaded.

TEST(Fonts, WithoutAFontNothingIsMeasuredOrDrawn) {
    FontHome home(false);
    LoadUiFonts();
    EXPECT_EQ(TextFontCache(), nullptr);
    Surface s(100, 30);
    s.xdc().SetFontSize(20);
    s.xdc().SetTextColor(kBlack);
    EXPECT_EQ(s.xdc().MeasureText("Hello 가").width, 0);
    RECT r{0, 0, 100, 30};
    s.xdc().DrawText("Hello 가", -1, &r, 0x800, 0);
    int xio = 0;
    s.xdc().DrawTextWrapped(&xio, "Hello", -1, &r, 0x10, nullptr);
    EXPECT_EQ(s.countChanged(), 0);
    char text[] = "Hello";
    s.xdc().FitTextWithEllipsis(text, 10);
    EXPECT_STREQ(text, "Hello") << "with no width nothing needs cutting";
}

TEST(Fonts, AFileThatIsNoFontLoadsNothing) {
    FontHome home(false);
    tdtest::WriteHostFile(home.dir().sub("USER/FONT/font.dat"), std::string(4096, 'x'));
    LoadUiFonts();
    EXPECT_EQ(TextFontCache(), nullptr);
    std::string path = home.windowsPath() + "\\USER\\FONT\\font.dat";
    EXPECT_EQ(LoadFontFile(path.c_str()), 0);
    EXPECT_EQ(LoadFontFile((home.windowsPath() + "\\missing.ttf").c_str()), 0);
    EXPECT_EQ(LoadFontFile(nullptr), 0);
}

TEST(Fonts, TheImageFolderFontsAreTheFallbacks) {
    // Only the older icon font: loaded, and the size offset is left as it was.
    {
        FontHome home(false);
        tdtest::WriteHostFile(home.dir().sub("IMAGE/iconb.uib"), tdtest::ReadHostFile(TD_TEST_FONT));
        SetFontSizeOffsetFlag(1);
        LoadUiFonts();
        EXPECT_NE(TextFontCache(), nullptr);
        EXPECT_EQ(GetFontSizeOffset(), 1);
        LoadUiFonts();  // only the first call does anything
    }
}

TEST(Fonts, TheHomeFontClearsTheSizeOffset) {
    FontHome home;
    SetFontSizeOffsetFlag(1);
    LoadUiFonts();
    EXPECT_NE(TextFontCache(), nullptr);
    EXPECT_EQ(GetFontSizeOffset(), 0);
}

TEST(Fonts, TheIconFontStandsInForAMissingHomeFont) {
    FontHome home(false);
    tdtest::WriteHostFile(home.dir().sub("IMAGE/iconc.uib"), tdtest::ReadHostFile(TD_TEST_FONT));
    SetFontSizeOffsetFlag(1);
    LoadUiFonts();
    EXPECT_NE(TextFontCache(), nullptr);
    EXPECT_EQ(GetFontSizeOffset(), 0);
}

// The older icon font of the image folder, loaded on its own when it is there.
TEST(Fonts, TheDefaultFontIsTheImageFoldersIconFont) {
    FontHome home(false);
    ReleaseFonts();
    ASSERT_TRUE(ReinitFonts());
    LoadDefaultFont();
    EXPECT_EQ(FindTextGlyph(0xAC00), nullptr) << "no icon font: nothing loaded";
    tdtest::WriteHostFile(home.dir().sub("IMAGE/iconc.uib"), tdtest::ReadHostFile(TD_TEST_FONT));
    LoadDefaultFont();
    EXPECT_EQ(FindTextGlyph(0xAC00), nullptr) << "only the older one counts";
    tdtest::WriteHostFile(home.dir().sub("IMAGE/iconb.uib"), tdtest::ReadHostFile(TD_TEST_FONT));
    LoadDefaultFont();
    EXPECT_NE(FindTextGlyph(0xAC00), nullptr);
}

TEST(Fonts, FontsByNameGoThroughTheToolkitsLoader) {
    FontHome home(false);
    tdtest::MakeHostDirs(home.dir().sub("Font"));
    tdtest::WriteHostFile(home.dir().sub("Font/ui.ttf"), tdtest::ReadHostFile(TD_TEST_FONT));
    EXPECT_EQ(LoadFontByName("ui.ttf"), 1);
    EXPECT_NE(FindTextGlyph(0xAC00), nullptr);
    EXPECT_EQ(LoadFontByName("other.ttf"), 0);
}

TEST(Fonts, ReleasedFontsDrawNothingUntilTheyAreLoadedAgain) {
    FontHome home;
    LoadUiFonts();
    Surface s(100, 30);
    s.xdc().SetFontSize(20);
    const int width = s.xdc().MeasureText("가").width;
    EXPECT_GT(width, 0);
    ReleaseFonts();
    EXPECT_EQ(s.xdc().MeasureText("가").width, 0);
    EXPECT_TRUE(ReinitFonts());
    EXPECT_EQ(s.xdc().MeasureText("가").width, 0) << "a fresh engine has no face";
    // The next window's start-up loads them again.
    LoadUiFonts();
    s.xdc().SetFontSize(20);
    EXPECT_EQ(s.xdc().MeasureText("가").width, width);
    ReleaseFonts();
    ReleaseFonts();  // twice is harmless
    EXPECT_EQ(s.xdc().MeasureText("가").width, 0);
}

TEST(Fonts, SizesPresetsAndClamping) {
    ResetFontsForTesting();
    XDC x;
    // Presets are empty until the fonts are set up: size 0, the engine keeps its size.
    SetTextGlyphSize(17, 17);
    x.SetFontSize(2);
    EXPECT_FLOAT_EQ(x.GetFontSize(), 0.0f);
    EXPECT_DOUBLE_EQ(TextGlyphHeight(), 17.0);

    FontHome home;
    LoadUiFonts();
    const int pixels[5] = {12, 14, 16, 20, 24};
    for (int i = 0; i < 5; ++i) {
        x.SetFontSize(i);
        EXPECT_FLOAT_EQ(x.GetFontSize(), static_cast<float>(pixels[i])) << i;
        EXPECT_DOUBLE_EQ(TextGlyphHeight(), pixels[i]) << i;
    }
    x.SetFontSize(30);
    EXPECT_FLOAT_EQ(x.GetFontSize(), 30.0f);
    // A negative size is taken as preset 0, never read before the table.
    x.SetFontSize(-3);
    EXPECT_FLOAT_EQ(x.GetFontSize(), 12.0f);

    EXPECT_EQ(SetFontSizePreset(1, 0, 20), 23);
    EXPECT_EQ(GetFontSizePreset(1), 23);
    EXPECT_EQ(SetFontSizePreset(9, 0, 30), 33);  // clamped to index 4
    EXPECT_EQ(GetFontSizePreset(4), 33);
    EXPECT_EQ(SetFontSizePreset(-1, 0, 5), 8);   // clamped to index 0
    EXPECT_EQ(GetFontSizePreset(0), 8);
    EXPECT_EQ(GetFontSizePreset(-7), 8);

    // The offset adds a pixel; the width scale narrows the glyphs from the next size.
    EXPECT_EQ(SetFontSizeOffsetFlag(5), 1);
    x.SetFontSize(30);
    EXPECT_FLOAT_EQ(x.GetFontSize(), 31.0f);
    // The largest size with the offset stays the largest.
    x.SetFontSize(INT_MAX);
    EXPECT_DOUBLE_EQ(TextGlyphHeight(), INT_MAX);
    EXPECT_FLOAT_EQ(x.GetFontSize(), static_cast<float>(INT_MAX));
    x.SetFontSize(30);
    SetFontSizeOffsetFlag(0);
    x.SetFontWidthScale(0.5);
    x.SetFontSize(30);
    EXPECT_DOUBLE_EQ(TextGlyphWidth(), 15.0);
    EXPECT_DOUBLE_EQ(TextGlyphHeight(), 30.0);

    // Every binding selects preset 2.
    Surface s(10, 10);
    EXPECT_FLOAT_EQ(s.xdc().GetFontSize(), 16.0f);
}
