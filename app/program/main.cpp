// TollivaneDunmere: the updater.
#include <cstdio>
#include <memory>

#include "app/app_startup.h"
#include "app/car_select.h"
#include "app/drive_choice_screen.h"
#include "app/drive_scan.h"
#include "app/start_screen.h"
#include "platform/process.h"
#include "platform/ui/gtk/gtk_edit_boxes.h"
#include "platform/ui/gtk/gtk_list_views.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/headless/headless_edit_boxes.h"
#include "platform/ui/headless/headless_list_views.h"
#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/native_controls.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {
// The start screen opens the selection screen without a parent.
void ShowCarSelectFromMain(int restore, int) { ShowCarSelectScreen(nullptr, restore); }
}  // namespace

int main() {
    // Before anything else: a second updater brings the first forward and leaves.
    if (!AcquireSingleInstance()) return 0;
    STARTUP_SCREENS screens;
    screens.countRemovableDrives = FillDriveList;
    screens.showDriveSelectScreen = ShowDriveSelectScreen;
    screens.showMainScreen = ShowMainScreen;
    SetStartupScreens(screens);
    MAIN_SCREEN_WAYS ways;
    ways.showCarSelectScreen = ShowCarSelectFromMain;
    SetMainScreenWays(ways);
    CAR_SELECT_ROUTES routes;
    routes.showDriveSelect = ShowDriveSelectScreen;
    routes.showMain = ShowMainScreen;
    SetCarSelectRoutes(routes);
    if (plat::GetEnv("TOLLIVANE_UI") == "headless") {
        plat::ui::HeadlessUi ui;
        plat::ui::HeadlessEditBoxes edits;
        plat::ui::HeadlessListViews lists;
        plat::ui::NativeControlsScope native(&edits, &lists);
        return RunApplication(&ui, true);
    }
    std::unique_ptr<plat::ui::GtkUi> ui = plat::ui::GtkUi::Create();
    if (!ui) {
        fprintf(stderr, "TollivaneDunmere: no display (set DISPLAY, or TOLLIVANE_UI=headless)\n");
        ReleaseSingleInstance();
        return 1;
    }
    plat::ui::GtkEditBoxes edits;
    plat::ui::GtkListViews lists;
    plat::ui::NativeControlsScope native(&edits, &lists);
    return RunApplication(ui.get(), false);
}
