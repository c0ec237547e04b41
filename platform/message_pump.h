#pragma once
// How code below the UI waits without blocking the UI's main loop. The UI backend
// registers its loop; without one, pumping does nothing and waiting only sleeps.
#include "platform/types.h"

namespace plat {

struct MessagePump {
    // True on the thread that runs the UI loop.
    bool (*onUiThread)();
    // Runs every pending piece of UI work without blocking.
    void (*dispatchPending)();
    // Runs UI work as it arrives until `ms` milliseconds have passed.
    void (*runFor)(DWORD ms);
};

void SetMessagePump(const MessagePump* pump);
const MessagePump* GetMessagePump();

// Dispatches pending UI work when called on the UI thread; otherwise does nothing.
void PumpPendingMessages();
// Waits `ms`: on the UI thread it keeps dispatching UI work meanwhile.
void WaitPumping(DWORD ms);

}  // namespace plat
