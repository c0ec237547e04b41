#pragma once
// The final screen (id 115), the last screen of an update run: a few centred lines
// tell how the run ended (copied to the card, failed on the card, or downloaded to
// the PC only), with the chosen vehicle and the versions fetched. Its buttons open
// the program's web page, minimise the window, leave with the session report, and
// start again from the drive detection. UI thread.
#include <string>

#include "app/state/run_outcome.h"
#include "platform/ui/geometry.h"
#include "skin/dlg_base.h"
#include "skin/ui_container.h"
#include "skin/xbmp.h"

// Control ids.
constexpr int kFiniWebPageButton = 1000;
constexpr int kFiniMinimiseButton = 1001;   // the top bar's
constexpr int kFiniCloseButton = 1002;      // the footer's and the top bar's
constexpr int kFiniRestartButton = 1003;    // the top bar's re-detect

// A text of the screen and its rectangle (right and bottom excluded).
struct FINISH_LINE {
    const char* text;
    RECT rect;
};
constexpr int kFinishMaxLines = 4;
// The lines of an outcome; returns their count.
int GetFinishLines(int outcome, FINISH_LINE (&out)[kFinishMaxLines]);

class UI_FINI : public DLG_BASE {
public:
    UI_FINI();
    ~UI_FINI() override;

    int OnCreate() override;
    void OnLayout() override {}
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;

    // Fixed when the screen opens.
    int GetOutcome() const { return m_outcome; }
    int GetCardFlag() const { return m_cardFlag; }
    const char* GetTypeName() const { return m_typeName; }
    UICC& MainButtons() { return m_main; }
    UICC& TopBar() { return m_top; }

private:
    void UnloadImages();

    XBMP m_topImages[3];
    XBMP m_spareImage;   // entry 21: loaded, not drawn
    XBMP m_webImage;
    XBMP m_closeImage;
    UICC m_main;
    UICC m_top;
    char m_typeName[128];
    int m_cardFlag = 0;
    int m_outcome = kFinishDownloadOnly;
};

// Creates the screen once, opens and shows it.
void ShowFinishScreen();
// Closes and deletes the screen (once the handler that asks has returned) and
// repaints the window.
void DestroyFinishScreen();
UI_FINI* GetFinishScreen();

// "http(s)://<web host>/program" from the settings; "" without a web host.
std::string MakeProgramPageUrl();
// Opens the program's web page in the desktop's browser: 1, or 0 (logged why).
int OpenProgramPage();
