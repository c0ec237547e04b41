/*
 * Gives one item of a skinned container, addressed by its index, one of two looks, and does
 * nothing when the container or the item is missing. The button look has its colours written here,
 * while the item look reads them from UI_COLORS, which the CAppData constructor fills, so
 * GetAppData must have run first.
 */
#include "app/skin_style.h"

#include "app/app_data.h"
#include "skin/xbmp.h"

void ApplyButtonSkin(UICC* container, int index, int fontSize) {
    if (!container) return;
    UIBTN* c = container->GetItem(index);
    if (!c) return;
    if (fontSize <= 0) fontSize = 24;
    static const COLORREF kText[4] = {0xffffffff, 0xffffffff, 0xff000000, 0xffffffff};
    static const COLORREF kFill[4] = {0xff342822, 0xff342822, 0xff00ffff, 0xff848484};
    static const COLORREF kBorder[4] = {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};
    container->SetItemTextColors(index, kText, nullptr);
    container->SetItemColors(index, kFill, kBorder);
    container->SetItemGradient(index, 1, 0xff867f7c, 51);
    container->SetItemCornerRadii(index, 5, 5, 5, 5);
    container->SetItemBorderWidths(index, 2, 2, 2, 2);
    c->SetFontSize(fontSize, 0);
}

void ApplyItemSkin(UICC* container, int index, XBMP* image) {
    if (!container || !container->GetItem(index)) return;
    // Not static: the table is filled at run time, and a copy kept from before that would stay
    // zero.
    const COLORREF text[4] = {UI_COLORS[39], UI_COLORS[40], UI_COLORS[41], UI_COLORS[42]};
    container->SetItemTextColors(index, text, nullptr);
    // The text colours set above hold with a picture too; fill, border and gradient are skipped.
    if (image) {
        // One picture for every state: cell 1 at rest, cell 2 while pressed.
        container->SetItemStateImage(index, image, 1, 2, 2, 1, XBMP_DRAW_KEYED);
        return;
    }
    const COLORREF fill[4] = {UI_COLORS[31], UI_COLORS[32], UI_COLORS[33], UI_COLORS[34]};
    const COLORREF border[4] = {UI_COLORS[35], UI_COLORS[36], UI_COLORS[37], UI_COLORS[38]};
    container->SetItemColors(index, fill, border);
    // Entry 44 is a plain number, 102, not a colour, so the narrowing to a byte loses nothing.
    container->SetItemGradient(index, 1, UI_COLORS[43], static_cast<uint8_t>(UI_COLORS[44]));
    container->SetItemBorderWidths(index, 2, 2, 2, 2);
}
