#pragma once
// The removable drives as the screens see them: one enumeration of the volume table
// (C: to Z:, removable with media, in letter order) into the application data's drive
// list, and the two rules that pick the card from it. The vehicle screens and the
// final screen run FillDriveList on every tick.
//
// The card is held as a volume (its device, file system and folder), not as a letter,
// from the moment it is chosen (on the drive-choice screen or in the memory-card drive
// dialog) or found (the reading of its version files, or the run's start) to the end of
// the run: both rules keep it while its letter names that very volume and leave the
// run without a card while it does not; no other volume takes its place, not one that
// is given the card's letter later. Without a card held the rules pick as described.
// UI thread.
#include <cstddef>

#include "transfer/card_threads.h"

class UILIST;

// The drive-choice rule. With a card chosen or held: the card root m_sdRoot is the
// held card's drive while it is listed; while it is not, the card root and the card's
// sdversion and short software texts are emptied. Without one: with exactly one drive
// it becomes the card root; with none the three are emptied; with several all three
// stay as they are. Returns the number of drives.
int FillDriveList();

// The start screen's rule. `cardRoot` (size bytes) gets the held card's drive while it
// is listed ("" while it is not); without a card chosen or held the first drive
// holding swversion\swversion.info, else the first drive, else "". m_sdRoot is
// emptied when `cardRoot` gets "". Returns the number of drives.
int ScanRemovableDrives(char* cardRoot, size_t size);

// The user chose `root` ("X:\") as the card: it is kept as the choice and the install
// root, the volume it names now is held as the card, and it becomes the card root while
// it is listed. An empty root is no choice.
void ChooseCard(const char* root);
// `card` was found as the card (read, or taken when the run began): it is held.
void HoldCard(const CardTarget& card);
// The card held: true with it in *out (may be null).
bool GetHeldCard(CardTarget* out);
// The choice and the card held are given up: the rules pick the card again (a way
// back to the drive choice or to a new detection).
void ForgetChosenCard();
// The row of the drive list (AddDriveRows) that holds the card, for a list the user
// has not touched: the saved install root's when it holds swversion\swversion.info,
// else the first that holds the file, else the saved install root's, else row 0; -1
// for an empty list.
int CardDriveRow(const UILIST* list);
// True when `a` and `b` name one drive root ("e:\" is "E:\").
bool IsSameDriveRoot(const char* a, const char* b);

// One row per drive of the drive list: the display text, and a copy of the root in
// the row's second column, so a later refill of the drive list leaves the rows
// sound. The rows are emptied first. Returns the row count.
int AddDriveRows(UILIST* list);
// The root of a row ("" when the row does not exist): 1, or 0.
int GetDriveRowRoot(const UILIST* list, int row, char* out, size_t size);
