// The notice popup in its message window: the button sets, the countdown on the
// virtual clock, keys and clicks, the drag strip, and the main window that gets its
// input back. Leaves a picture of a popup.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/dialogs/message_window.h"
#include "app/dialogs/notice_popup.h"
#include "app/dialogs/wait_popup.h"
#include "app/widgets/app_skin.h"
#include "base/folders.h"
#include "skin/font_engine.h"
#include "skin/screen_buffer.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/golden_shot.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/shell_fixture.h"

namespace {

// The screen below the popup: notes its results, and paints the whole window in a
// colour of its own with a line of text, as a screen does.
class ParentView : public RecordingView {
public:
    ParentView() : RecordingView(50) {}
    void OnChildEnd(int childId, UI_VW*, int result) override {
        EXPECT_EQ(childId, UI_VIEW_MSG);
        results.push_back(result);
        if (onEnd) onEnd(result);
    }
    void OnPaint() override {
        XDC* xdc = GetScreenXDC();
        if (!xdc) return;
        RECT all{0, 0, 900, 600};
        xdc->FillRect(&all, kFill);
        xdc->SetFontSize(24);
        xdc->SetTextColor(0xFFFFFFFF);
        RECT line = kLine;
        xdc->DrawText(kText, -1, &line, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
    }
    static constexpr COLORREF kFill = 0xFFB4783A;   // a blue
    static constexpr RECT kLine{0, 40, 900, 100};
    static constexpr const char* kText = "아래 화면";
    std::vector<int> results;
    std::function<void(int)> onEnd;   // what the screen does with a result
};

class NoticeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        parent.Open(nullptr);
        UI_SetActive(&parent);
    }
    void TearDown() override {
        parent.onEnd = nullptr;
        CloseNoticePopup();
        CloseMessageWindow(nullptr);
        parent.Close();
        ShellTest::TearDown();
    }
    // Shows the popup and lets its window paint once.
    UI_MSG* Show(int seconds, int flags, const char* text = "알림") {
        ShowNoticePopup(seconds, 0, flags, text);
        ui.Pump();
        return GetNoticePopup();
    }
    HWND popupWindow() { return GetMessageWindow() ? GetMessageWindow()->GetHwnd() : 0; }
    POINT centreOf(UI_MSG* popup, int id) {
        RECT r{};
        for (int i = 0; i < popup->Buttons().GetCount(); ++i)
            if (popup->Buttons().GetIdAt(i) == id) popup->Buttons().GetItemRect(i, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void clickIn(HWND w, POINT p) {
        ui.InjectButton(w, plat::ui::kButtonLeft, true, p.x, p.y);
        ui.InjectButton(w, plat::ui::kButtonLeft, false, p.x, p.y);
    }
    ParentView parent;
};

}  // namespace

TEST_F(NoticeTest, ButtonSetsByFlags) {
    struct Case {
        int flags;
        int seconds;
        std::vector<int> ids;
        std::vector<std::string> captions;
    } cases[] = {
        {0x1 | 0x100000 | 0x1000000, 0, {1}, {"시 작"}},
        {0x1 | 0x2, 0, {6, 7, 2}, {"예", "아니오", "취소"}},
        {0x4, 0, {6, 7}, {"예", "아니오"}},
        {0x4 | 0x1000000, 0, {6, 7}, {"예", "아니오"}},
        {0x1, 0, {1, 2}, {"확 인", "취 소"}},
        {0x1000000, 0, {1, 2}, {"차량위치", "출발지"}},
        {0x100000 | 0x10000, 0, {1, 2}, {"A/S 센터", "취 소"}},
        {0x100000, 0, {1}, {"확 인"}},
        {0, 0, {1}, {"확 인"}},
        {0, 5, {1}, {"5초 뒤에 자동으로 닫힙니다"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        UI_MSG* popup = Show(c.seconds, c.flags);
        ASSERT_NE(popup, nullptr);
        UICC& b = popup->Buttons();
        ASSERT_EQ(b.GetCount(), static_cast<int>(c.ids.size()));
        for (int i = 0; i < b.GetCount(); ++i) {
            EXPECT_EQ(b.GetIdAt(i), c.ids[i]);
            EXPECT_EQ(std::string(b.GetItemCaption(c.ids[i])), c.captions[i]);
        }
        // One row above the bottom, centred on the popup; the countdown's button is
        // 60 pixels wider on each side.
        RECT first{}, last{};
        b.GetItemRect(0, &first);
        b.GetItemRect(b.GetCount() - 1, &last);
        const int w = popup->GetRect().right;
        EXPECT_EQ(first.left + last.right, w) << first.left << " " << last.right;
        EXPECT_EQ(first.top, popup->GetRect().bottom - kMessageBoxButtonHeight - 10);
        if (c.seconds) {
            EXPECT_EQ(first.right - first.left, kMessageBoxButtonWidth + 120);
        }
        CloseNoticePopup();
        EXPECT_EQ(GetNoticePopup(), nullptr);
    }
}

TEST_F(NoticeTest, YesNoCountdownEndsWithNoAfterFourTicks) {
    UI_MSG* popup = Show(3, 0x4);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(UI_GetActive(), popup);
    ASSERT_NE(popup->GetWindow(), nullptr);
    EXPECT_FALSE(ui.IsWindowEnabled(hwnd));   // the main window takes no input
    for (int tick = 1; tick <= 3; ++tick) {
        ui.Advance(1000);
        ASSERT_EQ(GetNoticePopup(), popup) << tick;
        EXPECT_EQ(popup->GetSecondsLeft(), 3 - tick);
    }
    EXPECT_TRUE(parent.results.empty());
    ui.Advance(1000);
    EXPECT_EQ(parent.results, std::vector<int>{7});
    EXPECT_EQ(GetNoticePopup(), nullptr);
    EXPECT_FALSE(UI_IsLiveView(popup));
    EXPECT_EQ(GetMessageWindow(), nullptr);
    EXPECT_EQ(UI_GetActive(), &parent);
    EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
    ui.Advance(3000);   // the timer went with it
    EXPECT_EQ(parent.results.size(), 1u);
}

TEST_F(NoticeTest, CountdownResultsAndTheCaption) {
    struct Case {
        int flags;
        std::vector<int> results;
    } cases[] = {{0x1, {2}}, {0x2, {2}}, {0, {}}, {0x1000000, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        parent.results.clear();
        UI_MSG* popup = Show(1, c.flags);
        ui.Advance(1000);
        if (c.flags == 0) {
            EXPECT_STREQ(popup->Buttons().GetItemCaption(1), "0초 뒤에 자동으로 닫힙니다");
        }
        if (c.flags == 0x1000000) {
            EXPECT_STREQ(popup->Buttons().GetItemCaption(1), "차량위치");
        }
        ui.Advance(1000);
        EXPECT_EQ(GetNoticePopup(), nullptr);
        EXPECT_EQ(parent.results, c.results);
    }
}

// Mode 1 with no seconds left is no countdown: the single button says "확 인", the
// popup waits for it, and no caption promises an end that never comes.
TEST_F(NoticeTest, NoSecondsInModeOneIsNoCountdown) {
    for (int seconds : {0, -3}) {
        SCOPED_TRACE(seconds);
        parent.results.clear();
        ShowNoticePopup(seconds, 1, 0, "알림");
        ui.Pump();
        UI_MSG* popup = GetNoticePopup();
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->Buttons().GetCount(), 1);
        EXPECT_STREQ(popup->Buttons().GetItemCaption(1), "확 인");
        EXPECT_EQ(popup->GetSecondsLeft(), kNoticeNoCountdown);
        RECT r{};
        popup->Buttons().GetItemRect(0, &r);
        EXPECT_EQ(r.right - r.left, kMessageBoxButtonWidth);
        ui.Advance(5000);
        EXPECT_EQ(GetNoticePopup(), popup);
        clickIn(popupWindow(), centreOf(popup, 1));
        EXPECT_EQ(parent.results, std::vector<int>{1});
        EXPECT_EQ(GetNoticePopup(), nullptr);
    }
    // A countdown in mode 1 still counts its seconds.
    ShowNoticePopup(2, 1, 0, "알림");
    ui.Pump();
    ASSERT_NE(GetNoticePopup(), nullptr);
    EXPECT_STREQ(GetNoticePopup()->Buttons().GetItemCaption(1), "2초 뒤에 자동으로 닫힙니다");
    EXPECT_EQ(GetNoticePopup()->GetCountdownTicks(), 2);
}

// A key whose press the popup never got (the one that asked for it, released on the
// popup's window) answers nothing; the same key pressed and released there does.
TEST_F(NoticeTest, OnlyTheReleaseOfAKeyPressedOnThePopupAnswersIt) {
    UI_MSG* popup = Show(0, 0x1);
    const HWND w = popupWindow();
    ASSERT_NE(w, 0u);
    ui.InjectKey(w, 13, false);
    EXPECT_TRUE(parent.results.empty());
    EXPECT_EQ(GetNoticePopup(), popup);
    // Another key's release either.
    ui.InjectKey(w, 'A', true);
    ui.InjectKey(w, 'B', false);
    EXPECT_TRUE(parent.results.empty());
    EXPECT_EQ(GetNoticePopup(), popup);
    ui.InjectKey(w, 'A', false);
    EXPECT_EQ(parent.results, std::vector<int>{1});
    EXPECT_EQ(GetNoticePopup(), nullptr);
}

// The screen that opened a popup may answer its result with the next one: by a button,
// a key or the countdown, that popup comes up, active, in its window, and gets its own
// answer in turn.
TEST_F(NoticeTest, TheParentsAnswerToAResultMayBeTheNextPopup) {
    int asked = 0;
    parent.onEnd = [&](int) {
        if (++asked > 3) return;
        ShowNoticePopup(asked == 2 ? 1 : 0, 0, 0x4, "다음 알림");
    };
    UI_MSG* first = Show(0, 0x1);
    ASSERT_NE(first, nullptr);
    clickIn(popupWindow(), centreOf(first, 1));   // "확 인"
    ASSERT_EQ(parent.results, std::vector<int>{1});
    UI_MSG* second = GetNoticePopup();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(UI_GetActive(), second);
    EXPECT_EQ(second->GetParent(), &parent);
    ASSERT_NE(second->GetWindow(), nullptr);
    EXPECT_EQ(GetMessageWindow(), second->GetWindow());
    EXPECT_FALSE(ui.IsWindowEnabled(hwnd));
    ui.Pump();
    // A key on it: "예", and the parent asks once more, with a countdown.
    ui.InjectKey(popupWindow(), 'A', true);
    ui.InjectKey(popupWindow(), 'A', false);
    ASSERT_EQ(parent.results, (std::vector<int>{1, 6}));
    UI_MSG* third = GetNoticePopup();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(UI_GetActive(), third);
    ui.Pump();
    // Its countdown ends it with "아니오", and the fourth one the parent asks for too.
    ui.Advance(1000);
    ui.Advance(1000);
    ASSERT_EQ(parent.results, (std::vector<int>{1, 6, 7}));
    UI_MSG* fourth = GetNoticePopup();
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(UI_GetActive(), fourth);
    EXPECT_FALSE(ui.IsWindowEnabled(hwnd));
    ui.Pump();
    clickIn(popupWindow(), centreOf(fourth, 7));
    EXPECT_EQ(parent.results, (std::vector<int>{1, 6, 7, 7}));
    EXPECT_EQ(GetNoticePopup(), nullptr);
    EXPECT_EQ(GetMessageWindow(), nullptr);
    EXPECT_EQ(UI_GetActive(), &parent);
    EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
}

TEST_F(NoticeTest, KeyReleaseActsAsTheDefaultButton) {
    struct Case {
        int flags;
        std::vector<int> results;
        bool ends;
    } cases[] = {
        {0x1, {1}, true},        // OK / Cancel: "확 인"
        {0x4, {6}, true},        // Yes / No: "예"
        {0x1 | 0x2, {1}, true},  // Yes / No / Cancel ends with 1
        {0x100000 | 0x10000, {1}, true},
        {0, {}, false},          // the single OK button: keys do nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        parent.results.clear();
        Show(0, c.flags);
        const HWND w = popupWindow();
        ASSERT_NE(w, 0u);
        ui.InjectKey(w, 'A', true);
        ui.InjectKey(w, 'A', false);
        EXPECT_EQ(parent.results, c.results);
        EXPECT_EQ(GetNoticePopup() == nullptr, c.ends);
        CloseNoticePopup();
    }
}

TEST_F(NoticeTest, ClicksReachTheButtonsOnlyAfterTheFirstPaint) {
    ShowNoticePopup(0, 0, 0x1, "확인하시겠습니까?");
    UI_MSG* popup = GetNoticePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->IsPainted());
    const POINT ok = centreOf(popup, 1);
    // Straight to the popup, before its window has painted it: nothing.
    EXPECT_EQ(UI_SendLButtonDown(popup, ok.x, ok.y, 1), 0);
    EXPECT_EQ(UI_SendLButtonUp(popup, ok.x, ok.y, 1), 0);
    EXPECT_EQ(GetNoticePopup(), popup);
    ui.Pump();
    EXPECT_TRUE(popup->IsPainted());
    // A press below the strip reaches the buttons: "취 소" ends it with 2.
    clickIn(popupWindow(), centreOf(popup, 2));
    EXPECT_EQ(parent.results, std::vector<int>{2});
    EXPECT_EQ(GetNoticePopup(), nullptr);
    EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
}

TEST_F(NoticeTest, TheStripDragsTheWindowAndReachesNothing) {
    UI_MSG* popup = Show(0, 0x1);
    const HWND w = popupWindow();
    const auto* state = ui.State(w);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->className, kMessageWindowClass);
    EXPECT_EQ(state->owner, hwnd);
    EXPECT_TRUE(state->visible);
    // Over the popup's place, centred on the main window.
    RECT mainRect, popupRect;
    ui.GetWindowRect(hwnd, &mainRect);
    ui.GetWindowRect(w, &popupRect);
    EXPECT_EQ(popupRect.left - mainRect.left, popup->GetPlace().left);
    EXPECT_EQ(popupRect.top - mainRect.top, popup->GetPlace().top);
    ui.InjectButton(w, plat::ui::kButtonLeft, true, 250, 10);
    ui.InjectButton(w, plat::ui::kButtonLeft, false, 250, 10);
    EXPECT_EQ(ui.State(w)->moveDragCount, 1);
    ui.InjectButton(w, plat::ui::kButtonLeft, true, 250, 40);   // below the strip: no drag
    ui.InjectButton(w, plat::ui::kButtonLeft, false, 250, 40);
    EXPECT_EQ(ui.State(w)->moveDragCount, 1);
    EXPECT_EQ(GetNoticePopup(), popup);
    EXPECT_TRUE(parent.results.empty());
}

TEST_F(NoticeTest, MessageWindowsReplaceEachOtherAndGiveTheMainWindowBack) {
    RecordingView a(60), b(61);
    CMessageWindow* first = ShowMessageWindow(&a, 10, 10, 200, 100);
    ASSERT_NE(first, nullptr);
    const HWND firstWnd = first->GetHwnd();
    EXPECT_FALSE(ui.IsWindowEnabled(hwnd));
    CMessageWindow* second = ShowMessageWindow(&b, 20, 20, 300, 120);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(ui.IsWindow(firstWnd));
    EXPECT_EQ(GetMessageWindow(), second);
    EXPECT_EQ(ui.FindWindow(kMessageWindowClass, nullptr), second->GetHwnd());
    EXPECT_FALSE(ui.IsWindowEnabled(hwnd));
    // A press elsewhere goes to the popup, in the window's coordinates.
    ui.InjectButton(second->GetHwnd(), plat::ui::kButtonLeft, true, 40, 60);
    ui.InjectButton(second->GetHwnd(), plat::ui::kButtonLeft, false, 40, 60);
    EXPECT_EQ(b.events, (std::vector<std::string>{"down 40,60", "up 40,60"}));
    EXPECT_TRUE(a.events.empty());
    CloseMessageWindow(&a);   // not a's window: stays
    EXPECT_EQ(GetMessageWindow(), second);
    CloseMessageWindow(nullptr);
    EXPECT_EQ(GetMessageWindow(), nullptr);
    EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
    // Destroyed from outside: the main window gets its input back too.
    CMessageWindow* third = ShowMessageWindow(&b, 0, 0, 100, 100);
    ASSERT_NE(third, nullptr);
    ui.DestroyWindow(third->GetHwnd());
    EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
    CloseMessageWindow(nullptr);
    EXPECT_EQ(ShowMessageWindow(nullptr, 0, 0, 10, 10), nullptr);
}

TEST_F(NoticeTest, ScreenshotOfACountdownNotice) {
    LoadProgramSkin();
    if (HasFatalFailure()) return;
    UI_MSG* popup = Show(5, 0, "카드에 업데이트를 복사했습니다.\n카드를 꺼내 주십시오.");
    ASSERT_NE(popup, nullptr);
    const HWND w = popupWindow();
    RECT r;
    ui.GetWindowRect(w, &r);
    const int W = r.right - r.left, H = r.bottom - r.top;
    EXPECT_EQ(W, GetSkinImage(kNoticePictureMember)->GetWidth());
    // The message is drawn in black inside the text area.
    const RECT& area = popup->GetTextArea();
    int dark = 0;
    std::vector<uint8_t> shot;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t rgb = 0;
            ui.ReadWindowPixel(w, x, y, &rgb);
            if (x > area.left && x < area.right && y > area.top && y < area.bottom && (rgb & 0xFFFFFF) < 0x303030)
                ++dark;
            shot.insert(shot.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF});
        }
    EXPECT_GT(dark, 50);
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("notice_popup.png"), W, H, shot));
    EXPECT_EQ(WindowGolden(ui, w, "app/notice_popup"), "");
    CloseNoticePopup();
    FreeSkin();
}

TEST_F(NoticeTest, UnwindingToTheParentDeletesThePopupOnce) {
    UI_MSG* popup = Show(3, 0x1);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(UI_FindView(50));
    EXPECT_FALSE(UI_IsLiveView(popup));
    EXPECT_EQ(GetNoticePopup(), nullptr);
    EXPECT_EQ(GetMessageWindow(), nullptr);
    EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
    EXPECT_EQ(UI_GetActive(), &parent);
    ui.Advance(5000);   // no countdown left behind
    EXPECT_TRUE(parent.results.empty());
    CloseNoticePopup();   // nothing to close
}

// Ended by a button while another screen is active: the popup's parent is made active
// all the same.
TEST_F(NoticeTest, EndingMakesTheParentActiveEvenWhenThePopupWasNot) {
    UI_MSG* popup = Show(0, 0x1);
    ASSERT_NE(popup, nullptr);
    RecordingView other(70);
    other.Open(nullptr);
    UI_SetActive(&other);
    popup->OnCommand(1, UI_NOTIFY_CLICKED, nullptr);
    EXPECT_EQ(GetNoticePopup(), nullptr);
    EXPECT_EQ(parent.results, std::vector<int>{1});
    EXPECT_EQ(UI_GetActive(), &parent);
    other.Close();
}

// With the bundle's own button picture (two cells: at rest, pressed) every button
// takes the item look: the first cell at rest, the second while it is pressed, and
// the button text colours of the colour table.
TEST_F(NoticeTest, PictureButtonsShowTheBundlesCellAtRestAndThePressedOneWhenPressed) {
    LoadProgramSkin();
    if (HasFatalFailure()) return;
    GetAppData();   // the program's colour table, as at start-up
    ASSERT_NE(UI_COLORS[39], 0u);
    UI_MSG* popup = Show(0, 0x1, "계속하시겠습니까?");
    ASSERT_NE(popup, nullptr);
    XBMP* picture = GetSkinImage(kNoticeButtonMember);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->IsLoaded());
    ASSERT_EQ(picture->GetWidth(), 2 * picture->GetCellWidth());
    UICC& b = popup->Buttons();
    ASSERT_EQ(b.GetCount(), 2);
    const int cells[4] = {0, 1, 1, 0};
    for (int i = 0; i < b.GetCount(); ++i) {
        const UIBTN* button = b.GetItem(i);
        ASSERT_NE(button, nullptr);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(button->StateEntry(s).image, picture) << s;
            EXPECT_EQ(button->StateEntry(s).cell, cells[s]) << s;
            EXPECT_EQ(button->GetTextColor(s), UI_COLORS[39 + s]) << s;
        }
    }
    const HWND w = popupWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(WindowGolden(ui, w, "app/notice_popup_buttons"), "");
    // A spot of the button's face away from its caption, as the window shows it and
    // as each cell of the picture has it.
    RECT ok{};
    b.GetItemRect(0, &ok);
    const POINT spot{6, 6};
    auto shown = [&] {
        uint32_t rgb = 0;
        ui.ReadWindowPixel(w, ok.left + spot.x, ok.top + spot.y, &rgb);
        return rgb;
    };
    // The same bundle entry taken as one cell, to read both of its cells.
    XBMP whole;
    LoadSkinEntry(&whole, 41, picture->GetWidth(), picture->GetHeight());
    ASSERT_TRUE(whole.IsLoaded());
    auto cell = [&](int column) {
        uint8_t c[3] = {};
        EXPECT_TRUE(whole.GetPixel(column * picture->GetCellWidth() + spot.x, spot.y, c));
        return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
    };
    ASSERT_NE(cell(0), cell(1));
    EXPECT_EQ(shown(), cell(0));
    ui.InjectButton(w, plat::ui::kButtonLeft, true, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    ui.Pump();
    EXPECT_EQ(shown(), cell(1));
    ui.InjectButton(w, plat::ui::kButtonLeft, false, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
    EXPECT_EQ(parent.results, std::vector<int>{1});
    whole.Unload();
    FreeSkin();
}

// When the window system refuses the popup a window of its own, it is drawn on the
// main window over the darkened screen, and its buttons answer there.
TEST_F(NoticeTest, WithoutAWindowOfItsOwnThePopupIsDrawnOnTheScreenAndAnswered) {
    LoadProgramSkin();
    if (HasFatalFailure()) return;
    GetAppData();   // the program's colour table, as at start-up
    ui.RefuseWindowClass(kMessageWindowClass);
    UI_MSG* popup = Show(0, 0x1, "계속하시겠습니까?");
    ui.RefuseWindowClass("");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetWindow(), nullptr);
    EXPECT_EQ(UI_GetActive(), popup);
    // The screen below is painted first, then darkened: once, however often the window
    // is repainted.
    tdtest::DrawnTexts drawn;
    uint32_t firstCorner = 0;
    for (int repaint = 0; repaint < 3; ++repaint) {
        SCOPED_TRACE(repaint);
        drawn.clear();
        RedrawAll();
        ui.Pump();
        EXPECT_EQ(drawn.at(ParentView::kLine), ParentView::kText);
        const uint32_t corner = Pixel(5, 5);
        if (repaint == 0) firstCorner = corner;
        EXPECT_EQ(corner, firstCorner);
    }
    // Half as bright: 0xAABBGGRR painted, 0xRRGGBB shown.
    for (int channel = 0; channel < 3; ++channel) {
        const int fill = (ParentView::kFill >> (8 * channel)) & 0xFF;
        const int shown = (firstCorner >> (16 - 8 * channel)) & 0xFF;
        EXPECT_NEAR(shown, fill / 2, 2) << channel;
    }
    EXPECT_TRUE(popup->IsPainted());
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/notice_popup_on_screen"), "");
    // "확 인" in the main window's coordinates ends it with 1.
    const POINT ok = centreOf(popup, 1);
    EXPECT_GT(ok.x, popup->GetPlace().left);
    clickIn(hwnd, ok);
    EXPECT_EQ(parent.results, std::vector<int>{1});
    EXPECT_EQ(GetNoticePopup(), nullptr);
    EXPECT_EQ(UI_GetActive(), &parent);
    FreeSkin();
}

// Over a screen that paints only part of the window (the wait popup over the main
// screen) the popup without a window of its own has the screens below paint from the
// main screen up: each repaint shows the same dimmed picture, the rest of the window
// never darker than once.
TEST_F(NoticeTest, WithoutAWindowOverAPartialScreenEveryRepaintShowsTheSamePicture) {
    LoadProgramSkin();
    if (HasFatalFailure()) return;
    GetAppData();
    UI_SetMainView(&parent);
    ShowWaitProgress();
    SetWaitProgressText("카드를 정리하는 중입니다.", "잠시만 기다려 주십시오.", nullptr);
    DLG_WAIT_PROGRESS* wait = GetWaitProgress();
    ASSERT_NE(wait, nullptr);
    ui.RefuseWindowClass(kMessageWindowClass);
    UI_MSG* popup = Show(0, 0x1, "계속하시겠습니까?");
    ui.RefuseWindowClass("");
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetWindow(), nullptr);
    ASSERT_EQ(popup->GetParent(), wait);
    tdtest::DrawnTexts drawn;
    // The wait popup lies under the notice's picture; the main screen shows around it.
    uint32_t first = 0;
    for (int repaint = 0; repaint < 4; ++repaint) {
        SCOPED_TRACE(repaint);
        drawn.clear();
        RedrawAll();
        ui.Pump();
        EXPECT_EQ(drawn.texts(), (std::vector<std::string>{ParentView::kText, "카드를 정리하는 중입니다.",
                                                           "잠시만 기다려 주십시오.", "계속하시겠습니까?", "확 인",
                                                           "취 소"}));
        const uint32_t corner = Pixel(5, 5);
        if (repaint == 0) first = corner;
        EXPECT_EQ(corner, first);
    }
    for (int channel = 0; channel < 3; ++channel) {
        const int fill = (ParentView::kFill >> (8 * channel)) & 0xFF;
        EXPECT_NEAR((first >> (16 - 8 * channel)) & 0xFF, fill / 2, 2) << channel;
    }
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/notice_popup_over_wait_popup"), "");
    CloseNoticePopup();
    CloseWaitProgress();
    UI_SetMainView(nullptr);
    FreeSkin();
}

// In its window the popup paints its picture first: the window's surface is never
// painted by anything else, so without it the corners would keep what the surface held.
TEST_F(NoticeTest, TheWindowShowsThePictureUnderTheText) {
    LoadProgramSkin();
    if (HasFatalFailure()) return;
    UI_MSG* popup = Show(0, 0x1);
    ASSERT_NE(popup, nullptr);
    CMessageWindow* window = GetMessageWindow();
    ASSERT_NE(window, nullptr);
    XBMP* picture = GetSkinImage(kNoticePictureMember);
    ASSERT_TRUE(picture->IsLoaded());
    for (POINT p : {POINT{2, 2}, POINT{picture->GetWidth() - 3, 2}}) {
        uint8_t expected[3];
        ASSERT_TRUE(picture->GetPixel(p.x, p.y, expected));
        uint32_t rgb = 0;
        ui.ReadWindowPixel(window->GetHwnd(), p.x, p.y, &rgb);
        EXPECT_EQ(rgb, (uint32_t(expected[0]) << 16) | (uint32_t(expected[1]) << 8) | expected[2]) << p.x;
    }
    CloseNoticePopup();
    FreeSkin();
}
