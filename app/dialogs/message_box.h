#pragma once
// The program's own modal message box: a window of its own above the main window with
// a skin background, a caption, up to five lines and one or two buttons. Callable
// from any thread: a worker's call is carried to the UI thread and the worker waits
// for the answer. Once the program quits every box answers at once, negatively.
#include "platform/types.h"
#include "platform/ui/geometry.h"

// Flags: & 0x1 OK + Cancel; else & 0x4 Yes + No; else OK alone (other bits ignored).
// Returns 1 OK, 2 Cancel, 6 Yes, 7 No.
int ShowMessageBox(const char* text, const char* caption, UINT flags);

// Tests: while set, every box is answered by this function instead of being shown
// (on the thread that asks).
using MessageBoxAnswerer = int (*)(const char* text, const char* caption, UINT flags);
void SetMessageBoxAnswererForTesting(MessageBoxAnswerer answerer);

constexpr int kMessageBoxLines = 5;
constexpr int kMessageBoxLineSize = 256;
// Splits at the first "++" while the rest holds one, else at newlines; at most five
// lines of 255 bytes (never a split UTF-8 sequence). Returns the number stored.
int SplitMessageText(const char* text, char lines[kMessageBoxLines][kMessageBoxLineSize]);

// Where the buttons go in a box of W x H.
struct MESSAGE_BOX_LAYOUT {
    int width, height;
    int buttonCount;
    int ids[2];          // dialog results
    RECT buttons[2];     // right and bottom excluded
};
// The box size when the skin has no background picture.
constexpr int kMessageBoxFallbackWidth = 480;
constexpr int kMessageBoxFallbackHeight = 320;
constexpr int kMessageBoxButtonWidth = 210;
constexpr int kMessageBoxButtonHeight = 50;
void LayoutMessageBox(int width, int height, UINT flags, MESSAGE_BOX_LAYOUT* out);

// Tests: told of every box before it is shown (null: nobody).
void SetMessageBoxObserverForTesting(void (*observer)(const char* text, const char* caption, UINT flags));
