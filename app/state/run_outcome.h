#pragma once
// How this update run ended, as the final screen shows it and the exit report tells
// it. The final screen fixes its outcome when it opens and notes it here while it is
// open; before and after, the outcome is the one it would show if it opened now.
#include "app/state/copy_done.h"

enum FINISH_OUTCOME : int {
    kFinishSuccess = 0,        // a card, and the copy reached it in full
    kFinishFailure = 1,        // the card steps did not succeed, or the run failed
    kFinishDownloadOnly = 2,   // no card: downloaded to the PC only
    kFinishDownloadIncomplete = 3,   // files of the download left missing; no card step ran
};

// A card run is one with a card now, or one that went on to a card step (its card may
// be gone by now); it succeeded only when the copy did. A run whose download was left
// incomplete says so, and a run marked failed is a failure, in every case.
int RunOutcomeNow();
// The run went on to a card step that has ended without the update on the card, and
// no card step runs now: the vehicle screen waits for the user to try the card again
// (a card that cannot be written, or too small). Leaving then leaves a failed update,
// not a cancelled download.
bool CardStepFailed();
// The final screen's outcome while it is open; -1 when it is gone.
void NoteFinishScreenOutcome(int outcome);
// The outcome of the open final screen; without one, RunOutcomeNow.
int GetFinishOutcome();
