/*
 * Draws the button's own caption and up to three extra lines below it as one block placed by the
 * alignment flags. The extra lines are kept as plain pointers, so their text must stay alive until
 * they are cleared or replaced.
 */
#include "skin/ui_button_lines.h"

#include "skin/xdc.h"

void UIBTN_LINES::SetExtraLines(const char* line1, const char* line2, const char* line3) {
    m_extra[0] = line1;
    m_extra[1] = line2;
    m_extra[2] = line3;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN_LINES::ClearExtraLines() {
    m_extra[0] = m_extra[1] = m_extra[2] = nullptr;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN_LINES::DrawCaption(XDC* xdc, const RECT* rect, int state) {
    if (!xdc || !rect || !m_caption) return;
    state &= 3;
    RECT r = *rect;
    xdc->SetTextColor(m_text[0]);
    int a = GetAlignment();
    if (a & XDC_TEXT_RIGHT) r.right -= m_margin;
    else if (!(a & XDC_TEXT_CENTER)) r.left += m_margin;

    const char* lines[4] = {m_caption, nullptr, nullptr, nullptr};
    int n = 1;
    // The first null extra ends the list, so a line after a gap is not drawn.
    while (n < 4 && m_extra[n - 1]) {
        lines[n] = m_extra[n - 1];
        ++n;
    }
    // Every line is as high as one character.
    const int h = xdc->MeasureText("A").height;
    const int step = h + m_extraGap;
    // Three lines of 16 with a gap of 4 in 80 pixels leave 80 + 4 - 60 = 24, so middle alignment
    // starts 12 down.
    const int slack = (r.bottom - r.top) + m_extraGap - n * step;
    int top = r.top;
    // Middle wins over bottom, as for the multi-line captions.
    if (a & XDC_TEXT_VCENTER) top += slack / 2;
    else if (a & XDC_TEXT_BOTTOM) top += slack;
    if ((m_shadowText[state] >> 24) != 0) {
        a |= XDC_TEXT_SHADOW;
        xdc->SetTextShadowColor(m_shadowText[state]);
    }
    RECT line{r.left, top, r.right, top + step};
    for (int i = 0; i < n; ++i) {
        xdc->DrawText(lines[i], -1, &line, a | 0x20, 0);
        line.top += step;
        line.bottom += step;
    }
}
