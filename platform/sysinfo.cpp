/*
 * Reads MemAvailable and SwapFree from /proc/meminfo and reports them in bytes, the virtual figure
 * being their sum.
 */
#include "platform/sysinfo.h"

#include <cstdio>
#include <cstring>

namespace plat {

void GetMemoryStatus(uint64_t* availableVirtual, uint64_t* availablePhysical) {
    uint64_t avail = 0, swapFree = 0;
    if (FILE* f = fopen("/proc/meminfo", "re")) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            unsigned long long kb = 0;
            // A line of 2048 kB gives 2097152; if the file or the line is missing the figure stays
            // 0.
            if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) avail = kb * 1024;
            if (sscanf(line, "SwapFree: %llu kB", &kb) == 1) swapFree = kb * 1024;
        }
        fclose(f);
    }
    if (availablePhysical) *availablePhysical = avail;
    if (availableVirtual) *availableVirtual = avail + swapFree;
}

}  // namespace plat
