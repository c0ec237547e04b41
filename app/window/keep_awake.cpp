#include "app/window/keep_awake.h"

#include <chrono>

#include "base/debug_log.h"
#include "platform/power.h"

namespace {

std::atomic<int> g_stopAll{0};
std::atomic<KeepAwakeWait> g_wait{nullptr};
std::atomic<uint64_t> g_nextId{1};

bool StopSeen(KEEP_AWAKE_PARAM* block) { return block->stop.load() != 0 || g_stopAll.load() != 0; }

// One second, cut short by a stop.
void WaitOneTick(KEEP_AWAKE_PARAM* block) {
    if (KeepAwakeWait wait = g_wait.load()) {
        wait(block, 1000);
        return;
    }
    std::unique_lock<std::mutex> lock(block->mutex);
    block->wake.wait_for(lock, std::chrono::milliseconds(1000), [block] { return StopSeen(block); });
}

void Wake(KEEP_AWAKE_PARAM* block) {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->wake.notify_all();
}

}  // namespace

KEEP_AWAKE_PARAM* GetKeepAwakeBlock(KeepAwakeOwner owner) {
    // Never destroyed: a thread that outlives its stop keeps a valid block.
    static KEEP_AWAKE_PARAM* blocks = new KEEP_AWAKE_PARAM[KEEP_AWAKE_OWNERS];
    if (owner < 0 || owner >= KEEP_AWAKE_OWNERS) return nullptr;
    return &blocks[owner];
}

void KeepAwakeLoop(KEEP_AWAKE_PARAM* block) {
    unsigned counter = 0;
    if (block->stop.load()) return;
    while (g_stopAll.load() == 0) {
        if (++counter > block->interval) {
            plat::RenewStayAwake();
            counter = 0;
        }
        WaitOneTick(block);
        if (block->stop.load()) break;
    }
}

DWORD KeepAwakeThreadProc(KEEP_AWAKE_PARAM* block) {
    KeepAwakeLoop(block);
    block->threadId.store(0);
    return 0;
}

int StartKeepAwake(KEEP_AWAKE_PARAM* block) {
    if (!block) return 0;
    if (block->thread.running()) StopKeepAwakeThread(block);
    if (block->thread.running()) return 0;   // the old one would share the block
    block->stop.store(0);
    block->interval = 60;
    block->threadId.store(g_nextId.fetch_add(1));
    if (!block->thread.start([block] { KeepAwakeThreadProc(block); })) {
        block->threadId.store(0);
        DebugLog("[keep awake] the thread could not be created");
        return 0;
    }
    return 1;
}

// Not a stop byte and a short sleep in the hope the thread has seen it: its wait is
// woken and the thread joined, within a bound, so a screen that closes knows its
// thread has ended and a reopened one never shares the block with the old one.
bool StopKeepAwakeThread(KEEP_AWAKE_PARAM* block) {
    if (!block) return true;
    block->stop.store(1);
    Wake(block);
    if (block->thread.join(2000)) return true;
    DebugLog("[keep awake] the thread did not end at its stop");
    return false;
}

// The exit paths wait here (woken at once, two seconds at most a thread) for every
// thread to end, instead of leaving them to see the flag on their own later.
void StopKeepAwake() {
    g_stopAll.store(1);
    for (int i = 0; i < KEEP_AWAKE_OWNERS; ++i) {
        KEEP_AWAKE_PARAM* block = GetKeepAwakeBlock((KeepAwakeOwner)i);
        Wake(block);
        if (!block->thread.join(2000)) DebugLog("[keep awake] a thread did not end at the exit");
    }
}

bool IsKeepAwakeStopped() { return g_stopAll.load() != 0; }

void SetKeepAwakeWaitForTesting(KeepAwakeWait wait) { g_wait.store(wait); }

void ResetKeepAwakeForTesting() {
    StopKeepAwake();   // no thread of the earlier case runs on
    g_stopAll.store(0);
}
