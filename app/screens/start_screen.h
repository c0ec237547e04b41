#pragma once
// The start screen (id 112), the first screen of an update run: it fetches the
// vehicle-model list on a worker, looks for the navigation card and reads its version
// files, and goes on to the vehicle information screen (a card whose car type and
// model are in the list) or the vehicle selection (a card that is not). Without a card
// its start button comes after five seconds, with one warning that only a download to
// the PC is possible. UI thread.
#include <memory>

#include "app/state/card_detect.h"
#include "app/update/worker_thread.h"
#include "skin/dlg_base.h"
#include "skin/ui_container.h"
#include "skin/ui_list.h"
#include "skin/xbmp.h"

// Control ids.
constexpr int kMainStartButton = 1000;
constexpr int kMainMinimiseButton = 1001;   // the top bar's (top_bar.h)
constexpr int kMainCloseButton = 1002;      // the top bar's close and the footer's cancel
constexpr int kMainRedetectButton = 1003;
// The start button comes this long after the model list.
constexpr unsigned kMainStartDelayMs = 5000;

extern const char* const kMainCaption;          // "톨리베인"
extern const char* const kModelWaitLine1;       // "서버에서 차량 정보를 받고 있습니다."
extern const char* const kModelWaitLine2;       // "잠시만 기다려 주십시오."
extern const char* const kModelRetryLine2;      // "서버 연결을 재시도 중입니다."
extern const char* const kServerFailureText;    // "서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오."
extern const char* const kNoCardText;           // "SD 카드가 인식되지 않았습니다.\n\nPC 다운로드만 가능합니다."

class UI_MAIN : public DLG_BASE {
public:
    UI_MAIN();
    ~UI_MAIN() override;

    int OnCreate() override;
    void OnLayout() override {}
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;

    // Asks the model-list job to stop and waits for it (bounded); harmless without one.
    void StopWorker();
    bool HasWorker() const { return m_worker != nullptr; }
    bool IsStartEnabled() const { return m_startEnabled != 0; }
    const CARD_READ_STATE& CardState() const { return m_card; }
    // The older one-file reading of the card's software version file (card_detect.h).
    int ReadSdVersion(const char* path) { return ::ReadSdVersion(path, &m_card); }
    // One row per removable drive of the last scan (display text, root), never drawn,
    // and the row of the card chosen by the scan (-1 without a drive).
    const UILIST& DriveRows() const { return m_driveRows; }
    int ChosenDriveRow() const { return m_chosenDriveRow; }
    UICC& MainButtons() { return m_main; }
    UICC& TopBar() { return m_top; }

private:
    friend void ShowMainScreen();
    void DrawBusyAnimation(XDC* xdc);
    void OnWorkerEnded();
    void UnloadImages();
    // The card detection, with the drive rows following it.
    bool DetectCard();

    std::unique_ptr<WorkerThread> m_worker;
    int m_leave = 0;
    CARD_READ_STATE m_card;
    XBMP m_startImage;
    XBMP m_topImages[3];
    XBMP m_cancelImage;
    UICC m_main;
    UICC m_top;
    XBMP m_busy;
    int m_frame = 0;
    int m_frameCount = 0;
    int m_startEnabled = 0;
    UILIST m_driveRows;
    int m_chosenDriveRow = -1;
};

// Creates the start screen once, empties the model list (its job stopped first),
// resets the screen's state and shows it.
void ShowMainScreen();
// Closes and deletes the start screen, then goes on when the card was read: to the
// vehicle information screen when it matched, else to the vehicle selection. While
// that screen is not part of this build the start screen stays.
void LeaveMainScreen();
UI_MAIN* GetMainScreen();

// The decimal value of one string of a file's version block ("PrivateBuild"); 0 when
// the file or the value is missing.
int ReadFileVersionValue(const char* key, const char* path);

// Tests: the start screen's process state back to before the first screen.
void ResetMainScreenForTesting();
