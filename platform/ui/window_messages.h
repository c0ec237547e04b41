#pragma once
// Window messages between the program's windows: a message number registered by
// name, a message sent to a window (the sender waits for its answer) or posted to it
// or to every top-level window at once. They reach the window's handler (OnMessage)
// on the UI thread of the backend in use; without a backend nothing is delivered.
#include "platform/ui/ui.h"

namespace plat::ui {

// Stands for every top-level window.
constexpr HWND kHwndBroadcast = 0xFFFF;
// The first number of the program's own messages.
constexpr UINT kWmUser = 0x400;

// The number of the message of that name (ASCII case ignored), the same for every
// caller of the process: 0xC000 onward; 0 for an empty name.
UINT RegisterWindowMessage(const char* name);

// Delivers the message now and returns the window's answer (0 for a window that is
// not there, and for a broadcast). From another thread the UI thread delivers it
// while the sender waits; the wait ends with 0 when the backend goes away meanwhile.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for the window, or for every top-level window there is when it
// is delivered (kHwndBroadcast), and returns at once. False without a backend.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace plat::ui
