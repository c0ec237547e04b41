#include "app/window/window_life.h"

#include <atomic>
#include <memory>

#include "app/widgets/app_skin.h"
#include "app/window/keep_awake.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "base/system.h"
#include "skin/font_engine.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/xdc.h"
#include "transfer/transfer_control.h"

int g_bExitRequested = 0;

namespace {

// The window shown before any screen is built: the skin's start background.
class BackgroundView : public UI_VW {
public:
    BackgroundView() : UI_VW(1) { SetRect(0, 0, kMainWindowWidth, kMainWindowHeight); }
    void OnClose() override {}
    void OnPaint() override {
        XDC* xdc = GetScreenXDC();
        if (!xdc) return;
        RECT all{0, 0, kMainWindowWidth, kMainWindowHeight};
        xdc->FillRect(&all, 0xFF382923);
        DrawSkinBackground(xdc, kSkinBandSelect, kSkinBodyStart);
    }
};

std::unique_ptr<CMainWindow> g_mainWindow;
BackgroundView* g_background = nullptr;
// The UI is the platform's current one (plat::ui::GetUi); this says whether start-up
// has it and exit has not yet let it go, so that a later process's message never
// reaches a window system that is going away.
std::atomic<bool> g_uiOpen{false};

void DropBackground() {
    if (!g_background) return;
    BackgroundView* view = g_background;
    g_background = nullptr;
    if (UI_GetMainView() == view) UI_SetMainView(nullptr);
    if (UI_GetActive() == view) UI_SetActive(nullptr);
    view->Close();
    UI_DestroyView(view);
}

}  // namespace

CMainWindow* MakeMainWindowObject() {
    g_mainWindow = std::make_unique<CMainWindow>();
    return g_mainWindow.get();
}

CMainWindow* GetMainWindowObject() { return g_mainWindow.get(); }

void ReleaseMainWindowObject() { g_mainWindow.reset(); }

void DestroyMainWindow() {
    if (g_mainWindow) g_mainWindow->DestroyWindow();
}

plat::ui::Ui* GetOpenUi() { return g_uiOpen.load() ? plat::ui::GetUi() : nullptr; }

void SetUiOpen(bool open) { g_uiOpen.store(open); }

int OnMainWindowCreate(HWND hwnd) {
    SetMainWnd(hwnd);
    CreateBackBuffer(kMainWindowWidth, kMainWindowHeight, kMainWindowWidth, kMainWindowHeight, 0);
    if (!GoOn(kWayFirstScreen)) {
        // No screen in this build: the skin's background, and the window can be closed.
        g_background = new BackgroundView();
        g_background->Open(nullptr);
        UI_SetMainView(g_background);
        UI_SetActive(g_background);
    }
    return 1;
}

int AfterMainWindowCreate() {
    LoadUiFonts();
    RedrawAll();
    InvalidateScreen(nullptr);
    UpdateScreen();
    StartUiTimer(0);
    return 1;
}

void OnMainWindowDestroy() {
    StopKeepAwake();
    SetQuitFlag(1);
    StopAllThreads();
    StopUiTimer();
    StopKeepAwake();
    UI_FindView(0);
    DropBackground();
    DestroyBackBuffer();
    ReleaseFonts();
    SetMainWnd(0);
    if (plat::ui::Ui* ui = GetOpenUi()) ui->Quit(0);
}

void QuitApplication(int quitValue) {
    StopUiTimer();
    SetQuitFlag(quitValue);
    DestroyMainWindow();
}

void ResetWindowLifeForTesting() {
    DestroyMainWindow();
    g_mainWindow.reset();
    DropBackground();
    g_uiOpen.store(false);
}
