#include "app/window/main_window.h"

#include <atomic>

#include <cstdlib>
#include <cstring>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/window/exit_confirm.h"
#include "app/window/window_life.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/view_registry.h"

namespace {

unsigned g_timerId = kUiTimerId;
int g_timerPeriod = kUiTimerPeriodMs;
int g_busyTicks = 0;
// The screen that took the routed left press, until its release: the release and
// the moves reach that screen only, whatever a key did to the press state meanwhile
// (Enter moves it to the screen the key went down on).
UI_VW* g_mousePressedView = nullptr;

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

plat::ui::Ui* Ui() { return plat::ui::GetUi(); }

const char* ScreenName(int id) {
    switch (id) {
    case UI_VIEW_MAIN: return "UI_MAIN";
    case UI_VIEW_CAR_INFO: return "DLG_CAR_INFO";
    case UI_VIEW_CAR_SELECT: return "DLG_CAR_SELECT";
    case UI_VIEW_FINI: return "UI_FINI";
    default: return nullptr;
    }
}

bool IsPopup(const UI_VW* view) {
    return view && (view->GetId() == UI_VIEW_WAIT_PROGRESS || view->GetId() == UI_VIEW_MSG);
}

// The screen a popup stands on: its parent while that is open, else the main screen.
// A view that is no popup is its own.
UI_VW* ScreenUnderPopups(UI_VW* view) {
    for (int depth = 0; IsPopup(view) && depth < 8; ++depth) {
        UI_VW* below = view->GetParent();
        if (!below || !UI_IsLiveView(below) || !below->IsOpen()) below = UI_GetMainView();
        if (below == view) return nullptr;
        view = below;
    }
    return IsPopup(view) ? nullptr : view;
}

}  // namespace

// ---- the window ----

CMainWindow::~CMainWindow() { DestroyWindow(); }

bool CMainWindow::Create(plat::ui::Ui* ui) {
    if (!ui || hwnd_) return false;
    ui_ = ui;
    plat::ui::WindowSpec desc;
    desc.className = kMainWindowClass;
    desc.title = kMainWindowTitle;
    desc.width = kMainWindowWidth;
    desc.height = kMainWindowHeight;
    desc.centre = true;
    desc.handler = this;
    hwnd_ = ui->CreateWindow(desc);
    if (!hwnd_) return false;
    ui->SetKeyFilter(&CMainWindow::PreTranslateKey, this);
    OnMainWindowCreate(hwnd_);
    return true;
}

void CMainWindow::DestroyWindow() {
    if (!hwnd_ || !ui_) return;
    HWND hwnd = hwnd_;
    ui_->SetKeyFilter(nullptr, nullptr);
    // OnDestroy comes from the platform while the window goes.
    ui_->DestroyWindow(hwnd);
    hwnd_ = 0;
}

void CMainWindow::OnPaint(HWND) { PaintMainWindow(nullptr); }

void CMainWindow::OnMouseButton(HWND, plat::ui::MouseButton button, bool down, unsigned flags, int x, int y) {
    if (button == plat::ui::kButtonRight) {
        if (Inside(kTitleStripRect, x, y)) return;
        if (down)
            RouteButtonDown(flags | plat::ui::kMouseRight, x, y);
        else
            RouteButtonUp(flags | plat::ui::kMouseRight, x, y);
        return;
    }
    if (!down) {
        if (ui_ && ui_->GetCapture() == hwnd_) ui_->ReleaseCapture();
        RouteButtonUp(flags | plat::ui::kMouseLeft, x, y);
        return;
    }
    if (Inside(kTitleStripRect, x, y)) {
        // The system moves the window; no screen sees the press.
        if (ui_) ui_->BeginMoveDrag(hwnd_);
        return;
    }
    if (Inside(kLeftGestureRect, x, y)) ++leftCorner_;
    if (Inside(kRightGestureRect, x, y)) ++rightCorner_;
    if (leftCorner_ >= kGestureClicks && rightCorner_ >= kGestureClicks) {
        leftCorner_ = rightCorner_ = 0;
        ToggleStagingMode();
    }
    if (ui_) ui_->SetCapture(hwnd_);
    RouteButtonDown(flags | plat::ui::kMouseLeft, x, y);
}

void CMainWindow::OnMouseMove(HWND, unsigned flags, int x, int y) { RouteMouseMove(flags, x, y); }

void CMainWindow::OnMouseWheel(HWND, unsigned flags, int delta, int x, int y) { RouteMouseWheel(flags, delta, x, y); }

void CMainWindow::OnKey(HWND, int key, bool down) {
    if (down)
        RouteKeyDown(key);
    else
        RouteKeyUp(key);
}

void CMainWindow::PreTranslateKey(void* context, HWND focus, int key, bool down) {
    auto* self = static_cast<CMainWindow*>(context);
    if (!self || !self->ui_ || (key != plat::ui::kKeyTab && key != plat::ui::kKeyReturn)) return;
    // An edit box keeps its keys; Tab and Enter reach the active screen as well.
    char name[kClassNameLength + 1];
    if (!self->ui_->GetClassName(focus, name, sizeof name) || std::strcmp(name, kEditClass) != 0) return;
    if (down)
        RouteKeyDown(key);
    else
        RouteKeyUp(key);
}

void CMainWindow::OnChar(HWND, unsigned codepoint) { RouteChar(codepoint); }

void CMainWindow::OnTimer(HWND, unsigned) {
    OnUiTimerPre();
    OnUiTimerTick();
}

void CMainWindow::OnActivate(HWND, bool active) {
    if (active) RedrawAll();
}

bool CMainWindow::OnCloseRequest(HWND) {
    // A popup over a screen (the wait popup during a fetch or a card step, the notice
    // popup) leaves the close to that screen: it asks, and its exit waits for the card.
    UI_VW* screen = ScreenUnderPopups(UI_GetActive());
    int id = screen ? screen->GetId() : 0;
    const char* name = ScreenName(id);
    EXIT_REPORT report;
    if (!name || !MakeExitReport(id, true, &report)) return true;   // closes at once
    LogPrint("UI_GetActive() : %s", name);
    DebugLog("UI_GetActive() : %s", name);
    // On Yes the exit path has destroyed the window already; on No it stays.
    ConfirmExitWithReportResult(report);
    return false;
}

void CMainWindow::OnDestroy(HWND) {
    hwnd_ = 0;
    OnMainWindowDestroy();
}

// ---- the shell ----

void GetMainWindowRect(RECT* out) {
    if (out) *out = RECT{0, 0, kMainWindowWidth, kMainWindowHeight};
}

const char* GetAppTitle() { return kMainWindowTitle; }

void PaintMainWindow(HDC dc) {
    if (!PrepareScreenDC(dc)) return;
    UI_VW* active = UI_GetActive();
    // The notice popup too: without a window of its own it is drawn here or never, and
    // one that was never drawn takes no input.
    if (active && active->GetId() > 0) UI_SendPaint(active);
    FlushScreen();
    ReleaseScreenDC();
}

namespace {
std::atomic<void (*)()> g_fullRepaintHook{nullptr};
}  // namespace

void SetFullRepaintHook(void (*hook)()) { g_fullRepaintHook.store(hook); }

void RedrawAll() {
    if (IsQuitRequested()) return;
    PaintMainWindow(nullptr);
    if (void (*hook)() = g_fullRepaintHook.load()) hook();
}

void RouteButtonDown(unsigned flags, int x, int y) {
    UI_VW* active = UI_GetActive();
    if (!(flags & plat::ui::kMouseLeft) || !active) return;
    CAppData* d = GetAppData();
    d->m_pPressedView = active;
    d->m_pressWord = 1;
    g_mousePressedView = active;
    d->m_downX = d->m_lastX = x;
    d->m_downY = d->m_lastY = y;
    d->m_moveDistance = 0;
    UI_SendLButtonDown(active, x, y, static_cast<int>(flags));
}

void RouteButtonUp(unsigned flags, int /*x*/, int /*y*/) {
    UI_VW* target = UI_GetActive();
    if (!target) target = UI_GetMainView();
    CAppData* d = GetAppData();
    UI_VW* pressed = g_mousePressedView;
    if (!(flags & plat::ui::kMouseLeft)) return;
    g_mousePressedView = nullptr;
    if (!target || target != pressed) return;
    if (d->m_pPressedView == target) d->m_pPressedView = nullptr;
    int ux = d->m_lastX, uy = d->m_lastY;
    if (d->m_moveDistance < kClickSlop) {
        ux = d->m_downX;
        uy = d->m_downY;
    }
    UI_SendLButtonUp(target, ux, uy, static_cast<int>(flags));
}

void RouteMouseMove(unsigned flags, int x, int y) {
    UI_VW* active = UI_GetActive();
    CAppData* d = GetAppData();
    if (!active || !(flags & plat::ui::kMouseLeft) || active != g_mousePressedView) return;
    d->m_lastX = x;
    d->m_lastY = y;
    int dx = std::abs(x - d->m_downX), dy = std::abs(y - d->m_downY);
    d->m_moveDistance = dx > dy ? dx : dy;
    UI_SendMouseMove(active, x, y, static_cast<int>(flags));
}

void RouteMouseWheel(unsigned flags, int delta, int x, int y) {
    UI_SendMouseWheel(UI_GetActive(), static_cast<int>(flags), delta, x, y);
}

void RouteChar(unsigned character) { UI_SendChar(UI_GetActive(), character); }

void RouteKeyDown(int key) {
    CAppData* d = GetAppData();
    d->m_pPressedView = nullptr;
    UI_VW* active = UI_GetActive();
    if (!active) return;
    d->m_pPressedView = active;
    d->m_pressWord = key;
    UI_SendKeyDown(active, key);
}

void RouteKeyUp(int key) {
    CAppData* d = GetAppData();
    UI_VW* active = UI_GetActive();
    if (!active) {
        d->m_pPressedView = nullptr;
        return;
    }
    if (active->GetId() == UI_VIEW_SPLASH || active != d->m_pPressedView || key != d->m_pressWord) return;
    d->m_pPressedView = nullptr;
    UI_SendKeyUp(active, key);
}

void StartUiTimer(int period) {
    if (period <= 0) period = g_timerPeriod;
    HWND main = GetMainWnd();
    if (!Ui() || !main) return;
    unsigned id = Ui()->SetTimer(main, g_timerId, static_cast<unsigned>(period));
    if (id) g_timerId = id;
}

void StopUiTimer() {
    if (IsQuitRequested()) return;
    HWND main = GetMainWnd();
    if (Ui() && main) Ui()->KillTimer(main, g_timerId);
}

void SetUiTimerPeriod(int ms) {
    // A period of 0 would make the busy hold divide by zero.
    if (ms <= 0 || ms == g_timerPeriod) return;
    StopUiTimer();
    g_timerPeriod = ms;
    StartUiTimer(ms);
    SetTimerPeriod(ms);
}

int GetUiTimerPeriod() { return g_timerPeriod; }

unsigned GetUiTimerId() { return g_timerId; }

void OnUiTimerPre() {}

void OnUiTimerTick() {
    if (IsQuitRequested()) return;
    if (g_busyTicks > 0) {
        --g_busyTicks;
        return;
    }
    IncTickCounter();
    HWND main = GetMainWnd();
    // A left button held down on the window pauses the screens' timers.
    if (main && Ui() && Ui()->GetCapture() == main) return;
    UI_VW* active = UI_GetActive();
    if (active && active->GetId() > 0) UI_SendTimer(active);
}

int SetBusyTicks(int seconds) {
    long long ticks = static_cast<long long>(seconds) * 1000 / g_timerPeriod;
    if (ticks < 0) ticks = 0;
    if (ticks > 0x7FFFFFFF) ticks = 0x7FFFFFFF;
    g_busyTicks = static_cast<int>(ticks);
    return g_busyTicks;
}

int GetBusyTicks() { return g_busyTicks; }

void ResetMainWindowStateForTesting() {
    g_timerId = kUiTimerId;
    g_timerPeriod = kUiTimerPeriodMs;
    g_busyTicks = 0;
    g_mousePressedView = nullptr;
}
