#pragma once
// The spine of the updater: start-up in its order (single instance, sockets, the
// program's folders, the image loaders, the skin bundle, the application log, the
// settings, the self-update check, the main window, the first screen, the UI timer)
// and the way down. Every shutdown step is harmless when repeated and when no window
// exists. The window's own steps (its creation and destruction, QuitApplication) are
// in window/window_life.h, which comes along with this header. UI thread only, except
// where said.
#include <cstdint>

#include "app/window/window_life.h"
#include "platform/ui/ui.h"

constexpr const char* kInstanceName = "TOLLIVANEDUNMERE";
// What a second process sends the running one: come to the front.
constexpr uint32_t kBringForwardMessage = 1;

// The module instance handle start-up keeps. Pictures come through the image
// loaders, not from module resources, so the handle kept is always null here.
void* GetAppInstance();

// Step one, before anything else: true when this process is the one updater (it then
// listens for later ones); false when another holds the lock, which has been asked to
// bring its window forward (also while it is still starting). Any thread.
bool AcquireSingleInstance();
void ReleaseSingleInstance();

// The whole start-up on this window system; true keeps the program running.
bool InitInstance(plat::ui::Ui* ui);
// The way down after the main loop; returns the exit code.
int ExitInstance();
// InitInstance, the main loop, ExitInstance. The headless window system is driven in
// real time until the main window is gone. A start refused for want of the private
// runtime folder returns 1.
int RunApplication(plat::ui::Ui* ui, bool headless);

// The program's folders, image loaders, skin, log, settings and self-update check:
// 1 to go on, 0 to end the program.
int InitApplication();
int ShutdownApplication();

// The folder of the running program (Windows form, no trailing '\'); with keepName
// the file name stays on. False when the module path holds no '\'.
bool GetProgramFolder(char* out, bool keepName);

// The seven top-level entries of an update on the card.
constexpr int kCardEntryCount = 7;
extern const char* const kCardEntryNames[kCardEntryCount];

// Texts of the start-up boxes.
extern const char* const kSocketErrorText;     // "Windows 소켓 초기화에 실패하였습니다."
extern const char* const kResourceErrorText;   // "Error in loading resource file!"
extern const char* const kRuntimeFolderErrorText;  // the private runtime folder cannot be had
extern const char* const kResourceErrorCaption;  // "Resource Error"

// Tests: the socket start-up fails; everything back to before the start (the window,
// the navigator's doors).
void SetSocketStartupFailureForTesting(bool fail);
void ResetStartupForTesting();
