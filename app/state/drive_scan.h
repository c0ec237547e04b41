#pragma once
// The removable drives as the screens see them: one enumeration of the volume table
// (C: to Z:, removable with media, in letter order) into the application data's drive
// list, and the two rules that pick the card from it. The vehicle screens and the
// final screen run FillDriveList on every tick.
//
// A drive the user chose as the card (on the drive-choice screen or in the memory-card
// drive dialog) is the card for every step from then on: both rules keep it while it
// is in the list and leave the run without a card while it is not; no other drive
// takes its place. Without a choice the rules pick as described. UI thread.
#include <cstddef>

class UILIST;

// The drive-choice rule. With a chosen drive: the card root m_sdRoot is that drive
// while it is listed; while it is not, the card root and the card's sdversion and
// short software texts are emptied. Without one: with exactly one drive it becomes
// the card root; with none the three are emptied; with several all three stay as
// they are. Returns the number of drives.
int FillDriveList();

// The start screen's rule. `cardRoot` (size bytes) gets the chosen drive while it is
// listed ("" while it is not); without a choice the first drive holding
// swversion\swversion.info, else the first drive, else "". m_sdRoot is emptied when
// `cardRoot` gets "". Returns the number of drives.
int ScanRemovableDrives(char* cardRoot, size_t size);

// The user chose `root` ("X:\") as the card: it is kept as the choice and the install
// root, and becomes the card root while it is listed. An empty root is no choice.
void ChooseCard(const char* root);
// The choice is given up: the rules pick the card again (a way back to the drive
// choice or to a new detection).
void ForgetChosenCard();
// True when `a` and `b` name one drive root ("e:\" is "E:\").
bool IsSameDriveRoot(const char* a, const char* b);

// One row per drive of the drive list: the display text, and a copy of the root in
// the row's second column, so a later refill of the drive list leaves the rows
// sound. The rows are emptied first. Returns the row count.
int AddDriveRows(UILIST* list);
// The root of a row ("" when the row does not exist): 1, or 0.
int GetDriveRowRoot(const UILIST* list, int row, char* out, size_t size);
