#pragma once
// The extra CA file of the HTTPS exchanges as a process starts: none named, and no
// TOLLIVANE_CA_FILE. A case that names one holds a guard, which sets it so at its
// start and at its end.
#include <cstdlib>

#include "platform/net.h"
#include "tests/support/reset_guard.h"

namespace tdtest {

inline void ResetCaFile() {
    unsetenv("TOLLIVANE_CA_FILE");
    plat::ResetHttpExtraCaFile();
}

using CaFileGuard = ResetGuard<ResetCaFile>;

}  // namespace tdtest
