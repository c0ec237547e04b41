#pragma once
// The process-wide words of the transfer workers as a process starts: the quit flag
// clear, every state word idle, no stop, pause or cancel pending, no callback. A case
// that moves them holds a guard, which sets them so at its start and at its end.
#include "base/system.h"
#include "tests/support/reset_guard.h"
#include "transfer/transfer_control.h"

namespace tdtest {

inline void ResetTransferWords() {
    ResetQuitFlagForTesting();
    ResetTransferStateForTesting();
}

using TransferStateGuard = ResetGuard<ResetTransferWords>;

}  // namespace tdtest
