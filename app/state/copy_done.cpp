/*
 * Keeps four independent flags about how a run ended, all false at start. Each is an atomic read
 * and written whole, so a setter and a getter may run on different threads without a lock.
 */
#include "app/state/copy_done.h"

#include <atomic>

namespace {
std::atomic<bool> g_copyDone{false};
std::atomic<bool> g_cardStep{false};
std::atomic<bool> g_runFailed{false};
std::atomic<bool> g_downloadIncomplete{false};
}  // namespace

bool GetCopyDoneFlag() { return g_copyDone.load(); }

void SetCopyDoneFlag(bool done) { g_copyDone.store(done); }

int GetCopyDoneAlwaysOne() { return 1; }

bool GetCardStepFlag() { return g_cardStep.load(); }

void SetCardStepFlag(bool tried) { g_cardStep.store(tried); }

bool GetRunFailedFlag() { return g_runFailed.load(); }

void SetRunFailedFlag(bool failed) { g_runFailed.store(failed); }

bool GetDownloadIncompleteFlag() { return g_downloadIncomplete.load(); }

void SetDownloadIncompleteFlag(bool incomplete) { g_downloadIncomplete.store(incomplete); }
