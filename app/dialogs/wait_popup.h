#pragma once
// The single wait popup: a transient screen (id 109) in the middle of the window with
// two lines of text over the skin's popup picture. It takes no input and hands the UI
// ticks on to the screen that opened it while that screen is open, so it keeps
// working. A close asked for on another thread is carried out on the UI thread, for
// the popup that was shown when it was asked.
#include "skin/ui_view.h"
#include "skin/xbmp.h"

class DLG_WAIT_PROGRESS : public UI_VW {
public:
    DLG_WAIT_PROGRESS();
    ~DLG_WAIT_PROGRESS() override;

    int OnCreate() override;
    void OnLayout() override {}
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int, int, int) override { return 0; }
    int OnLButtonUp(int, int, int) override { return 0; }
    int OnKeyDown(int) override { return 0; }
    int OnKeyUp(int) override { return 0; }

    void PaintContent(XDC* xdc);
    void SetLines(const char* line1, const char* line2, bool clearLine2);
    // Closes the popup and gives the activity back.
    void EndPopup();

    const char* Line1() const { return m_line1; }
    const char* Line2() const { return m_line2; }
    const RECT& ImageRect() const { return m_imageRect; }
    bool IsRunning() const { return m_running != 0; }
    void SetRunning(int running) { m_running = running; }

private:
    char m_line1[100] = {};
    char m_line2[100] = {};
    RECT m_imageRect{0, 0, 0, 0};
    int m_running = 0;
    int m_fontSize1 = 20;
    int m_fontSize2 = 20;
    XBMP m_picture;
};

constexpr int kWaitPopupEntry = 30;
// The picture's size when the skin has none.
constexpr int kWaitPopupFallbackWidth = 400;
constexpr int kWaitPopupFallbackHeight = 140;

void ShowWaitProgress();
// Null keeps a line. The popup is repainted at once.
void SetWaitProgressText(const char* line1, const char* line2, void* callback);
void SetWaitProgressLine(const char* line1, void* callback);
// From any thread; on another thread the close runs on the UI thread, and only when
// the popup shown then is still the one shown.
void CloseWaitProgress();
// Each popup shown has a number of its own (0: none up). A close of a numbered popup,
// from any thread, ends that popup only while it is the one up.
unsigned GetWaitProgressNumber();
void CloseWaitProgressNumbered(unsigned number);
DLG_WAIT_PROGRESS* GetWaitProgress();
