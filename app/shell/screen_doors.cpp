/*
 * Ties the navigator's table of doors to this program's screen functions, with small adapters for
 * the two screens that also take a parent.
 */
#include "app/shell/screen_doors.h"

#include "app/screens/car_info.h"
#include "app/screens/car_select.h"
#include "app/screens/drive_choice_screen.h"
#include "app/screens/finish_screen.h"
#include "app/screens/start_screen.h"
#include "app/state/drive_scan.h"
#include "app/window/main_window.h"

namespace {
// The table calls this door with the restore value alone, so the parent is fixed to null here.
void ShowCarSelect(int restore) { ShowCarSelectScreen(nullptr, restore); }
void ShowCarInfo() { ShowCarInfoScreen(nullptr); }
}  // namespace

SCREEN_DOORS ProgramScreenDoors() {
    SCREEN_DOORS doors;
    doors.countRemovableDrives = FillDriveList;
    doors.showDriveChoice = ShowDriveSelectScreen;
    doors.showStart = ShowMainScreen;
    doors.showCarSelect = ShowCarSelect;
    doors.showCarInfo = ShowCarInfo;
    doors.showFinish = ShowFinishScreen;
    doors.repaint = RedrawAll;
    return doors;
}

void InstallProgramScreenDoors() { SetScreenDoors(ProgramScreenDoors()); }
