/*
 * Fills a container with a screen's three title icons and carries out minimising and closing.
 * BuildTopBar empties the container, then loads, places and faces one icon at a time before it
 * enables them together. Minimising goes straight to the window system, while closing first needs
 * an exit report for the screen.
 */
#include "app/widgets/top_bar.h"

#include "app/widgets/app_skin.h"
#include "app/window/exit_confirm.h"
#include "platform/ui/ui.h"
#include "skin/blit.h"
#include "skin/screen_buffer.h"

void UseThreeCellFace(UICC* container, int index, XBMP* image) {
    if (container) container->SetItemStateImage(index, image, 0, 1, 1, 2, XBMP_DRAW_COPY);
}

void BuildTopBar(UICC* bar, UI_VW* owner, XBMP (&icons)[kTitleIconCount], const TOP_BAR_IDS& ids, int faces) {
    const int idOf[kTitleIconCount] = {ids.first, ids.minimise, ids.close};
    bar->Init(owner, 0, 0);
    bar->SetKeepPressed(0);
    bar->DeleteAll();
    for (int i = 0; i < kTitleIconCount; ++i) {
        const LAYOUT_BOX& box = kTitleIcons[i];
        LoadSkinEntry(&icons[i], box.entry, box.width, box.height);
        const int at = bar->AddItemAt(idOf[i], 0, UIBASE_VISIBLE | UIBASE_ENABLED, box.x, box.y, box.width, box.height,
                                      nullptr, 15);
        // An icon the container did not take gets no face; the others still go in.
        if (at < 0) continue;
        if (faces == kTopBarButtonCells)
            bar->SetItemBackground(at, &icons[i], 0, 0, 0, 0, 1, 0, XBMP_DRAW_KEYED);
        else
            UseThreeCellFace(bar, at, &icons[i]);
    }
    bar->SetActive(1);
    bar->EnableAll(1);
}

void MinimiseMainWindow() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (ui && GetMainWnd()) ui->ShowWindow(GetMainWnd(), plat::ui::kMinimize);
}

void ConfirmScreenExit(int screenId) {
    EXIT_REPORT report;
    // With false the splash screen gets a report too (code -1); a screen id without a report ends
    // here and no question is shown.
    if (MakeExitReport(screenId, false, &report)) ConfirmExitWithReport(report);
}
