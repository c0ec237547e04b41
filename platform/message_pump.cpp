/*
 * Keeps one process-wide pointer to the UI loop's hooks; the struct is not copied, so it must
 * outlive its registration.
 */
#include "platform/message_pump.h"

#include <atomic>

#include "platform/time.h"

namespace plat {

namespace {
std::atomic<const MessagePump*> g_pump{nullptr};
}

void SetMessagePump(const MessagePump* pump) { g_pump.store(pump); }
const MessagePump* GetMessagePump() { return g_pump.load(); }

void PumpPendingMessages() {
    // Loaded once, so that the checks and the calls see the same pump.
    const MessagePump* p = g_pump.load();
    if (p && p->onUiThread && p->onUiThread() && p->dispatchPending) p->dispatchPending();
}

void WaitPumping(DWORD ms) {
    const MessagePump* p = g_pump.load();
    if (p && p->onUiThread && p->onUiThread() && p->runFor) {
        p->runFor(ms);
        return;
    }
    Sleep(ms);
}

}  // namespace plat
