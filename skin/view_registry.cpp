#include "skin/view_registry.h"

#include <algorithm>
#include <vector>

#include "skin/ui_view.h"

namespace {

UI_VW* g_slots[kViewRegistrySlots];
UI_VW* g_active = nullptr;
UI_VW* g_main = nullptr;
// Every screen constructed and not yet destroyed, so that a stale pointer is
// recognised without touching it. Never freed: a screen of static storage may end
// after every other global of this file.
std::vector<UI_VW*>& Live() {
    static auto* live = new std::vector<UI_VW*>();
    return *live;
}
// The calls into screens that are running now, innermost first.
UI_ViewCallScope* g_scopes = nullptr;

// Drops the screen as the active and the main one, and as the main one's parent.
void DetachView(UI_VW* view) {
    if (g_main == view) g_main = nullptr;
    if (g_active == view) g_active = nullptr;
    if (g_main && g_main->GetParent() == view) g_main->SetParent(nullptr);
}

}  // namespace

// ---- slots ----

int UI_AddView(UI_VW* view) {
    if (!view) return -1;
    for (int i = 0; i < kViewRegistrySlots; ++i) {
        if (!g_slots[i]) {
            g_slots[i] = view;
            return i;
        }
    }
    return -1;
}

void UI_RemoveView(UI_VW* view, int slot) {
    if (slot < 0 || slot >= kViewRegistrySlots) return;
    // A slot taken over by another screen meanwhile stays with it.
    if (!view || g_slots[slot] == view) g_slots[slot] = nullptr;
}

UI_VW* UI_GetViewAt(int slot) { return slot >= 0 && slot < kViewRegistrySlots ? g_slots[slot] : nullptr; }

void UI_SetActive(UI_VW* view) { g_active = view; }
UI_VW* UI_GetActive() { return g_active; }
void UI_SetMainView(UI_VW* view) { g_main = view; }
UI_VW* UI_GetMainView() { return g_main; }

// ---- life of a screen ----

void UI_TrackView(UI_VW* view) {
    if (view) Live().push_back(view);
}

void UI_ForgetView(UI_VW* view) {
    std::vector<UI_VW*>& live = Live();
    auto it = std::find(live.begin(), live.end(), view);
    if (it != live.end()) live.erase(it);
    for (UI_VW*& s : g_slots)
        if (s == view) s = nullptr;
    DetachView(view);
    // No screen keeps a parent link to freed memory.
    for (UI_VW* v : live)
        if (v->m_parent == view) v->m_parent = nullptr;
    // Running calls into it have nothing left to delete.
    for (UI_ViewCallScope* s = g_scopes; s; s = s->outer_)
        if (s->view_ == view) s->view_ = nullptr;
}

bool UI_IsLiveView(const UI_VW* view) {
    const std::vector<UI_VW*>& live = Live();
    return view && std::find(live.begin(), live.end(), view) != live.end();
}

bool UI_IsDestroyPending(const UI_VW* view) {
    if (!view) return false;
    for (UI_ViewCallScope* s = g_scopes; s; s = s->outer_)
        if (s->view_ == view && s->pending_) return true;
    return false;
}

int UI_DestroyView(UI_VW* view) {
    if (!UI_IsLiveView(view)) return 0;
    // Whatever runs next must not reach a screen on its way out.
    DetachView(view);
    bool running = false;
    for (UI_ViewCallScope* s = g_scopes; s; s = s->outer_) {
        if (s->view_ == view) {
            s->pending_ = true;
            running = true;
        }
    }
    if (running) return 1;   // the outermost call carries it out
    view->Destroy();
    return 1;
}

UI_ViewCallScope::UI_ViewCallScope(UI_VW* view) : view_(view), outer_(g_scopes) { g_scopes = this; }

UI_ViewCallScope::~UI_ViewCallScope() {
    // Scopes live on the stack, so they end innermost first.
    g_scopes = outer_;
    if (pending_ && view_) UI_DestroyView(view_);
}

bool UI_ViewCallScope::Alive() const { return view_ && !pending_; }

// ---- unwinding ----

bool UI_FindView(int id) {
    UI_VW* target = nullptr;
    for (int i = kViewRegistrySlots - 1; i >= 0; --i) {
        UI_VW* s = g_slots[i];
        if (!s) continue;
        if (id != 0 && s->GetId() == id) {
            target = s;
            break;
        }
        if (!s->IsTransient()) continue;
        {
            // A screen whose OnClose deletes it is not deleted a second time, and
            // one whose handler is running now goes when that handler returns.
            UI_ViewCallScope scope(s);
            s->Close();
            if (g_slots[i] == s) g_slots[i] = nullptr;
            if (scope.Alive()) UI_DestroyView(s);
        }
    }
    if (target) {
        UI_SetActive(target);
        UI_ViewCallScope scope(target);
        target->OnActivate();
        return true;
    }
    UI_SetActive(g_main);
    if (g_main) g_main->SetParent(nullptr);
    return false;
}

void UI_RedrawAll() {
    for (int i = kViewRegistrySlots - 1; i >= 0; --i) {
        if (UI_VW* s = g_slots[i]) {
            UI_ViewCallScope scope(s);
            s->OnLayout();
        }
    }
    if (g_active) {
        UI_VW* parent = g_active->GetParent();
        if (parent && parent != g_main && UI_IsLiveView(parent)) {
            UI_ViewCallScope scope(parent);
            parent->OnLayout();
        }
    }
}

// ---- the window's calls ----

namespace {
template <typename Call>
int Send(UI_VW* view, Call call) {
    if (!UI_IsLiveView(view)) return 0;
    UI_ViewCallScope scope(view);
    return call(view);
}
}  // namespace

void UI_SendPaint(UI_VW* view) {
    Send(view, [](UI_VW* v) {
        v->OnPaint();
        return 0;
    });
}

void UI_SendTimer(UI_VW* view) {
    Send(view, [](UI_VW* v) {
        v->OnTimer();
        return 0;
    });
}

int UI_SendLButtonDown(UI_VW* view, int x, int y, int flags) {
    return Send(view, [&](UI_VW* v) { return v->OnLButtonDown(x, y, flags); });
}

int UI_SendLButtonUp(UI_VW* view, int x, int y, int flags) {
    return Send(view, [&](UI_VW* v) { return v->OnLButtonUp(x, y, flags); });
}

int UI_SendMouseMove(UI_VW* view, int x, int y, int flags) {
    return Send(view, [&](UI_VW* v) { return v->OnMouseMove(x, y, flags); });
}

int UI_SendMouseWheel(UI_VW* view, int flags, int delta, int x, int y) {
    return Send(view, [&](UI_VW* v) { return v->OnMouseWheel(flags, delta, x, y); });
}

int UI_SendChar(UI_VW* view, unsigned character) {
    return Send(view, [&](UI_VW* v) { return v->OnChar(character); });
}

int UI_SendKeyDown(UI_VW* view, int key) {
    return Send(view, [&](UI_VW* v) { return v->OnKeyDown(key); });
}

int UI_SendKeyUp(UI_VW* view, int key) {
    return Send(view, [&](UI_VW* v) { return v->OnKeyUp(key); });
}

int UI_SendCommand(UI_VW* view, int id, int code, void* param) {
    return Send(view, [&](UI_VW* v) { return v->OnCommand(id, code, param); });
}

void UI_ResetViewsForTesting() {
    for (UI_VW*& s : g_slots) s = nullptr;
    for (UI_VW* v : Live()) {
        v->m_slot = -1;
        v->m_flags &= ~UI_VW::kFlagOpen;
    }
    g_active = nullptr;
    g_main = nullptr;
}
