#include "app/window/exit_confirm.h"

#include "app/state/app_data.h"
#include "app/state/run_outcome.h"
#include "app/update/svapi.h"
#include "app/window/keep_awake.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "skin/ui_view.h"
#include "transfer/crc_cache.h"
#include "transfer/http_request.h"
#include "transfer/transfer_control.h"

const char* const kExitReportCancelled = "The user canceled the download.";
const char* const kExitReportFinished = "I'm ok";
const char* const kExitReportFailed = "The update failed.";

namespace {

const char kQuestionText[] = "톨리베인을 종료하시겠습니까?";
const char kQuestionCaption[] = "톨리베인";

EXIT_WINDOW_HOOKS g_hooks;   // UI thread only
void (*g_finishStep)() = nullptr;
bool g_leaving = false;      // a question is open or the exit runs

void SetBusy(int ticks) {
    if (g_hooks.setBusyTicks) g_hooks.setBusyTicks(ticks);
}

bool UserSaysYes() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui) {
        // Without a window system nobody can answer: the program stays.
        DebugLog("[exit] no window system for the exit question");
        return false;
    }
    HWND owner = g_hooks.mainWindow ? g_hooks.mainWindow() : 0;
    return ui->MessageBox(owner, kQuestionText, kQuestionCaption, plat::ui::kMbYesNo | plat::ui::kMbIconQuestion) ==
           plat::ui::kIdYes;
}

// The report and the session query; their answers do not matter, a failure does not
// stop the exit, and the bound keeps a silent server from holding it.
void SendExitRequests(const EXIT_REPORT& report) {
    ScopedRequestTimeout bound(kExitRequestTimeoutMs);
    if (report.code != -1) NAVI_SVAPI_DOWNLOADED_RESULT(report.code, report.message);
    if (!report.token.empty()) NAVI_SVAPI_SESSION_GET(report.token);
}

// Everything after the requests. Every step is harmless when it ran before or when
// no window exists yet.
void Leave() {
    StopKeepAwake();
    SetQuitFlag(1);
    StopAllThreads();
    // The download thread stores CRCs and saves the cache as it goes: the cache is
    // saved here only once that thread has ended.
    if (IsWorkerRunning(WORKER_SLOT_DOWNLOAD)) {
        DebugLog("[exit] the download thread is still running: the CRC cache is not saved");
        LogPrint("[exit] the download thread is still running: the CRC cache is not saved");
    } else if (GetCrcCache().IsDirty()) {
        GetCrcCache().SaveCacheIfDirty();
    }
    if (g_hooks.closeScreens) g_hooks.closeScreens();
    if (g_hooks.stopUiTimer) g_hooks.stopUiTimer();
    if (g_hooks.destroyMainWindow) g_hooks.destroyMainWindow();
}

bool RunExit(const EXIT_REPORT* report, bool ask) {
    // A second way out while the first one is under way, or once the program quits.
    if (g_leaving || IsQuitRequested()) return false;
    g_leaving = true;
    SetBusy(kExitBusyTicks);
    bool yes = !ask || UserSaysYes();
    if (yes) {
        // Nothing may still write the card once the program has left.
        if (g_finishStep) g_finishStep();
        DebugLog("[exit] leaving (report %d)", report ? report->code : -1);
        if (report) SendExitRequests(*report);
        Leave();
    }
    SetBusy(0);
    g_leaving = false;
    return yes;
}

}  // namespace

bool MakeExitReport(int screenId, bool windowClose, EXIT_REPORT* report) {
    EXIT_REPORT r;
    switch (screenId) {
    case UI_VIEW_MAIN:
    case UI_VIEW_CAR_SELECT:
        r.code = -1;
        r.message = kExitReportCancelled;
        break;
    case UI_VIEW_CAR_INFO:
        // The download done and the card step failed: nobody cancelled anything.
        r.code = 0;
        r.message = CardStepFailed() ? kExitReportFailed : kExitReportCancelled;
        break;
    case UI_VIEW_FINI:
        // "I'm ok" only after a run that went well, or that only downloaded.
        if (GetFinishOutcome() == kFinishFailure || GetFinishOutcome() == kFinishDownloadIncomplete) {
            r.code = 0;
            r.message = kExitReportFailed;
        } else {
            r.code = 1;
            r.message = kExitReportFinished;
        }
        break;
    case UI_VIEW_SPLASH:
        if (windowClose) return false;
        r.code = -1;
        r.message = kExitReportCancelled;
        break;
    default:
        return false;
    }
    r.token = GetAppData()->m_accessToken;
    r.ask = true;
    if (report) *report = r;
    return true;
}

void SetExitWindowHooks(const EXIT_WINDOW_HOOKS& hooks) { g_hooks = hooks; }

void ClearExitWindowHooks() { g_hooks = EXIT_WINDOW_HOOKS(); }

void SetExitStepHook(void (*finishStep)()) { g_finishStep = finishStep; }

void ConfirmExit(int ask) { RunExit(nullptr, ask != 0); }

void ConfirmExitWithReport(EXIT_REPORT report) { RunExit(&report, report.ask); }

bool ConfirmExitWithReportResult(EXIT_REPORT report) { return RunExit(&report, report.ask); }
