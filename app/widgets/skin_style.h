#pragma once
// The program's standard looks for skinned controls: the dark gradient button and
// the item face taken from the colour table, and the looks of the skinned lists.
// UI thread only.
#include "skin/ui_container.h"

class XBMP;

// Font size 24 when 0 or less.
void ApplyButtonSkin(UICC* container, int index, int fontSize);
// With an image: the image's cells for every state; without: the colour table's face.
void ApplyItemSkin(UICC* container, int index, XBMP* image);
// The captions of buttons with a face of the skin, per state (rest, checked, pressed,
// disabled): the colour table's words 39 to 42.
void GetSkinButtonTextColors(COLORREF out[4]);

// The colours of a panel on the light body of the skin (the drive choice's field,
// button and drop-down list), taken from the colour table.
struct PANEL_COLORS {
    COLORREF text;      // word 16: the screens' label text
    COLORREF fill;      // word 2: the white of the cards
    COLORREF frame;     // word 4: the grey frame line
    COLORREF pressed;   // word 3: the light grey of a pressed face
};
PANEL_COLORS GetPanelColors();

// ---- the list looks ----
class UILIST;

// The program's skin images the list looks take their pictures from (index = the
// skin member); the application hands them over once it has made them. Null or a
// short table leaves the pictures out.
void SetListSkinImages(XBMP* const* images, int count);

// The scroll-bar look applies only when the calling screen armed it right before
// laying out its list; applying it (or not) disarms it again.
void ArmListScrollBarStyle(int on);
int IsListScrollBarStyleArmed();

// Lays out and styles a list over the rectangle: rows 0 does nothing; font size -1
// means 16; highlight picks the darker text colour.
void SetupSkinList(UILIST* list, int left, int top, int right, int bottom, int rows, int withLabel, int reserved,
                   int fontSize, int flags, int reserved2, int highlight);
void StyleListLabel(UILIST* list, int fontSize, int flags, const COLORREF* colors);

struct LIST_BAR_VALUES {
    COLORREF a;
    COLORREF b;
    int radius;
};
// flags: bit 2 rounds the up button, bit 4 the down button.
void StyleListScrollBar(UILIST* list, int flags, int size = 5, int width = 1, const COLORREF* fill = nullptr,
                        const COLORREF* border = nullptr, const LIST_BAR_VALUES* bar = nullptr);

// The older looks: framed first, middle and last rows, and a bar of colours only.
void StyleListRows(UILIST* list, const COLORREF* fill, const COLORREF* border, int radius, int width);
void StyleListScrollBarPlain(UILIST* list, const COLORREF* fill, const COLORREF* border, int width);

// ---- the footer's menu buttons ----

// One footer button: its picture (cells 1 and 2 for rest and press), and optionally a
// second picture shown centred beside the caption.
struct MENU_BUTTON_ENTRY {
    XBMP* image;
    int hidden;
    XBMP* second;
    const char* caption;
};
constexpr int kMenuButtonFirstId = 112;
constexpr int kMenuButtonCount = 5;
constexpr int kMenuButtonMargin = 10;
constexpr int kMenuButtonCaptionFont = 18;
// Up to five image buttons (ids 112 to 116) on the footer line, each as large as its
// picture: the leading ones from the left; after the first entry that is hidden or
// has no picture, the following ones right-aligned to 10 pixels from the window's
// right edge. Returns how many were added.
int LayoutMenuButtons(UICC* container, const MENU_BUTTON_ENTRY* entries, int count);
