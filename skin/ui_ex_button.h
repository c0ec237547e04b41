#pragma once
// UIEXBTN: a skinned button that handles its own press and release through the hit
// tests (codes UI_NOTIFY_EX_PRESSED and UI_NOTIFY_EX_RELEASED), takes its state index
// from a callback, and paints only its face and caption. UI thread only.
#include "skin/ui_button.h"

using UIEXBTN_STATE_CALLBACK = int (*)();

class UIEXBTN : public UIBTN {
public:
    UIEXBTN() = default;

    // Caption alignment (XDC_TEXT_FLAGS), margin, the four text colours and whether
    // the caption gets a black outline.
    void SetTextStyle(const COLORREF* textColors, int alignment, int margin, int outlineCaption);

    int HitTestDown(int x, int y) override;
    int HitTestUp(int x, int y) override;
    void Paint(XDC* xdc) override;
    int DrawStateImage(XDC* xdc, const RECT* rect, int state) override;
    void DrawCaption(XDC* xdc, const RECT* rect, int state) override;
    // Null: the button always paints state 0.
    virtual void SetStateCallback(UIEXBTN_STATE_CALLBACK callback) { m_stateCallback = callback; }

    bool IsHeld() const { return m_held != 0; }
    int GetOutlineCaption() const { return m_outlineCaption; }

private:
    void invalidateWidened() const;

    int m_outlineCaption = 0;
    uint8_t m_held = 0;
    UIEXBTN_STATE_CALLBACK m_stateCallback = nullptr;
};
