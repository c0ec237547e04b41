/*
 * Runs the first stage of an update from timer ticks. OnTimer starts the model-list job and polls
 * it under a wait popup, then looks for the card on each tick, releases the start button after a
 * delay, and calls LeaveMainScreen once the card's files are read. The screen object holds the
 * worker and the card data; the file-level variables hold the delay and the once-only marks
 * between ticks. The worker is given the screen's address, so it is stopped before the screen is
 * destroyed.
 */
#include "app/screens/start_screen.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/dialogs/message_box.h"
#include "app/dialogs/wait_popup.h"
#include "app/layout/start_layout.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/state/drive_scan.h"
#include "app/update/model_list_worker.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/top_bar.h"
#include "app/window/keep_awake.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "app/window/window_life.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "skin/blit.h"
#include "skin/container_routing.h"
#include "skin/screen_buffer.h"
#include "skin/xdc.h"

const char* const kMainCaption = "톨리베인";
const char* const kModelWaitLine1 = "서버에서 차량 정보를 받고 있습니다.";
const char* const kModelWaitLine2 = "잠시만 기다려 주십시오.";
const char* const kModelRetryLine2 = "서버 연결을 재시도 중입니다.";
const char* const kServerFailureText = "서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오.";
const char* const kNoCardText = "SD 카드가 인식되지 않았습니다.\n\nPC 다운로드만 가능합니다.";

namespace {

UI_MAIN* g_mainScreen = nullptr;
// The screen's process state, reset by ShowMainScreen.
uint64_t g_startDeadline = 0;   // 0: not armed yet
int g_lastDetection = -1;       // -1: not run since the screen was shown
int g_failureShown = 0;
// 1 while the warning of a missing card is still owed: OnCreate sets it, and the first warning
// clears it.
int g_noCardPending = 0;
int g_missingWayLogged = 0;     // the way on is not built yet: said once per showing

constexpr int kShown = UIBASE_VISIBLE | UIBASE_ENABLED;

}  // namespace

UI_MAIN::UI_MAIN() : DLG_BASE(UI_VIEW_MAIN) { ResetCardFlags(); }

UI_MAIN::~UI_MAIN() {
    // The job was started with this object as its argument, so it has to end before the members
    // go.
    StopWorker();
    UnloadImages();
    if (g_mainScreen == this) g_mainScreen = nullptr;
}

void UI_MAIN::StopWorker() {
    if (!m_worker) return;
    m_worker->Stop();
    m_worker.reset();
}

void UI_MAIN::UnloadImages() {
    m_busy.Unload();
    m_startImage.Unload();
    for (XBMP& image : m_topImages) image.Unload();
    m_cancelImage.Unload();
}

int UI_MAIN::OnCreate() {
    DLG_BASE::OnCreate();
    std::string program;
    if (plat::GetModuleFileName(&program)) ReadFileVersionValue("PrivateBuild", program.c_str());
    m_main.Init(this, 0, 0);
    m_main.SetKeepPressed(0);

    LoadSkinEntry(&m_busy, kMainBusyEntry, kMainBusyCell, kMainBusyCell);
    m_frameCount = m_busy.GetWidth() / kMainBusyCell;
    m_frame = 0;
    const LAYOUT_BOX& start = kMainStartBox;
    const LAYOUT_BOX& close = kFooterCloseBox;
    LoadSkinEntry(&m_startImage, start.entry, start.width, start.height);
    LoadSkinEntry(&m_cancelImage, close.entry, close.width, close.height);
    BuildTopBar(&m_top, this, m_topImages);

    m_main.DeleteAll();
    int at = m_main.AddItemAt(kMainStartButton, 0, kShown, start.x, start.y, start.width, start.height, nullptr, 15);
    if (at >= 0) UseThreeCellFace(&m_main, at, &m_startImage);
    at = m_main.AddItemAt(kMainCloseButton, 0, kShown, close.x, close.y, close.width, close.height, nullptr, 15);
    if (at >= 0) UseThreeCellFace(&m_main, at, &m_cancelImage);
    // Covers the footer's close as well as the start button, both held by m_main, until OnTimer
    // enables them; the top bar is a separate container and is left alone.
    m_main.SetActive(0);
    m_main.EnableAll(0);

    OnLayout();
    g_noCardPending = 1;
    return 1;
}

void UI_MAIN::OnClose() {
    UnloadImages();
    m_main.Destroy();
    m_top.Destroy();
}

void UI_MAIN::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    DrawSkinBackground(xdc, kSkinBandSelect, kSkinBodyStart);
    xdc->SetFontSize(20);
    xdc->SetTextColor(0xFF000000);
    m_main.PaintAll(xdc);
    m_top.PaintAll(xdc);
    CAppData* app = GetAppData();
    char text[32];
    snprintf(text, sizeof text, "ver. %d", app->m_programVersion);
    xdc->SetTextColor(0xFFFFFFFF);
    xdc->SetFontSize(15);
    RECT version = kVersionTextRect;
    xdc->DrawText(text, -1, &version, XDC_TEXT_VCENTER, 0);
    xdc->SetTextColor(0xFF0000FF);
    RECT mode = kModeTextRect;
    xdc->DrawText(app->m_mode, -1, &mode, XDC_TEXT_VCENTER, 0);
    DrawBusyAnimation(xdc);
}

// Moves on one cell per paint, not by the clock, so its pace is that of the repaints. With 5
// frames it shows 0 to 4 and wraps to 0.
void UI_MAIN::DrawBusyAnimation(XDC* xdc) {
    if (m_startEnabled || m_frameCount <= 0 || !m_busy.IsLoaded()) return;
    if (m_frame >= m_frameCount) m_frame = 0;
    m_busy.DrawCell(xdc, kMainBusyX, kMainBusyY, m_frame, 0, XBMP_DRAW_COPY, 0, 0);
    ++m_frame;
}

int UI_MAIN::OnCommand(int id, int code, void*) {
    if (code != UI_NOTIFY_CLICKED) return 0;
    switch (id) {
    case kMainStartButton:
        // The pictures load again when the screen is drawn next.
        UnloadImages();
        if (!GoOn(kWayChooseCar)) LogPrint("[main] start: the vehicle selection screen is not part of this build yet");
        RedrawAll();
        return 1;
    case kMainMinimiseButton:
        m_top.PaintDirty();
        MinimiseMainWindow();
        return 1;
    case kMainCloseButton:
        m_top.PaintDirty();
        ConfirmScreenExit(UI_VIEW_MAIN);
        RedrawAll();
        return 1;
    // Starts no detection itself: once the model list is here, OnTimer looks for the card on its
    // ticks anyway.
    case kMainRedetectButton:
        m_top.PaintDirty();
        RedrawAll();
        return 1;
    default:
        return 0;
    }
}

int UI_MAIN::OnLButtonDown(int x, int y, int) { return PressContainers(this, {&m_main, &m_top}, x, y); }

int UI_MAIN::OnLButtonUp(int x, int y, int) {
    if (ReleaseContainers(this, {&m_main, &m_top}, x, y) != kReleaseNoClick) return 1;
    RedrawAll();
    return 0;
}

// Ends the wait for the list, both for a finished job and for one that could not start. The list
// itself is the test of success: empty means failure, whatever the worker returned.
void UI_MAIN::OnWorkerEnded() {
    CloseWaitProgress();
    m_worker.reset();
    if (GetAppData()->m_modelList.GetCount() > 0 || g_failureShown) return;
    // Set before the box opens, because ticks go on behind it and would otherwise find no worker
    // and an empty list, and start the job anew.
    g_failureShown = 1;
    if (ShowMessageBox(kServerFailureText, kMainCaption, 0x10) != plat::ui::kIdOk) return;
    // Reached only on OK; any other answer leaves the screen up. The flag goes first so that later
    // ticks return at once, before the screens are closed and the program ends.
    g_bExitRequested = 1;
    StopKeepAwake();
    UI_FindView(0);
    QuitApplication(1);
}

void UI_MAIN::OnTimer() {
    if (g_bExitRequested || g_failureShown) return;
    UI_ViewCallScope self(this);
    CAppData* app = GetAppData();
    if (!m_worker && app->m_modelList.GetCount() == 0) {
        ShowWaitProgress();
        SetWaitProgressText(kModelWaitLine1, kModelWaitLine2, nullptr);
        m_worker.reset(new (std::nothrow) WorkerThread());
        if (!m_worker || !m_worker->Start(ModelListWorker, this)) {
            DebugLog("[main] the model-list job cannot start");
            OnWorkerEnded();
        }
        return;
    }
    if (m_worker) {
        if (m_worker->IsFinished()) {
            OnWorkerEnded();
            if (g_bExitRequested || !self.Alive() || !IsOpen()) return;
        } else if (m_worker->GetResult() == kModelListRetryResult) {
            SetWaitProgressText(kModelWaitLine1, kModelRetryLine2, nullptr);
        }
        // While the job runs the card is looked for only once. The tick that ends the job also
        // stops here, and the card steps start with the next one.
        if (g_lastDetection == -1) g_lastDetection = DetectCard() ? 1 : 0;
        return;
    }

    // The model list is here: the card.
    g_lastDetection = DetectCard() ? 1 : 0;
    if (!g_lastDetection && m_startEnabled && g_noCardPending) {
        g_noCardPending = 0;
        const int answer = ShowMessageBox(kNoCardText, kMainCaption, 0x10);
        // Ticks went on while the box was up; the screen may be gone since.
        if (answer == plat::ui::kIdOk || !self.Alive() || !IsOpen()) return;
    }
    const uint64_t now = plat::GetTickCount64();
    // The first tick with a list arms the delay. Armed at 10000 ms, the deadline is 15000: the
    // first tick past that enables the buttons, and the tick after it is the earliest to warn of a
    // missing card, since the warning needs m_startEnabled.
    if (g_startDeadline == 0) {
        g_startDeadline = now + kMainStartDelayMs;
        m_main.SetActive(0);
        m_main.EnableAll(0);
    } else if (now > g_startDeadline) {
        m_main.SetActive(1);
        m_main.EnableAll(1);
        m_startEnabled = 1;
    }
    if (ReadSdCardInfo(&m_card)) {
        g_bSdCardRead = 1;
        // Stays set: if LeaveMainScreen finds no screen to go on to, it is tried again on later
        // ticks, with g_missingWayLogged keeping the log to one line.
        m_leave = 1;
        g_bSdModelMatched = m_card.modelMatched;
    }
    if (m_leave) LeaveMainScreen();   // nothing of the screen is used after this
    RedrawAll();
}

// The result is DetectSdCard's alone; the rows only follow the scan. An empty card root ends the
// loop at once and leaves -1, and if several rows match, the last wins.
bool UI_MAIN::DetectCard() {
    const bool found = DetectSdCard();
    m_chosenDriveRow = -1;
    const int rows = AddDriveRows(&m_driveRows);
    const char* card = GetAppData()->m_sdRoot;
    for (int i = 0; i < rows && card[0]; ++i) {
        char root[16];
        if (GetDriveRowRoot(&m_driveRows, i, root, sizeof root) && strcmp(root, card) == 0) m_chosenDriveRow = i;
    }
    return found;
}

void ShowMainScreen() {
    RegisterModelPictures();
    if (!g_mainScreen) {
        g_mainScreen = new (std::nothrow) UI_MAIN();
        if (!g_mainScreen) return;
    }
    UI_MAIN* screen = g_mainScreen;
    // The job writes the list: it is stopped before the list goes.
    screen->StopWorker();
    GetAppData()->m_modelList.ClearModelList();
    g_startDeadline = 0;
    g_bExitRequested = 0;
    g_lastDetection = -1;
    g_failureShown = 0;
    g_missingWayLogged = 0;
    // The object may be one shown before, with its button already enabled; the delay has to run
    // again.
    screen->m_startEnabled = 0;
    screen->Open(nullptr);
    screen->Show(nullptr);
}

void LeaveMainScreen() {
    // Copied first, since they are needed after the screen has gone. With no card read the screen
    // closes and nothing follows.
    const bool read = g_bSdCardRead != 0, matched = g_bSdModelMatched != 0;
    const int way = matched ? kWayCarKnown : kWayChooseCar;
    if (read && !CanGoOn(way)) {
        // Nothing to go on to in this build: the start screen stays.
        if (!g_missingWayLogged) {
            g_missingWayLogged = 1;
            LogPrint("[main] the card was read (%s); the %s screen is not part of this build yet",
                     matched ? "its model is in the list" : "its model is not in the list",
                     matched ? "vehicle information" : "vehicle selection");
        }
        return;
    }
    // The order matters: the pointer is cleared so that GetMainScreen does not hand out a closing
    // screen, the job is stopped while its screen still exists, and only then is the view closed
    // and destroyed. GoOn comes after that.
    if (UI_MAIN* screen = g_mainScreen) {
        g_mainScreen = nullptr;
        screen->StopWorker();
        screen->Close();
        UI_DestroyView(screen);
    }
    if (read) GoOn(way);
    InvalidateScreen(nullptr);
    UpdateScreen();
}

UI_MAIN* GetMainScreen() { return g_mainScreen; }

int ReadFileVersionValue(const char* key, const char* path) { return GetVersionResourceInt(path, key); }

// Clears g_noCardPending as well, which ShowMainScreen leaves to OnCreate. A job still running is
// stopped by the destructor.
void ResetMainScreenForTesting() {
    if (UI_MAIN* screen = g_mainScreen) {
        g_mainScreen = nullptr;
        if (screen->IsOpen()) screen->Close();
        UI_DestroyView(screen);
    }
    g_startDeadline = 0;
    g_bExitRequested = 0;
    g_lastDetection = -1;
    g_failureShown = 0;
    g_noCardPending = 0;
    g_missingWayLogged = 0;
    ResetCardFlags();
}
