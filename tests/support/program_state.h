#pragma once
// What one case of the program's tests leaves in the process and the next must not
// find, set back as a fresh program has it:
// - the latches the program sets only on its way out (the quit flag, the keep-awake
//   stop), after which boxes are answered at once and workers stop before they start;
// - the transfer state words, with a request an ended run may have left pending;
// - how the last run ended (the vehicle information screen clears it as it opens, but
//   not every case opens one);
// - the plain-HTTP switch that the settings or a fixture turned off.
// Fixtures call it where a case starts and where it ends.
#include "app/state/registry_settings.h"
#include "app/state/run_outcome.h"
#include "app/window/keep_awake.h"
#include "base/system.h"
#include "transfer/transfer_control.h"

namespace tdtest {

inline void ResetProgramState() {
    ResetQuitFlagForTesting();
    ResetKeepAwakeForTesting();
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    SetDownloadPaused(0);
    SetInstallState(INSTALL_STATE_IDLE);
    SetCopyState(COPY_STATE_IDLE);
    SetCopyDoneFlag(false);
    SetCardStepFlag(false);
    SetRunFailedFlag(false);
    NoteFinishScreenOutcome(-1);
    SetSslEnabled(true);
}

}  // namespace tdtest
