#pragma once
// The drive-choice screen (id 101), shown first when more than one removable drive
// answers: a panel with the chosen drive, a "선택" button that opens and closes a
// five-row drop-down list of the drives, and "확 인", which takes the chosen drive as
// the card (the card of every step from then on, drive_scan.h) and goes on to the
// start screen; a drive that fails the install-drive check is refused with its
// message. A second after it opens it checks the saved install root once; a root that
// is not a removable drive with media brings the install-drive choice, whose drive is
// the card then, and the start screen. UI thread.
#include <cstddef>

#include "skin/ui_container.h"
#include "skin/ui_list.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"

// Control ids.
constexpr int kSplashOkButton = 1;
constexpr int kSplashField = 1100;
constexpr int kSplashChooseButton = 1200;
constexpr int kSplashList = 1300;
constexpr int kSplashListRows = 5;
constexpr unsigned kInstallCheckDelayMs = 1000;

extern const char* const kSplashTitle;   // "인식된 이동식 디스크"

class UI_SPLASH : public UI_VW {
public:
    UI_SPLASH();
    ~UI_SPLASH() override;

    int OnCreate() override;
    void OnLayout() override;
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    int OnKeyDown(int) override { return 0; }
    int OnKeyUp(int) override { return 0; }

    // Refills the drive rows, selects the first and shows it in the field.
    void Refresh();
    bool IsListOpen() const { return m_list.IsActive(); }
    UILIST& List() { return m_list; }
    UICC& Panel() { return m_panel; }
    UICC& OkButton() { return m_ok; }
    UICC& TopBar() { return m_top; }
    int CloseCount() const { return m_closeCount; }
    int ChosenRow() const { return m_chosenRow; }

private:
    static void InstallCheckTick(void* context, unsigned id);
    void CheckInstallRoot();
    void StopCheckTimer();
    // The root of the chosen row, the first when none is ("" without rows).
    void SelectedRoot(char* root, size_t size) const;
    // That root becomes the card root (while the list is open and a row is picked).
    void TakeSelectedRoot();
    // "확 인": that root, when it passes the install-drive check, becomes the drive
    // chosen as the card (drive_scan.h); false, with the check's message shown and
    // the list refilled, when it does not.
    bool TakeChosenCard();
    void ShowRowInField(int row);
    void UnloadImages();

    int m_closeCount = 10;
    // The row last chosen; the list's own mark follows its visible rows when it scrolls.
    int m_chosenRow = 0;
    XBMP m_startImage;   // entry 21: loaded, not drawn
    XBMP m_topImages[3];
    UICC m_top;
    UILIST m_list;
    UICC m_panel;
    UICC m_ok;
    unsigned m_checkTimer = 0;
};

void ShowDriveSelectScreen();
// Marks the drive choice done, closes the screen and shows the start screen.
void CloseDriveSelectScreen();
UI_SPLASH* GetDriveSelectScreen();

// Tests may stand in for the install-drive check and choice (install_drive.h).
struct INSTALL_DRIVE_CHOICE {
    int (*checkInstallTarget)(const char* root) = nullptr;
    // 1 with the chosen root in out (size bytes), 0 when cancelled.
    int (*chooseInstallDrive)(char* out, int size) = nullptr;
};
void SetInstallDriveChoice(const INSTALL_DRIVE_CHOICE& choice);

// Tests: no screen, no hooks.
void ResetDriveSelectScreenForTesting();
