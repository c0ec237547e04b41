#pragma once
// The registry of open screens, the active screen (the one that gets input, paint and
// timer ticks) and the main screen (where the unwinding returns to). UI thread only.
//
// The registry is the one owner of what it deletes:
//  - every deletion goes through UI_DestroyView, which deletes a screen once; a
//    pointer that is no longer a live screen is ignored;
//  - a screen that deleted itself (in its OnClose, say) is not deleted again;
//  - a screen about to be deleted stops being the main and the active screen at
//    once, before anything else is made active;
//  - a deletion asked for while one of the screen's own handlers runs (entered
//    through the UI_Send* calls below, or inside the registry's own calls into it)
//    is carried out when that handler returns, so the handler never runs on freed
//    memory. Closing is not deferred: a handler that closed its own screen should
//    check IsOpen() before it touches what OnClose released.
#include <cstdint>

class UI_VW;

constexpr int kViewRegistrySlots = 50;

// First empty slot from 0 upwards, or -1 when all are taken.
int UI_AddView(UI_VW* view);
// Clears the slot when it is >= 0 (and still holds that view).
void UI_RemoveView(UI_VW* view, int slot);
UI_VW* UI_GetViewAt(int slot);

void UI_SetActive(UI_VW* view);
UI_VW* UI_GetActive();
void UI_SetMainView(UI_VW* view);
UI_VW* UI_GetMainView();

// Returns to the screen with this id: walks the registry from the top slot down,
// closing and deleting every transient screen (id >= 100) above it; screens below
// 100 stay. The found screen becomes active and gets OnActivate. With id 0, or when
// it is not open, every transient screen goes and the main screen (or none) becomes
// active with its parent cleared. True when the screen was found.
bool UI_FindView(int id);

// OnLayout of every registered screen from the top slot down, then of the active
// screen's parent when that is not the main screen.
void UI_RedrawAll();

// Deletes the screen through its Destroy slot, now or, while one of its handlers
// runs, when that returns. 1 when done or scheduled, 0 for a pointer that is not a
// live screen.
int UI_DestroyView(UI_VW* view);
// The object is a screen that has not been deleted yet.
bool UI_IsLiveView(const UI_VW* view);
// A deletion is waiting for the screen's handler to return.
bool UI_IsDestroyPending(const UI_VW* view);

// The window's calls into a screen: each holds back the screen's deletion until the
// slot returns. A null screen gets nothing and gives 0.
void UI_SendPaint(UI_VW* view);
void UI_SendTimer(UI_VW* view);
int UI_SendLButtonDown(UI_VW* view, int x, int y, int flags);
int UI_SendLButtonUp(UI_VW* view, int x, int y, int flags);
int UI_SendMouseMove(UI_VW* view, int x, int y, int flags);
int UI_SendMouseWheel(UI_VW* view, int flags, int delta, int x, int y);
int UI_SendChar(UI_VW* view, unsigned character);
int UI_SendKeyDown(UI_VW* view, int key);
int UI_SendKeyUp(UI_VW* view, int key);
// A control's notification from outside any of the screen's handlers (a timer of
// its own, say).
int UI_SendCommand(UI_VW* view, int id, int code, void* param);

// Holds back the deletion of a screen while code that calls into it runs.
class UI_ViewCallScope {
public:
    explicit UI_ViewCallScope(UI_VW* view);
    ~UI_ViewCallScope();   // carries out a deletion asked for meanwhile
    UI_ViewCallScope(const UI_ViewCallScope&) = delete;
    UI_ViewCallScope& operator=(const UI_ViewCallScope&) = delete;
    // The screen still exists and no deletion is waiting.
    bool Alive() const;

private:
    friend void UI_ForgetView(UI_VW* view);
    friend int UI_DestroyView(UI_VW* view);
    friend bool UI_IsDestroyPending(const UI_VW* view);
    UI_VW* view_;
    bool pending_ = false;
    UI_ViewCallScope* outer_;
};

// For UI_VW's constructor and destructor: the screen's life begins / ends.
void UI_TrackView(UI_VW* view);
void UI_ForgetView(UI_VW* view);

// Tests: an empty registry and no active or main screen (nothing is deleted).
void UI_ResetViewsForTesting();
