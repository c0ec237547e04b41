#pragma once
// What one case of the program's tests leaves in the process and the next must not
// find, set back as a fresh program has it:
// - the latches the program sets only on its way out (the quit flag, the keep-awake
//   stop), after which boxes are answered at once and workers stop before they start;
// - the transfer state words, with a request an ended run may have left pending, and
//   the workers' callbacks (transfer_state.h);
// - how the last run ended, a download left incomplete included (the vehicle
//   information screen clears it as it opens, but not every case opens one);
// - the plain-HTTP switch that the settings or a fixture turned off.
// Fixtures call it where a case starts and where it ends.
#include "app/state/registry_settings.h"
#include "app/state/run_outcome.h"
#include "app/window/keep_awake.h"
#include "tests/support/transfer_state.h"

namespace tdtest {

inline void ResetProgramState() {
    ResetTransferWords();
    ResetKeepAwakeForTesting();
    SetCopyDoneFlag(false);
    SetCardStepFlag(false);
    SetRunFailedFlag(false);
    SetDownloadIncompleteFlag(false);
    NoteFinishScreenOutcome(-1);
    SetSslEnabled(true);
}

}  // namespace tdtest
