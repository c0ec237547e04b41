#include "app/window/navigator.h"

#include "app/state/app_data.h"
#include "app/state/drive_scan.h"

namespace {

SCREEN_DOORS g_doors;
int g_driveChoiceDone = 0;

const char* const kScreenNames[kScreenCount] = {"drive-choice", "start", "vehicle selection", "vehicle information",
                                                "final"};

// Where a way leads whatever the drives are; -1 for the ways that count them.
int FixedTarget(int way) {
    switch (way) {
    case kWayDriveChosen: return kScreenStart;
    case kWayCarKnown:
    case kWaySelectionOk: return kScreenCarInfo;
    case kWayChooseCar:
    case kWayInfoBack: return kScreenCarSelect;
    case kWayRunEnded: return kScreenFinish;
    default: return -1;
    }
}

// Where a way leads now. The ways that look at the drives count them as they always
// have: the first screen with the registered count, the selection's back with the
// drive list as it stands, the re-detect with a new scan.
int Target(int way) {
    switch (way) {
    case kWayFirstScreen: {
        const int drives = g_doors.countRemovableDrives ? g_doors.countRemovableDrives() : 0;
        return drives > 1 && g_doors.showDriveChoice ? kScreenDriveChoice : kScreenStart;
    }
    case kWaySelectionBack: return GetAppData()->m_driveList.GetCount() >= 2 ? kScreenDriveChoice : kScreenStart;
    case kWayDetectAgain: return FillDriveList() >= 2 ? kScreenDriveChoice : kScreenStart;
    default: return FixedTarget(way);
    }
}

bool HasDoor(int screen) {
    switch (screen) {
    case kScreenDriveChoice: return g_doors.showDriveChoice != nullptr;
    case kScreenStart: return g_doors.showStart != nullptr;
    case kScreenCarSelect: return g_doors.showCarSelect != nullptr;
    case kScreenCarInfo: return g_doors.showCarInfo != nullptr;
    case kScreenFinish: return g_doors.showFinish != nullptr;
    default: return false;
    }
}

}  // namespace

void SetScreenDoors(const SCREEN_DOORS& doors) { g_doors = doors; }

const SCREEN_DOORS& GetScreenDoors() { return g_doors; }

int GoOn(int way, const char** missing) {
    // The ways that look at the drives again decide the card again: the drive chosen
    // before is given up (drive_scan.h).
    if (way == kWayFirstScreen || way == kWaySelectionBack || way == kWayDetectAgain) ForgetChosenCard();
    const int screen = Target(way);
    if (!HasDoor(screen)) {
        if (missing) *missing = AppScreenName(screen);
        return 0;
    }
    switch (screen) {
    case kScreenDriveChoice: g_doors.showDriveChoice(); break;
    case kScreenStart: g_doors.showStart(); break;
    case kScreenCarSelect: g_doors.showCarSelect(way == kWayInfoBack ? 1 : 0); break;
    case kScreenCarInfo: g_doors.showCarInfo(); break;
    case kScreenFinish: g_doors.showFinish(); break;
    default: break;
    }
    // The screen a way leads to is drawn at once: nothing else repaints a window whose
    // next screen opens a dialog or waits for its first tick.
    if (g_doors.repaint) g_doors.repaint();
    return 1;
}

int CanGoOn(int way) { return HasDoor(FixedTarget(way)) ? 1 : 0; }

const char* AppScreenName(int screen) { return screen >= 0 && screen < kScreenCount ? kScreenNames[screen] : "unknown"; }

void SetDriveChoiceDone(int done) { g_driveChoiceDone = done ? 1 : 0; }

int IsDriveChoiceDone() { return g_driveChoiceDone; }

void ResetNavigatorForTesting() {
    g_doors = SCREEN_DOORS();
    g_driveChoiceDone = 0;
}
