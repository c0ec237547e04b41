/*
 * Offers a mouse press or release to a screen's containers in list order, inside a call scope that
 * tells afterwards whether the screen may still be touched.
 */
#include "skin/container_routing.h"

#include "skin/ui_container.h"
#include "skin/ui_view.h"
#include "skin/view_registry.h"

int PressContainers(UI_VW* screen, std::initializer_list<UICC*> containers, int x, int y) {
    UI_ViewCallScope self(screen);
    for (UICC* c : containers) {
        if (!c || !c->OnLButtonDown(x, y)) continue;
        if (self.Alive() && screen->IsOpen()) c->PaintDirty();
        return 1;
    }
    return 0;
}

ContainerRelease ReleaseContainers(UI_VW* screen, std::initializer_list<UICC*> containers, int x, int y) {
    UI_ViewCallScope self(screen);
    for (UICC* c : containers) {
        if (!c) continue;
        if (c->OnLButtonUp(x, y)) return kReleaseClicked;
        // Asked before PaintDirty, since a release that reported no click may still have closed
        // the screen.
        if (!self.Alive() || !screen->IsOpen()) return kReleaseScreenGone;
        c->PaintDirty();
    }
    return kReleaseNoClick;
}
