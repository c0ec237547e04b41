#pragma once
// The navigator: the one place that knows which screen leads to which. A screen that
// is done asks it to go on by naming the way it takes; the navigator picks the screen
// at the end of that way (some ways count the removable drives first) and opens it
// through that screen's door. The doors are the screens' show functions: the program
// registers all of them (shell/screen_doors.h), a test the ones it wants. A screen
// whose door is not registered is not part of this build, and a way to it goes
// nowhere. UI thread.

// The screens a way can lead to.
enum APP_SCREEN : int {
    kScreenDriveChoice,
    kScreenStart,
    kScreenCarSelect,
    kScreenCarInfo,
    kScreenFinish,
    kScreenCount
};

// The ways on, by who asks and why.
enum NAV_WAY : int {
    kWayFirstScreen,     // the main window is made: the drive choice with two or more
                         // removable drives (when it is part of this build), else the start screen
    kWayDriveChosen,     // the drive choice took a drive: the start screen
    kWayCarKnown,        // the start screen read a card of a listed vehicle: the vehicle information
    kWayChooseCar,       // the start screen's start button, or a card of an unlisted
                         // vehicle: the vehicle selection
    kWaySelectionOk,     // the vehicle selection's OK: the vehicle information
    kWaySelectionBack,   // the vehicle selection's back: the drive choice with two or more
                         // drives in the drive list, else the start screen
    kWayInfoBack,        // the vehicle information's back: the vehicle selection with the
                         // previous choice selected again
    kWayRunEnded,        // the vehicle information's run ended: the final screen
    kWayDetectAgain,     // the vehicle information's re-detect, the final screen's start
                         // over: the drives scanned again; the drive choice with two or
                         // more, else the start screen
    kWayCount
};

// The screens' doors, and the drive count of the first screen. A null door: that
// screen is not part of this build.
struct SCREEN_DOORS {
    int (*countRemovableDrives)() = nullptr;   // none counts 0
    void (*showDriveChoice)() = nullptr;
    void (*showStart)() = nullptr;
    void (*showCarSelect)(int restore) = nullptr;   // restore: the previous choice again
    void (*showCarInfo)() = nullptr;
    void (*showFinish)() = nullptr;
    // Draws the window again at once once a door is passed (the main window's full
    // repaint); none: the window waits for its next paint.
    void (*repaint)() = nullptr;
};
void SetScreenDoors(const SCREEN_DOORS& doors);
const SCREEN_DOORS& GetScreenDoors();

// Goes the way: 1 when the screen at its end was opened, 0 when that screen is not part
// of this build (`missing`, when given, then names it, e.g. "vehicle selection").
int GoOn(int way, const char** missing = nullptr);
// For the ways that count no drives: 1 when the screen at their end is part of this
// build. 0 for the others.
int CanGoOn(int way);
// "drive-choice", "start", "vehicle selection", "vehicle information", "final".
const char* AppScreenName(int screen);

// The drive choice was made (the drive-choice screen has gone on to the start screen).
void SetDriveChoiceDone(int done);
int IsDriveChoiceDone();

// Tests: no doors, no drive choice made.
void ResetNavigatorForTesting();
