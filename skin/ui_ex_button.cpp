/*
 * Implements a button that reports press and release with its own notification codes and takes its
 * look from a callback instead of its flags. HitTestDown and HitTestUp handle the press, and Paint
 * layers the container's background, the face and the caption. The pressed flag shows only as a
 * shift of the drawing.
 */
#include "skin/ui_ex_button.h"

#include "skin/screen_buffer.h"
#include "skin/ui_container.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"

namespace {

constexpr COLORREF kOutline = 0xFF000000;
constexpr int kShown = UIBASE_VISIBLE | UIBASE_ENABLED;

}  // namespace

void UIEXBTN::SetTextStyle(const COLORREF* textColors, int alignment, int margin, int outlineCaption) {
    // The alignment shares m_flags with the state bits; masking it to one byte keeps a larger
    // value from spilling into its neighbours.
    m_flags = (m_flags & ~kUibaseAlignMask) | ((alignment & 0xFF) << kUibaseAlignShift);
    m_margin = margin;
    // Null keeps the current colours; otherwise four entries are read and copied.
    if (textColors)
        for (int i = 0; i < 4; ++i) m_text[i] = textColors[i];
    m_outlineCaption = outlineCaption;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIEXBTN::invalidateWidened() const {
    // The face's border reaches one pixel past the rectangle on the right and bottom.
    RECT r{m_rect.left, m_rect.top, m_rect.right + 1, m_rect.bottom + 1};
    InvalidateScreen(&r);
}

// Needs both shown flags. Mark and repaint request come before Notify, so nothing is touched once
// the handler has run.
int UIEXBTN::HitTestDown(int x, int y) {
    if (!Contains(x, y) || (m_flags & kShown) != kShown) return 0;
    m_held = 1;
    SetFlag(UIBASE_PRESSED, 1);
    invalidateWidened();
    Notify(UI_NOTIFY_EX_PRESSED, nullptr);
    return 1;
}

int UIEXBTN::HitTestUp(int x, int y) {
    if (!(m_flags & UIBASE_PRESSED)) return 0;
    // Undone before the position is tested, so a release outside also ends the press, just without
    // a code.
    SetFlag(UIBASE_PRESSED, 0);
    m_held = 0;
    // A press that began on a shown button ends with its release code even when the
    // button was disabled or hidden meanwhile; only with both flags gone is it lost.
    if (!Contains(x, y) || !(m_flags & kShown)) return 0;
    invalidateWidened();
    Notify(UI_NOTIFY_EX_RELEASED, nullptr);
    return 1;
}

void UIEXBTN::Paint(XDC* xdc) {
    // Cleared even when nothing gets drawn; PaintDirty relies on that for hidden controls.
    SetFlag(UIBASE_DIRTY, 0);
    if (!(m_flags & UIBASE_VISIBLE) || !xdc) return;
    xdc->SetFontSize(m_fontSize);
    // The mask keeps any callback result inside the four-entry tables: 5 becomes 1. Without a
    // callback the state is 0.
    const int state = (m_stateCallback ? m_stateCallback() : 0) & 3;
    RECT r = paintRect();
    // All four edges move by one, so the face shifts without changing size.
    if ((m_flags & UIBASE_PRESS_OFFSET) && (m_flags & UIBASE_PRESSED)) {
        r.left += 1;
        r.right += 1;
        r.top += 1;
        r.bottom += 1;
    }
    // The source moves with the button: at left 20 with a background x of 5, copying starts at
    // column 25.
    if (m_container && m_container->GetBackgroundImage()) {
        m_container->GetBackgroundImage()->DrawRegion(xdc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                                      XBMP_DRAW_COPY, m_container->GetBackgroundX() + r.left,
                                                      m_container->GetBackgroundY() + r.top);
    }
    switch (GetFaceKind()) {
        case UIBASE_FACE_COLORS: DrawStateBackground(xdc, &r, state); break;
        case UIBASE_FACE_IMAGES: DrawStateImage(xdc, &r, state); break;
        default:
            if ((m_border[state] >> 24) != 0) DrawBackground(xdc, &r, state, 0);
            break;
    }
    if (m_caption && m_caption[0]) DrawCaption(xdc, &r, state);
}

// A negative cell copies a button-sized region starting at the entry's offsets; otherwise one cell
// is drawn, loading the image on first use. Returns 0 when the state has no image.
int UIEXBTN::DrawStateImage(XDC* xdc, const RECT* rect, int state) {
    const UIBTN_STATE_ENTRY& e = m_state[state & 3];
    if (!e.image || !xdc || !rect) return 0;
    // The table's offsets pick the source, never the position.
    if (e.cell < 0) {
        e.image->DrawRegion(xdc, rect->left, rect->top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                            e.mode, e.x, e.y);
    } else {
        if (!e.image->IsLoaded()) e.image->Load(0);
        e.image->Draw(xdc, rect->left, rect->top, e.cell, 0, e.mode, 0, 0, 0, 0);
    }
    return 1;
}

void UIEXBTN::DrawCaption(XDC* xdc, const RECT* rect, int) {
    if (!xdc || !rect || !m_caption || !m_caption[0]) return;
    RECT r = *rect;
    xdc->SetTextColor(m_text[0]);
    const int a = GetAlignment();
    // Anything not right-aligned loses the margin on the left, centred text included: with margin
    // 8, a 0 to 100 rectangle centres at 54.
    if (a & XDC_TEXT_RIGHT) r.right -= m_margin;
    else r.left += m_margin;
    if (m_flags & UIBASE_STUB) return;   // split captions draw nothing
    if (m_outlineCaption) xdc->DrawTextOutline(m_caption, -1, &r, kOutline, a, 0);
    else xdc->DrawText(m_caption, -1, &r, a, 0);
}
