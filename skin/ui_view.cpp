#include "skin/ui_view.h"

#include "base/system.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"

UI_VW::UI_VW(int id) : m_id(id) { UI_TrackView(this); }

UI_VW::~UI_VW() { UI_ForgetView(this); }

void UI_VW::Destroy() { delete this; }

int UI_VW::Open(UI_VW* parent) {
    if (m_flags & kFlagOpen) return 1;
    m_flags |= kFlagOpen;
    m_slot = UI_AddView(this);
    m_parent = parent;
    return OnCreate();
}

void UI_VW::Show(UI_VW* parent) {
    if (parent) m_parent = parent;
    UI_SetActive(this);
}

void UI_VW::Close() {
    if (!(m_flags & kFlagOpen)) return;
    UI_RemoveView(this, m_slot);
    m_slot = -1;
    m_flags &= ~kFlagOpen;
    m_modalRunning = 0;
    if (UI_GetActive() == this) UI_SetActive(nullptr);
    // Last: a screen may delete itself here.
    OnClose();
}

void UI_VW::CloseAndReturn() {
    bool wasActive = UI_GetActive() == this;
    UI_VW* parent = m_parent;
    // The main screen on its way out is no place to return to.
    if (UI_GetMainView() == this) UI_SetMainView(nullptr);
    UI_VW* self = this;
    Close();
    // Close may have deleted the screen: from here on only the saved values.
    if (wasActive) UI_SetActive(parent && UI_IsLiveView(parent) ? parent : UI_GetMainView());
    UI_DestroyView(self);
}

int UI_VW::DoModal(UI_VW* parent) {
    if (parent) m_parent = parent;
    UI_SetActive(this);
    InvalidateScreen(nullptr);
    m_modalResult = 0;
    m_modalRunning = 1;
    UI_VW* self = this;
    int result = 0;
    {
        // The screen may be unwound while its loop runs; it goes after the loop.
        UI_ViewCallScope scope(self);
        plat::ui::Ui* ui = plat::ui::GetUi();
        HWND window = GetMainWnd();
        if (ui && window && ui->IsWindow(window) && !IsQuitRequested()) ui->RunModal(window);
        if (UI_IsLiveView(self)) {
            m_modalRunning = 0;
            result = m_modalResult;
        }
    }
    return result;
}

int UI_VW::EndModal(int result) {
    m_modalResult = result;
    bool running = m_modalRunning == 1;
    m_modalRunning = 0;
    if (running) {
        if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->EndModal(GetMainWnd(), result);
        return 1;
    }
    if (m_parent && UI_IsLiveView(m_parent)) {
        UI_VW* parent = m_parent;
        // Either side may ask for the other's (or its own) deletion in there.
        UI_ViewCallScope self(this);
        UI_ViewCallScope outer(parent);
        parent->OnChildEnd(m_id, this, result);
    }
    return 0;
}
