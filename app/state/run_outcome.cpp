/*
 * Derives the run's outcome from the shared run flags, checked in order of precedence, unless the
 * final screen has noted a fixed one.
 */
#include "app/state/run_outcome.h"

#include "app/state/app_data.h"
#include "transfer/transfer_control.h"

namespace {
int g_shownOutcome = -1;   // UI thread
}  // namespace

int RunOutcomeNow() {
    if (GetDownloadIncompleteFlag()) return kFinishDownloadIncomplete;
    if (GetRunFailedFlag()) return kFinishFailure;
    const bool card = GetAppData()->m_sdRoot[0] != 0 || GetCardStepFlag();
    if (!card) return kFinishDownloadOnly;
    // A card run without a finished copy counts as failed, even with no failure flag set.
    return GetCopyDoneFlag() ? kFinishSuccess : kFinishFailure;
}

bool CardStepFailed() {
    if (!GetCardStepFlag() || GetCopyDoneFlag()) return false;
    // A format, clean or install worker still running means the card step has not ended.
    return !IsWorkerRunning(WORKER_SLOT_FORMAT) && !IsWorkerRunning(WORKER_SLOT_SDCLEAN) &&
           !IsWorkerRunning(WORKER_SLOT_INSTALL);
}

void NoteFinishScreenOutcome(int outcome) { g_shownOutcome = outcome; }

int GetFinishOutcome() { return g_shownOutcome >= 0 ? g_shownOutcome : RunOutcomeNow(); }
