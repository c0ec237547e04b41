#pragma once
// The vehicle information screen (id 113): one chosen vehicle with its latest map and
// software versions, the download folder, and the whole update run of that vehicle —
// the file lists, the download with pause and resume, the card's format or clean-up,
// the copy onto the card and the hand-over to the final screen.
//
// The run is a state machine over CURRENT_STATE driven by the start button, by the
// transfer events of the download and copy threads and by the states the card
// threads post. Workers never call into the screen: what they hand over goes into one
// ordered queue that the UI timer drains on the UI thread. UI thread unless said.
#include <cstdint>
#include <deque>
#include <string>

#include "app/update/transfer_events.h"
#include "app/update/update_state.h"
#include "skin/dlg_base.h"
#include "skin/ui_container.h"
#include "skin/xbmp.h"
#include "transfer/card_threads.h"

// Control ids.
constexpr int kCarInfoStart = 1000;
constexpr int kCarInfoFormatOff = 1002;   // shown while the format option is not chosen
constexpr int kCarInfoFormatOn = 1003;    // shown while it is
constexpr int kCarInfoMinimise = 1005;
constexpr int kCarInfoCancel = 1006;      // the title bar's close and the footer's cancel
constexpr int kCarInfoFolder = 1007;
constexpr int kCarInfoRedetect = 1009;
constexpr int kCarInfoBack = 1010;

// The model folder path the workers take is at most this long; a longer one is refused.
constexpr size_t kWorkerPathLimit = 259;
// What the user is told of a download folder whose path is too long, chosen or for
// the workers.
inline constexpr char kDownloadFolderTooLong[] =
    "다운로드 폴더의 경로가 너무 깁니다.\n\n더 짧은 경로의 폴더를 선택해 주십시오.";

// Where the run ends: the final screen; a line in the log while it is not part of this
// build.
void GoToFinishScreen();

class DLG_CAR_INFO : public DLG_BASE, public CarInfoSteps {
public:
    DLG_CAR_INFO();
    ~DLG_CAR_INFO() override;

    int OnCreate() override;
    void OnLayout() override {}
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;

    // ---- the update run ----
    void SetCurrentUpdateState(int state) override;
    int GetCurrentUpdateState() override { return m_state; }
    // 1 when the caller may take at least `needed` bytes on the volume of `root`.
    virtual int CheckFreeDiskSpace(const char* root, uint64_t needed);
    virtual void EmptyHook() {}
    virtual void ReleaseImages();
    virtual int AlwaysTrue() { return 1; }
    virtual int CheckLatestVersion();
    // -1 when the lists could not be fetched.
    virtual int FetchFileLists();
    virtual int OnDownloadEvent(int code, DWORD valueLow, DWORD valueHigh, const char* name);
    virtual int OnInstallEvent(int code, const char* name, int failed);
    virtual int ResetProgress();
    virtual void EnableStartButtons(int on);
    // 0 when the run did not start (the screen stays unlocked).
    virtual int OnStartButton();
    // Any thread: queues a state for the UI thread.
    virtual void AsyncChangeCurrentUpdateState(int state);
    // UI thread: applies what was queued, in posting order.
    virtual void DoChangeCurrentUpdateState();
    int onGetModelInfoStart() override;
    virtual int onGetModelInfoEnd();
    virtual int onDownloadStart();
    int onDownloadEnd() override;
    virtual void onSDCardDropStart();
    virtual int onSDCardDropEnd();
    virtual void onFormatStart();
    virtual int onFormatEnd();
    virtual int onCopyStart();
    virtual int onCopyEnd();
    virtual int onCopyFinish();

    // ---- the start container's faces ----
    void ShowPauseButton(int enable) override;
    void ShowStartButton(int enable) override;
    void ShowRetryButton(int enable);
    void LockStartButtons();
    int IsFormatSelected();
    // The folder chooser: 1 chosen or cancelled, 0 when the folder was refused.
    int SelectDownloadFolder();
    // 1 when the latest software (map) differs from the card's.
    int IsNeedSwUpdate();
    int IsNeedMapUpdate();
    // Adds the sizes of the files the search pattern finds, and of every file below
    // its folders, to the folder-size sum.
    void AddFolderSize(const char* pattern);
    uint64_t GetFolderSizeSum() const { return m_folderSizeSum; }

    // The transfer-event hand-off (download thread, transfer lock held).
    void PostTransferEvent(int code) override;
    bool RunStopped() override { return Stopped(); }
    int Ask(const char* text, const char* caption, UINT flags) override { return Box(text, caption, flags, false); }
    // On the way out, before the program quits: a card step under way is let end (the
    // format or the clean-up) or stopped (the copy), the wait popup telling the user;
    // nothing of the run goes on afterwards.
    void FinishCardStepForExit();

    // For tests and painting.
    CTransferEvents& Events() { return m_events; }
    UICC& TitleBar() { return m_titleBar; }
    UICC& StartButtons() { return m_start; }
    UICC& BackFolder() { return m_backFolder; }
    UICC& CheckBox() { return m_checkBox; }
    const std::string& SdRootText() const { return m_sdRootText; }
    size_t QueuedItems();
    bool IsMessageShown() const { return m_messageShown; }
    // Both bars with their texts. Without a context: drawn into the screen's, one at a
    // time, and the band from the state text down to the bars' lowest text is flushed
    // to the window.
    void DrawProgress(XDC* xdc);

    enum ItemKind { kItemState, kItemEvent, kItemPauseFace, kItemStartFace };
    // Any thread: queues an item for the live screen; dropped without one.
    static void QueueForLive(int kind, int value);
    // A start-button face: on the UI thread at once, else queued.
    static void RequestFace(bool pause, int enable);

private:
    struct QueueItem {
        ItemKind kind;
        int value;
    };
    bool TakeItem(QueueItem* item);
    void ApplyItem(const QueueItem& item);
    // The screen is going or the program quits: a step that pumped stops here.
    bool Stopped() const;
    int Box(const char* text, const char* caption, UINT flags, bool markShown);
    void AddControls();
    void BuildCheckBox();
    void SetCheckBoxCaptions(COLORREF color);
    void LockScreen();
    // The run back at its start: READY, and the screen as before the run (every path
    // that returns to READY comes here).
    void ReturnToReady();
    bool CardHoldsLatest() const;
    // The card of this run, checked again right before a card step: a removable volume
    // with media, the root shown on screen and, when the run began with it, the same
    // volume. Tells the user and gives false otherwise.
    bool ValidateCard(CardTarget* target);
    void RememberRunCard();
    bool ModelPathForWorkers(std::string* path);
    // Before each step on the card: the download folder lies on a fixed disk. Tells
    // the user and returns the screen to its start otherwise (car_info_folder.cpp).
    bool DownloadFolderFitsCardStep();
    // The wait popup with its line ("%c" the card's letter) and the card worker on the
    // card. A worker that cannot start counts as one that failed with `failure`, and
    // its end state is posted as the worker would have.
    using CardWorkerStart = int (*)(const char* driveRoot, const TRANSFER_SESSION* session);
    void StartCardStep(CardWorkerStart start, const char* waitLine, const CardTarget& card,
                       int CARD_THREAD_RESULTS::*result, int failure, int endState);
    void SwapStartFace(XBMP* from, XBMP* to);
    void SetFaceCells(UICC* container, int id, XBMP* face, bool locked);

    // Painting (car_info_paint.cpp).
    void DrawProgressFrame(XDC* xdc, const RECT& bar);
    void DrawProgress_total(XDC* xdc, const RECT& bar, int percent, const TRANSFER_COUNTERS& c);
    void DrawProgress_copy(XDC* xdc, const RECT& bar, int percent, const TRANSFER_COUNTERS& c);
    void DrawProgress_current(XDC* xdc, const RECT& bar, int percent, const TRANSFER_COUNTERS& c);
    void DrawSpinner(XDC* xdc);
    void DrawLabels(XDC* xdc);

    CTransferEvents m_events;
    int m_state = CURRENT_STATE_READY;
    std::deque<QueueItem> m_queue;   // under the post lock
    bool m_draining = false;
    bool m_messageShown = false;
    bool m_leaving = false;   // the exit waits for a card step: the run goes no further
    bool m_paintingProgress = false;   // DrawProgress without a context is under way
    bool m_formatConfirmed = false;
    bool m_runCardKnown = false;
    CardTarget m_runCard{};

    UICC m_titleBar;
    UICC m_empty;
    UICC m_checkBox;
    UICC m_start;
    UICC m_backFolder;
    XBMP m_spinner;
    XBMP m_titleIcons[3];   // re-detect, minimise, close
    XBMP m_unusedWide;
    XBMP m_check;
    XBMP m_startFace;
    XBMP m_pauseFace;
    XBMP m_folderFace;
    XBMP m_backFace;
    XBMP m_cancelFace;
    XBMP m_noSource;

    std::string m_sdRootText;
    char m_modelFolder[128] = {};
    char m_carTypeCode[128] = {};
    char m_carTypeName[128] = {};
    char m_modelName[128] = {};
    XBMP* m_picture = nullptr;
    int m_frame = 0;
    int m_frameCount = 0;
    int m_driveCount = 0;
    bool m_driveCountChanged = false;
    // The percent errors already logged: the total bar's (download or copy) while it
    // lasts, the current file's for that file (its number, -1 none).
    bool m_totalPercentWrong = false;
    int m_percentErrorFile = -1;
    uint64_t m_folderSizeSum = 0;
};

// Creates the screen when there is none (it becomes the main view), opens and shows it.
void ShowCarInfoScreen(UI_VW* parent);
// Closes and deletes the screen (after its running handler, when one runs).
void HideCarInfoScreen();
DLG_CAR_INFO* GetCarInfoScreen();

// Start-button faces from any thread: on the UI thread at once, else queued.
void UI_ShowPauseButton(int enable);
void UI_ShowStartButton(int enable);
// The live screen's ResetProgress (session bytes and files done to 0); 0 without one.
// UI thread; nothing in the program calls it.
int UI_ResetProgress();
// The exit's step hook: the live screen's FinishCardStepForExit.
void FinishCarInfoStepForExit();
// What the card threads post through the UI seam: dropped without a live screen.
void PostCarInfoState(int state);

// The state texts of the log for 0..9; null for the others.
const char* UpdateStateLogText(int state);
