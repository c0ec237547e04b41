#pragma once
// The process-wide words of the transfer workers as a process starts: the quit flag
// clear, every state word idle, no stop, pause or cancel pending, no callback. A case
// that moves them holds a guard, which sets them so at its start and at its end.
#include "base/system.h"
#include "transfer/transfer_control.h"

namespace tdtest {

class TransferStateGuard {
public:
    TransferStateGuard() { Reset(); }
    ~TransferStateGuard() { Reset(); }
    TransferStateGuard(const TransferStateGuard&) = delete;
    TransferStateGuard& operator=(const TransferStateGuard&) = delete;

private:
    static void Reset() {
        ResetQuitFlagForTesting();
        ResetTransferStateForTesting();
    }
};

}  // namespace tdtest
