#pragma once
// The notice popup (screen id 108): a message over the skin's message-box picture with
// one to three buttons chosen by type flags, and an optional countdown that closes it
// by itself. It lives in its own message window above the main window, or, when that
// cannot be made, in the back buffer over a darkened screen. A button's id goes to the
// screen that opened it (OnChildEnd). One at a time. UI thread only.
#include "skin/ui_container.h"
#include "skin/ui_view.h"

class CMessageWindow;
class XBMP;
class XDC;

// Type flags.
enum NOTICE_FLAGS : int {
    NOTICE_OK = 0x1,
    NOTICE_CANCEL = 0x2,
    NOTICE_YES_NO = 0x4,
    NOTICE_SERVICE = 0x10000,
    NOTICE_PLACE = 0x100000,
    NOTICE_ROUTE = 0x1000000,
};

// The button sets, in the order the flags are tested.
enum NOTICE_SET : int {
    NOTICE_SET_START,        // 0x1, 0x100000 and 0x1000000: "시 작"
    NOTICE_SET_YES_NO_CANCEL,
    NOTICE_SET_YES_NO,
    NOTICE_SET_OK_CANCEL,
    NOTICE_SET_ROUTE,        // "차량위치" / "출발지"
    NOTICE_SET_SERVICE,      // "A/S 센터" / "취 소"
    NOTICE_SET_SINGLE,       // the countdown's button, or "확 인"
};
NOTICE_SET NoticeSetOf(int flags);

constexpr int kNoticeFontSize = 20;
constexpr int kNoticeNoCountdown = -100;
constexpr int kNoticeTextSize = 512;
// The skin pictures: the message box and its button face (cell 0 normal, 1 pressed).
constexpr int kNoticePictureMember = 4;
constexpr int kNoticeButtonMember = 5;
// Width of each of three buttons side by side.
constexpr int kNoticeThreeButtonWidth = 140;

class UI_MSG : public UI_VW {
public:
    UI_MSG();
    ~UI_MSG() override;

    int OnCreate() override;
    void OnLayout() override { Layout(); }
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    int OnKeyDown(int key) override;
    int OnKeyUp(int key) override;

    virtual void Layout();
    // Text, buttons and the text area's grey into the message window's surface.
    virtual void PaintTo(XDC* xdc);
    void LayoutButtons(int left, int top, int right, int bottom);
    // Closes the popup (it deletes itself, once) and gives the activity back.
    void EndAndReturn();
    // One second of the countdown; false once the popup has ended.
    bool Tick();
    void UpdateCountdown();

    void SetMessage(const char* text);
    void SetCountdown(int seconds, int mode);
    void SetTypeFlags(int flags) { m_typeFlags = flags; }

    const char* GetMessage() const { return m_text; }
    int GetTypeFlags() const { return m_typeFlags; }
    int GetSecondsLeft() const { return m_secondsLeft; }
    int GetCountdownTicks() const { return m_countdownTicks; }
    bool IsPainted() const { return m_painted != 0; }
    const RECT& GetTextArea() const { return m_textArea; }
    const RECT& GetPlace() const { return m_place; }
    UICC& Buttons() { return m_buttons; }
    CMessageWindow* GetWindow() const { return m_window; }
    unsigned GetTimerId() const { return m_timerId; }

private:
    void paintText(XDC* xdc);
    void repaint();
    void stopTimer();
    void click(int id);

    CMessageWindow* m_window = nullptr;
    int m_typeFlags = 0;
    UICC m_buttons;
    UICC m_second;
    char m_text[kNoticeTextSize] = {};
    RECT m_textArea{0, 0, 0, 0};
    RECT m_place{0, 0, 0, 0};   // the picture's place in the main window
    int m_fontSize = kNoticeFontSize;
    XBMP* m_buttonPicture = nullptr;
    int m_singleIndex = 0;
    int m_painted = 0;
    int m_countdownOn = 0;
    int m_secondsLeft = kNoticeNoCountdown;
    int m_countdownTicks = 0;
    int m_interaction = 0;
    unsigned m_timerId = 0;
};

// Nothing when a popup exists. A countdown runs when seconds > 0 or mode is 1. The
// text may be null; the popup shows over the active screen, which gets the result.
void ShowNoticePopup(int seconds, int mode, int flags, const char* text = nullptr);
void CloseNoticePopup();
UI_MSG* GetNoticePopup();
