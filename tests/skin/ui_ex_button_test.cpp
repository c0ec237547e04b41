// The extended button: its own press and release codes through the hit tests, the
// state from the callback, and the caption in text colour 0.
#include <gtest/gtest.h>

#include "skin/ui_ex_button.h"
#include "skin/ui_view.h"
#include "tests/skin/draw_fixture.h"
#include "tests/skin/ui_screen_fixture.h"

using uitest::Command;

namespace {

constexpr int kVE = UIBASE_VISIBLE | UIBASE_ENABLED;

// Each case builds its button through Make, which clears the screen's log last, so the log holds
// only what the button sent after its creation.
class ExButtonTest : public uitest::ScreenFixture {
protected:
    void SetUp() override { screen = OpenScreen(nullptr); }
    void Make(int flags) {
        // The hit area runs from 100 up to but not including 200 across: a press at x = 150 hits,
        // one at x = 200 misses.
        const RECT r{100, 100, 200, 140};
        btn.Create(screen, 77, flags, &r, 2, 0, 0);
        btn.SetStateColors(uitest::kFills, uitest::kBorders);
        screen->log.clear();
    }
    uitest::TestScreen* screen = nullptr;
    UIEXBTN btn;
};

// The state callback takes no arguments, so a test passes the state it wants through this global.
// It outlives the fixture, so a test that changes it has to set it back to 0.
int g_callbackState = 0;
int CallbackState() { return g_callbackState; }

}  // namespace

TEST_F(ExButtonTest, PressAndReleaseTable) {
    struct Case {
        const char* name;
        int flags;
        POINT down, up;
        int downResult, upResult;
        // Compared as a whole vector, so a missing, repeated or reordered code fails the row.
        std::vector<int> codes;
    } cases[] = {
        {"inside, inside", kVE, {150, 120}, {160, 130}, 1, 1, {UI_NOTIFY_EX_PRESSED, UI_NOTIFY_EX_RELEASED}},
        {"inside, outside", kVE, {150, 120}, {300, 130}, 1, 0, {UI_NOTIFY_EX_PRESSED}},
        {"outside", kVE, {50, 50}, {150, 120}, 0, 0, {}},
        {"disabled", UIBASE_VISIBLE, {150, 120}, {150, 120}, 0, 0, {}},
        {"hidden", UIBASE_ENABLED, {150, 120}, {150, 120}, 0, 0, {}},
        {"right edge is outside", kVE, {200, 120}, {150, 120}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.flags);
        EXPECT_EQ(btn.HitTestDown(c.down.x, c.down.y), c.downResult);
        EXPECT_EQ(btn.IsHeld(), c.downResult == 1);
        // The release runs even when the press missed. In the "outside" row it lands inside at
        // (150, 120) and must still return 0 and send nothing, since no press came before it.
        EXPECT_EQ(btn.HitTestUp(c.up.x, c.up.y), c.upResult);
        // Holds for each row: a release outside sends no code, yet it still ends the press.
        EXPECT_FALSE(btn.HasFlag(UIBASE_PRESSED));
        EXPECT_FALSE(btn.IsHeld());
        std::vector<int> codes;
        for (const Command& cmd : screen->log) {
            // A log entry starts with the id of the sending control, 77 from Make, followed by the
            // notify code.
            EXPECT_EQ(std::get<0>(cmd), 77);
            codes.push_back(std::get<1>(cmd));
        }
        EXPECT_EQ(codes, c.codes);
    }
}

TEST_F(ExButtonTest, StateComesFromTheCallbackOnly) {
    Make(kVE);
    drawtest::Surface s(300, 200);
    auto faceAt = [&] {
        // Wipes the previous face, so a paint that draws nothing can't pass on an old pixel.
        s.fill(s.background());
        btn.Paint(&s.xdc());
        return s.at(150, 120);
    };
    const drawtest::Pixel normal = faceAt();
    EXPECT_EQ(normal, (drawtest::Pixel{0xFF, 0, 0}));   // fill 0 (0xFF0000FF: red)
    btn.HitTestDown(150, 120);
    EXPECT_EQ(faceAt(), normal);   // pressed, still state 0
    // Ends the press first, so the change of colour below can only come from the callback.
    btn.HitTestUp(150, 120);
    g_callbackState = 2;
    btn.SetStateCallback(CallbackState);
    EXPECT_EQ(faceAt(), (drawtest::Pixel{0, 0, 0xFF}));   // fill 2 (0xFFFF0000: blue)
    btn.SetStateCallback(nullptr);
    g_callbackState = 0;
}

TEST_F(ExButtonTest, TextStyleSetsAlignmentMarginColoursAndOutline) {
    Make(kVE);
    // Only entry 0 differs from the rest, so reading a wrong index would show.
    const COLORREF text[4] = {0xFF00FFFF, 0xFF000000, 0xFF000000, 0xFF000000};
    btn.SetTextStyle(text, XDC_TEXT_RIGHT | XDC_TEXT_VCENTER, 6, 1);
    EXPECT_EQ(btn.GetAlignment(), XDC_TEXT_RIGHT | XDC_TEXT_VCENTER);
    EXPECT_EQ(btn.GetMargin(), 6);
    EXPECT_EQ(btn.GetTextColor(0), 0xFF00FFFFu);
    EXPECT_EQ(btn.GetOutlineCaption(), 1);
    // Setting the style must leave the flags given to Make in place.
    EXPECT_TRUE(btn.HasFlag(UIBASE_VISIBLE | UIBASE_ENABLED));
}

// A press ends with its release code unless the button lost both its visible and its
// enabled flag while it was held.
TEST_F(ExButtonTest, ReleaseAfterTheFlagsChangedDuringThePress) {
    struct Case {
        const char* name;
        int cleared;
        POINT up;
        int upResult;
        std::vector<int> codes;
    } cases[] = {
        {"disabled while held", UIBASE_ENABLED, {150, 120}, 1, {UI_NOTIFY_EX_PRESSED, UI_NOTIFY_EX_RELEASED}},
        {"hidden while held", UIBASE_VISIBLE, {150, 120}, 1, {UI_NOTIFY_EX_PRESSED, UI_NOTIFY_EX_RELEASED}},
        {"both gone", kVE, {150, 120}, 0, {UI_NOTIFY_EX_PRESSED}},
        {"disabled, released outside", UIBASE_ENABLED, {300, 120}, 0, {UI_NOTIFY_EX_PRESSED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(kVE);
        // Without a successful press the rest of the row would prove nothing, so the test stops
        // here.
        ASSERT_EQ(btn.HitTestDown(150, 120), 1);
        // Clears the given bits in mid-press; Make restores both flags for the next row.
        btn.SetFlag(c.cleared, 0);
        EXPECT_EQ(btn.HitTestUp(c.up.x, c.up.y), c.upResult);
        EXPECT_FALSE(btn.HasFlag(UIBASE_PRESSED));
        EXPECT_FALSE(btn.IsHeld());
        std::vector<int> codes;
        for (const Command& cmd : screen->log) codes.push_back(std::get<1>(cmd));
        EXPECT_EQ(codes, c.codes);
    }
}

// With a native window the face goes into the window's client rectangle, moved by
// the press offset while pressed.
TEST_F(ExButtonTest, NativeWindowGivesThePaintItsClientRect) {
    plat::ui::WindowSpec desc;
    desc.className = "Child";
    desc.width = 40;
    desc.height = 30;
    const HWND child = ui.CreateWindow(desc);
    ASSERT_NE(child, 0u);
    Make(kVE | UIBASE_PRESS_OFFSET);
    btn.SetWindow(child);
    drawtest::Surface s(300, 200);
    btn.Paint(&s.xdc());
    EXPECT_EQ(s.at(20, 15), (drawtest::Pixel{0xFF, 0, 0})) << "face at (0, 0, 40, 30)";
    // The centre of the control's own rectangle stays untouched, as the window's client area
    // replaces it for painting.
    EXPECT_EQ(s.at(150, 120), s.background());
    EXPECT_FALSE(s.changedOutside(RECT{0, 0, 42, 32}));
    btn.HitTestDown(150, 120);   // the hit tests still take the control rect
    // Removes the first face, whose pixels at x = 0 would otherwise hide the move.
    s.fill(s.background());
    btn.Paint(&s.xdc());
    // The bounds from the unpressed paint, (0, 0, 42, 32), shifted by one pixel both ways.
    EXPECT_FALSE(s.changedOutside(RECT{1, 1, 43, 33}));
    EXPECT_EQ(s.at(0, 15), s.background()) << "moved one pixel right and down";
    btn.HitTestUp(150, 120);
    // Detaches the window before it is destroyed, so the button doesn't keep a dead handle.
    btn.SetWindow(0);
    ui.DestroyWindow(child);
}
