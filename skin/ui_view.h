#pragma once
// UI_VW: the base of every screen. A screen is not a window: the one main window
// hands its paint, timer, mouse and key events to the active screen through the
// virtual slots below, and the screen paints itself into the shared back buffer.
// UI thread only.
#include "platform/ui/geometry.h"
#include "skin/view_registry.h"

// Screen ids handed to the constructor. From 100 on a screen is transient: the
// registry closes and deletes it when it unwinds past it.
enum UI_VIEW_ID : int {
    UI_VIEW_MESSAGE_BOX = 0,
    UI_VIEW_SPLASH = 101,          // drive choice
    UI_VIEW_LOGIN = 102,
    UI_VIEW_MENU = 103,
    UI_VIEW_COPY = 107,
    UI_VIEW_MSG = 108,             // notice popup
    UI_VIEW_WAIT_PROGRESS = 109,
    UI_VIEW_MAIN = 112,            // start screen
    UI_VIEW_CAR_INFO = 113,
    UI_VIEW_CAR_SELECT = 114,
    UI_VIEW_FINI = 115,
};
constexpr int kTransientViewId = 100;

// The code of UI_VW::OnCommand. Lists send their own id with the list as param;
// containers send the control's id with param null.
enum UI_NOTIFY_CODE : int {
    UI_NOTIFY_STEPPED = 0,         // list: selection moved one row by a step
    UI_NOTIFY_CHOSEN = 1,          // list: row chosen
    UI_NOTIFY_ROW_PRESSED = 2,     // list: row pressed; scroll-button autorepeat step
    UI_NOTIFY_PAGED = 3,           // list: first visible row changed
    UI_NOTIFY_ACTIVATED = 4,       // list: the selected row clicked again, or confirmed
    UI_NOTIFY_END_REACHED = 5,     // list: end reached while paging or stepping down
    UI_NOTIFY_CLICKED = 6,         // container: released over the same control, or its key
    UI_NOTIFY_PRESSED = 7,         // container: control pressed
    UI_NOTIFY_EX_RELEASED = 18,    // extended button
    UI_NOTIFY_EX_PRESSED = 19,
    UI_NOTIFY_TOP_REACHED = 20,    // list: step up at the first row
    UI_NOTIFY_SCROLLED_DOWN = 21,  // list: rows moved by a scroll button or the thumb
    UI_NOTIFY_SCROLLED = 22,       //   (22 first, then 21 or 23)
    UI_NOTIFY_SCROLLED_UP = 23,
};

class UI_VW {
public:
    enum Flags : int { kFlagBit0 = 0x1, kFlagBit1 = 0x2, kFlagOpen = 0x4 };

    explicit UI_VW(int id);
    virtual ~UI_VW();
    UI_VW(const UI_VW&) = delete;
    UI_VW& operator=(const UI_VW&) = delete;

    int GetId() const { return m_id; }
    int GetSlot() const { return m_slot; }
    UI_VW* GetParent() const { return m_parent; }
    void SetParent(UI_VW* parent) { m_parent = parent; }
    const RECT& GetRect() const { return m_rect; }
    int GetFlags() const { return m_flags; }
    bool IsOpen() const { return (m_flags & kFlagOpen) != 0; }
    int GetModalResult() const { return m_modalResult; }
    bool IsModalRunning() const { return m_modalRunning == 1; }
    bool IsTransient() const { return m_id >= kTransientViewId; }

    // Registers the screen and builds it (OnCreate, which by convention ends with
    // OnLayout). An open screen is left alone and gives 1.
    int Open(UI_VW* parent);
    // Stores a non-null parent and makes the screen active.
    void Show(UI_VW* parent);
    // Unregisters an open screen, drops it as the active one and runs OnClose. The
    // object stays; the caller (or the registry) deletes it.
    void Close();
    // Closes, hands the activity to the parent (or the main screen), then deletes
    // the screen through the registry.
    void CloseAndReturn();
    // Runs a nested loop of the window system until EndModal, Close or quitting.
    int DoModal(UI_VW* parent);
    // Ends a running DoModal (1), or tells the parent through OnChildEnd (0).
    int EndModal(int result);

    // ---- slots ----
    virtual int OnCreate() { return 1; }
    virtual void OnLayout() {}
    // Frees the screen's images and controls and stops its work.
    virtual void OnClose() = 0;
    // Paints the whole screen into the screen drawing context.
    virtual void OnPaint() {}
    virtual void OnChildEnd(int /*childId*/, UI_VW* /*child*/, int /*result*/) {}
    // A control's notification (UI_NOTIFY_CODE); 0 = not handled.
    virtual int OnCommand(int /*id*/, int /*code*/, void* /*param*/) { return 0; }
    virtual void OnTimer() {}
    // Input handlers return nonzero when they took the event.
    virtual int OnMouseWheel(int /*flags*/, int /*delta*/, int /*x*/, int /*y*/) { return 1; }
    virtual int OnLButtonDown(int /*x*/, int /*y*/, int /*flags*/) { return 0; }
    virtual int OnLButtonUp(int /*x*/, int /*y*/, int /*flags*/) { return 0; }
    virtual int OnMouseMove(int /*x*/, int /*y*/, int /*flags*/) { return 0; }
    virtual int OnChar(unsigned /*character*/) { return 0; }
    virtual int OnKeyDown(int /*key*/) { return 0; }
    virtual int OnKeyUp(int /*key*/) { return 0; }
    // The screen became active again through UI_FindView.
    virtual void OnActivate() {}

protected:
    // Deletes the object. Reached only through UI_DestroyView, which keeps the
    // registry's promises (one deletion, none while a handler of the screen runs).
    virtual void Destroy();

    void SetRect(int left, int top, int right, int bottom) { m_rect = RECT{left, top, right, bottom}; }
    // Clears the modal flag and ends the window system's loop that DoModal runs for it.
    void endModalLoop();

    int m_id;
    int m_slot = -1;
    UI_VW* m_parent = nullptr;
    RECT m_rect{0, 0, 0, 0};
    int m_flags = kFlagBit0 | kFlagBit1;
    int m_modalResult = 0;
    int m_modalRunning = 0;

private:
    friend int UI_DestroyView(UI_VW* view);
    friend void UI_ForgetView(UI_VW* view);
    friend void UI_ResetViewsForTesting();
};
