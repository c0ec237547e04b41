#pragma once
// The updater's one top-level window: 900 x 600, undecorated, centred. It draws and
// hit-tests nothing itself: every paint, tick, mouse and key event goes to the active
// screen of the view registry through the shell functions below, which also keep the
// press state, the UI timer (id 7070, 250 ms) and the busy hold. The title strip is
// the window's drag handle; a hidden click sequence in the two bottom corners
// switches the staging mode. UI thread only.
#include "app/layout/window_layout.h"
#include "platform/ui/ui.h"
#include "skin/gdi.h"

class CMainWindow : public plat::ui::WindowHandler {
public:
    CMainWindow() = default;
    ~CMainWindow();
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Makes the window (class TOLLIVANEDUNMERE, title "Tollivane Dunmere") and runs
    // the creation step of the start-up (OnMainWindowCreate). Hidden until shown.
    bool Create(plat::ui::Ui* ui);
    HWND GetHwnd() const { return hwnd_; }
    // Destroys the window; its destroy step runs once.
    void DestroyWindow();

    void OnPaint(HWND) override;
    void OnMouseButton(HWND, plat::ui::MouseButton button, bool down, unsigned flags, int x, int y) override;
    void OnMouseMove(HWND, unsigned flags, int x, int y) override;
    void OnMouseWheel(HWND, unsigned flags, int delta, int x, int y) override;
    void OnKey(HWND, int key, bool down) override;
    void OnChar(HWND, unsigned codepoint) override;
    void OnTimer(HWND, unsigned id) override;
    void OnActivate(HWND, bool active) override;
    bool OnCloseRequest(HWND) override;
    void OnDestroy(HWND) override;

    // Sees every key first: Tab and Enter typed into an edit box also go to the
    // active screen.
    static void PreTranslateKey(void* context, HWND focus, int key, bool down);

private:
    plat::ui::Ui* ui_ = nullptr;
    HWND hwnd_ = 0;
    int leftCorner_ = 0;
    int rightCorner_ = 0;
};

constexpr const char* kMainWindowClass = "TOLLIVANEDUNMERE";
constexpr const char* kMainWindowTitle = "Tollivane Dunmere";
// The class of the native edit boxes over the screens, and how much of a class name
// is read.
constexpr const char* kEditClass = "Edit";
constexpr int kClassNameLength = 64;
constexpr int kMainWindowWidth = kLayoutWindowWidth;
constexpr int kMainWindowHeight = kLayoutWindowHeight;
constexpr unsigned kUiTimerId = 7070;
constexpr int kUiTimerPeriodMs = 250;
// Client rectangles (right and bottom excluded).
constexpr RECT kTitleStripRect = kTitleStripArea;
constexpr RECT kLeftGestureRect{18, 560, 110, 585};
constexpr RECT kRightGestureRect{770, 560, 890, 585};
constexpr int kGestureClicks = 10;
// A press released within this many pixels of where it went down counts as a click
// at the down point.
constexpr int kClickSlop = 5;

// (0, 0, 900, 600).
void GetMainWindowRect(RECT* out);
const char* GetAppTitle();

// Paints the active screen into the back buffer and the window.
void PaintMainWindow(HDC dc);
// PaintMainWindow, unless the program quits.
void RedrawAll();
// What lies over the back buffer's picture (the web bar's page) paints again with a
// full repaint: its owner registers how (nullptr for nothing).
void SetFullRepaintHook(void (*hook)());

// The routers; the flags carry plat::ui::kMouseLeft (bit 1) and kMouseRight (bit 2).
void RouteButtonDown(unsigned flags, int x, int y);
void RouteButtonUp(unsigned flags, int x, int y);
void RouteMouseMove(unsigned flags, int x, int y);
void RouteMouseWheel(unsigned flags, int delta, int x, int y);
void RouteChar(unsigned character);
void RouteKeyDown(int key);
void RouteKeyUp(int key);

// The UI timer. A period of 0 means the stored one.
void StartUiTimer(int period);
void StopUiTimer();
void SetUiTimerPeriod(int ms);
int GetUiTimerPeriod();
unsigned GetUiTimerId();
void OnUiTimerPre();
void OnUiTimerTick();
// Holds the screens' timer work for that many seconds of ticks; returns the ticks.
int SetBusyTicks(int seconds);
int GetBusyTicks();

// The shell's state back to its start (tests).
void ResetMainWindowStateForTesting();
