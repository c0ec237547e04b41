#pragma once
// The keep-awake thread: while the vehicle selection or the vehicle information
// screen is open, its thread renews the request that the system and the display stay
// awake — the first time after 60 seconds, then every 61.
//
// Each of the two screens has its own block. Stopping a block's thread joins it, so
// a quick close and reopen never leaves two threads on one block. StopKeepAwake ends
// them all for good: it is never undone during the run.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"
#include "platform/types.h"

struct KEEP_AWAKE_PARAM {
    plat::Thread thread;                // the handle, kept until the program exits
    std::atomic<uint64_t> threadId{0};  // set at the start; the thread clears it when it ends
    std::atomic<uint8_t> stop{0};       // 0 run, 1 stop
    unsigned interval = 60;             // seconds
    // Wakes the thread's one-second wait at a stop.
    std::mutex mutex;
    std::condition_variable wake;
};

enum KeepAwakeOwner { KEEP_AWAKE_CAR_SELECT = 0, KEEP_AWAKE_CAR_INFO = 1, KEEP_AWAKE_OWNERS = 2 };
// The block of a screen (lives for the whole run).
KEEP_AWAKE_PARAM* GetKeepAwakeBlock(KeepAwakeOwner owner);

// Starts the block's thread (a thread still running in it is stopped first).
// 0 when the thread cannot be created: the screen's creation then fails.
int StartKeepAwake(KEEP_AWAKE_PARAM* block);
// Stops and joins the block's thread; it ends at once. False when it did not end
// within two seconds (it is then left to end on its own; the block stays alive).
bool StopKeepAwakeThread(KEEP_AWAKE_PARAM* block);
// Sets the process-wide stop flag and joins every keep-awake thread.
void StopKeepAwake();
bool IsKeepAwakeStopped();

DWORD KeepAwakeThreadProc(KEEP_AWAKE_PARAM* block);
void KeepAwakeLoop(KEEP_AWAKE_PARAM* block);

// Tests: replaces the one-second wait. The function gets the block and the wait in
// ms and returns when the wait is over (it may return at once to run time fast).
using KeepAwakeWait = void (*)(KEEP_AWAKE_PARAM* block, DWORD ms);
void SetKeepAwakeWaitForTesting(KeepAwakeWait wait);
// Tests: joins every keep-awake thread and clears the stop flag, as at program start.
void ResetKeepAwakeForTesting();
