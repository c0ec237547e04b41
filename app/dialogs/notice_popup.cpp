/*
 * Shows one notice at a time: ShowNoticePopup fills in a UI_MSG and opens it over the active
 * screen, and a button, a key or the countdown ends it. Creation lays it out, tries to give it a
 * window of its own and starts the timer if there is time to count. Painting then takes one of two
 * paths, depending on m_window. Clicks reach OnCommand, which closes the popup first and then
 * sends the id through EndModal; expiry in Tick keeps the same order. The timer and the free
 * functions find the popup through g_notice, which is given up before closing, while deletion
 * comes later.
 */
#include "app/dialogs/notice_popup.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/dialogs/message_box.h"
#include "app/dialogs/message_window.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "app/window/main_window.h"
#include "base/system.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"

namespace {

// The registry deletes the popup, so clearing this pointer frees nothing.
UI_MSG* g_notice = nullptr;

constexpr COLORREF kOverlay = 0x80000000;
constexpr COLORREF kTextAreaGrey = 0x80808080;
constexpr COLORREF kBlack = 0xFF000000;
constexpr COLORREF kWhite = 0xFFFFFFFF;
constexpr unsigned kNoticeTimerMs = 1000;
constexpr int kCountdownWiden = 60;
const char* const kCountdownCaption = "%d초 뒤에 자동으로 닫힙니다";

struct NoticeButton {
    int id;
    const char* caption;
};

bool All(int flags, int bits) { return (flags & bits) == bits; }

// The callback gets no context, so it looks the popup up and checks that it is still alive. The
// scope spans Tick because Tick may close the popup, whose deletion has to wait for the call to
// end.
void NoticeTimerProc(void*, unsigned) {
    UI_MSG* popup = g_notice;
    if (!popup || !UI_IsLiveView(popup)) return;
    UI_ViewCallScope scope(popup);
    popup->Tick();
}

// The screens under the popup, from the main screen up: one that paints only part
// of the window (the wait popup) is drawn over the screen it stands on, and nothing
// of an earlier darkening stays under the next one.
void PaintScreensBelow(UI_VW* popup) {
    constexpr int kMostScreens = 8;
    UI_VW* chain[kMostScreens];
    int count = 0;
    UI_VW* main = UI_GetMainView();
    bool reachedMain = false;
    UI_VW* v = popup->GetParent();
    // The step limit keeps a long or circular parent chain from overrunning the array. A closed
    // screen is left out, but the walk goes on to its parent.
    for (int steps = 0; v && v != popup && steps < kMostScreens; ++steps, v = v->GetParent()) {
        if (!UI_IsLiveView(v)) break;
        if (v->IsOpen()) chain[count++] = v;
        if (v == main) {
            reachedMain = true;
            break;
        }
    }
    // A chain that ends before the main screen still needs it as the bottom layer. The array is
    // painted backwards: with the wait popup at 0 and main at 1, main is drawn first.
    if (!reachedMain && main && main != popup && UI_IsLiveView(main) && main->IsOpen() && count < kMostScreens)
        chain[count++] = main;
    while (count > 0) UI_SendPaint(chain[--count]);
}

// More than a test: an image that is not loaded yet is loaded here. Zero width counts as missing,
// and callers then use fixed sizes or a plain fill.
bool Loaded(XBMP* image) { return image && (image->IsLoaded() || image->Load(0)) && image->GetWidth() > 0; }

}  // namespace

// Combined flags are tested before the single ones they contain. 0x1100001 gives START and 0x3
// gives YES_NO_CANCEL; with NOTICE_OK tested first, both would end as OK_CANCEL. 0x100000 alone
// matches no test and falls to SINGLE.
NOTICE_SET NoticeSetOf(int flags) {
    if (All(flags, NOTICE_OK | NOTICE_PLACE | NOTICE_ROUTE)) return NOTICE_SET_START;
    if (All(flags, NOTICE_OK | NOTICE_CANCEL)) return NOTICE_SET_YES_NO_CANCEL;
    if (flags & NOTICE_YES_NO) return NOTICE_SET_YES_NO;
    if (flags & NOTICE_OK) return NOTICE_SET_OK_CANCEL;
    if (flags & NOTICE_ROUTE) return NOTICE_SET_ROUTE;
    if (All(flags, NOTICE_PLACE | NOTICE_SERVICE)) return NOTICE_SET_SERVICE;
    return NOTICE_SET_SINGLE;
}

UI_MSG::UI_MSG() : UI_VW(UI_VIEW_MSG) {}

UI_MSG::~UI_MSG() {
    stopTimer();
    CloseMessageWindow(this);
    m_window = nullptr;
    // A newer popup may have taken g_notice between this one's closing and its deletion, so only
    // its own pointer is cleared.
    if (g_notice == this) g_notice = nullptr;
}

// A null text becomes an empty one, for which paintText draws nothing.
void UI_MSG::SetMessage(const char* text) { CopyCaptionCut(m_text, sizeof m_text, text ? text : ""); }

void UI_MSG::SetCountdown(int seconds, int mode) {
    // Mode 1 counts in ticks of its own, but no time left is no countdown at all: no
    // caption that promises one, and the popup waits for its user.
    if (seconds > 0) {
        m_countdownOn = 1;
        m_secondsLeft = seconds;
        m_countdownTicks = mode == 1 ? seconds : TicksForSeconds(seconds);
    } else {
        m_countdownOn = 0;
        m_secondsLeft = kNoticeNoCountdown;
        m_countdownTicks = 0;
    }
}

int UI_MSG::OnCreate() {
    m_buttons.Init(this, 0, 0);
    m_buttons.SetKeepPressed(0);
    m_second.Init(this, 1, 0);
    OnLayout();
    plat::ui::Ui* ui = plat::ui::GetUi();
    // The timer starts only with time left, so SetCountdown has to come before creation.
    if (m_secondsLeft > 0 && ui) m_timerId = ui->SetCallbackTimer(kNoticeTimerMs, NoticeTimerProc, nullptr);
    return 1;
}

// An id of 0 means no timer, so OnClose and the destructor can both call this.
void UI_MSG::stopTimer() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (m_timerId && ui) ui->KillTimer(0, m_timerId);
    m_timerId = 0;
}

void UI_MSG::Layout() {
    RECT main;
    GetMainWindowRect(&main);
    const int W = main.right - main.left, H = main.bottom - main.top;
    XBMP* picture = GetSkinImage(kNoticePictureMember);
    int w = kMessageBoxFallbackWidth, h = kMessageBoxFallbackHeight;
    if (Loaded(picture)) {
        w = picture->GetWidth();
        h = picture->GetHeight();
    }
    // Centred in the main window: 800 × 480 with a 500 × 300 picture gives 150, 90, 650, 390. The
    // popup's own rectangle starts at 0, 0 instead, to match its window's surface.
    m_place = RECT{(W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h};
    SetRect(0, 0, w, h);
    // The window goes over the picture's place on the screen; without one the popup
    // draws into the back buffer and its controls stand at the place itself.
    if (!m_window) {
        // A later layout keeps the window it finds and does not move it; after a failure it tries
        // again.
        plat::ui::Ui* ui = plat::ui::GetUi();
        RECT screen{0, 0, 0, 0};
        if (ui && GetMainWnd()) ui->GetWindowRect(GetMainWnd(), &screen);
        m_window = ShowMessageWindow(this, screen.left + m_place.left, screen.top + m_place.top, w, h);
    }
    if (m_window) LayoutButtons(0, 0, w, h);
    else LayoutButtons(m_place.left, m_place.top, m_place.right, m_place.bottom);
}

// Works in the coordinates of the rectangle it is given. The text area ends where the button row
// starts: for 0, 0, 500, 300 and buttons 40 high, the row starts at 250 and the text area is 20,
// 10, 480, 250.
void UI_MSG::LayoutButtons(int left, int top, int right, int bottom) {
    m_fontSize = kNoticeFontSize;
    m_buttonPicture = GetSkinImage(kNoticeButtonMember);
    const bool picture = Loaded(m_buttonPicture);
    int bw = kMessageBoxButtonWidth, bh = kMessageBoxButtonHeight;
    if (picture && m_buttonPicture->GetCellWidth() > 0) {
        bw = m_buttonPicture->GetCellWidth();
        bh = m_buttonPicture->GetCellHeight();
    }
    m_textArea = RECT{left + 20, top + 10, right - 20, bottom - bh - 10};
    const int rowTop = bottom - bh - 10;
    const int centre = (left + right) / 2;

    NoticeButton set[3];
    int count = 0;
    const NOTICE_SET kind = NoticeSetOf(m_typeFlags);
    switch (kind) {
        case NOTICE_SET_START: set[count++] = {1, "시 작"}; break;
        case NOTICE_SET_YES_NO_CANCEL:
            set[count++] = {6, "예"};
            set[count++] = {7, "아니오"};
            set[count++] = {2, "취소"};
            break;
        case NOTICE_SET_YES_NO:
            set[count++] = {6, "예"};
            set[count++] = {7, "아니오"};
            break;
        case NOTICE_SET_OK_CANCEL:
            set[count++] = {1, "확 인"};
            set[count++] = {2, "취 소"};
            break;
        case NOTICE_SET_ROUTE:
            set[count++] = {1, "차량위치"};
            set[count++] = {2, "출발지"};
            break;
        case NOTICE_SET_SERVICE:
            set[count++] = {1, "A/S 센터"};
            set[count++] = {2, "취 소"};
            break;
        default: set[count++] = {1, "확 인"}; break;
    }

    // Layout can run again, and without this the buttons would pile up.
    m_buttons.DeleteAll();
    const int width = count == 3 ? kNoticeThreeButtonWidth : bw;
    // The row is centred without gaps. Around 250, two buttons of 120 start at 130, and three of
    // 140 start at 40 and end at 460.
    const int rowLeft = count == 1 ? centre - width / 2 : count == 2 ? centre - width : centre - 3 * width / 2;
    for (int i = 0; i < count; ++i) {
        RECT r{rowLeft + i * width, rowTop, rowLeft + (i + 1) * width, rowTop + bh};
        char caption[96];
        snprintf(caption, sizeof caption, "%s", set[i].caption);
        // Only the lone default button carries the seconds. It grows by 60 on each side, so 190 to
        // 310 becomes 130 to 370, and its index is kept for UpdateCountdown.
        const bool countdown = kind == NOTICE_SET_SINGLE && m_countdownOn;
        if (countdown) {
            r.left -= kCountdownWiden;
            r.right += kCountdownWiden;
            snprintf(caption, sizeof caption, kCountdownCaption, m_secondsLeft);
        }
        const int index = m_buttons.AddItem(set[i].id, 0, UIBASE_VISIBLE | UIBASE_ENABLED, &r, nullptr, m_fontSize);
        if (index < 0) continue;
        if (countdown) {
            ApplyButtonSkin(&m_buttons, index, m_fontSize);
            m_singleIndex = index;
        } else {
            ApplyItemSkin(&m_buttons, index, picture ? m_buttonPicture : nullptr);
        }
        m_buttons.SetItemText(index, caption, nullptr, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
    }
}

void UI_MSG::OnClose() {
    m_secondsLeft = kNoticeNoCountdown;
    // The object outlives this call, so the timer cannot wait for the destructor.
    stopTimer();
    // The registry deletes it once, after the handler that closed it has returned.
    UI_DestroyView(this);
}

void UI_MSG::paintText(XDC* xdc) {
    if (!m_text[0]) return;
    xdc->SetFontSize(m_fontSize);
    xdc->SetTextColor(kBlack);
    RECT area = m_textArea;
    int flags = XDC_TEXT_WRAP;
    if (xdc->MeasureText(m_text).width < area.right - area.left - 10) flags |= XDC_TEXT_CENTER;
    int x = 0;
    RECT probe = area;
    // This pass is used for its height alone and works on a copy of the area. With an area 240
    // high and text of 100, the top moves down by 70; text that is too tall starts at the top.
    const int height = xdc->DrawTextWrapped(&x, m_text, -1, &probe, flags | XDC_TEXT_LAYOUT, nullptr);
    const int free = (area.bottom - area.top) - height;
    if (free > 0) area.top += free / 2;
    x = 0;
    xdc->DrawTextWrapped(&x, m_text, -1, &area, flags, nullptr);
}

void UI_MSG::OnPaint() {
    if (m_window) {
        // The main window's paint comes here too: the popup's own window paints it.
        XDC* xdc = m_window->GetPaintXDC();
        if (!xdc) return;
        PaintTo(xdc);
        // From now on the input handlers react; before the first paint they return 0.
        m_painted = 1;
        return;
    }
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    // The screens below first, so that each repaint darkens a fresh picture once.
    PaintScreensBelow(this);
    RECT main;
    GetMainWindowRect(&main);
    xdc->FillRect(&main, kOverlay);
    XBMP* picture = GetSkinImage(kNoticePictureMember);
    if (Loaded(picture)) picture->DrawCell(xdc, m_place.left, m_place.top, 0, 0, 0, 0, 0);
    else xdc->FillRect(&m_place, kWhite);
    paintText(xdc);
    m_buttons.PaintAll(xdc);
    m_painted = 1;
}

void UI_MSG::PaintTo(XDC* xdc) {
    if (!xdc) return;
    // The window shows the popup's own picture under the text and the buttons: nothing
    // else paints the window's surface, which would otherwise keep whatever it held.
    XBMP* picture = GetSkinImage(kNoticePictureMember);
    if (Loaded(picture)) picture->DrawCell(xdc, 0, 0, 0, 0, 0, 0, 0);
    else xdc->FillRect(&GetRect(), kWhite);
    // The grey goes over the picture and under the text, so the order of these calls matters.
    xdc->FillRect(&m_textArea, kTextAreaGrey);
    paintText(xdc);
    m_buttons.PaintAll(xdc);
}

void UI_MSG::repaint() {
    if (m_window) {
        m_window->Invalidate();
        return;
    }
    InvalidateScreen(nullptr);
}

void UI_MSG::click(int id) { OnCommand(id, UI_NOTIFY_CLICKED, nullptr); }

// The hold in the button cases keeps the object alive after EndAndReturn has scheduled its
// deletion, because EndModal still runs on it.
int UI_MSG::OnCommand(int id, int code, void*) {
    if (code != UI_NOTIFY_CLICKED) return 0;
    switch (id) {
        case 1:
        case 2:
        case 6:
        case 7: {
            // Ended first, then the result: the parent's answer to it may well be the
            // next popup, which then finds none in its way and stays the active one.
            UI_ViewCallScope hold(this);
            EndAndReturn();
            EndModal(id);
            return 1;
        }
        // These two close the popup without sending a result.
        case 15:
        case 16: EndAndReturn(); return 1;
        default: return 0;
    }
}

int UI_MSG::OnLButtonDown(int x, int y, int) {
    if (!m_painted) return 0;
    m_interaction = 0;
    m_buttons.OnLButtonDown(x, y);
    // The buttons' handler may have closed the popup through OnCommand, so its state is asked for
    // afterwards.
    if (IsOpen()) repaint();
    return 1;
}

int UI_MSG::OnLButtonUp(int x, int y, int) {
    if (!m_painted) return 0;
    m_interaction = 0;
    if (m_buttons.OnLButtonUp(x, y)) return 1;
    if (IsOpen()) repaint();
    return 1;
}

int UI_MSG::OnKeyDown(int key) {
    if (!m_painted) return 0;
    m_buttons.SelectByShortcut(key);
    return 1;
}

// The key itself does not matter; the flags alone choose the id.
int UI_MSG::OnKeyUp(int) {
    if (!m_painted) return 0;
    const int f = m_typeFlags;
    if (f & NOTICE_YES_NO) click(6);
    else if ((f & NOTICE_OK) || (f & NOTICE_ROUTE) || All(f, NOTICE_PLACE | NOTICE_SERVICE)) click(1);
    return 1;
}

// The parent is read before closing. g_notice is given up first because ShowNoticePopup does
// nothing while it is set.
void UI_MSG::EndAndReturn() {
    UI_VW* parent = GetParent();
    if (g_notice == this) g_notice = nullptr;
    Close();   // OnClose schedules the deletion
    UI_SetActive(parent && UI_IsLiveView(parent) ? parent : UI_GetMainView());
}

// Each call stops its timer and arms a new one only if the popup goes on. The end comes below
// zero, not at it: a countdown of 3 shows 2, 1 and 0 on the first three ticks and closes on the
// fourth.
bool UI_MSG::Tick() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    stopTimer();
    if (!m_interaction && m_countdownOn) {
        --m_secondsLeft;
        if (m_secondsLeft < 0) {
            const NOTICE_SET kind = NoticeSetOf(m_typeFlags);
            UI_ViewCallScope hold(this);
            CloseNoticePopup();
            // Running out counts as No or Cancel. With flags 0 the popup just closes and no result
            // is sent.
            if (kind == NOTICE_SET_YES_NO) EndModal(plat::ui::kIdNo);
            else if (m_typeFlags & (NOTICE_OK | NOTICE_CANCEL)) EndModal(plat::ui::kIdCancel);
            return false;
        }
        UpdateCountdown();
    }
    if (ui) m_timerId = ui->SetCallbackTimer(kNoticeTimerMs, NoticeTimerProc, nullptr);
    return true;
}

void UI_MSG::UpdateCountdown() {
    // Only the single countdown button carries the seconds.
    if (NoticeSetOf(m_typeFlags) != NOTICE_SET_SINGLE || !m_countdownOn) return;
    char caption[96];
    snprintf(caption, sizeof caption, kCountdownCaption, m_secondsLeft);
    // m_singleIndex is a position, while SetItemCaption is given an id.
    m_buttons.SetItemCaption(m_buttons.GetIdAt(m_singleIndex), caption);
    repaint();
}

// While a notice exists, a further one is dropped, not queued. The setters come before Open
// because creation reads the countdown and the flags.
void ShowNoticePopup(int seconds, int mode, int flags, const char* text) {
    if (g_notice) return;
    UI_MSG* popup = new (std::nothrow) UI_MSG();
    if (!popup) return;
    g_notice = popup;
    popup->SetCountdown(seconds, mode);
    popup->SetTypeFlags(flags);
    popup->SetMessage(text);
    UI_VW* below = UI_GetActive();
    popup->Open(nullptr);
    popup->Show(below);
}

// Sends no result itself. Parent and activity are read before Close, and only an active popup
// passes the activity on, so a screen that has taken over since then keeps it.
void CloseNoticePopup() {
    UI_MSG* popup = g_notice;
    if (!popup) return;
    g_notice = nullptr;
    UI_VW* parent = popup->GetParent();
    const bool wasActive = UI_GetActive() == popup;
    popup->Close();
    UI_VW* next = nullptr;
    if (wasActive) {
        next = parent && UI_IsLiveView(parent) ? parent : UI_GetMainView();
        UI_SetActive(next);
    }
    // Comes last because the screen may open the next notice from here, and g_notice is already
    // free for it.
    if (next) next->OnActivate();
}

UI_MSG* GetNoticePopup() { return g_notice; }
