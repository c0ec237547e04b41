#pragma once
// The extra CA file of the HTTPS exchanges as a process starts: none named, and no
// TOLLIVANE_CA_FILE. A case that names one holds a guard, which sets it so at its
// start and at its end.
#include <cstdlib>

#include "platform/net.h"

namespace tdtest {

class CaFileGuard {
public:
    CaFileGuard() { Reset(); }
    ~CaFileGuard() { Reset(); }
    CaFileGuard(const CaFileGuard&) = delete;
    CaFileGuard& operator=(const CaFileGuard&) = delete;

private:
    static void Reset() {
        unsetenv("TOLLIVANE_CA_FILE");
        plat::ResetHttpExtraCaFile();
    }
};

}  // namespace tdtest
