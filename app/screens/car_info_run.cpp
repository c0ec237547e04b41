// The update run of the vehicle information screen: its states, the start button,
// the steps from the file lists through the download and the card to the final
// screen, and the queue that brings what the workers hand over onto the UI thread.
#include <cstdio>
#include <cstring>

#include "app/dialogs/message_box.h"
#include "app/dialogs/wait_popup.h"
#include "app/screens/car_info.h"
#include "app/state/app_data.h"
#include "app/state/app_log.h"
#include "app/state/copy_done.h"
#include "app/state/drive_scan.h"
#include "app/update/latest_version.h"
#include "app/window/main_window.h"
#include "base/file_helpers.h"
#include "base/folder_tree.h"
#include "base/string_util.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/volumes.h"
#include "skin/view_registry.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"

namespace {

const char* const kStateLog[10] = {
    "CURRENT_STATE_READY(업데이트 준비) 로 변경",
    "CURRENT_STATE_DOWNLOAD_START(다운로드 시작) 으로 변경",
    "CURRENT_STATE_DOWNLOAD_PAUSE(다운로드 일시정지) 로 변경",
    "CURRENT_STATE_DOWNLOAD_RESUME(다운로드 이어받기) 로 변경",
    "CURRENT_STATE_DOWNLOAD_END(다운로드 완료) 로 변경",
    "CURRENT_STATE_FORMAT_START(포맷 시작) 으로 변경",
    "CURRENT_STATE_FORMAT_END(포맷 종료) 로 변경",
    "CURRENT_STATE_COPY_START(복사 시작) 으로 변경",
    "CURRENT_STATE_COPY_END(복사 완료) 로 변경",
    "CURRENT_STATE_COPY_FINISH(복사 완료2) 로 변경",
};

// "%s" the drive it erases ("E:\").
const char kFormatQuestion[] = "SD 카드 (%s)의 저장된 데이터가 모두 삭제됩니다.\n\n계속 진행하시겠습니까?";
const char kFormatCaption[] = "SD 카드 포맷";
const char kLocalDiskFull[] = "다운로드 받을 로컬 디스크의 남은 용량이 부족합니다.";
const char kNotFat32[] = "지원하지 않는 이동식 저장매체입니다.\nFAT32 파일 시스템으로 포맷이 가능한지 확인해 주세요.";
const char kFormatFailed[] = "FAT32 포맷을 하는 데 실패하였습니다. \nSD카드를 확인해 주세요.";
const char kCardFull[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다.";
const char kCardFullAfterClean[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다. [2]";
const char kCardReadFailed[] = "업데이트 할 SD 카드를 읽는데 실패했습니다.";
const char kCardRefused[] = "선택된 SD 카드를 사용할 수 없습니다.\nSD카드를 확인해 주세요.";
const char kCopyDone[] = "SD 카드 복사 완료.";
const char kModelFolderRefused[] = "선택한 차량의 다운로드 폴더를 만들 수 없습니다.";
const char kListWait1[] = "파일정보를 내려받는 중입니다.";
const char kListWait2[] = "잠시만 기다려 주십시오.";
const char kFormatWait[] = "* SD 카드 (%c:\\) 포맷 작업 중입니다.";
const char kCleanWait[] = "* SD 카드 (%c:\\) 삭제 작업 중입니다.";

bool CardChosen() { return GetAppData()->m_sdRoot[0] != 0; }

// False (logged) when the session does not fit: the worker is not started.
bool WorkerSession(TRANSFER_SESSION* session) { return GetAppData()->FillTransferSession(session); }

// The card of a card step into its session; false (logged) when it does not fit.
bool HandCard(const CardTarget& card, TRANSFER_SESSION* session) {
    if (PutCardVolume(card, &session->card)) return true;
    LogBoth("DLG_CAR_INFO: the card %s does not fit the workers' session", card.root);
    return false;
}

}  // namespace

const char* UpdateStateLogText(int state) { return state >= 0 && state <= 9 ? kStateLog[state] : nullptr; }

void DLG_CAR_INFO::SetCurrentUpdateState(int state) {
    m_state = state;
    if (const char* text = UpdateStateLogText(state)) LogBoth("%s", text);
}

int DLG_CAR_INFO::CheckFreeDiskSpace(const char* root, uint64_t needed) {
    uint64_t available = 0, total = 0;
    if (!root || !plat::GetDiskSpace(root, &available, &total)) {
        LogBoth("DLG_CAR_INFO::CheckFreeDiskSpace 남은 디스크 용량을 얻지 못함, err : %d", (int)plat::GetLastError());
        return 0;
    }
    return available >= needed ? 1 : 0;
}

int DLG_CAR_INFO::CheckLatestVersion() { return ::CheckLatestVersion(); }

int DLG_CAR_INFO::FetchFileLists() { return ::FetchFileLists(&m_events); }

int DLG_CAR_INFO::OnDownloadEvent(int code, DWORD valueLow, DWORD valueHigh, const char* name) {
    return m_events.OnDownloadEvent(code, valueLow, valueHigh, name);
}

int DLG_CAR_INFO::OnInstallEvent(int code, const char* name, int failed) {
    return m_events.OnInstallEvent(code, name, failed);
}

int DLG_CAR_INFO::ResetProgress() { return m_events.ResetProgress(); }

bool DLG_CAR_INFO::Stopped() const {
    return m_leaving || IsQuitRequested() || !IsOpen() || UI_IsDestroyPending(this) || GetCarInfoScreen() != this;
}

int DLG_CAR_INFO::Box(const char* text, const char* caption, UINT flags, bool markShown) {
    if (markShown) m_messageShown = true;
    // The screen stands still while the box is up: it shows the state the box speaks of.
    RedrawAll();
    const int answer = ShowMessageBox(text, caption, flags);
    // The screen outlives the box here: its deletion waits for the running handler.
    if (markShown) m_messageShown = false;
    return answer;
}

// ---- the card of the run ----

void DLG_CAR_INFO::RememberRunCard() {
    CAppData* app = GetAppData();
    m_runCardKnown = false;
    if (!app->m_sdRoot[0]) return;
    // The card held since it was chosen or read; else the one the card root names now,
    // held from here on.
    if (GetHeldCard(&m_runCard)) {
        m_runCardKnown = true;
        return;
    }
    std::string why;
    if (CheckCardRoot(app->m_sdRoot, &m_runCard, &why) == kCardOk) {
        m_runCardKnown = true;
        HoldCard(m_runCard);
    } else {
        LogBoth("DLG_CAR_INFO: the card %s cannot be used: %s", app->m_sdRoot, why.c_str());
    }
}

bool DLG_CAR_INFO::ValidateCard(CardTarget* target) {
    CAppData* app = GetAppData();
    std::string why;
    bool ok = CheckCardRoot(app->m_sdRoot, target, &why) == kCardOk;
    if (ok && m_runCardKnown && (strcmp(target->root, m_runCard.root) != 0 || !IsSameCard(m_runCard))) {
        why = std::string("it is not the card ") + m_runCard.root + " the update began with";
        ok = false;
    }
    if (!ok) {
        LogBoth("DLG_CAR_INFO: the card %s is refused: %s", app->m_sdRoot, why.c_str());
        Box(kCardRefused, "", 0, true);
        return false;
    }
    if (m_runCardKnown) {
        *target = m_runCard;
    } else {
        // A card that came during the download: the card of the run from here on.
        m_runCard = *target;
        m_runCardKnown = true;
        HoldCard(m_runCard);
    }
    return true;
}

bool DLG_CAR_INFO::ModelPathForWorkers(std::string* path) {
    // A refusal says why: the user can choose another download folder.
    if (!GetModelFolderPath(path)) {
        Box(kModelFolderRefused, "", 0, false);
        return false;
    }
    if (path->size() > kWorkerPathLimit) {
        // Cut, it would name another folder: the download root itself, perhaps.
        LogBoth("DLG_CAR_INFO: the model folder path is %d bytes, more than the %d the workers take",
                (int)path->size(), (int)kWorkerPathLimit);
        Box(kDownloadFolderTooLong, "", 0, false);
        return false;
    }
    CopyUtf8Field(GetAppData()->m_modelPath, path->c_str());
    return true;
}

void DLG_CAR_INFO::StartCardStep(CardWorkerStart start, const char* waitLine, const CardTarget& card,
                                 int CARD_THREAD_RESULTS::*result, int failure, int endState) {
    char line[100];
    snprintf(line, sizeof line, waitLine, card.root[0]);
    ShowWaitProgress();
    SetWaitProgressLine(line, nullptr);
    // The worker is handed the card as it was checked, not its letter: it acts on that
    // volume only while the letter still names it.
    TRANSFER_SESSION session;
    const int started = WorkerSession(&session) && HandCard(card, &session) && start(card.root, &session);
    WipeTransferSession(&session);
    if (started) return;
    // An earlier worker is still finishing: told as a step that failed.
    LogBoth("DLG_CAR_INFO: the card worker did not start (state %d)", endState);
    SetCardThreadResult(result, failure);
    CloseWaitProgress();
    AsyncChangeCurrentUpdateState(endState);
}

// ---- leaving during a card step ----

namespace {

const char kExitAfterStep[] = "작업이 끝나면 프로그램을 종료합니다.";
// A format of a real device has its own bound of three minutes; this one only keeps
// a worker that never returns from holding the exit for ever.
constexpr unsigned kExitStepBoundMs = 300000;
constexpr unsigned kExitStepSliceMs = 50;

// Waits, the window going on, until the worker of the slot has ended; false at the bound.
bool WaitForWorkerEnd(WORKER_SLOT slot) {
    for (unsigned waited = 0; IsWorkerRunning(slot); waited += kExitStepSliceMs) {
        if (waited >= kExitStepBoundMs) return false;
        RedrawAll();
        WaitPumpingMessages(kExitStepSliceMs);
    }
    return true;
}

}  // namespace

void DLG_CAR_INFO::FinishCardStepForExit() {
    const bool format = IsWorkerRunning(WORKER_SLOT_FORMAT);
    const bool clean = IsWorkerRunning(WORKER_SLOT_SDCLEAN);
    const bool copy = IsWorkerRunning(WORKER_SLOT_INSTALL);
    if (!format && !clean && !copy) return;
    // Whatever the workers post from now on is not acted on.
    m_leaving = true;
    if (copy) {
        // The copy stops between two blocks; the card's version files are never
        // written for a copy that did not end.
        LogBoth("DLG_CAR_INFO: the exit stops the copy");
        StopWorker(WORKER_SLOT_INSTALL, 2000, 1000);
        if (!WaitForWorkerEnd(WORKER_SLOT_INSTALL)) LogBoth("DLG_CAR_INFO: the copy did not stop");
        SetCopyDoneFlag(false);
    }
    if (format || clean) {
        // Neither stops half-way safely: the exit waits for it, and says so.
        char line[100];
        snprintf(line, sizeof line, format ? kFormatWait : kCleanWait,
                 m_sdRootText.empty() ? 'E' : m_sdRootText[0]);
        LogBoth("DLG_CAR_INFO: the exit waits for the %s of the card", format ? "format" : "clean-up");
        ShowWaitProgress();
        SetWaitProgressText(line, kExitAfterStep, nullptr);
        const WORKER_SLOT slot = format ? WORKER_SLOT_FORMAT : WORKER_SLOT_SDCLEAN;
        if (!WaitForWorkerEnd(slot)) LogBoth("DLG_CAR_INFO: the card worker did not end");
        CloseWaitProgress();
    }
}

void FinishCarInfoStepForExit() {
    if (DLG_CAR_INFO* screen = GetCarInfoScreen()) screen->FinishCardStepForExit();
}

// ---- the start button ----

int DLG_CAR_INFO::OnStartButton() {
    switch (m_state) {
    case CURRENT_STATE_READY:
        m_formatConfirmed = false;
        // The card the user is asked about is the card of the run: one put in while
        // the question is open is refused at the card step, never formatted.
        RememberRunCard();
        if (IsFormatSelected()) {
            // The question names the drive it erases.
            char question[200];
            snprintf(question, sizeof question, kFormatQuestion,
                     m_runCardKnown ? m_runCard.root : GetAppData()->m_sdRoot);
            const int answer = Box(question, kFormatCaption, 52, false);
            if (Stopped()) return 0;
            if (answer != 6) {
                ReturnToReady();
                return 0;
            }
            m_formatConfirmed = true;
        }
        return onGetModelInfoStart();
    case CURRENT_STATE_DOWNLOAD_START:
    case CURRENT_STATE_DOWNLOAD_RESUME:
        OnDownloadEvent(DL_EVENT_PAUSE, 0, 0, nullptr);
        return 1;
    case CURRENT_STATE_DOWNLOAD_PAUSE:
        OnDownloadEvent(DL_EVENT_RESUME, 0, 0, nullptr);
        m_events.SetLastEventCode(DL_EVENT_RESUME);
        return onDownloadStart();
    case CURRENT_STATE_DOWNLOAD_END:
        onDownloadEnd();
        return 1;
    case CURRENT_STATE_MODEL_INFO_END:
        return onGetModelInfoEnd();
    default:
        return 1;
    }
}

// ---- the steps ----

int DLG_CAR_INFO::onGetModelInfoStart() {
    LogBoth("onGetModelInfoStart()");
    // A folder the workers cannot take refuses the run before anything is fetched.
    std::string modelPath;
    if (!ModelPathForWorkers(&modelPath)) {
        if (Stopped()) return 0;
        ReturnToReady();
        return 0;
    }
    SetCurrentUpdateState(CURRENT_STATE_MODEL_INFO_START);
    ShowWaitProgress();
    SetWaitProgressText(kListWait1, kListWait2, nullptr);
    const int result = FetchFileLists();
    CloseWaitProgress();
    if (Stopped()) return 0;
    if (result == -1) {
        ReturnToReady();
        return 0;
    }
    return onGetModelInfoEnd();
}

int DLG_CAR_INFO::onGetModelInfoEnd() {
    LogBoth("onGetModelInfoEnd()");
    SetCurrentUpdateState(CURRENT_STATE_MODEL_INFO_END);
    return onDownloadStart();
}

int DLG_CAR_INFO::onDownloadStart() {
    LogBoth("onDownloadStart()");
    CAppData* app = GetAppData();
    CDownloadFileList& list = app->m_downloadList;
    std::string modelPath;
    if (!ModelPathForWorkers(&modelPath)) {
        if (Stopped()) return 0;
        ReturnToReady();
        return 0;
    }
    const int downloads = list.GetDownloadCount();
    if (downloads <= 0) {
        m_events.SetListTotals(list.GetTotalSize(), list.GetCount(), downloads);
        onDownloadEnd();
        return 1;
    }
    // The file system that holds the download folder, which need not be its drive's
    // root one: another disk may be mounted anywhere below it.
    const std::string root = app->m_downloadPath;
    const int last = m_events.GetLastEventCode();
    if (!CheckFreeDiskSpace(root.c_str(), list.GetTotalSize()) && last != DL_EVENT_RESUME) {
        Box(kLocalDiskFull, "", 0, false);
        if (Stopped()) return 0;
        ReturnToReady();
        return 0;
    }
    TRANSFER_COUNTERS c;
    m_events.GetCounters(&c);
    if (!CheckFreeDiskSpace(root.c_str(), c.bytesAtPause) && last == DL_EVENT_RESUME) {
        Box(kLocalDiskFull, "", 0, false);
        if (Stopped()) return 0;
        SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_PAUSE);
        ShowStartButton(1);
        return 1;
    }
    m_events.ResetDownloadCounters();
    m_events.SetListTotals(list.GetTotalSize(), list.GetCount(), downloads);
    SetCurrentUpdateState(m_state == CURRENT_STATE_DOWNLOAD_PAUSE ? CURRENT_STATE_DOWNLOAD_RESUME
                                                                   : CURRENT_STATE_DOWNLOAD_START);
    ShowPauseButton(1);
    if (last != 0 && last != DL_EVENT_RESUME) {
        // An event of an earlier transfer is still pending.
        ReturnToReady();
        return 0;
    }
    CreateDirectoryTree((std::string(app->m_downloadPath) + "\\").c_str());
    CreateDirectoryTree((modelPath + "\\").c_str());
    SetDownloadCallback(OnDownloadEventCallback);
    TRANSFER_SESSION session;
    const int started =
        WorkerSession(&session) && StartDownloadThread(&list.m_fileList, "", modelPath.c_str(), &session);
    WipeTransferSession(&session);
    if (!started) {
        // An earlier download is still finishing: the user starts again.
        LogBoth("DLG_CAR_INFO: the download did not start");
        SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_PAUSE);
        ShowStartButton(1);
    }
    return 1;
}

int DLG_CAR_INFO::onDownloadEnd() {
    LogBoth("onDownloadEnd()");
    SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_END);
    EnableStartButtons(0);
    m_events.ResetCurrentFile();
    LockStartButtons();
    // The screen behind the card step's popup shows the download as it ended.
    RedrawAll();
    if (m_events.KeptFailedFiles()) {
        // Files are missing from the download: it is not complete, and an update with
        // files missing never replaces the one the card holds.
        LogBoth("DLG_CAR_INFO: the download ended with failed files kept; the card is left as it is");
        SetDownloadIncompleteFlag(true);
    } else if (CardChosen()) {
        // A format only when the user agreed to it when the run began: a card that
        // came later was never asked about.
        if (IsFormatSelected() && m_formatConfirmed) {
            onFormatStart();
        } else {
            onSDCardDropStart();
        }
        return 1;
    } else if (m_runCardKnown) {
        // The run began with a card that is gone now: nothing reached it.
        LogBoth("DLG_CAR_INFO: the card %s went away during the download", m_runCard.root);
        Box(kCardRefused, "", 0, true);
        if (Stopped()) return 0;
        SetRunFailedFlag(true);
    }
    GetAppData()->m_endTime = GetLocalTimeText(false);
    HideCarInfoScreen();
    GoToFinishScreen();
    return 1;
}

void DLG_CAR_INFO::onFormatStart() {
    if (!CardChosen()) {
        onCopyFinish();
        return;
    }
    LogBoth("onFormatStart()");
    if (!DownloadFolderFitsCardStep()) return;
    SetCardStepFlag(true);
    if (m_state != CURRENT_STATE_DOWNLOAD_END) {
        ReturnToReady();
        return;
    }
    CardTarget card;
    if (!ValidateCard(&card)) {
        if (!Stopped()) onCopyFinish();
        return;
    }
    plat::VolumeInfo volume;
    const bool known = plat::GetVolume(card.root[0], &volume);
    OutputDebugText((known ? volume.fileSystem : std::string()).c_str());
    OutputDebugText("\n");
    if (!known || volume.fileSystem != "FAT32") {
        Box(kNotFat32, "", 0, false);
        if (!Stopped()) onCopyFinish();
        return;
    }
    LogBoth("다운로드가 완료된 상태. 포맷 시작.");
    SetCurrentUpdateState(CURRENT_STATE_FORMAT_START);
    m_titleBar.SetItemFlag(kCarInfoCancel, UIBASE_ENABLED, 0);
    SetFormattedCard(nullptr);   // an earlier format's card is none of this one
    StartCardStep(StartFormatThread, kFormatWait, card, &CARD_THREAD_RESULTS::formatResult, 0,
                  CURRENT_STATE_FORMAT_END);
}

int DLG_CAR_INFO::onFormatEnd() {
    LogBoth("onFormatEnd()");
    CloseWaitProgress();
    SetCurrentUpdateState(CURRENT_STATE_FORMAT_END);
    CAppData* app = GetAppData();
    app->ReadCardThreadResults();
    if (app->m_formatResult == kFormatResultDone) {
        // The card the format made is the card of the run: a device comes back with a
        // new file system under another folder, perhaps another letter.
        CardTarget made;
        if (GetFormattedCard(&made)) {
            m_runCard = made;
            m_runCardKnown = true;
            HoldCard(made);
            CopyUtf8Field(app->m_sdRoot, made.root);
        }
        return onCopyStart();
    }
    if (app->m_formatResult == kFormatResultNotTheCard) {
        // Another volume had the card's letter by then: nothing was formatted, and
        // nothing goes onto it.
        app->m_formatResult = 0;
        SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, kFormatResultFailed);
        Box(kCardRefused, "", 0, true);
        if (!Stopped()) onCopyFinish();
        return 0;
    }
    Box(kFormatFailed, "포맷", 0, true);
    if (Stopped()) return 0;
    ShowRetryButton(1);
    EnableStartButtons(1);
    SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_END);
    app->m_formatResult = 0;
    SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, 0);
    return 0;
}

void DLG_CAR_INFO::onSDCardDropStart() {
    if (!CardChosen()) {
        onCopyFinish();
        return;
    }
    LogBoth("onSDCardDropStart()");
    if (!DownloadFolderFitsCardStep()) return;
    SetCardStepFlag(true);
    CardTarget card;
    if (!ValidateCard(&card)) {
        if (Stopped()) return;
        SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_END);
        onCopyFinish();
        return;
    }
    // The clean-up makes room for the update out of the old one: the card is too small
    // only when its free space and the old update together cannot hold the new one.
    CDownloadFileList& list = GetAppData()->m_downloadList;
    const uint64_t total = list.GetTotalSize(), freed = SizeOldUpdate(&list, card.root, false);
    if (!CheckFreeDiskSpace(card.root, total > freed ? total - freed : 0)) {
        Box(kCardFull, "", 0, true);
        if (Stopped()) return;
        SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_END);
        onCopyFinish();
        return;
    }
    SetCurrentUpdateState(CURRENT_STATE_SDCARD_DROP_START);
    StartCardStep(StartSdCleanThread, kCleanWait, card, &CARD_THREAD_RESULTS::sdCleanResult,
                  kSdCleanNoSpaceInfo, CURRENT_STATE_SDCARD_DROP_END);
}

int DLG_CAR_INFO::onSDCardDropEnd() {
    LogBoth("onSDCardDropEnd()");
    CloseWaitProgress();
    CAppData* app = GetAppData();
    app->ReadCardThreadResults();
    const int result = app->m_sdCleanResult;
    if (result == kSdCleanDone) {
        SetCurrentUpdateState(CURRENT_STATE_SDCARD_DROP_END);
        return onCopyStart();
    }
    if (result == kSdCleanNotACard) {
        // The card went or changed under the clean-up: nothing goes onto it.
        Box(kCardRefused, "", 0, true);
        if (!Stopped()) onCopyFinish();
        return 0;
    }
    // The card could not be read or emptied enough: the start button tries again.
    Box(result == kSdCleanTooSmall ? kCardFullAfterClean : kCardReadFailed, "", 0, true);
    if (Stopped()) return 0;
    ShowRetryButton(1);
    EnableStartButtons(1);
    SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_END);
    return 0;
}

int DLG_CAR_INFO::onCopyStart() {
    LogBoth("onCopyStart()");
    if (!DownloadFolderFitsCardStep()) return 0;
    SetCurrentUpdateState(CURRENT_STATE_COPY_START);
    SetCardStepFlag(true);
    CAppData* app = GetAppData();
    std::string modelPath;
    CardTarget card;
    if (!ModelPathForWorkers(&modelPath)) {
        if (!Stopped()) onCopyFinish();
        return 0;
    }
    CreateDirectoryTree((std::string(app->m_downloadPath) + "\\").c_str());
    CreateDirectoryTree((modelPath + "\\").c_str());
    if (!ValidateCard(&card)) {
        if (!Stopped()) onCopyFinish();
        return 0;
    }
    // The card copied to is the install root from now on.
    CopyUtf8Field(app->m_setting.installRoot, card.root);
    SetInstallCallback(OnInstallEventCallback);
    TRANSFER_SESSION session;
    const int started =
        WorkerSession(&session) && HandCard(card, &session) &&
        StartInstallThread(&app->m_downloadList.m_fileList, modelPath.c_str(), card.root, &session);
    WipeTransferSession(&session);
    if (!started) {
        LogBoth("DLG_CAR_INFO: the copy did not start");
        SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, kCopyFailed);
        AsyncChangeCurrentUpdateState(CURRENT_STATE_COPY_END);
        AsyncChangeCurrentUpdateState(CURRENT_STATE_COPY_FINISH);
    }
    return 1;
}

int DLG_CAR_INFO::onCopyEnd() {
    LogBoth("onCopyEnd()");
    if (UI_VW* active = UI_GetActive(); active && active->GetId() == UI_VIEW_WAIT_PROGRESS) CloseWaitProgress();
    SetCurrentUpdateState(CURRENT_STATE_COPY_END);
    return 1;
}

int DLG_CAR_INFO::onCopyFinish() {
    LogBoth("onCopyFinish()");
    CAppData* app = GetAppData();
    app->m_endTime = GetLocalTimeText(false);
    if (CardChosen() && GetCopyDoneFlag()) {
        Box(kCopyDone, "톨리베인", 16, false);
        if (Stopped()) return 0;
        SetCurrentUpdateState(CURRENT_STATE_COPY_FINISH);
    }
    HideCarInfoScreen();
    GoToFinishScreen();
    return 1;
}

// ---- the queue ----

void DLG_CAR_INFO::ApplyItem(const QueueItem& item) {
    switch (item.kind) {
    case kItemEvent:
        m_events.OnQueuedEvent(item.value);
        break;
    case kItemPauseFace:
        ShowPauseButton(item.value);
        break;
    case kItemStartFace:
        ShowStartButton(item.value);
        break;
    case kItemState:
        switch (item.value) {
        case CURRENT_STATE_DOWNLOAD_END:
            onDownloadEnd();
            break;
        case CURRENT_STATE_FORMAT_END:
            onFormatEnd();
            break;
        case CURRENT_STATE_COPY_END:
            onCopyEnd();
            break;
        case CURRENT_STATE_COPY_FINISH: {
            // Done only when every file reached the card and its version files were
            // written, and no failed download was left behind.
            CAppData* app = GetAppData();
            app->ReadCardThreadResults();
            const bool done = app->m_copyResult == kCopySucceeded && !m_events.KeptFailedFiles();
            if (!done)
                LogBoth("DLG_CAR_INFO: the copy did not succeed (%d of %d files, result %d)", app->m_copyGoodCount,
                        app->m_copyGoodCount + app->m_copyFailedCount, app->m_copyResult);
            SetCopyDoneFlag(done);
            onCopyFinish();
            break;
        }
        case CURRENT_STATE_SDCARD_DROP_END:
            onSDCardDropEnd();
            break;
        default:
            break;
        }
        break;
    }
}

void DLG_CAR_INFO::DoChangeCurrentUpdateState() {
    // A step of the drain may show a box, during which the ticks go on: they leave
    // the rest of the queue to the drain that is running.
    if (m_draining) return;
    UI_ViewCallScope self(this);
    LogBoth("DoChangeCurrentUpdateState()");
    m_draining = true;
    QueueItem item;
    while (!Stopped() && TakeItem(&item)) {
        ApplyItem(item);
        // A step that replaced the screen takes the rest of the queue with it.
        if (!self.Alive() || Stopped()) break;
    }
    m_draining = false;
}
