#pragma once
// The removable drives as the screens see them: one enumeration of the volume table
// (C: to Z:, removable with media, in letter order) into the application data's drive
// list, and the two rules that pick the card from it. The vehicle screens and the
// final screen run FillDriveList on every tick. UI thread.
#include <cstddef>

class UILIST;

// The drive-choice rule. With exactly one drive it becomes the card root m_sdRoot;
// with none the card root and the card's sdversion and short software texts are
// emptied; with several all three stay as they are. Returns the number of drives.
int FillDriveList();

// The start screen's rule. `cardRoot` (size bytes) gets the first drive holding
// swversion\swversion.info, else the first drive, else "" (and m_sdRoot is emptied
// then). Returns the number of drives.
int ScanRemovableDrives(char* cardRoot, size_t size);

// One row per drive of the drive list: the display text, and a copy of the root in
// the row's second column, so a later refill of the drive list leaves the rows
// sound. The rows are emptied first. Returns the row count.
int AddDriveRows(UILIST* list);
// The root of a row ("" when the row does not exist): 1, or 0.
int GetDriveRowRoot(const UILIST* list, int row, char* out, size_t size);
