/*
 * Wraps the C heap so that allocations made through it can be made to fail on demand. The string
 * copies and the PNG allocator go through MemAlloc, so they share its failure countdown.
 */
#include "base/memory.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/debug_log.h"
#include "platform/sysinfo.h"

namespace {
std::atomic<int> g_failCountdown{0};
std::atomic<size_t> g_pngLargest{0};

// A countdown of 3 lets two requests pass, fails the third and then stays at 0. The
// compare-exchange gives each step to one thread, so just one request fails.
bool InjectedFailure() {
    int n = g_failCountdown.load();
    while (n > 0) {
        if (g_failCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

int ClampToInt(unsigned long long v) { return v > (unsigned long long)INT_MAX ? INT_MAX : (int)v; }
}  // namespace

void SetAllocFailureForTesting(int nth) { g_failCountdown.store(nth < 0 ? 0 : nth); }

void* MemAlloc(size_t size) {
    if (InjectedFailure()) return nullptr;
    // malloc(0) may return NULL, which callers would take for a failure.
    return malloc(size ? size : 1);
}

void* MemRealloc(void* ptr, size_t size) {
    // As when realloc itself fails, the old block stays valid and still belongs to the caller.
    if (InjectedFailure()) return nullptr;
    return realloc(ptr, size ? size : 1);
}

void MemFree(void* ptr) { free(ptr); }

char* MemStrDup(const char* text) {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    char* p = static_cast<char*>(MemAlloc(n));
    if (p) memcpy(p, text, n);
    return p;
}

char16_t* MemWcsDup(const char16_t* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n]) ++n;
    ++n;
    char16_t* p = static_cast<char16_t*>(MemAlloc(n * sizeof(char16_t)));
    if (p) memcpy(p, text, n * sizeof(char16_t));
    return p;
}

size_t PngLargestRequestForTesting(bool reset) { return reset ? g_pngLargest.exchange(0) : g_pngLargest.load(); }

void* PngMemAlloc(size_t size) {
    size_t seen = g_pngLargest.load();
    // Raises the maximum without a lock; a failed exchange reloads `seen`, and the loop ends once
    // it is no smaller than `size`.
    while (size > seen && !g_pngLargest.compare_exchange_weak(seen, size)) {
    }
    void* p = MemAlloc(size);
    if (!p) {
        uint64_t availVirtual = 0, availPhysical = 0;
        plat::GetMemoryStatus(&availVirtual, &availPhysical);
        DebugLog("png [%d] mem : %d/%d", 511, ClampToInt(availVirtual), ClampToInt(availPhysical));
        DebugLog("png alloc error : %d", ClampToInt(size));
    }
    return p;
}

void PngMemFree(void* ptr) { MemFree(ptr); }

void WipeBytes(void* data, size_t size) {
    // Volatile writes must be carried out, even when the buffer is never read again.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}
