/*
 * Layers the ground in draw order: plain fills first, then the skin images, then the title, so a
 * screen calls PaintAccountBackground before it paints its own controls.
 */
#include "account/account_look.h"

#include "app/state/app_data.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/info_panels.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"

void PaintAccountBackground(XDC* xdc, const char* title) {
    RECT body{0, 56, 900, 543};
    xdc->FillRect(&body, UI_COLORS[1]);
    RECT header{0, 28, 900, 56};
    xdc->FillRect(&header, GetPanelBackColor());
    // A skin image that is missing or not loaded is skipped, and the fills alone remain.
    if (XBMP* top = GetSkinImage(12); top && top->IsLoaded()) top->DrawCell(xdc, 0, 0, 0, 0, 0, 0, 0);
    if (XBMP* footer = GetSkinImage(21); footer && footer->IsLoaded()) footer->DrawCell(xdc, 0, 543, 0, 0, 0, 0, 0);
    xdc->SetFontSize(17);
    xdc->SetTextColor(0xFFFFFFFF);
    RECT t{40, 28, 600, 56};
    xdc->DrawText(title, -1, &t, XDC_TEXT_VCENTER, 0);
}

void SetAllStates(COLORREF (&out)[4], COLORREF color) {
    for (COLORREF& v : out) v = color;
}
