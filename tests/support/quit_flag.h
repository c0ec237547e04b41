#pragma once
// The quit flag says that the program is ending: only its ways out set it (the exit
// question's yes, QuitApplication, the main window's end) and nothing in the program
// clears it. A case that takes one of those ways, or sets the flag itself, holds a
// guard, which finds the flag clear and leaves it clear.
#include "base/system.h"
#include "tests/support/reset_guard.h"

namespace tdtest {

using QuitFlagGuard = ResetGuard<ResetQuitFlagForTesting>;

}  // namespace tdtest
