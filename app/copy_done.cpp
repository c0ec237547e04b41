/*
 * Keeps one process-wide atomic flag, so threads can share it lock-free.
 */
#include "app/copy_done.h"

#include <atomic>

namespace {
std::atomic<bool> g_copyDone{false};
}

bool GetCopyDoneFlag() { return g_copyDone.load(); }

void SetCopyDoneFlag(bool done) { g_copyDone.store(done); }
