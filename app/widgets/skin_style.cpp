/*
 * Gives buttons and lists the skin's colours, pictures and borders, and places the footer's menu
 * buttons. List pictures come from a table that LoadSkin hands over and FreeSkin takes back;
 * without it lists are styled by colour alone. The scroll-bar look is armed for one use:
 * ArmListScrollBarStyle has to come before SetupSkinList, whose last step uses it up.
 * LayoutMenuButtons sizes each button by its picture and then styles it through ApplyItemSkin.
 */
#include "app/widgets/skin_style.h"

#include "app/layout/window_layout.h"
#include "app/state/app_data.h"
#include "skin/screen_buffer.h"
#include "skin/ui_list.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"

// A fixed look that doesn't read the colour table. A null container or an index without an item
// changes nothing, and a font size of 0 or less becomes 24.
void ApplyButtonSkin(UICC* container, int index, int fontSize) {
    if (!container) return;
    UIBTN* c = container->GetItem(index);
    if (!c) return;
    if (fontSize <= 0) fontSize = 24;
    // One colour per button state in each array. Slots 0 and 1 are equal in all three, so a button
    // looks the same in both.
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

// The caller's array must hold four colours; they are table entries 39 to 42.
void GetSkinButtonTextColors(COLORREF out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = UI_COLORS[39 + i];
}

// Text colours are set in both cases. With a picture the function returns before fill, border and
// gradient, which keep what they had; without one the table's colours draw the button.
void ApplyItemSkin(UICC* container, int index, XBMP* image) {
    if (!container || !container->GetItem(index)) return;
    COLORREF text[4];
    GetSkinButtonTextColors(text);
    container->SetItemTextColors(index, text, nullptr);
    if (image) {
        // One picture for every state: its first cell at rest and disabled, its second
        // (the bundle's button pictures have two) while pressed; a picture of one cell
        // shows it in every state.
        const int cell = image->GetCellWidth();
        // A picture 120 wide with cells of 60 gives 1, one 60 wide gives 0. The test for a cell
        // above 0 matters because any width would pass the comparison with 0.
        const int pressed = cell > 0 && image->GetWidth() >= 2 * cell ? 1 : 0;
        container->SetItemStateImage(index, image, 0, pressed, pressed, 0, XBMP_DRAW_KEYED);
        return;
    }
    const COLORREF fill[4] = {UI_COLORS[31], UI_COLORS[32], UI_COLORS[33], UI_COLORS[34]};
    const COLORREF border[4] = {UI_COLORS[35], UI_COLORS[36], UI_COLORS[37], UI_COLORS[38]};
    container->SetItemColors(index, fill, border);
    // The cast keeps the low 8 bits of the table word: 0x133 would become 0x33.
    container->SetItemGradient(index, 1, UI_COLORS[43], static_cast<uint8_t>(UI_COLORS[44]));
    container->SetItemBorderWidths(index, 2, 2, 2, 2);
}

// Filled by position, so a change in the order of the struct's fields would swap colours without
// an error.
PANEL_COLORS GetPanelColors() { return PANEL_COLORS{UI_COLORS[16], UI_COLORS[2], UI_COLORS[4], UI_COLORS[3]}; }

// ---- the list looks ----

namespace {

// Borrowed, not copied: the table must stay alive until SetListSkinImages replaces it. LoadSkin
// passes a static array, and FreeSkin sets null before it destroys the pictures.
XBMP* const* g_listImages = nullptr;
int g_listImageCount = 0;
int g_scrollBarArmed = 0;

// Null stands for no table, a member outside it or an empty slot, and callers then leave that
// picture out.
XBMP* ListImage(int member) {
    return g_listImages && member >= 0 && member < g_listImageCount ? g_listImages[member] : nullptr;
}

}  // namespace

void SetListSkinImages(XBMP* const* images, int count) {
    g_listImages = images;
    g_listImageCount = images ? count : 0;
}

// Holds for the next StyleListScrollBar call only, which clears it.
void ArmListScrollBarStyle(int on) { g_scrollBarArmed = on ? 1 : 0; }
int IsListScrollBarStyleArmed() { return g_scrollBarArmed; }

void SetupSkinList(UILIST* list, int left, int top, int right, int bottom, int rows, int withLabel,
                   int /*reserved*/, int fontSize, int flags, int /*reserved2*/, int highlight) {
    if (!list || rows <= 0) return;
    // Division drops the remainder: 205 pixels for 4 rows give 51 each and leave 1 unused at the
    // bottom. The check above keeps rows from being 0 here.
    const int rowHeight = (bottom - top) / rows;
    list->SetLayout(25, 11, 0, withLabel, 1, 0, 70);
    list->SetPadding(1, 1, 1, 1);
    list->Create(rows, left, top, right - left, rowHeight, 0, 0);
    // The first three states share one colour picked by highlight; the fourth has its own in
    // either case.
    const COLORREF c = highlight ? 0xff5d1000 : 0xffcd962d;
    const COLORREF text[4] = {c, c, c, 0xff878787};
    // Only -1 asks for the default of 16. The sub-text below is 3 smaller, so 13 then.
    if (fontSize == -1) fontSize = 16;
    if (withLabel) {
        static const COLORREF kZero[4] = {0, 0, 0, 0};
        StyleListLabel(list, fontSize, flags, kZero);
    }
    list->SetRowTextColors(text, nullptr, fontSize);
    list->SetRowSubTextColors(text, fontSize - 3);
    list->SetRowCaptionOffset(27, 0);
    if (XBMP* pressed = ListImage(23)) list->SetRowImages(nullptr, pressed, 0, 0);
    // Comes after Create because it reads the list's visible row count. It does nothing unless the
    // style was armed.
    StyleListScrollBar(list, flags);
}

void StyleListLabel(UILIST* list, int fontSize, int flags, const COLORREF* colors) {
    if (!list) return;
    list->StyleLabel("\xE3\x80\x80", colors, colors, fontSize);   // one full-width space
    // Rounded only when both bits are set: flags 12 gives 5, flags 4 or 8 alone gives 0.
    const int round = (flags & 4) && (flags & 8) ? 5 : 0;
    list->StyleTrack(colors, colors, round, round, 0, 0, GetDefaultBorderWidth());
}

void StyleListScrollBar(UILIST* list, int flags, int size, int width, const COLORREF* fill, const COLORREF* border,
                        const LIST_BAR_VALUES* bar) {
    if (!g_scrollBarArmed) return;
    // Cleared before the null check, so a call with a null list uses up the arming too.
    g_scrollBarArmed = 0;
    if (!list) return;
    // Bit 2 rounds the up button and bit 4 the down button, each by size: flags 2 gives size above
    // and 0 below.
    const int up = flags & 2 ? size : 0;
    const int down = flags & 4 ? size : 0;
    list->StyleUpButton(fill, border, up, up, width, 0);
    list->StyleDownButton(fill, border, down, down, width, 0);
    list->StyleBar(fill, border, 3, 60, width, 0, 0, 0, 0, 0, 15);
    if (bar) list->SetBarColors(bar->a, bar->b, bar->radius);
    // Lists of up to 5 visible rows take pictures 9 and 7 for the buttons, longer ones 8 and 6.
    // The bar pictures are the same for both, and one of the two is enough to set them.
    const bool few = list->GetVisibleRows() < 6;
    if (XBMP* image = ListImage(few ? 9 : 8)) list->SetUpButtonImage(image, 0, 0, 0, 1, 1, 0);
    if (XBMP* image = ListImage(few ? 7 : 6)) list->SetDownButtonImage(image, 0, 0, 0, 1, 1, 0);
    if (ListImage(10) || ListImage(11)) list->SetBarImages(ListImage(10), ListImage(11));
}

// Only the first and last rows get the radius, so the rows together read as one rounded block.
void StyleListRows(UILIST* list, const COLORREF* fill, const COLORREF* border, int radius, int width) {
    if (!list) return;
    list->StyleFirstRow(fill, border, radius, radius, width, 0);
    list->StyleMiddleRows(fill, border, width, 0);
    list->StyleLastRow(fill, border, radius, radius, width, 0);
}

// Neither needs nor clears the arming. The thumb length is read from the list and handed back, so
// this restyling keeps it.
void StyleListScrollBarPlain(UILIST* list, const COLORREF* fill, const COLORREF* border, int width) {
    if (!list) return;
    list->StyleUpButton(fill, border, 0, 0, width, 0);
    list->StyleDownButton(fill, border, 0, 0, width, 0);
    list->StyleBar(fill, border, 0, list->GetThumbLength(), width, 0, 0, 0, 0, 0, 0);
}

// ---- the footer's menu buttons ----

namespace {

bool MenuButtonShown(const MENU_BUTTON_ENTRY& e) { return !e.hidden && e.image; }

// Loads the picture first when needed, since the layout depends on its cell size. The image must
// not be null; MenuButtonShown has checked that for e.image.
int CellWidth(XBMP* image) {
    if (!image->IsLoaded()) image->Load(0);
    return image->GetCellWidth();
}
int CellHeight(XBMP* image) {
    if (!image->IsLoaded()) image->Load(0);
    return image->GetCellHeight();
}

}  // namespace

int LayoutMenuButtons(UICC* container, const MENU_BUTTON_ENTRY* entries, int count) {
    if (!container || !entries) return 0;
    if (count > kMenuButtonCount) count = kMenuButtonCount;
    const int top = UI_LAYOUT[kLayoutContentBottom];
    int x = kMenuButtonMargin;
    bool rightAligned = false;
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const MENU_BUTTON_ENTRY& e = entries[i];
        // The first entry not shown splits the row into a left and a right group; later ones are
        // skipped and leave no gap. With widths 100, hidden, 80, 60, the first starts at the left
        // margin, the rest sum to 140, and the last two start 150 and 70 pixels before the right
        // edge.
        if (!MenuButtonShown(e)) {
            if (!rightAligned) {
                // What follows ends 10 pixels from the right edge.
                int rest = 0;
                for (int j = i + 1; j < count; ++j)
                    if (MenuButtonShown(entries[j])) rest += CellWidth(entries[j].image);
                x = kLayoutWindowWidth - kMenuButtonMargin - rest;
                rightAligned = true;
            }
            continue;
        }
        const int w = CellWidth(e.image), h = CellHeight(e.image);
        // The id counts hidden entries too, so a button keeps its id whichever others are shown.
        const int index = container->AddItemAt(kMenuButtonFirstId + i, 0, UIBASE_VISIBLE | UIBASE_ENABLED, x, top, w,
                                               h, nullptr, kMenuButtonCaptionFont);
        // x hasn't moved yet, so the next button takes the place of one that couldn't be added.
        if (index < 0) continue;
        if (e.second) {
            // The second picture and the caption side by side, centred together.
            int textWidth = 0;
            if (XDC* xdc = GetScreenXDC(); xdc && e.caption) {
                // The size must be set before measuring and match the one given to AddItemAt, or
                // the centring would be off. Without a context or caption the width stays 0 and
                // the picture is centred alone.
                xdc->SetFontSize(kMenuButtonCaptionFont);
                textWidth = xdc->MeasureText(e.caption).width;
            }
            const int sw = CellWidth(e.second), sh = CellHeight(e.second);
            // A button 200 wide with a picture of 40 and a caption of 80 gives 40: picture from 40
            // to 80, caption from 80 to 160, 40 left over. Contents wider than the button make it
            // negative.
            const int left = (w - sw - textWidth) / 2;
            container->SetItemBackground(index, e.second, left, (h - sh) / 2, 0, 0, 0, 0, XBMP_DRAW_KEYED);
            container->GetItem(index)->SetCaption(e.caption, left + sw, 0);
            container->GetItem(index)->SetCaptionLayout(XDC_TEXT_VCENTER, 0, 0);
        }
        // e.image is never null here, so this takes the picture branch and leaves fill and border
        // alone.
        ApplyItemSkin(container, index, e.image);
        x += w;
        ++added;
    }
    return added;
}
