#include "app/widgets/top_bar.h"

#include "app/widgets/app_skin.h"
#include "app/window/exit_confirm.h"
#include "platform/ui/ui.h"
#include "skin/blit.h"
#include "skin/screen_buffer.h"

void UseThreeCellFace(UICC* container, int index, XBMP* image) {
    if (container) container->SetItemStateImage(index, image, 0, 1, 1, 2, XBMP_DRAW_COPY);
}

void BuildTopBar(UICC* bar, UI_VW* owner, XBMP (&icons)[3]) {
    static const int kEntries[3] = {19, 20, 14};
    static const int kIds[3] = {kTopBarRedetect, kTopBarMinimise, kTopBarClose};
    static const int kX[3] = {808, 834, 860};
    bar->Init(owner, 0, 0);
    bar->SetKeepPressed(0);
    bar->DeleteAll();
    for (int i = 0; i < 3; ++i) {
        LoadSkinEntry(&icons[i], kEntries[i], 26, 36);
        const int at = bar->AddItemAt(kIds[i], 0, UIBASE_VISIBLE | UIBASE_ENABLED, kX[i], 0, 26, 36, nullptr, 15);
        if (at >= 0) UseThreeCellFace(bar, at, &icons[i]);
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
    if (MakeExitReport(screenId, false, &report)) ConfirmExitWithReport(report);
}
