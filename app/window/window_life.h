#pragma once
// The main window's life: the one window object of the program, its creation step
// (the back buffer and the first screen the navigator picks, else the skin's
// background), the steps after it, its destruction step, and the way out of the
// program that every exit path takes. Every step is harmless when repeated and when
// no window exists. UI thread only, except where said.
#include "platform/ui/ui.h"

class CMainWindow;

// Set before the program quits from the start screen's failure path (and from the
// vehicle information screen); while set the start screen's timer does nothing.
extern int g_bExitRequested;

// The window object: made by the start-up, kept until ReleaseMainWindowObject.
CMainWindow* MakeMainWindowObject();
CMainWindow* GetMainWindowObject();
void ReleaseMainWindowObject();
// Destroys the window; its destroy step runs once. Harmless without one.
void DestroyMainWindow();

// The window system the start-up took and exit has not let go of yet, else null: its
// main loop ends with the window. Any thread (the start-up orders the changes).
plat::ui::Ui* GetOpenUi();
void SetUiOpen(bool open);

// The window's creation step: the back buffer and the first screen.
int OnMainWindowCreate(HWND hwnd);
int AfterMainWindowCreate();
void OnMainWindowDestroy();
// The exit paths end here: the timer, the quit flag, the window.
void QuitApplication(int quitValue);

// Tests: no window object and no background view.
void ResetWindowLifeForTesting();
