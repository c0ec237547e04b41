#pragma once
// The scroll bar of a skinned list: up and down buttons, the position indicator with
// its thumb and the "current / total" text, and optional horizontal pieces for wide
// texts. It exists only as the second base of UILIST, which places, moves and paints
// the pieces. UI thread only.
#include "skin/ui_button.h"

class UI_SCROLL;

enum UI_SCROLL_PIECE_ID : int {
    UI_SCROLL_UP_ID = 10030,
    UI_SCROLL_DOWN_ID = 10031,
    UI_SCROLL_POS_ID = 10032,
    UI_SCROLL_LEFT_ID = 10040,
    UI_SCROLL_RIGHT_ID = 10041,
    UI_SCROLL_HTHUMB_ID = 10042,
    UI_SCROLL_CORNER_ID = 10043,
};

// The vertical indicator (and, with horizontal 1, the horizontal thumb).
class UILIST_SCROLL_POS : public UIBTN {
public:
    UILIST_SCROLL_POS(const UI_SCROLL* scroll, int horizontal);
    void Paint(XDC* xdc) override;

    // The thumb rectangle of the last paint (empty before).
    const RECT& GetThumbRect() const { return m_thumb; }
    int IsHorizontal() const { return m_horizontal; }
    void SetThumbWidth(int width) { m_thumbWidth = width; }
    void SetThumbColors(COLORREF a, COLORREF b, int radius);
    void SetShowText(int on) { m_showText = on ? 1 : 0; }
    int GetShowText() const { return m_showText; }

private:
    const UI_SCROLL* m_scroll;
    int m_horizontal;
    int m_thumbWidth = 0;     // < 1: half the indicator's width
    COLORREF m_colorA = 0;
    COLORREF m_colorB = 0;
    int m_radius = 0;
    uint8_t m_showText = 1;
    RECT m_thumb{0, 0, 0, 0};
};

class UI_SCROLL {
public:
    UI_SCROLL() = default;
    virtual ~UI_SCROLL();
    UI_SCROLL(const UI_SCROLL&) = delete;
    UI_SCROLL& operator=(const UI_SCROLL&) = delete;

    // A seventh value is only stored.
    void SetLayout(int barWidth, int buttonHeight, int barGap, int horizontalBar, int barMode, int thumbWidth,
                   int stored);
    void SetPadding(int p0, int p1, int p2, int p3);

    // ---- slots (the list overrides them) ----
    virtual void PaintAll(XDC* xdc);
    virtual int PaintDirty();
    virtual int OnThumbMove(int /*x*/, int /*y*/) { return 0; }
    // Where the horizontal thumb stands, 0..100.
    virtual int GetHorizontalPercent() const { return 0; }

    // ---- styling; fill and border are four colours each, or null ----
    void StyleUpButton(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width, int flags);
    void StyleDownButton(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width,
                         int flags);
    void StyleBar(const COLORREF* fill, const COLORREF* border, int stored, int thumbLength, int width, int flags,
                  int r0, int r1, int r2, int r3, int fontSize);
    void SetBarColors(COLORREF a, COLORREF b, int radius);
    void SetUpButtonImage(XBMP* image, int x, int y, int c0, int c1, int c2, int c3);
    void SetDownButtonImage(XBMP* image, int x, int y, int c0, int c1, int c2, int c3);
    void SetBarImages(XBMP* image, XBMP* checkedImage);
    void StyleLabel(const char* text, const COLORREF* text4, const COLORREF* shadow4, int fontSize);
    void StyleTrack(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int cornerRadius,
                    int ignored, int width);

    // ---- what the pieces and tests read ----
    UIBTN* GetUpButton() const { return m_up; }
    UIBTN* GetDownButton() const { return m_down; }
    UILIST_SCROLL_POS* GetIndicator() const { return m_indicator; }
    UIBTN* GetLeftButton() const { return m_left; }
    UIBTN* GetRightButton() const { return m_right; }
    UILIST_SCROLL_POS* GetHorizontalThumb() const { return m_hthumb; }
    UIBTN* GetCornerPiece() const { return m_corner; }
    int GetPosition() const { return m_position; }
    int GetThumbLength() const { return m_thumbLength; }
    int GetBarWidth() const { return m_barWidth; }
    int GetBarMode() const { return m_barMode; }
    int HasHorizontalBar() const { return m_horizontalBar; }
    int GetOuterExtra() const { return m_outerExtra; }

protected:
    // Deletes every piece.
    void deletePieces();
    // e = width + outer extra (the width itself when the extra is negative).
    int outer(int width) const { return m_outerExtra < 0 ? width : width + m_outerExtra; }

    UIBTN* m_up = nullptr;
    UIBTN* m_down = nullptr;
    UILIST_SCROLL_POS* m_indicator = nullptr;
    int m_position = -1;
    int m_barWidth = 0;
    int m_barGap = 0;
    int m_upHeight = 0;
    int m_downHeight = 0;
    int m_thumbLength = 44;
    int m_dragX = 0, m_dragY = 0;
    int m_dragging = 0;
    int m_pieceFontSize = 0;
    UIBTN* m_left = nullptr;
    UIBTN* m_right = nullptr;
    UILIST_SCROLL_POS* m_hthumb = nullptr;
    UIBTN* m_corner = nullptr;
    int m_horizontalBar = 0;
    int m_horizontalOverflow = 0;
    int m_outerExtra = 1;
    int m_barMode = 1;
    int m_thumbWidthValue = 0;
    int m_stored = 0;
    int m_barStored = 0;
    int m_padding[4]{};
};
