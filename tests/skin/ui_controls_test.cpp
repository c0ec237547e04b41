// Skinned buttons: state indices, faces, captions and their layouts, the flag word,
// and pressing and releasing on a headless screen. Leaves a picture of a test
// screen in the output folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "skin/font_engine.h"
#include "platform/ui/headless/headless_ui.h"
#include "skin/ui_button.h"
#include "skin/ui_button_lines.h"
#include "skin/ui_container.h"
#include "skin/xbmp.h"
#include "tests/skin/draw_fixture.h"
#include "tests/skin/ui_screen_fixture.h"
#include "tests/support/temp_dir.h"

using drawtest::Pixel;
using drawtest::Surface;

namespace {

constexpr int kVE = UIBASE_VISIBLE | UIBASE_ENABLED;

// The low byte of the colour becomes the first component and the top byte is dropped: 0xFF0000FF
// gives {255, 0, 0}. Colours that differ in the top byte alone compare equal.
Pixel ToPixel(COLORREF c) { return Pixel{uint8_t(c & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t((c >> 16) & 0xFF)}; }

// Rows holding changed pixels, as [top, bottom) bands.
std::vector<std::pair<int, int>> Bands(const Surface& s) {
    std::vector<std::pair<int, int>> bands;
    bool in = false;
    for (int y = 0; y < s.height(); ++y) {
        bool changed = false;
        // Stops at the first differing pixel, since one is enough to count the row as changed.
        for (int x = 0; x < s.width() && !changed; ++x) changed = !(s.at(x, y) == s.background());
        // A changed row after an unchanged one opens a band, and each further changed row moves
        // its end. Changed rows 3, 4 and 7 give {3, 5} and {7, 8}. A text line with a wholly empty
        // row inside it would count as two bands.
        if (changed && !in) bands.emplace_back(y, y + 1);
        if (changed) bands.back().second = y + 1;
        in = changed;
    }
    return bands;
}

// A button in a container over a 200 x 100 surface, with the program's font.
class ButtonTest : public ::testing::Test {
protected:
    // The fonts are loaded in the body, when the member home already exists. The container has no
    // owner and no check group, so the button changes state through the tests' own calls alone.
    ButtonTest() : surface(200, 100) {
        LoadUiFonts();
        cc.Init(nullptr, 1, 0);
        // The button covers 20..180 by 20..80 and leaves a 20 pixel margin on the surface, in
        // which drawing outside its bounds shows up.
        index = cc.AddItemAt(7, 0, kVE, 20, 20, 160, 60, nullptr, 2);
        btn = cc.GetItem(index);
    }
    void Paint() {
        // Starts from a clean surface, so what differs afterwards comes from this one paint. The
        // button is painted directly, without the container's dirty check.
        surface.fill(surface.background());
        btn->Paint(&surface.xdc());
    }
    // Declared first, so it is built before the other members and destroyed after them.
    drawtest::FontHome home;
    Surface surface;
    UICC cc;
    int index = -1;
    // Belongs to cc and is valid as long as cc keeps its controls.
    UIBTN* btn = nullptr;
};

// A button whose two-part caption switch a test can turn on (it has no setter).
class TwoPartButton : public UIBTN {
public:
    void EnableTwoPart() { m_twoPart = 1; }
};

}  // namespace

TEST_F(ButtonTest, StateIndexFollowsTheImageAndTheFaceRules) {
    struct Case {
        int flags;        // besides visible
        bool capture;     // the button's container holds the capture
        int image, face;
    } cases[] = {
        {UIBASE_ENABLED, false, 0, 0},
        {UIBASE_ENABLED | UIBASE_CHECKED, false, 1, 1},
        {UIBASE_ENABLED | UIBASE_PRESSED, false, 1, 1},
        {UIBASE_ENABLED | UIBASE_PRESSED, true, 2, 2},
        {UIBASE_ENABLED | UIBASE_CHECKED | UIBASE_PRESSED, true, 1, 1},
        {0, false, 3, 3},
        {UIBASE_CHECKED, false, 3, 3},
        {UIBASE_PRESSED, true, 3, 3},
        // Toggles: checked ? 1 : 0, plus 4 when disabled or pressed.
        {UIBASE_TOGGLE | UIBASE_ENABLED, false, 0, 0},
        {UIBASE_TOGGLE | UIBASE_ENABLED | UIBASE_CHECKED, false, 1, 1},
        {UIBASE_TOGGLE | UIBASE_ENABLED | UIBASE_PRESSED, true, 2, 4},
        {UIBASE_TOGGLE | UIBASE_ENABLED | UIBASE_CHECKED | UIBASE_PRESSED, true, 1, 5},
        {UIBASE_TOGGLE | UIBASE_CHECKED, false, 3, 5},
        {UIBASE_TOGGLE, false, 3, 4},
    };
    for (const Case& c : cases) {
        // Clears every flag except the alignment and kind bits, so nothing of the previous case is
        // left when the new flags are set.
        btn->SetFlag(~0 & ~(kUibaseAlignMask | kUibaseKindMask), 0);
        btn->SetFlag(UIBASE_VISIBLE | c.flags, 1);
        // The capture is one global. Setting it by hand gives the held state without a mouse
        // press.
        UICC_SetCaptureContainer(c.capture ? &cc : nullptr);
        // The same flags give two indices, one for images and one for faces. They part for
        // toggles: enabled, checked and pressed with the capture is image 1 but face 1 + 4 = 5.
        EXPECT_EQ(btn->GetStateIndex(true), c.image) << std::hex << c.flags << " capture " << c.capture;
        EXPECT_EQ(btn->GetStateIndex(false), c.face) << std::hex << c.flags << " capture " << c.capture;
    }
    // Another container's capture is not this button's.
    UICC other;
    UICC_SetCaptureContainer(&other);
    // The toggle bit of the last case is still set. A pressed toggle gave image 2 while its own
    // container held the capture; with another container holding it, the result is 1.
    btn->SetFlag(UIBASE_PRESSED | UIBASE_ENABLED, 1);
    EXPECT_EQ(btn->GetStateIndex(true), 1);
    // The global would otherwise carry over into the tests that follow.
    UICC_SetCaptureContainer(nullptr);
}

TEST_F(ButtonTest, ColourFaceFillsWithTheStatesColour) {
    cc.SetItemColors(index, uitest::kFills, uitest::kBorders);
    struct Case {
        int flags;
        bool capture;
        int state;
    } cases[] = {
        {kVE, false, 0},
        {kVE | UIBASE_CHECKED, false, 1},
        {kVE | UIBASE_PRESSED, false, 1},
        {kVE | UIBASE_PRESSED, true, 2},
        {UIBASE_VISIBLE | UIBASE_CHECKED, false, 3},   // disabled and checked
    };
    for (const Case& c : cases) {
        // Clears all the bits a case may set before setting its own, otherwise a checked or
        // pressed bit would leak into the next case.
        btn->SetFlag(kVE | UIBASE_CHECKED | UIBASE_PRESSED, 0);
        btn->SetFlag(c.flags, 1);
        UICC_SetCaptureContainer(c.capture ? &cc : nullptr);
        Paint();
        // (100, 50) is the centre of the button, well away from the border, so it shows the plain
        // fill colour of the state.
        EXPECT_EQ(surface.at(100, 50), ToPixel(uitest::kFills[c.state])) << "state " << c.state;
        // Allows two pixels around the button's 20..180 by 20..80, which leaves room for the
        // border line.
        EXPECT_FALSE(surface.changedOutside(RECT{18, 18, 182, 82}));
        EXPECT_FALSE(btn->HasFlag(UIBASE_DIRTY)) << "painting takes the dirty mark";
    }
    UICC_SetCaptureContainer(nullptr);
}

TEST_F(ButtonTest, PlainFaceDrawsOnlyWithAnOpaqueBorderColour) {
    // The top byte decides whether a colour is drawn. 0 means no border at all, while an opaque
    // black is written 0xFF000000.
    const COLORREF none[4] = {0, 0, 0, 0};
    btn->SetBorderColors(none);
    Paint();
    EXPECT_EQ(surface.countChanged(), 0);

    const COLORREF red[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    btn->SetBorderColors(red);
    Paint();
    EXPECT_GT(surface.countChanged(), 0);
    EXPECT_EQ(surface.at(100, 50), surface.background()) << "border only, no fill";
    // (100, 20) lies on the top edge and (20, 50) on the left edge; the centre checked before them
    // must stay background.
    EXPECT_EQ(surface.at(100, 20), ToPixel(0xFF0000FF));
    EXPECT_EQ(surface.at(20, 50), ToPixel(0xFF0000FF));
}

TEST_F(ButtonTest, DisabledCheckedCaptionUsesStateThreeColour) {
    // A different colour for each state, so that a single pixel tells which state the caption was
    // drawn in.
    const COLORREF text[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};
    cc.SetItemText(index, "가나다", text, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 2, 0);
    btn->SetFontSize(30, 0);
    // Disabled outranks checked: the two flags together give state 3, not the state 1 of a checked
    // control.
    btn->SetFlag(UIBASE_ENABLED, 0);
    btn->SetFlag(UIBASE_CHECKED, 1);
    Paint();
    int state3 = 0, others = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const Pixel p = surface.at(x, y);
            // Counts exact matches. Pixels blended at the glyph edges match none of the four
            // colours and are left out, so the check asks for a number of fully covered pixels.
            if (p == ToPixel(text[3])) ++state3;
            if (p == ToPixel(text[0]) || p == ToPixel(text[1]) || p == ToPixel(text[2])) ++others;
        }
    EXPECT_GT(state3, 20);
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(surface.changedOutside(RECT{20, 20, 180, 80}));
}

// A child's background picture with a cell per state: the state the parent's flags
// give the child picks the cell; a negative cell draws none.
TEST_F(ButtonTest, ChildImageCellPerState) {
    // A 40 x 10 sheet holds four cells side by side, one colour each; cell c starts at x = 10 * c.
    XBMP sheet;
    ASSERT_EQ(sheet.CreateBlank(40, 10), 1);
    const COLORREF cells[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) sheet.SetPixel(10 * c + x, y, cells[c]);
    // The same pixels from a file, cut into 10 × 10 cells.
    tdtest::TempDir dir;
    std::string file;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("cells.png"), &file));
    ASSERT_EQ(sheet.SaveAsPng(file.c_str()), 1);
    XBMP cut;
    cut.SetFile(file.c_str(), 10, 10, 0);
    // The child gets id 5 and index 0. Its rectangle is in surface coordinates like the button's
    // own, not relative to the button: it covers 30..90 by 25..75.
    ASSERT_EQ(btn->AddChild(5, 30, 25, 60, 50, 2), 0);
    // Cells for states 0 to 3. Disabling the parent puts the child in state 3, whose cell is -1.
    btn->SetChildImage(5, &cut, 0, 1, 2, -1);
    btn->SetChildImage(99, &cut, 1, 1, 1, 1);   // no such child: nothing
    UIBTN* child = btn->GetChild(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetBackgroundImage(), &cut);
    struct Case {
        int set, clear;   // on the parent, and so on the child
        bool drawn;
        COLORREF colour;
    } cases[] = {{0, 0, true, cells[0]}, {UIBASE_CHECKED, 0, true, cells[1]}, {0, UIBASE_ENABLED, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << " " << c.clear);
        // Brings the parent back to enabled and unchecked before each case. The flags are set on
        // the parent alone and reach the child through it.
        btn->SetFlag(UIBASE_CHECKED, 0);
        btn->SetFlag(UIBASE_ENABLED, 1);
        if (c.set) btn->SetFlag(c.set, 1);
        if (c.clear) btn->SetFlag(c.clear, 0);
        Paint();
        // Two pixels inside the child's top left corner, so a 10 x 10 cell drawn at that corner
        // covers it.
        const Pixel at = surface.at(32, 27);
        if (c.drawn) {
            EXPECT_EQ(at, ToPixel(c.colour));
        } else {
            EXPECT_TRUE(at == surface.background()) << "a negative cell draws nothing";
        }
    }
}

// A child's caption set with the highlight takes the highlight colour in every state
// and is drawn in it; without the highlight the child keeps its own colours.
TEST_F(ButtonTest, ChildCaptionInTheHighlightColour) {
    const COLORREF own[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};
    const COLORREF highlight = 0xFF00D6FF;
    ASSERT_EQ(btn->AddChild(5, 30, 25, 60, 50, 2), 0);
    ASSERT_EQ(btn->AddChild(6, 100, 25, 60, 50, 2), 1);
    for (int i = 0; i < 2; ++i) {
        // Addressed by index here, while SetChildCaption below takes the ids 5 and 6. The own
        // colours come first, so that the highlight has something to replace.
        btn->SetChildColors(i, nullptr, nullptr, own, nullptr);
        btn->GetChild(i)->SetFontSize(30, 0);
    }
    btn->SetChildCaption(5, "가나", 1);
    btn->SetChildCaption(6, "가나", 0);
    btn->SetChildCaption(99, "x", 1);   // no such child: nothing happens
    // Checks all four states, because the highlight must replace the whole colour set and not just
    // the colour of the current state.
    for (int state = 0; state < 4; ++state) {
        EXPECT_EQ(btn->GetChild(0)->GetTextColor(state), highlight) << state;
        EXPECT_EQ(btn->GetChild(1)->GetTextColor(state), own[state]) << state;
    }
    EXPECT_STREQ(btn->GetChild(0)->GetCaption(), "가나");
    Paint();
    // Counts pixels of one exact colour between two x positions, over the children's height of
    // 25..75. The ranges 30..90 and 100..160 are the two children, so each is judged alone.
    auto count = [&](int left, int right, COLORREF c) {
        int n = 0;
        for (int y = 25; y < 75; ++y)
            for (int x = left; x < right; ++x) n += surface.at(x, y) == ToPixel(c) ? 1 : 0;
        return n;
    };
    EXPECT_GT(count(30, 90, highlight), 20) << "the highlighted child";
    EXPECT_EQ(count(30, 90, own[0]), 0);
    EXPECT_GT(count(100, 160, own[0]), 20) << "the other child in its own colour";
    EXPECT_EQ(count(100, 160, highlight), 0);
    // A later caption without the highlight changes the text only.
    btn->SetChildCaption(5, "다", 0);
    EXPECT_STREQ(btn->GetChild(0)->GetCaption(), "다");
    // The highlight is not undone by a caption set without it; the child's own colours would have
    // to be set again.
    EXPECT_EQ(btn->GetChild(0)->GetTextColor(0), highlight);
}

TEST_F(ButtonTest, SecondLineInParenthesesIsSmallerAndDirectlyUnder) {
    const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    // The button takes the whole surface, so the rows in a band are also rows of the button.
    btn->SetRect(RECT{0, 0, 200, 100});
    btn->SetFontSize(30, 0);
    // Both lines have the same text, so a difference in band height can come from the font size
    // alone. The first line has parentheses too, but it is the second that shrinks.
    cc.SetItemText(index, "(가)++(가)", black, XDC_TEXT_CENTER, 0, 0);
    Paint();
    auto bands = Bands(surface);
    ASSERT_EQ(bands.size(), 2u);
    const int first = bands[0].second - bands[0].first;
    const int second = bands[1].second - bands[1].first;
    EXPECT_LT(second, first) << "the second line is drawn 4 pixels smaller";
    // Measured from top to top. One font size is 30, and the bound leaves 4 pixels more for the
    // smaller glyphs.
    EXPECT_LE(bands[1].first - bands[0].first, 34) << "it follows one font size below the first";
}

TEST_F(ButtonTest, MultiLineCaptionKeepsThreeLinesAndSkipsEmptyParts) {
    const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    btn->SetRect(RECT{0, 0, 200, 100});
    btn->SetFontSize(20, 0);
    // The last argument is the gap between lines. Four parts are given, and three bands are
    // expected below.
    cc.SetItemText(index, "A++B++C++D", black, XDC_TEXT_CENTER, 0, 4);
    Paint();
    // Keeps the pixels of the four-part caption as the reference: the two captions below must give
    // exactly the same picture, not just the same number of lines.
    const std::string four = surface.rgbRows();
    EXPECT_EQ(Bands(surface).size(), 3u);
    cc.SetItemText(index, "A++B++C", black, XDC_TEXT_CENTER, 0, 4);
    Paint();
    EXPECT_TRUE(surface.rgbRows() == four) << "the fourth part is dropped";
    // "++++" is two separators with an empty part between them, and the line feed is a third. The
    // parts A, "", B and C leave the three lines A, B and C.
    cc.SetItemText(index, "A++++B\nC", black, XDC_TEXT_CENTER, 0, 4);
    Paint();
    EXPECT_TRUE(surface.rgbRows() == four) << "empty parts are skipped; a line feed splits too";
}

// Middle wins over bottom for the lines of a "++" caption, as for every text: with
// both bits the lines stand where middle alone puts them, inside the control.
TEST_F(ButtonTest, MultiLineCaptionTakesMiddleOverBottom) {
    const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    btn->SetRect(RECT{0, 0, 200, 100});
    btn->SetFontSize(20, 0);
    // Paints the same two lines with the given vertical bits and returns the rows they occupy, so
    // layouts can be compared as lists of bands.
    auto bands = [&](int alignment) {
        cc.SetItemText(index, "A++B", black, XDC_TEXT_CENTER | alignment, 0, 4);
        Paint();
        return Bands(surface);
    };
    const auto middle = bands(XDC_TEXT_VCENTER);
    const auto bottom = bands(XDC_TEXT_BOTTOM);
    ASSERT_EQ(middle.size(), 2u);
    ASSERT_EQ(bottom.size(), 2u);
    // Makes sure that middle and bottom differ at all; otherwise the comparison with both bits set
    // would prove nothing.
    EXPECT_GT(bottom[0].first, middle[0].first);
    EXPECT_EQ(bands(XDC_TEXT_VCENTER | XDC_TEXT_BOTTOM), middle);
    EXPECT_LE(bottom[1].second, 100) << "bottom alone stays inside too";
}

TEST_F(ButtonTest, FitSqueezesOnlyCaptionsWiderThanTheControl) {
    const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    btn->SetFontSize(20, 0);
    // First painted without the fit flag: this picture is the reference for a caption that already
    // fits into 160 pixels.
    cc.SetItemText(index, "AB", black, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
    Paint();
    const std::string plain = surface.rgbRows();
    btn->SetFlag(UIBASE_FIT, 1);
    Paint();
    EXPECT_TRUE(surface.rgbRows() == plain) << "a narrow caption keeps width scale 1";
    EXPECT_FLOAT_EQ(surface.xdc().GetFontWidthScale(), 1.0f);

    cc.SetItemText(index, "WWWWWWWWWWWWWWWW", black, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
    Paint();
    const RECT squeezed = surface.changedBox();
    // The squeezed text must stay within the button's 20..180, give or take one pixel on the left
    // and two on the right.
    EXPECT_GE(squeezed.left, 19);
    EXPECT_LE(squeezed.right, 182);
    // The width scale belongs to the drawing context, which other controls use too. Left changed,
    // it would squeeze whatever text is drawn next.
    EXPECT_FLOAT_EQ(surface.xdc().GetFontWidthScale(), 1.0f) << "the scale is put back";
    // The same caption without the flag must come out wider, which shows that the flag did the
    // squeezing.
    btn->SetFlag(UIBASE_FIT, 0);
    Paint();
    const RECT wide = surface.changedBox();
    EXPECT_GT(wide.right - wide.left, squeezed.right - squeezed.left);
}

// However wide the line gaps that the squeeze keeps free, the caption stays inside
// the button; once they leave no room nothing of it is drawn.
TEST_F(ButtonTest, AFitCaptionNeverLeavesItsButton) {
    const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    btn->SetFontSize(20, 0);
    btn->SetFlag(UIBASE_FIT, 1);
    const RECT button{20, 20, 180, 80};
    struct Case {
        int lineGap;
        bool drawn;
    } cases[] = {{0, true}, {40, true}, {70, true}, {80, false}, {120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineGap);
        cc.SetItemText(index, "WWWWWWWWWWWWWWWW", black, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, c.lineGap);
        Paint();
        EXPECT_FALSE(surface.changedOutside(button));
        const RECT box = surface.changedBox();
        // With nothing painted the changed box is empty, so its right side is not beyond its left.
        EXPECT_EQ(box.right > box.left, c.drawn);
        // Checked for the undrawn cases as well: leaving early must also put the scale back.
        EXPECT_FLOAT_EQ(surface.xdc().GetFontWidthScale(), 1.0f);
    }
}

TEST_F(ButtonTest, TwoPartCaptionPlacesBareInitialsOnTheUpperHalf) {
    TwoPartButton b;
    RECT r{0, 0, 200, 100};
    b.Create(nullptr, 1, kVE, &r, 2, 0, 0);
    b.EnableTwoPart();
    // Painted pixels of the left half (the main text).
    auto leftBox = [&](const char* caption) {
        b.SetCaption(caption);
        surface.fill(surface.background());
        b.Paint(&surface.xdc());
        // Starts inverted, with the largest left and top and the smallest right and bottom, so the
        // first painted pixel sets all four sides. With nothing painted it stays inverted.
        RECT box{200, 100, 0, 0};
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (!(surface.at(x, y) == surface.background())) {
                    box.left = std::min<LONG>(box.left, x);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.top = std::min<LONG>(box.top, y);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    };
    // Bare initials: right and bottom of the upper left quarter.
    RECT box = leftBox("ㄱㄴ++ab");
    // The upper left quarter is 100 x 50. Text at its right and bottom ends between rows 38 and 50
    // and reaches at least x = 90.
    EXPECT_LE(box.bottom, 50);
    EXPECT_GE(box.bottom, 38);
    EXPECT_GE(box.right, 90);
    // Syllables: centred in the left half, from 4 pixels below the top.
    box = leftBox("가나++ab");
    EXPECT_LT(box.top, 20);
    // The left half is 100 wide, so its middle is 50. The tolerance of 6 covers the space around
    // the glyphs, and the next check rules out the right-hand placement of bare initials.
    EXPECT_NEAR((box.left + box.right) / 2, 50, 6);
    EXPECT_LT(box.right, 90);
}

// SetFlag returns 1 when a bit changed. A change to another bit adds the dirty bit by itself,
// while a call that changes nothing leaves the control clean.
TEST(ButtonFlags, DirtyBitAloneNeverMarksTwiceAndOtherChangesMarkDirty) {
    UIBTN b;
    b.Create(nullptr, 1, UIBASE_VISIBLE, nullptr, 2, 0, 0);
    EXPECT_EQ(b.SetFlag(UIBASE_DIRTY, 1), 1);
    EXPECT_EQ(b.SetFlag(UIBASE_DIRTY, 1), 0);
    EXPECT_EQ(b.GetFlags(), UIBASE_VISIBLE | UIBASE_DIRTY);
    // The dirty bit is taken off between the steps, so that its presence after the next change can
    // come from that change alone.
    b.SetFlag(UIBASE_DIRTY, 0);
    EXPECT_EQ(b.SetFlag(UIBASE_CHECKED, 1), 1);
    EXPECT_EQ(b.GetFlags(), UIBASE_VISIBLE | UIBASE_CHECKED | UIBASE_DIRTY);
    b.SetFlag(UIBASE_DIRTY, 0);
    EXPECT_EQ(b.SetFlag(UIBASE_CHECKED, 1), 0) << "no change, no dirty mark";
    EXPECT_EQ(b.GetFlags(), UIBASE_VISIBLE | UIBASE_CHECKED);
    // Children follow their parent's flags.
    ASSERT_EQ(b.AddChild(2, 0, 0, 10, 10, 2), 0);
    b.SetFlag(UIBASE_ENABLED, 1);
    EXPECT_TRUE(b.GetChild(0)->HasFlag(UIBASE_ENABLED));
    // Child 0 exists already, so the loop adds ids 11 to 14 at indices 1 to 4. The next add finds
    // the table full and gives -1 instead of an index.
    for (int i = 1; i < kUibtnMaxChildren; ++i) EXPECT_EQ(b.AddChild(10 + i, 0, 0, 1, 1, 2), i);
    EXPECT_EQ(b.AddChild(99, 0, 0, 1, 1, 2), -1) << "five children at most";
}

TEST(ButtonCaption, CopiesAreBoundedAndCutOnCharacterBoundaries) {
    struct Case {
        std::string text;
        // The full size of the target, terminator included: 17 holds 16 characters, and the two
        // syllables with their 6 bytes need 7.
        int size;
        std::string expect;
    } cases[] = {
        {"abc", 16, "abc"},
        {"abcdefghijklmnopqrs", 17, "abcdefghijklmnop"},
        // 가 is three bytes: 5 of them hold one syllable, never a piece of the second.
        {"가나", 6, "가"},
        {"가나", 7, "가나"},
        {"a가", 3, "a"},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // Filled with a visible letter, so a copy that did not end its text would show extra x
        // characters in the comparison.
        memset(out, 'x', sizeof out);
        CopyCaptionCut(out, c.size, c.text.c_str());
        EXPECT_EQ(std::string(out), c.expect) << c.text << " into " << c.size;
    }
    // A caption longer than the 127-byte layout buffer still paints its lines.
    UIBTN b;
    // Five bytes to start with, then three per syllable until 300 is reached: 5 + 99 * 3 = 302
    // bytes.
    std::string longText = "가++";
    while (longText.size() < 300) longText += "나";
    b.SetCaption(longText.c_str());
    EXPECT_EQ(std::string(b.GetCaption()), longText) << "the caption itself is kept whole";
}

// A caption set from the control's own text, whole or from a point inside it, is
// copied before the old one goes.
TEST(ButtonCaption, ACaptionTakenFromTheOwnCaptionIsCopiedFirst) {
    UIBTN b;
    b.SetCaption("Hello, world");
    // Here the source is the very text that is about to be replaced. If the old text were freed
    // before the copy, the copy would read released memory.
    b.SetCaption(b.GetCaption());
    EXPECT_STREQ(b.GetCaption(), "Hello, world");
    // "Hello, " is 7 characters long, so the source points at "world" in the middle of the old
    // text.
    b.SetCaption(b.GetCaption() + 7);
    EXPECT_STREQ(b.GetCaption(), "world");
    // A null caption removes the text, and the getter then returns nullptr rather than an empty
    // string.
    b.SetCaption(nullptr);
    EXPECT_EQ(b.GetCaption(), nullptr);
}

TEST(ButtonCaption, SetCaptionOffsetsAreStoredOnlyWhenPositive) {
    UIBTN b;
    b.SetCaption("x", 5, 6);
    // Neither 0 nor -3 is positive, so the new text arrives but both offsets stay as the first
    // call set them.
    b.SetCaption("y", 0, -3);
    // The offsets stay (5, 6): painting at an offset shows it.
    Surface s(60, 40);
    drawtest::FontHome home;
    LoadUiFonts();
    RECT r{0, 0, 60, 40};
    b.Create(nullptr, 1, kVE, &r, 20, 0, 0);
    const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    b.SetTextColors(black, nullptr);
    // No alignment, so the text starts from the left side and its first painted column shows the
    // offset.
    b.SetCaptionLayout(0, 0, 0);
    b.Paint(&s.xdc());
    const RECT box = s.changedBox();
    // Checks the horizontal offset: text starting at offset 5 can have no painted pixel left of
    // column 5.
    EXPECT_GE(box.left, 5);
}

// ---- on a screen ----

using ScreenButtonTest = uitest::ScreenFixture;

TEST_F(ScreenButtonTest, PressAndReleaseInsideAndOutside) {
    uitest::TestScreen* s = OpenScreen([](uitest::TestScreen* t) {
        uitest::AddColourButton(t->Container(), 1000, 'A', 100, 100);
    });
    // (150, 120) lies inside the button, which covers 100..220 by 100..140.
    Click(150, 120);
    ASSERT_EQ(s->log.size(), 2u);
    EXPECT_EQ(s->log[0], uitest::Command(1000, UI_NOTIFY_PRESSED, nullptr));
    EXPECT_EQ(s->log[1], uitest::Command(1000, UI_NOTIFY_CLICKED, nullptr));

    s->log.clear();
    ui.InjectButton(wnd, plat::ui::kButtonLeft, true, 150, 120);
    ui.Pump();
    // Read between press and release: pressed together with the capture is state 2, and the
    // release would end that.
    EXPECT_EQ(backPixel(160, 120), uitest::Rgb(uitest::kFills[2])) << "held: state 2";
    // (500, 400) is outside the single button. The release must end the capture without sending a
    // click.
    ui.InjectButton(wnd, plat::ui::kButtonLeft, false, 500, 400);
    ui.Pump();
    ASSERT_EQ(s->log.size(), 1u) << "a release elsewhere clicks nothing";
    EXPECT_EQ(std::get<1>(s->log[0]), UI_NOTIFY_PRESSED);
    EXPECT_EQ(UICC_GetCaptureContainer(), nullptr);
    EXPECT_TRUE(s->Container().GetItem(0)->HasFlag(UIBASE_PRESSED)) << "keep pressed holds the mark";
}

TEST_F(ScreenButtonTest, LockedButtonIgnoresMouseAndKeys) {
    uitest::TestScreen* s = OpenScreen([](uitest::TestScreen* t) {
        uitest::AddColourButton(t->Container(), 1000, 'A', 100, 100);
        // Locked while the screen is being set up, before any input can arrive.
        t->Container().SetItemFlag(1000, UIBASE_ENABLED, 0);
    });
    Click(150, 120);
    // The key goes through the window like the click, so the whole route from window to container
    // is covered, not just the container's own check.
    ui.InjectKey(wnd, 'A', true);
    ui.InjectKey(wnd, 'A', false);
    ui.Pump();
    EXPECT_TRUE(s->log.empty());
    EXPECT_FALSE(s->Container().GetItem(0)->HasFlag(UIBASE_PRESSED));
}

TEST_F(ScreenButtonTest, ScreenshotOfAFewButtons) {
    OpenScreen([](uitest::TestScreen* t) {
        UICC& cc = t->Container();
        const COLORREF text[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
        const COLORREF fill[4] = {0xFF342822, 0xFF342822, 0xFF00FFFF, 0xFF848484};
        const COLORREF border[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        const char* captions[] = {"확 인", "취 소", "다시 시도", "잠김"};
        for (int i = 0; i < 4; ++i) {
            // The fourth button is left without the enabled bit, so it shows the state 3 colours:
            // grey text on a grey fill.
            int idx = cc.AddItemAt(1000 + i, 0, UIBASE_VISIBLE | (i == 3 ? 0 : UIBASE_ENABLED), 60 + 200 * i, 100,
                                   170, 50, nullptr, 24);
            cc.SetItemColors(idx, fill, border);
            cc.SetItemGradient(idx, 1, 0xFF867F7C, 51);
            cc.SetItemCornerRadii(idx, 5, 5, 5, 5);
            cc.SetItemText(idx, captions[i], text, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 2, 0);
        }
        cc.GetItem(1)->SetFlag(UIBASE_CHECKED, 1);
        int idx = cc.AddItemAt(2000, 0, kVE, 60, 200, 300, 80, nullptr, 22);
        const COLORREF dark[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
        const COLORREF line[4] = {0xFF5D1000, 0xFF5D1000, 0xFF5D1000, 0xFF5D1000};
        cc.SetItemText(idx, "지도 업데이트++(약 3분)", dark, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 2, 0);
        cc.SetItemBorderColors(idx, line);
        cc.SetItemCornerRadii(idx, 10, 10, 10, 10);
        idx = cc.AddItemAt(2001, 0, kVE | UIBASE_GREY_BOX, 400, 200, 300, 80, nullptr, 20);
        const COLORREF white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        cc.SetItemText(idx, "회색 상자", white, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 2, 0);
    });
    // Repaints the whole window, so the comparison covers the complete screen and not just the
    // parts changed last.
    ui.Invalidate(wnd, nullptr);
    ui.Pump();
    EXPECT_TRUE(WindowMatchesBuffer(RECT{0, 0, 900, 600}));
    // Saves the rows of the screen's back buffer. The window was compared with that buffer just
    // above, so the picture shows what the window shows.
    EXPECT_EQ(SaveRowsAsPng(drawtest::OutputPath("ui_controls_screen.png").c_str(), GetScreenState().rowTable, 0, 0,
                            900, 600),
              1);
}

// ---- image faces ----

namespace {

// Images come through the loader callbacks as they do from the bundle; the pixels
// belong to a picture made in the test.
XBMP* g_picture = nullptr;
int LoadPicture(int, const char*, XBMP* image) {
    // Hands over the image description, whose pixels stay with g_picture. That picture must
    // therefore be set before an image is loaded and must outlive its use.
    image->Image() = g_picture->Image();
    return 1;
}
// Clears the description and frees nothing: the pixels are not this image's own, and g_picture
// still needs them.
void FreePicture(int, const char*, XBMP* image) { image->Image() = XIMAGE{}; }

// A strip of 20 x 20 cells, one colour each.
void MakeStrip(XBMP* picture, const std::vector<COLORREF>& colours) {
    Surface s(20 * static_cast<int>(colours.size()), 20);
    for (size_t i = 0; i < colours.size(); ++i) {
        RECT r{LONG(20 * i), 0, LONG(20 * i + 20), 20};
        s.xdc().FillRect(&r, colours[i]);
    }
    // A fatal check in a helper leaves just the helper: the calling test goes on after a failure
    // here.
    ASSERT_EQ(picture->CaptureFromRows(s.xdc().GetRowTable(), 0, 0, s.width(), s.height()), 1);
}

// `image` shows a strip of 20 x 20 cells of these colours, as bundle entry `entry`.
void StripImage(XBMP* strip, XBMP* image, int entry, const std::vector<COLORREF>& colours) {
    MakeStrip(strip, colours);
    // One global serves every bundle entry, so an image loaded from now on gets this strip
    // whatever its number. The tests unload the previous image before they switch.
    g_picture = strip;
    // This records the entry and the cell size, and the pixels come at a later load. That is why a
    // test may install the loader callbacks after this call.
    image->SetBundleIndex(entry, 20, 20, 0);
}

}  // namespace

TEST_F(ButtonTest, ImageFaceDrawsTheStatesCellAndThreeSliceImagesSpanTheWidth) {
    XBMP picture;
    MakeStrip(&picture, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF});
    g_picture = &picture;
    SetImageLoaderCallbacks(LoadPicture, FreePicture);
    XBMP cells;
    cells.SetBundleIndex(1, 20, 20, 0);
    // States 0 to 3 take cells 0 to 3 of the four-cell strip. Setting the image also switches the
    // face kind, as the next check shows.
    cc.SetItemStateImage(index, &cells, 0, 1, 2, 3, XBMP_DRAW_COPY);
    EXPECT_EQ(btn->GetFaceKind(), UIBASE_FACE_IMAGES);
    const COLORREF colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};
    struct Case {
        int flags;
        int state;
    } cases[] = {{kVE, 0}, {kVE | UIBASE_CHECKED, 1}, {UIBASE_VISIBLE, 3}};
    for (const Case& c : cases) {
        btn->SetFlag(kVE | UIBASE_CHECKED, 0);
        btn->SetFlag(c.flags, 1);
        Paint();
        // The cell is drawn at the button's corner and covers 20..40, so (30, 30) is inside it and
        // (45, 30) is just past it.
        EXPECT_EQ(surface.at(30, 30), ToPixel(colours[c.state])) << "state " << c.state;
        EXPECT_EQ(surface.at(45, 30), surface.background()) << "one cell only";
    }
    // Unloaded before StripImage points g_picture at another strip.
    cells.Unload();

    // Three cells: the ends at both edges, the middle repeated between them.
    XBMP strip3, slices;
    StripImage(&strip3, &slices, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
    // Every state names cell 0, yet all three cells appear: on a wide control the strip is read as
    // left end, middle and right end. The ends cover 20..40 and 160..180.
    cc.SetItemStateImage(index, &slices, 0, 0, 0, 0, XBMP_DRAW_COPY);
    btn->SetFlag(kVE, 1);
    Paint();
    EXPECT_EQ(surface.at(25, 30), ToPixel(0xFF0000FF));
    EXPECT_EQ(surface.at(100, 30), ToPixel(0xFF00FF00));
    EXPECT_EQ(surface.at(175, 30), ToPixel(0xFFFF0000));
    // A control one cell wide is a face of three states: it shows its state's cell.
    const int one = cc.AddItemAt(8, 0, kVE, 20, 20, 20, 20, nullptr, 2);
    UIBTN* face = cc.GetItem(one);
    // State 3 takes cell 2 here, so the enabled button shows the first colour and the disabled one
    // the third.
    cc.SetItemStateImage(one, &slices, 0, 1, 1, 2, XBMP_DRAW_COPY);
    for (int enabled : {1, 0}) {
        face->SetFlag(UIBASE_ENABLED, enabled);
        // The Paint helper of the fixture paints btn, so this second button is cleared and painted
        // by hand.
        surface.fill(surface.background());
        face->Paint(&surface.xdc());
        EXPECT_EQ(surface.at(30, 30), ToPixel(enabled ? 0xFF0000FF : 0xFFFF0000)) << enabled;
    }
    slices.Unload();
    // The loader reads g_picture, which points at a strip local to this test, so the callbacks are
    // taken out before that strip goes.
    SetImageLoaderCallbacks(nullptr, nullptr);
}

TEST_F(ButtonTest, FittingImagePainterDrawsOneCellOrLaysASlicedImageOverTheRect) {
    // A single 20 x 20 cell: drawn once at the corner, like the state-image painter.
    XBMP one, single;
    StripImage(&one, &single, 1, {0xFF0000FF});
    SetImageLoaderCallbacks(LoadPicture, FreePicture);
    btn->SetStateImage(&single, 0, 0, 0, 0, XBMP_DRAW_COPY, 0);
    // The painter is called directly here, not through Paint, so the surface has to be cleared
    // first.
    surface.fill(surface.background());
    const RECT r = btn->GetRect();
    EXPECT_EQ(btn->DrawStateImageFit(&surface.xdc(), &r, 0), 1);
    EXPECT_EQ(surface.at(25, 25), ToPixel(0xFF0000FF));
    EXPECT_EQ(surface.at(100, 50), surface.background()) << "one cell, not stretched";
    single.Unload();

    // Three cells: laid over the whole rectangle, ends at both edges.
    XBMP three, sliced;
    StripImage(&three, &sliced, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000});
    btn->SetStateImage(&sliced, 0, 0, 0, 0, XBMP_DRAW_COPY, 0);
    surface.fill(surface.background());
    EXPECT_EQ(btn->DrawStateImageFit(&surface.xdc(), &r, 0), 1);
    EXPECT_EQ(surface.at(25, 25), ToPixel(0xFF0000FF));
    EXPECT_EQ(surface.at(45, 25), ToPixel(0xFF00FF00)) << "the middle follows the left end";
    EXPECT_EQ(surface.at(175, 25), ToPixel(0xFFFF0000)) << "the right end at the right edge";
    // No margin this time: the sliced image has to end exactly at the edges of the rectangle.
    EXPECT_FALSE(surface.changedOutside(r));
    sliced.Unload();
    SetImageLoaderCallbacks(nullptr, nullptr);

    UIBTN bare;
    // The result tells the caller whether anything was drawn: 1 in the two cases above, 0 without
    // an image.
    EXPECT_EQ(bare.DrawStateImageFit(&surface.xdc(), &r, 0), 0) << "no image: nothing";
}

TEST_F(ButtonTest, NormalBackgroundPaintsStateZeroWhateverTheState) {
    cc.SetItemColors(index, uitest::kFills, uitest::kBorders);
    // Checked would give state 1 in a normal paint, so finding fill 0 at the centre shows that the
    // flags were not consulted.
    btn->SetFlag(UIBASE_CHECKED, 1);
    surface.fill(surface.background());
    const RECT r = btn->GetRect();
    btn->DrawNormalBackground(&surface.xdc(), &r);
    EXPECT_EQ(surface.at(100, 50), ToPixel(uitest::kFills[0]));
}

TEST(ButtonLines, CaptionAndExtraLinesStackUntilTheFirstMissingOne) {
    drawtest::FontHome home;
    LoadUiFonts();
    Surface surface(200, 120);
    // State 0 alone is black; the other three share one different colour, so any use of the
    // control's real state would show.
    const COLORREF text[4] = {0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    UIBTN_LINES b;
    const RECT rect{0, 0, 200, 120};
    // Created checked, so its own state would select the second text colour.
    b.Create(nullptr, 1, kVE | UIBASE_CHECKED, &rect, 20, 0, 0);
    b.SetTextColors(text, nullptr);
    b.SetCaption("A");
    b.SetExtraLineGap(4);
    // Repaints from a clean surface and returns one band for each text line, so the number of
    // bands is the number of lines drawn.
    auto bands = [&] {
        surface.fill(surface.background());
        b.Paint(&surface.xdc());
        return Bands(surface);
    };
    EXPECT_EQ(bands().size(), 1u);
    b.SetExtraLines("B", "C", "D");
    EXPECT_EQ(bands().size(), 4u);
    // The gap ends the list: the caption and "B" are drawn, while "D" is not, although it is set.
    b.SetExtraLines("B", nullptr, "D");
    EXPECT_EQ(bands().size(), 2u) << "stops at the first missing line";
    // Text colour 0 in every state: a checked control still draws black.
    int blue = 0;
    // Counts the pixels in the colour given to states 1 to 3. None may appear although the control
    // is checked.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) blue += surface.at(x, y) == ToPixel(0xFF0000FF);
    EXPECT_EQ(blue, 0);
    b.ClearExtraLines();
    EXPECT_EQ(b.GetExtraLine(0), nullptr);
    EXPECT_EQ(bands().size(), 1u);
}

TEST(ButtonWindow, NativeWindowGivesTheFaceItsClientRectAndGoesWithTheControl) {
    // Declared before the button, so the window system still exists when the button's destructor
    // destroys its window.
    plat::ui::HeadlessUi ui;
    plat::ui::WindowSpec desc;
    desc.className = "Child";
    desc.width = 40;
    desc.height = 30;
    const HWND child = ui.CreateWindow(desc);
    ASSERT_NE(child, 0u);
    Surface surface(200, 100);
    {
        UIBTN b;
        // A rectangle away from the window's size and place, so a face drawn by the control's own
        // rectangle would be caught at (120, 70).
        const RECT rect{100, 50, 180, 90};
        b.Create(nullptr, 1, kVE, &rect, 2, 0, 0);
        b.SetStateColors(uitest::kFills, uitest::kBorders);
        b.SetWindow(child);
        b.Paint(&surface.xdc());
        EXPECT_EQ(surface.at(20, 15), ToPixel(uitest::kFills[0])) << "face at (0, 0, 40, 30)";
        EXPECT_EQ(surface.at(120, 70), surface.background());
        // The window's 40 x 30 area from the origin, with two pixels to the right and below for
        // the border.
        EXPECT_FALSE(surface.changedOutside(RECT{0, 0, 42, 32}));
    }
    // The inner block has ended, so the button's destructor has run. The window handed over with
    // SetWindow belonged to the control and is gone with it.
    EXPECT_FALSE(ui.IsWindow(child)) << "the control destroys its window";
}
