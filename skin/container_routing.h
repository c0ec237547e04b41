#pragma once
// A screen's mouse presses and releases offered to its control containers in order.
// A control's click may close, or ask to delete, the screen that owns it: the calls
// hold its deletion back and touch nothing of it once it is closed. UI thread only.
#include <initializer_list>

class UI_VW;
class UICC;

// The first container that takes the press repaints its changed controls. 1 when one
// took it, else 0. Null entries are passed over.
int PressContainers(UI_VW* screen, std::initializer_list<UICC*> containers, int x, int y);

enum ContainerRelease : int {
    kReleaseNoClick = 0,       // every container repainted what changed
    kReleaseClicked = 1,       // a click went out
    kReleaseScreenGone = -1,   // the screen closed on the way
};
ContainerRelease ReleaseContainers(UI_VW* screen, std::initializer_list<UICC*> containers, int x, int y);
