#include "skin/ui_view.h"

#include <vector>

#include "base/system.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"

namespace {

// The window system's modal loops that DoModal runs now, innermost last. The window
// system ends the innermost loop of a window that has not ended yet, so the loops are
// told to end in this order: a screen whose loop has others inside it is told when
// those have ended.
struct ModalLoop {
    const UI_VW* view;
    HWND window;
    int result;
    bool ended;   // its screen's modal flag has cleared
    bool told;    // the window system was told to end it
};
std::vector<ModalLoop> g_loops;

void TellEndedLoops() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    for (auto it = g_loops.rbegin(); it != g_loops.rend() && it->ended; ++it) {
        if (it->told) continue;
        it->told = true;
        if (ui) ui->EndModal(it->window, it->result);
    }
}

}  // namespace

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
    endModalLoop();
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
        if (ui && window && ui->IsWindow(window) && !IsQuitRequested()) {
            const size_t depth = g_loops.size();
            g_loops.push_back(ModalLoop{self, window, 0, false, false});
            ui->RunModal(window);
            // The loops inside this one have ended with it; one outside it whose
            // screen closed meanwhile is the innermost now.
            g_loops.resize(depth);
            TellEndedLoops();
        }
        if (UI_IsLiveView(self)) {
            m_modalRunning = 0;
            result = m_modalResult;
        }
    }
    return result;
}

void UI_VW::endModalLoop() {
    if (m_modalRunning != 1) return;
    m_modalRunning = 0;
    // The screen's innermost loop still running ends as soon as its flag clears.
    for (auto it = g_loops.rbegin(); it != g_loops.rend(); ++it) {
        if (it->view == this && !it->ended) {
            it->ended = true;
            it->result = m_modalResult;
            break;
        }
    }
    TellEndedLoops();
}

int UI_VW::EndModal(int result) {
    m_modalResult = result;
    if (m_modalRunning == 1) {
        endModalLoop();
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
