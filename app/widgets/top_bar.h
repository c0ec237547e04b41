#pragma once
// The icons at the top right of the full-window screens: re-detect (1003), minimise
// (1001) and close (1002) unless the screen gives its own ids, and what minimise and
// close do. UI thread.
#include "app/layout/window_layout.h"
#include "skin/ui_container.h"
#include "skin/xbmp.h"

constexpr int kTopBarRedetect = 1003;
constexpr int kTopBarMinimise = 1001;
constexpr int kTopBarClose = 1002;

// The ids a screen's three icons answer to, left to right.
struct TOP_BAR_IDS {
    int first = kTopBarRedetect;   // re-detect; back on the vehicle selection
    int minimise = kTopBarMinimise;
    int close = kTopBarClose;
};
// How the icons' cells are shown: three state cells (UseThreeCellFace), or as the
// vehicle selection's buttons are, a keyed background of normal and pressed cells.
enum TOP_BAR_FACES : int { kTopBarStateCells, kTopBarButtonCells };

// Binds and loads the three icons (kTitleIcons of window_layout.h: entries 19, 20, 14,
// 26 x 36 at x 808, 834 and 860) and puts them into the container, active and enabled.
void BuildTopBar(UICC* bar, UI_VW* owner, XBMP (&icons)[kTitleIconCount], const TOP_BAR_IDS& ids = TOP_BAR_IDS(),
                 int faces = kTopBarStateCells);
// A face of three cells (normal, pressed, locked) on control `index`: the locked
// cell is shown while the control is disabled.
void UseThreeCellFace(UICC* container, int index, XBMP* image);

void MinimiseMainWindow();
// The close of a screen: its exit report, the question, and on Yes the way out.
void ConfirmScreenExit(int screenId);
