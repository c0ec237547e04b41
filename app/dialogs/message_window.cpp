/*
 * Hosts a popup view in a window of its own and keeps the main window disabled meanwhile.
 * ShowMessageWindow closes the registered window before it makes and registers the next. Paint
 * lets the popup draw into a bitmap and copies that to the window, while mouse and key events are
 * passed on as long as the popup is a live view. Destroy and OnDestroy both give the main window
 * its input back.
 */
#include "app/dialogs/message_window.h"

#include <new>

#include "skin/screen_buffer.h"
#include "skin/view_registry.h"

namespace {

// Set once Create has succeeded; CloseMessageWindow deletes the object, and the destructor clears
// the pointer if it still names it.
CMessageWindow* g_messageWindow = nullptr;

// Right and bottom edges are excluded.
bool InStrip(int x, int y) {
    const RECT& s = kMessageWindowDragStrip;
    return x >= s.left && x < s.right && y >= s.top && y < s.bottom;
}

}  // namespace

CMessageWindow::~CMessageWindow() {
    Destroy();
    if (g_messageWindow == this) g_messageWindow = nullptr;
}

bool CMessageWindow::Create(int x, int y, int width, int height) {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui || width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    // The surface: rows bottom-up in memory, row 0 of the table the top one. Without
    // it the window shows nothing, as the popup cannot paint.
    bitmap_ = CreateDibSection24(width, height, &bits_);
    mainWnd_ = GetMainWnd();
    plat::ui::WindowSpec desc;
    desc.className = kMessageWindowClass;
    desc.title = kMessageWindowTitle;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.centre = false;
    desc.owner = mainWnd_;
    desc.handler = this;
    hwnd_ = ui->CreateWindow(desc);
    if (!hwnd_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
        return false;
    }
    // Done only after the window exists, so a failed Create leaves the main window usable. The
    // earlier state is kept so that a main window already disabled stays so afterwards.
    mainWasEnabled_ = mainWnd_ && ui->IsWindow(mainWnd_) && ui->IsWindowEnabled(mainWnd_);
    if (mainWasEnabled_) ui->EnableWindow(mainWnd_, false);
    ui->ShowWindow(hwnd_, plat::ui::kShow);
    ui->BringToFront(hwnd_);
    ui->Invalidate(hwnd_, nullptr);
    return true;
}

// Clearing the flag makes a second call do nothing: both OnDestroy and Destroy may get here for
// the same window.
void CMessageWindow::restoreMainWindow() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (mainWasEnabled_ && ui && ui->IsWindow(mainWnd_)) ui->EnableWindow(mainWnd_, true);
    mainWasEnabled_ = false;
}

void CMessageWindow::Destroy() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (hwnd_ && ui && ui->IsWindow(hwnd_)) {
        if (ui->GetCapture() == hwnd_) ui->ReleaseCapture();
        // hwnd_ is cleared before the window goes, so a Paint or Invalidate called during its
        // destruction returns at once.
        const HWND w = hwnd_;
        hwnd_ = 0;
        ui->DestroyWindow(w);
    }
    hwnd_ = 0;
    restoreMainWindow();
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
}

void CMessageWindow::OnDestroy(HWND) {
    // Destroyed from outside (the program ending): the main window gets its input back.
    hwnd_ = 0;
    // The bitmap is kept here; Destroy frees it, at the latest from the destructor.
    restoreMainWindow();
}

void CMessageWindow::Paint() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    // painting_ stops a popup that asks for a repaint while it draws from attaching xdc_ a second
    // time.
    if (!ui || !hwnd_ || !bitmap_ || painting_) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, bitmap_);
    xdc_.AttachDib(dc, bits_, bitmap_->rows.data(), width_, height_);
    painting_ = true;
    // The popup can be gone while its window is still up; the bitmap's last picture is then copied
    // again.
    if (popup_ && UI_IsLiveView(popup_)) UI_SendPaint(popup_);
    painting_ = false;
    // Detached before the device context is deleted, as xdc_ outlives it.
    xdc_.Detach();
    RECT all{0, 0, width_, height_};
    ui->CopyToWindow(hwnd_, bitmap_->rows.data(), width_, height_, all, 0, 0);
    // GDI wants the bitmap out of the context before the context is deleted.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
}

void CMessageWindow::Invalidate() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (ui && hwnd_) ui->Invalidate(hwnd_, nullptr);
}

void CMessageWindow::OnMouseButton(HWND, plat::ui::MouseButton button, bool down, unsigned flags, int x, int y) {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (button != plat::ui::kButtonLeft || !ui) return;
    if (down) {
        // A press in the strip moves the window; it takes no capture and never reaches the popup.
        if (InStrip(x, y)) {
            ui->BeginMoveDrag(hwnd_);
            return;
        }
        ui->SetCapture(hwnd_);
        if (popup_ && UI_IsLiveView(popup_))
            UI_SendLButtonDown(popup_, x, y, static_cast<int>(flags | plat::ui::kMouseLeft));
        return;
    }
    // Capture is given up first, because the popup's answer to the release may close this window
    // and delete the object. For the same reason nothing follows the call below.
    if (ui->GetCapture() == hwnd_) ui->ReleaseCapture();
    if (popup_ && UI_IsLiveView(popup_)) UI_SendLButtonUp(popup_, x, y, static_cast<int>(flags | plat::ui::kMouseLeft));
}

void CMessageWindow::OnKey(HWND, int key, bool down) {
    // The main window takes no keys while this one is up: the popup gets them here.
    if (!popup_ || !UI_IsLiveView(popup_)) return;
    if (down) {
        pressedKey_ = key;
        UI_SendKeyDown(popup_, key);
        return;
    }
    // Only the release of the key that went down here: the one that opened the popup
    // from the main window, say, answers nothing.
    if (key != pressedKey_) return;
    // Forgotten before the popup is told, since its answer may delete this object; a second
    // release of the same key is then ignored.
    pressedKey_ = kNoKey;
    UI_SendKeyUp(popup_, key);
}

CMessageWindow* ShowMessageWindow(UI_VW* popup, int x, int y, int width, int height) {
    if (!popup) return nullptr;
    // Closing the old window first enables the main window again, so the new one records its true
    // state.
    CloseMessageWindow(nullptr);
    auto* window = new (std::nothrow) CMessageWindow(popup);
    if (!window) return nullptr;
    if (!window->Create(x, y, width, height)) {
        delete window;
        return nullptr;
    }
    g_messageWindow = window;
    return window;
}

void CloseMessageWindow(UI_VW* popup) {
    CMessageWindow* window = g_messageWindow;
    // Null closes whichever window is up. A given popup closes only its own, so a late call cannot
    // take down a newer one.
    if (!window || (popup && window->GetPopup() != popup)) return;
    // Cleared before the delete, so GetMessageWindow never returns an object being destroyed here.
    g_messageWindow = nullptr;
    delete window;
}

CMessageWindow* GetMessageWindow() { return g_messageWindow; }
