#pragma once
// Keeping the system and the display awake during long transfers.
//
// There is no execution-state request to hold here: the renewal resets the
// screensaver through the display. The UI backend that owns the display registers
// the call that does it (it may be called from any thread and posts the reset to its
// own thread); without one the run is headless and the renewal is only counted.
#include <cstdint>

namespace plat {

using StayAwakeHook = void (*)();
void SetStayAwakeHook(StayAwakeHook hook);

// Asks once more that the system and the display stay awake. Safe from any thread.
void RenewStayAwake();
// Renewals asked for since the start of the process.
uint64_t GetStayAwakeRenewals();

}  // namespace plat
