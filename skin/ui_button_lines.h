#pragma once
// A button whose caption is followed by up to three more lines, held by the caller
// (the pointers are borrowed, never freed here). UI thread only.
#include "skin/ui_button.h"

class UIBTN_LINES : public UIBTN {
public:
    // Lines after the first missing one are not drawn.
    void SetExtraLines(const char* line1, const char* line2, const char* line3);
    void ClearExtraLines();
    const char* GetExtraLine(int index) const { return index >= 0 && index < 3 ? m_extra[index] : nullptr; }
    void SetExtraLineGap(int gap) { m_extraGap = gap; }

    // The caption and the extra lines stacked, in text colour 0 whatever the state.
    void DrawCaption(XDC* xdc, const RECT* rect, int state) override;

private:
    const char* m_extra[3]{};
    int m_extraGap = 0;
};
