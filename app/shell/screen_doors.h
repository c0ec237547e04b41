#pragma once
// The doors of this program's screens: what the navigator opens at the end of each of
// its ways, and the drive count that picks the first screen.
#include "app/window/navigator.h"

// Every screen of the updater, each opened without a parent.
SCREEN_DOORS ProgramScreenDoors();
// The navigator opens them from now on.
void InstallProgramScreenDoors();
