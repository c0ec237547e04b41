/*
 * Paints, styles and deletes the pieces of a list's scroll bar. The pieces are made elsewhere, and
 * the styling methods pass over a null one, so a style has to be set after its piece exists.
 * SetLayout comes before styling, because the border widths depend on the bar mode and the
 * horizontal bar. An indicator keeps no position: each paint asks its UI_SCROLL for the thumb
 * length and the position or percent, then leaves the resulting rectangle in m_thumb for
 * GetThumbRect.
 */
#include "skin/ui_scroll.h"

#include "skin/screen_buffer.h"
#include "skin/ui_container.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"

namespace {

// A colour with a zero top byte counts as unset, and Paint then draws no outline.
bool HasAlpha(COLORREF c) { return (c >> 24) != 0; }

// Widths here are right minus left, so the last column inside a piece is right - 1: a piece from
// 10 to 30 is flushed as 10 to 29.
void FlushPiece(const RECT& r) {
    RECT f{r.left, r.top, r.right - 1, r.bottom - 1};
    FlushScreenRect(&f);
}

}  // namespace

// ---- indicator ----

UILIST_SCROLL_POS::UILIST_SCROLL_POS(const UI_SCROLL* scroll, int horizontal)
    : m_scroll(scroll), m_horizontal(horizontal) {
    SetBorderSwitch(1);
}

void UILIST_SCROLL_POS::SetThumbColors(COLORREF a, COLORREF b, int radius) {
    m_colorA = a;
    m_colorB = b;
    m_radius = radius;
    SetFlag(UIBASE_DIRTY, 1);
}

void UILIST_SCROLL_POS::Paint(XDC* xdc) {
    // Cleared before the visibility test, so a hidden indicator does not stay dirty and make
    // PaintDirty take the screen DC again and again.
    SetFlag(UIBASE_DIRTY, 0);
    if (!(m_flags & UIBASE_VISIBLE) || !xdc) return;
    // The callback replaces all the drawing below, and m_thumb then keeps its earlier value.
    if (m_paintCallback) {
        m_paintCallback(xdc, this);
        return;
    }
    // The pressed shift moves this copy by one pixel; m_rect itself must stay put.
    RECT r = m_rect;
    if ((m_flags & UIBASE_PRESS_OFFSET) && (m_flags & UIBASE_PRESSED) && m_container && m_container->IsMouseHeld()) {
        ++r.left, ++r.right, ++r.top, ++r.bottom;
    }
    // The source position is shifted by the piece's own left and top, so the part of the
    // container's background that lies under the piece is drawn and the picture runs on without a
    // seam.
    if (m_container && m_container->GetBackgroundImage())
        m_container->GetBackgroundImage()->DrawRegion(xdc, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                                     XBMP_DRAW_COPY, m_container->GetBackgroundX() + r.left,
                                                     m_container->GetBackgroundY() + r.top);
    const int kind = GetFaceKind();
    xdc->SetFontSize(m_fontSize);
    if (kind == UIBASE_FACE_COLORS) DrawStateBackground(xdc, &r, m_style == 1 ? GetStateIndex(false) % 4 : 0);
    else if (kind == UIBASE_FACE_IMAGES) DrawStateImage(xdc, &r, 0);
    else if (HasAlpha(m_border[0])) {
        xdc->SetPenInt(0, 1, m_border[0]);
        xdc->DrawRect(r.left, r.top, r.right, r.bottom);
    }

    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int length = m_scroll ? m_scroll->GetThumbLength() : 44;
    // Emptied first, so that the early returns below leave no stale thumb rectangle.
    m_thumb = RECT{0, 0, 0, 0};
    if (!m_horizontal) {
        const int pos = m_scroll ? m_scroll->GetPosition() : -1;
        // The position is a percentage; -1, its initial value, means there is no thumb to show.
        if (pos < 0 || pos > 100) return;
        if (kind == UIBASE_FACE_IMAGES) {
            const UIBTN_STATE_ENTRY& e = m_state[1];
            if (e.image) {
                // Loaded before its cell height is read, since the travel depends on it: in a
                // height of 200 a 40 high cell at position 50 starts 80 below the top.
                if (!e.image->IsLoaded()) e.image->Load(0);
                const int y = r.top + pos * (height - e.image->GetCellHeight()) / 100;
                e.image->Draw(xdc, r.left, y, e.cell, 0, e.mode, 0, 0, 0, 0);
            }
            // With images the thumb shape is only a strip three pixels wide down the middle.
            const int cx = (r.left + r.right) / 2;
            const int top = r.top + pos * (height - length) / 100;
            m_thumb = RECT{cx - 1, top, cx + 2, top + length};
        } else if (kind == UIBASE_FACE_COLORS) {
            const int tw = m_thumbWidth < 1 ? width / 2 : m_thumbWidth;
            const int left = r.left + (width - tw) / 2;
            // Keeps a margin of 4 at both ends. With height 200 and length 44, position 50 gives
            // top 79; position 100 gives 154, whose bottom 198 passes the limit of 196, so the
            // next line pulls top back to 152.
            int top = r.top + 4 + pos * (height - length - 6) / 100;
            if (top + length > r.bottom - 4) top = r.bottom - 4 - length;
            m_thumb = RECT{left, top, left + tw, top + length};
        } else {
            return;
        }
        xdc->SetPenInt(0, 2, m_colorB);
        xdc->SetBorderWidths(2, 2, 2, 2);
        xdc->DrawShape(&m_thumb, 0, m_radius, m_radius, m_radius, m_radius, m_colorA, 0, 0);
        if (m_showText && m_caption && m_caption[0]) {
            // A font size of 0 becomes 15 for this text only; the member is put back afterwards.
            const int size = m_fontSize;
            SetFontSize(size ? size : 15, 0);
            xdc->SetFontSize(m_fontSize);
            RECT t = m_thumb;
            DrawCaption(xdc, &t, 0);
            m_fontSize = size;
        }
        return;
    }
    // The horizontal thumb.
    const int percent = m_scroll ? m_scroll->GetHorizontalPercent() : 0;
    // Same travel as the vertical thumb, but the far end is cut instead of moved: with width 200,
    // length 44 and 100 percent, left is 154 and right drops from 198 to 196, so the thumb is 42
    // wide.
    const int left = r.left + 4 + (width - length - 6) * percent / 100;
    const int th = height / 2;
    const int top = r.top + (height - th) / 2;
    int right = left + length;
    if (right > r.right - 4) right = r.right - 4;
    m_thumb = RECT{left, top, right, top + th};
    xdc->SetPenInt(0, 2, m_colorA);
    xdc->SetBorderWidths(2, 2, 2, 2);
    xdc->DrawShape(&m_thumb, 0, m_radius, m_radius, m_radius, m_radius, m_colorB, 0, 0);
}

// ---- scroll part ----

UI_SCROLL::~UI_SCROLL() { deletePieces(); }

// Works on the addresses of the members so that each ends up null. Deleting null does nothing, so
// a second call is harmless.
void UI_SCROLL::deletePieces() {
    UIBTN** pieces[] = {reinterpret_cast<UIBTN**>(&m_indicator), &m_down, &m_up, &m_left, &m_right,
                        reinterpret_cast<UIBTN**>(&m_hthumb), &m_corner};
    for (UIBTN** p : pieces) {
        delete *p;
        *p = nullptr;
    }
}

void UI_SCROLL::SetLayout(int barWidth, int buttonHeight, int barGap, int horizontalBar, int barMode,
                          int thumbWidth, int stored) {
    m_barWidth = barWidth;
    m_upHeight = m_downHeight = buttonHeight;
    m_barGap = barGap;
    m_horizontalBar = horizontalBar;
    m_barMode = barMode;
    m_thumbWidthValue = thumbWidth;
    m_stored = stored;
}

void UI_SCROLL::SetPadding(int p0, int p1, int p2, int p3) {
    m_padding[0] = p0;
    m_padding[1] = p1;
    m_padding[2] = p2;
    m_padding[3] = p3;
}

void UI_SCROLL::PaintAll(XDC* xdc) {
    // Array order is paint order: where pieces overlap, the later one covers the earlier.
    UIBTN* pieces[] = {m_indicator, m_up, m_down, m_corner, m_left, m_right, m_hthumb};
    for (UIBTN* p : pieces)
        if (p) p->Paint(xdc);
}

int UI_SCROLL::PaintDirty() {
    // Only the vertical pieces are repainted here; the horizontal ones and the corner are drawn by
    // PaintAll.
    UIBTN* pieces[] = {m_up, m_down, m_indicator};
    bool any = false;
    for (UIBTN* p : pieces) any = any || (p && p->HasFlag(UIBASE_DIRTY));
    // When the DC can't be prepared the dirty flags stay set, so a later call tries again.
    if (!any || !PrepareScreenDC(nullptr)) return 0;
    for (UIBTN* p : pieces) {
        if (!p || !p->HasFlag(UIBASE_DIRTY)) continue;
        p->Paint(GetScreenXDC());
        FlushPiece(p->GetRect());
    }
    ReleaseScreenDC();
    return 1;
}

void UI_SCROLL::StyleUpButton(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width,
                              int flags) {
    if (!m_up) return;
    // In bar mode 1 two of the edges get the outer extra: width 1 with the default extra of 1
    // gives 2. Zero radii or flags leave the earlier setting alone.
    const int e1 = m_barMode == 1 ? outer(width) : width;
    m_up->SetStateColors(fill, border);
    if (radiusA || radiusB) m_up->SetCornerRadii(radiusA, radiusB, 0, 0);
    m_up->SetBorderWidths(width, e1, e1, width);
    if (flags > 0) m_up->SetShapeFlags(static_cast<uint8_t>(flags));
}

void UI_SCROLL::StyleDownButton(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width,
                                int flags) {
    if (!m_down) return;
    const int e1 = m_barMode == 1 ? outer(width) : width;
    // With a horizontal bar this edge keeps the plain width.
    const int e2 = m_horizontalBar ? width : e1;
    m_down->SetStateColors(fill, border);
    if (radiusA || radiusB) m_down->SetCornerRadii(0, 0, radiusB, radiusA);
    m_down->SetBorderWidths(width, e1, e2, width);
    if (flags > 0) m_down->SetShapeFlags(static_cast<uint8_t>(flags));
}

void UI_SCROLL::StyleBar(const COLORREF* fill, const COLORREF* border, int stored, int thumbLength, int width,
                         int flags, int r0, int r1, int r2, int r3, int fontSize) {
    m_barStored = stored;
    m_thumbLength = thumbLength;
    if (!m_indicator) return;
    const int h = m_indicator->GetRect().bottom - m_indicator->GetRect().top;
    // Leaves the thumb at least 10 pixels of travel: in a bar 100 high a length of 120 becomes 90.
    // Bars under 12 are not limited, as the result would fall below 2. The limit uses the height
    // at this moment, so a later resize needs another call.
    if (h >= 12 && m_thumbLength > h - 10) m_thumbLength = h - 10;
    const int e1 = m_barMode == 1 ? outer(width) : width;
    m_indicator->SetStateColors(fill, border);
    if (r0 || r1 || r2 || r3) m_indicator->SetCornerRadii(r0, r1, r2, r3);
    // The last edge is widened only when no down button follows the bar.
    m_indicator->SetBorderWidths(width, e1, e1, m_down ? width : e1);
    if (flags > 0) m_indicator->SetShapeFlags(static_cast<uint8_t>(flags));
    if (fontSize > 0) m_indicator->SetFontSize(fontSize, 0);
}

void UI_SCROLL::SetBarColors(COLORREF a, COLORREF b, int radius) {
    if (m_indicator) m_indicator->SetThumbColors(a, b, radius);
    if (m_horizontalBar && m_hthumb) m_hthumb->SetThumbColors(a, b, radius);
}

void UI_SCROLL::SetUpButtonImage(XBMP* image, int x, int y, int c0, int c1, int c2, int c3) {
    if (!m_up) return;
    const int cells[4] = {c0, c1, c2, c3};
    for (int s = 0; s < 4; ++s) m_up->SetStateEntry(s, image, cells[s], XBMP_DRAW_COPY, x, y);
}

void UI_SCROLL::SetDownButtonImage(XBMP* image, int x, int y, int c0, int c1, int c2, int c3) {
    if (!m_down) return;
    const int cells[4] = {c0, c1, c2, c3};
    for (int s = 0; s < 4; ++s) m_down->SetStateEntry(s, image, cells[s], XBMP_DRAW_COPY, x, y);
}

void UI_SCROLL::SetBarImages(XBMP* image, XBMP* checkedImage) {
    if (m_indicator) m_indicator->SetTwoStateImages(image, checkedImage);
}

void UI_SCROLL::StyleLabel(const char* text, const COLORREF* text4, const COLORREF* shadow4, int fontSize) {
    if (!m_corner) return;
    m_corner->SetCaption(text);
    m_corner->SetTextColors(text4, shadow4);
    m_corner->SetCaptionLayout(0x25, 0, 4);
    if (fontSize > 0) m_corner->SetFontSize(fontSize, 0);
}

void UI_SCROLL::StyleTrack(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int cornerRadius,
                           int /*ignored*/, int width) {
    const int e = outer(width);
    // Without a positive outer extra the pieces keep the border widths they had.
    const bool widths = m_outerExtra > 0;
    if (m_left) {
        m_left->SetStateColors(fill, border);
        m_left->SetCornerRadii(0, 0, radiusA, radiusB);
        if (widths) m_left->SetBorderWidths(e, width, width, e);
    }
    UIBTN* rightPieces[] = {m_right, m_hthumb};
    for (UIBTN* p : rightPieces) {
        if (!p) continue;
        p->SetStateColors(fill, border);
        if (widths) p->SetBorderWidths(width, width, width, e);
    }
    if (m_corner) {
        m_corner->SetStateColors(fill, border);
        m_corner->SetCornerRadii(0, 0, cornerRadius, 0);
        if (widths) m_corner->SetBorderWidths(width, width, e, e);
    }
}
