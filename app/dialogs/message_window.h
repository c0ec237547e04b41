#pragma once
// The message window: a second undecorated window above the main window (owned by it,
// so kept above it) that hosts the notice popup with a drawing surface of its own, a
// 24-bit bitmap of its size that an XDC is bound to while the popup paints. It hands
// the left button and the keys to the popup (a key's release only when it went down
// there too) and moves by its top strip. The main
// window takes no input while it is shown and gets it back when it closes. At most one
// exists. UI thread only.
#include "platform/ui/ui.h"
#include "skin/gdi.h"
#include "skin/xdc.h"

class UI_VW;

constexpr const char* kMessageWindowClass = "MSG_WND_CLASS";
constexpr const char* kMessageWindowTitle = "Message";
// Presses here move the window and reach nothing else.
constexpr RECT kMessageWindowDragStrip{0, 0, 500, 30};

class CMessageWindow final : public plat::ui::WindowHandler {
public:
    explicit CMessageWindow(UI_VW* popup) : popup_(popup) {}
    ~CMessageWindow();
    CMessageWindow(const CMessageWindow&) = delete;
    CMessageWindow& operator=(const CMessageWindow&) = delete;

    // The window at (x, y) on the screen with a client of width × height, shown, and
    // the main window turned off for input. False when it cannot be made.
    bool Create(int x, int y, int width, int height);
    void Destroy();
    // Paints the popup into the surface and copies it to the window.
    void Paint();
    void Invalidate();

    HWND GetHwnd() const { return hwnd_; }
    UI_VW* GetPopup() const { return popup_; }
    // The XDC the popup paints into while Paint runs (null otherwise).
    XDC* GetPaintXDC() { return painting_ ? &xdc_ : nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasSurface() const { return bitmap_ != nullptr; }

    void OnPaint(HWND) override { Paint(); }
    void OnMouseButton(HWND, plat::ui::MouseButton button, bool down, unsigned flags, int x, int y) override;
    void OnKey(HWND, int key, bool down) override;
    bool OnCloseRequest(HWND) override { return false; }
    void OnDestroy(HWND) override;

private:
    void restoreMainWindow();

    UI_VW* popup_;
    HWND hwnd_ = 0;
    HWND mainWnd_ = 0;
    bool mainWasEnabled_ = false;
    int width_ = 0, height_ = 0;
    HBITMAP bitmap_ = nullptr;
    uint8_t* bits_ = nullptr;
    XDC xdc_;
    bool painting_ = false;
    // The key that went down to the popup: only its release reaches the popup.
    static constexpr int kNoKey = -1;
    int pressedKey_ = kNoKey;
};

// Replaces any message window by a new one for the popup at the given place (screen
// coordinates). Null when there is no popup or the window cannot be made.
CMessageWindow* ShowMessageWindow(UI_VW* popup, int x, int y, int width, int height);
// Destroys the popup's window, or with none given the message window there is.
void CloseMessageWindow(UI_VW* popup);
CMessageWindow* GetMessageWindow();
