#pragma once
// The ways out that the user takes. Each asks the standard Yes/No question; on Yes
// the session report and the closing session query go out (when the leaving screen
// asks for them), every thread is stopped, the CRC cache is saved, the screens are
// closed and the main window is destroyed. On No nothing changes.
//
// The two requests run on the UI thread with a short bound each, so a server that
// does not answer holds the exit for a few seconds at most. The download thread is
// stopped and joined before the cache is saved: the cache is never written by two
// threads at once.
#include <string>

#include "platform/ui/ui.h"

// What the leaving screen reports.
struct EXIT_REPORT {
    int code = -1;         // -1 cancelled (no report), 0 closed on the vehicle screen or
                           // the update failed, 1 finished
    std::string message;   // the report's text
    std::string token;     // a copy of the access token when the report was built
    bool ask = true;       // ask the question first (every caller sets it)
};

extern const char* const kExitReportCancelled;   // "The user canceled the download."
extern const char* const kExitReportFinished;    // "I'm ok"
extern const char* const kExitReportFailed;      // "The update failed."

// The report of a screen for its exit button (windowClose false) or the window's
// close button, with the token of the application data. False when that way out
// takes no question and sends nothing (the drive-choice screen's window close, and
// any screen that is not one of the five).
bool MakeExitReport(int screenId, bool windowClose, EXIT_REPORT* report);

// What the exit needs of the main window. The window registers these once it exists;
// until then (the self-update at start-up) every one is skipped. Each may be null.
struct EXIT_WINDOW_HOOKS {
    void (*setBusyTicks)(int ticks) = nullptr;  // holds the screens' timer work
    HWND (*mainWindow)() = nullptr;             // owner of the question
    void (*closeScreens)() = nullptr;           // every transient screen closed
    void (*stopUiTimer)() = nullptr;
    void (*destroyMainWindow)() = nullptr;      // the window destroyed, the main loop ended
};
void SetExitWindowHooks(const EXIT_WINDOW_HOOKS& hooks);
void ClearExitWindowHooks();

// Runs on Yes before anything else of the exit: a screen whose work on the card must
// end (or be stopped) before the program may leave registers it. Null: none.
void SetExitStepHook(void (*finishStep)());

// The exit without a report. ask = 0 leaves without a question.
void ConfirmExit(int ask);
// The exit buttons'.
void ConfirmExitWithReport(EXIT_REPORT report);
// The window close's: true when the user answered Yes (the window is then gone).
bool ConfirmExitWithReportResult(EXIT_REPORT report);

// The bound of each of the two requests.
constexpr long kExitRequestTimeoutMs = 2000;
// The busy hold while the question is open.
constexpr int kExitBusyTicks = 100000;
