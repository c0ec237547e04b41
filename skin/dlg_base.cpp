#include "skin/dlg_base.h"

#include <thread>

#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"

namespace {
DLG_EXIT_HOOK g_exitHook = nullptr;
DLG_REDRAW_HOOK g_redrawHook = nullptr;

bool Usable(const UIBTN* c) { return c && c->HasFlag(UIBASE_VISIBLE) && c->HasFlag(UIBASE_ENABLED); }
}  // namespace

void SetDialogExitHook(DLG_EXIT_HOOK hook) { g_exitHook = hook; }
void SetDialogRedrawHook(DLG_REDRAW_HOOK hook) { g_redrawHook = hook; }

DLG_BASE::DLG_BASE(int id) : UI_VW(id) {}

DLG_BASE::~DLG_BASE() {
    m_background.Unload();
    m_cc.Destroy();
}

int DLG_BASE::OnCreate() {
    m_cc.Init(this, 0, 0);
    return 1;
}

void DLG_BASE::OnPaint() {
    if (XDC* xdc = GetScreenXDC()) m_cc.PaintAll(xdc);
}

int DLG_BASE::OnCommand(int id, int code, void*) {
    if (code != UI_NOTIFY_CLICKED) return 0;
    if (id == kDlgCloseButtonId) {
        // The exit path may close and delete this screen; its deletion waits for
        // the handler that is running, and nothing of the screen is used after it.
        if (g_exitHook) g_exitHook(1);
        if (g_redrawHook) g_redrawHook();
        return 1;
    }
    if (id == kDlgMinimizeButtonId) {
        plat::ui::Ui* ui = plat::ui::GetUi();
        HWND window = GetMainWnd();
        if (ui && window) ui->ShowWindow(window, plat::ui::kMinimize);
        return 1;
    }
    return 0;
}

int DLG_BASE::OnLButtonDown(int x, int y, int) {
    UI_ViewCallScope self(this);
    if (!m_cc.OnLButtonDown(x, y)) return 0;
    if (self.Alive() && IsOpen()) m_cc.PaintDirty();
    std::this_thread::yield();
    return 1;
}

int DLG_BASE::OnLButtonUp(int x, int y, int) {
    UI_ViewCallScope self(this);
    // A delivered click has run OnCommand already.
    if (m_cc.OnLButtonUp(x, y)) return 1;
    if (self.Alive()) m_cc.PaintDirty();
    return 0;
}

int DLG_BASE::OnKeyDown(int key) {
    // A key never presses a control that a click could not reach.
    UIBTN* c = m_cc.FindByShortcut(key);
    if (!Usable(c)) return 0;
    m_cc.SelectById(c->GetId());
    m_cc.PaintDirty();
    return 1;
}

int DLG_BASE::OnKeyUp(int key) {
    UIBTN* c = m_cc.FindByShortcut(key);
    if (!Usable(c)) return 0;
    UI_ViewCallScope self(this);
    // The mark goes to the first enabled control, then the click goes out.
    m_cc.SelectById(-1);
    c->Notify(UI_NOTIFY_CLICKED, nullptr);
    return 1;
}

void DLG_BASE::SetBackground(int index, int width, int height) {
    m_background.Unload();
    if (width == -1 || height == -1) {
        width = kDlgDefaultCellWidth;
        height = kDlgDefaultCellHeight;
    }
    m_background.SetBundleIndex(index, width, height, 0);
}
