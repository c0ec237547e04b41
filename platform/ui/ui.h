#pragma once
// The window system as the program sees it: top-level windows with a pixel surface
// each, input, timers, posting to the UI thread and modal loops. One backend is
// chosen once at start (GTK for the program, headless for tests) and reached
// through GetUi(). Everything here runs on the UI thread except Post().
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/types.h"
#include "platform/ui/geometry.h"

using HWND = uint32_t;  // 0 = no window
// The two words a window message carries, and its answer.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

namespace plat::ui {

// Key codes handed to OnKey, in the numbering the screens are written against.
enum KeyCode : int {
    kKeyBack = 8, kKeyTab = 9, kKeyReturn = 13, kKeyShift = 16, kKeyControl = 17,
    kKeyMenu = 18, kKeyEscape = 27, kKeySpace = 32, kKeyPageUp = 33, kKeyPageDown = 34,
    kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
    kKeyDown = 40, kKeyDelete = 46, kKeyF1 = 112, kKeyF5 = 116, kKeyF12 = 123,
    // '0'..'9' and 'A'..'Z' stand for themselves.
};

// Mouse flag bits handed with mouse events.
enum MouseFlags : unsigned { kMouseLeft = 0x1, kMouseRight = 0x2 };
enum MouseButton : int { kButtonLeft = 1, kButtonRight = 2 };

enum ShowState : int { kHide = 0, kShow = 1, kMinimize = 2, kRestore = 3 };

// Standard message box: type bits and answers.
enum MessageBoxType : unsigned { kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNo = 0x4 };
// The icon of the box: one value of the bits under kMbIconMask; none draws no icon.
enum MessageBoxIcon : unsigned {
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbIconMask = 0xF0,
};
enum DialogResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };
// RunModal's answer when the loop ended without EndModal (program quitting, or a
// headless test that scripted no answer).
constexpr int kModalAborted = -1;

// The owner's side of a window. Coordinates are client pixels.
class WindowHandler {
public:
    // The update region needs drawing: copy the pixels with CopyToWindow.
    virtual void OnPaint(HWND) {}
    virtual void OnMouseButton(HWND, MouseButton, bool /*down*/, unsigned /*flags*/, int /*x*/, int /*y*/) {}
    virtual void OnMouseMove(HWND, unsigned /*flags*/, int /*x*/, int /*y*/) {}
    // delta is +120 per notch away from the user.
    virtual void OnMouseWheel(HWND, unsigned /*flags*/, int /*delta*/, int /*x*/, int /*y*/) {}
    // A held key gives one down and one up; repeats are not delivered.
    virtual void OnKey(HWND, int /*key*/, bool /*down*/) {}
    virtual void OnChar(HWND, unsigned /*codepoint*/) {}
    virtual void OnTimer(HWND, unsigned /*id*/) {}
    virtual void OnActivate(HWND, bool /*active*/) {}
    // The user asked to close; true lets the window be destroyed.
    virtual bool OnCloseRequest(HWND) { return true; }
    virtual void OnDestroy(HWND) {}
    // A window message sent or posted to the window (window_messages.h); the answer
    // of one that was sent.
    virtual LRESULT OnMessage(HWND, UINT /*message*/, WPARAM, LPARAM) { return 0; }

protected:
    ~WindowHandler() = default;
};

struct WindowSpec {
    const char* className = "";
    const char* title = "";
    int x = 0, y = 0;          // screen position unless centred
    int width = 0, height = 0; // client size
    bool centre = true;
    HWND owner = 0;            // kept above its owner
    WindowHandler* handler = nullptr;
};

using TimerProc = void (*)(void* context, unsigned id);
// Sees a key before the window it is meant for: `focus` is the window with the
// keyboard focus (a top-level, or a child control such as an edit box).
using KeyFilter = void (*)(void* context, HWND focus, int key, bool down);

class Ui {
public:
    virtual ~Ui() = default;

    // Loop. Run returns the code given to Quit.
    virtual bool IsUiThread() = 0;
    virtual int Run() = 0;
    virtual void Quit(int code) = 0;
    virtual void DispatchPending() = 0;
    virtual void RunFor(DWORD ms) = 0;
    // Any thread: runs `work` on the UI thread, in posting order.
    virtual void Post(std::function<void()> work) = 0;
    // Runs a nested loop until EndModal(window) and returns its result.
    virtual int RunModal(HWND window) = 0;
    virtual void EndModal(HWND window, int result) = 0;

    // Windows. Undecorated top-level windows; a new one is hidden until shown.
    virtual HWND CreateWindow(const WindowSpec& desc) = 0;
    virtual void DestroyWindow(HWND window) = 0;
    virtual bool IsWindow(HWND window) = 0;
    virtual HWND FindWindow(const char* className, const char* title) = 0;
    virtual void ShowWindow(HWND window, ShowState state) = 0;
    virtual void BringToFront(HWND window) = 0;
    virtual void EnableWindow(HWND window, bool enable) = 0;
    virtual bool IsWindowEnabled(HWND window) = 0;
    // Screen position and client size.
    virtual bool GetWindowRect(HWND window, RECT* out) = 0;
    virtual void MoveWindow(HWND window, int x, int y) = 0;
    // Lets the user move the window with the button that is held now.
    virtual void BeginMoveDrag(HWND window) = 0;
    virtual void GetScreenSize(int* width, int* height) = 0;

    // The window's surface. Copies the source rectangle (exclusive right/bottom) of
    // 24-bit top-down rows (bytes B, G, R) to (dstX, dstY), clipped to both.
    virtual void CopyToWindow(HWND window, const uint8_t* const* rows, int srcWidth,
                              int srcHeight, const RECT& src, int dstX, int dstY) = 0;
    // One pixel of what the window shows, as 0x00RRGGBB; false outside it.
    virtual bool ReadWindowPixel(HWND window, int x, int y, uint32_t* rgb) = 0;
    // Adds to the update region (null: all of it); painting follows from the loop.
    virtual void Invalidate(HWND window, const RECT* rect) = 0;
    // Runs OnPaint at once when the update region is not empty.
    virtual void UpdateWindow(HWND window) = 0;
    virtual bool GetUpdateRect(HWND window, RECT* out) = 0;

    // Mouse capture: the captured window gets every mouse event.
    virtual void SetCapture(HWND window) = 0;
    virtual void ReleaseCapture() = 0;
    virtual HWND GetCapture() = 0;

    // Window timers fire OnTimer(window, id) every `ms`; setting an id again restarts
    // it. Window-less timers call `proc` with a fresh id. Kill with (0, id) for those.
    virtual unsigned SetTimer(HWND window, unsigned id, unsigned ms) = 0;
    virtual unsigned SetCallbackTimer(unsigned ms, TimerProc proc, void* context) = 0;
    virtual bool KillTimer(HWND window, unsigned id) = 0;

    // Keyboard focus: the window that gets the keys now, 0 when none of ours has it.
    virtual HWND GetFocus() = 0;
    // The class name the window was made with, cut to fit `size` bytes with its zero.
    virtual bool GetClassName(HWND window, char* out, int size) = 0;
    // One filter sees every key first (repeats dropped, as for OnKey); the focused
    // window still gets the key afterwards. Null removes it.
    virtual void SetKeyFilter(KeyFilter filter, void* context) = 0;

    // The system's standard message box, its buttons in the program's language
    // whatever the locale; returns a DialogResult.
    virtual int MessageBox(HWND owner, const char* text, const char* caption, unsigned type) = 0;

    // The window's handler hears the message at once (OnMessage) and its answer is
    // returned; 0 for a window that is not there. window_messages.h builds on these.
    virtual LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Every top-level window there is, in the order they were made.
    virtual std::vector<HWND> TopLevelWindows() = 0;
};

// The backend in use; set once at start (null clears it).
void SetUi(Ui* ui);
Ui* GetUi();

// For the backends: a window's class name into a fixed buffer of `size` bytes, cut at
// a character boundary.
void CopyClassName(const char* name, size_t length, char* out, int size);

// Registers the backend's loop with the message pump of platform/message_pump.h.
void RegisterMessagePump(Ui* ui);

}  // namespace plat::ui
