#pragma once
// The icons at the top right of the full-window screens: re-detect (1003), minimise
// (1001) and close (1002), and what minimise and close do. UI thread.
#include "skin/ui_container.h"
#include "skin/xbmp.h"

constexpr int kTopBarRedetect = 1003;
constexpr int kTopBarMinimise = 1001;
constexpr int kTopBarClose = 1002;

// Binds and loads the three icons (entries 19, 20, 14; 26 x 36) and puts them into the
// container at x 808, 834 and 860, active and enabled.
void BuildTopBar(UICC* bar, UI_VW* owner, XBMP (&icons)[3]);
// A face of three cells (normal, pressed, locked) on control `index`: the locked
// cell is shown while the control is disabled.
void UseThreeCellFace(UICC* container, int index, XBMP* image);

void MinimiseMainWindow();
// The close of a screen: its exit report, the question, and on Yes the way out.
void ConfirmScreenExit(int screenId);
