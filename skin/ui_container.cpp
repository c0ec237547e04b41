/*
 * Keeps a screen's buttons in a growing array of owned pointers and turns mouse and shortcut input
 * into flags on them and notifications from them. The selection and the check state exist only as
 * flags on the buttons, so lookups scan the array and the first match wins. A press records its
 * button and captures the mouse for the container; the release reads both back to decide whether a
 * click goes out. Init has to come before AddItem, which hands each new button the owner and group
 * mode of that moment. Handlers may destroy the controls, so the input methods touch nothing after
 * a notification unless OwnerCall says the owner is still open.
 */
#include "skin/ui_container.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/folders.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/view_registry.h"

namespace {

// Borrowed, never owned. OnLButtonUp ignores a release unless this names its own container, and
// Destroy clears it so that it can't outlive the object.
UICC* g_capture = nullptr;

// Holds back the owner's deletion while the container works on and tells whether
// the owner is still as open as it was: a screen that closed itself in its
// OnCommand has freed the controls, and nothing of them may be touched then.
class OwnerCall {
public:
    // The liveness test comes first in both places, so IsOpen is never called through a pointer to
    // a view that is already gone.
    explicit OwnerCall(UI_VW* owner)
        : scope_(UI_IsLiveView(owner) ? owner : nullptr),
          owner_(owner),
          wasOpen_(UI_IsLiveView(owner) && owner->IsOpen()) {}
    // Having no owner counts as open. The scope is asked before owner_ is used, because a deleted
    // view must not be read. An owner that was already closed when the call began passes too: only
    // a change from open to closed during the call counts.
    bool StillOpen() const {
        if (!owner_) return true;
        if (!scope_.Alive()) return false;
        return !wasOpen_ || owner_->IsOpen();
    }

private:
    UI_ViewCallScope scope_;
    UI_VW* owner_;
    bool wasOpen_;
};

// Accepts null, so the result of a lookup can be passed in unchecked, as the key handlers do.
bool Usable(const UIBTN* c) { return c && c->HasFlag(UIBASE_VISIBLE) && c->HasFlag(UIBASE_ENABLED); }

// Right and bottom inclusive, as the flush takes them.
void FlushControl(const RECT& r) {
    // RECT edges are exclusive on the right and bottom: a control from 10 with width 20 has right
    // 30, and its last column, 29, is what goes to the flush.
    RECT f{r.left, r.top, r.right - 1, r.bottom - 1};
    FlushScreenRect(&f);
}

}  // namespace

UICC* UICC_GetCaptureContainer() { return g_capture; }
void UICC_SetCaptureContainer(UICC* container) { g_capture = container; }

// Virtual calls made during destruction stay in this class, so Destroy runs UICC::DeleteAll here
// even when a derived class overrides it.
UICC::~UICC() { Destroy(); }

// Group 0 gives m_group 0, 1 gives check boxes with m_radio 0, and 2 or more gives both set.
// m_radio counts only while m_group is set, so its value for plain buttons means nothing. Buttons
// added earlier keep the owner and toggle flag they were created with.
void UICC::Init(UI_VW* owner, int id, int group) {
    m_owner = owner;
    m_id = id;
    m_group = group != 0;
    m_radio = group != 1;
}

void UICC::SetBackgroundImage(XBMP* image, int x, int y) {
    m_bgImage = image;
    m_bgX = x;
    m_bgY = y;
}

// A container sits in at most one twin's chain, so the old link is taken out before m_nextLinker
// is reused. Passing null just ends the link.
void UICC::SetLinked(UICC* twin, int mode) {
    unlink();
    m_linked = twin;
    m_linkMode = mode;
    if (twin) {
        m_nextLinker = twin->m_firstLinker;
        twin->m_firstLinker = this;
    }
}

void UICC::unlink() {
    if (m_linked) {
        // Walks the addresses of the links rather than the nodes, so removing the head of the
        // chain needs no special case.
        for (UICC** at = &m_linked->m_firstLinker; *at; at = &(*at)->m_nextLinker) {
            if (*at == this) {
                *at = m_nextLinker;
                break;
            }
        }
    }
    m_linked = nullptr;
    m_nextLinker = nullptr;
}

// Can be called again, and the container can be filled again afterwards: everything ends up null
// or zero, and AddItem then grows from capacity 0.
void UICC::Destroy() {
    // Neither side of a link keeps pointing at a container that is gone.
    unlink();
    // Takes the linkers off one by one from the head. With m_linked cleared, their own later
    // unlink won't walk a chain in freed memory.
    while (UICC* linker = m_firstLinker) {
        m_firstLinker = linker->m_nextLinker;
        linker->m_linked = nullptr;
        linker->m_nextLinker = nullptr;
    }
    // Must run before the array is freed, since it reads the control pointers from it.
    DeleteAll();
    free(m_items);
    m_items = nullptr;
    m_capacity = 0;
    // Nothing keeps pointing at a container that is gone.
    if (g_capture == this) g_capture = nullptr;
    m_mouseHeld = 0;
}

// ---- building ----

UIBTN* UICC::NewItems(int n) { return n == 1 ? new (std::nothrow) UIBTN() : nullptr; }

// Grows in steps of 10: the eleventh control moves the array from 10 slots to 20. The new block is
// filled before the old one is freed, so a failed allocation leaves the container as it was.
int UICC::AddItem(int id, int shortcut, int flags, const RECT* rect, void* user, int fontSize) {
    if (m_count >= m_capacity) {
        const int capacity = m_capacity + 10;
        auto** grown = static_cast<UIBTN**>(calloc(static_cast<size_t>(capacity), sizeof(UIBTN*)));
        if (!grown) return -1;
        if (m_items) memcpy(grown, m_items, sizeof(UIBTN*) * static_cast<size_t>(m_count));
        free(m_items);
        m_items = grown;
        m_capacity = capacity;
    }
    // Virtual, so a derived container decides the control's type. DeleteAll releases each control
    // with a plain delete, so an override has to return a single object made with new.
    UIBTN* c = NewItems(1);
    if (!c) return -1;
    // Check box and radio groups both add the toggle flag to whatever the caller passed.
    c->Create(m_owner, id, m_group ? (flags | UIBASE_TOGGLE) : flags, rect, fontSize, 0, 0);
    c->SetShortcut(shortcut);
    c->SetContainer(this);
    c->SetUserPointer(user);
    // The control is stored and counted only once it is fully set up; its index is the count from
    // before the increment.
    m_items[m_count] = c;
    return m_count++;
}

int UICC::AddItemAt(int id, int shortcut, int flags, int left, int top, int width, int height, void* user,
                    int fontSize) {
    RECT r{left, top, left + width, top + height};
    return AddItem(id, shortcut, flags, &r, user, fontSize);
}

// Keeps the array and its capacity for the next fill. The press pointer has to go too: a new
// control could be allocated at the old address and pass for the pressed one at the release.
void UICC::DeleteAll() {
    for (int i = 0; i < m_count; ++i) {
        delete m_items[i];
        m_items[i] = nullptr;
    }
    m_count = 0;
    m_pressItem = nullptr;
}

// ---- lookups ----

UIBTN* UICC::GetItem(int index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }

int UICC::GetIdAt(int index) const {
    const UIBTN* c = GetItem(index);
    return c ? c->GetId() : -1;
}

// IndexOf gives -1 for an unknown id, which GetItem's range check turns into null. The shortcut
// lookup below works the same way.
UIBTN* UICC::FindById(int id) const { return GetItem(IndexOf(id, 1)); }
UIBTN* UICC::FindByShortcut(int key) const { return GetItem(IndexOf(key, 0)); }

int UICC::IdOfShortcut(int key) const {
    const UIBTN* c = FindByShortcut(key);
    return c ? c->GetId() : -1;
}

// Nothing keeps ids or shortcuts unique; a later duplicate can't be reached through any lookup by
// value.
int UICC::IndexOf(int value, int byId) const {
    for (int i = 0; i < m_count; ++i)
        if ((byId ? m_items[i]->GetId() : m_items[i]->GetShortcut()) == value) return i;
    return -1;
}

UIBTN* UICC::ItemAt(int x, int y) const {
    for (int i = 0; i < m_count; ++i)
        if (Usable(m_items[i]) && m_items[i]->Contains(x, y)) return m_items[i];
    return nullptr;
}

UIBTN* UICC::GetPressed() const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->HasFlag(UIBASE_PRESSED)) return m_items[i];
    return nullptr;
}

int UICC::GetPressedIndex() const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->HasFlag(UIBASE_PRESSED)) return i;
    return 0;
}

// 0 stands for no mark, the same value SelectById takes to clear it, but a marked control with id
// 0 reports 0 as well.
int UICC::GetPressedId() const {
    const UIBTN* c = GetPressed();
    return c ? c->GetId() : 0;
}

UIBTN* UICC::GetChecked() const { return GetItem(GetCheckedIndex()); }

int UICC::GetCheckedIndex() const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->HasFlag(UIBASE_CHECKED)) return i;
    return -1;
}

int UICC::IsChecked(int id) const {
    const UIBTN* c = FindById(id);
    return c && c->HasFlag(UIBASE_CHECKED) ? 1 : 0;
}

int UICC::HasItemFlag(int id, int mask) const {
    const UIBTN* c = FindById(id);
    return c && c->HasFlag(mask) ? 1 : 0;
}

void* UICC::GetItemUser(int id) const {
    const UIBTN* c = FindById(id);
    return c ? c->GetUserPointer() : nullptr;
}

// An empty caption is reported as null, just like an unknown id, so a caller needs only one test
// for having text.
const char* UICC::GetItemCaption(int id) const {
    const UIBTN* c = FindById(id);
    return c && c->GetCaption() && c->GetCaption()[0] ? c->GetCaption() : nullptr;
}

int UICC::GetItemBackgroundFrame(int id) const {
    const UIBTN* c = FindById(id);
    return c ? c->GetBackgroundFrame(0) : -1;
}

int UICC::GetItemRect(int index, RECT* out) const {
    const UIBTN* c = GetItem(index);
    if (!c || !out) return 0;
    *out = c->GetRect();
    return 1;
}

// ---- selection and checks ----

void UICC::clearPressed() {
    for (int i = 0; i < m_count; ++i) m_items[i]->SetFlag(UIBASE_PRESSED, 0);
}

// A negative index marks the first enabled control, visible or not. The old mark is cleared before
// the new control is looked up, which keeps at most one control marked.
int UICC::SelectIndex(int index) {
    if (index > m_count) return 0;
    clearPressed();
    UIBTN* c = nullptr;
    if (index < 0) {
        for (int i = 0; i < m_count && !c; ++i)
            if (m_items[i]->HasFlag(UIBASE_ENABLED)) c = m_items[i];
    } else {
        c = GetItem(index);
    }
    if (!c) return 0;
    c->SetFlag(UIBASE_PRESSED, 1);
    return 1;
}

// Id 0 clears the mark and counts as success, so a control whose id is 0 can't be selected this
// way.
int UICC::SelectById(int id) {
    if (id == 0) {
        clearPressed();
        return 1;
    }
    // An id that no control has arrives as -1 and so marks the first enabled control instead of
    // failing.
    return SelectIndex(IndexOf(id, 1));
}

// A key of 0 or less, or one that no control has, returns 0 and leaves nothing marked.
int UICC::SelectByShortcut(int key) {
    UIBTN* old = GetPressed();
    const RECT oldRect = old ? old->GetRect() : RECT{0, 0, 0, 0};
    clearPressed();
    if (key <= 0) return 0;
    UIBTN* c = FindByShortcut(key);
    if (!c) return 0;
    c->SetFlag(UIBASE_PRESSED, 1);
    // The mark moves between two places, so both the old and the new rectangle need repainting.
    if (old) InvalidateScreen(&oldRect);
    InvalidateScreen(&c->GetRect());
    return 1;
}

int UICC::ToggleCheck(int id) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    c->SetFlag(UIBASE_CHECKED, !c->HasFlag(UIBASE_CHECKED));
    return 1;
}

int UICC::Check(int id) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    c->SetFlag(UIBASE_CHECKED, 1);
    return 1;
}

// Returns 1 only when the check moved; picking the checked control again gives 0. Just the first
// checked control is cleared, so a group stays exclusive only while its checks are set through
// here and not through Check or ToggleCheck.
int UICC::CheckRadio(int id) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    UIBTN* current = GetChecked();
    if (current == c) return 0;
    if (current) current->SetFlag(UIBASE_CHECKED, 0);
    c->SetFlag(UIBASE_CHECKED, 1);
    return 1;
}

void UICC::SetFlagAll(int mask, int on) {
    for (int i = 0; i < m_count; ++i) m_items[i]->SetFlag(mask, on);
}

// Returns 1 only when the flag changed; a flag that already stands as wanted leaves the control
// untouched, so repeated calls cost no repaint.
int UICC::SetItemFlag(int id, int mask, int on) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    const bool any = (c->GetFlags() & mask) != 0;
    if (on ? any : !any) return 0;
    c->SetFlag(mask, on);
    return 1;
}

// Sends the click without changing the check state or the mark, unlike a mouse click in a group.
// Nothing is read after Notify, since the handler may delete the controls.
int UICC::ClickPressed() {
    UIBTN* c = GetPressed();
    if (!c) return 0;
    c->Notify(UI_NOTIFY_CLICKED, nullptr);
    return 1;
}

// ---- painting ----

void UICC::PaintAll(XDC* xdc) {
    if (!m_active || !xdc) return;
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->HasFlag(UIBASE_VISIBLE)) m_items[i]->Paint(xdc);
}

// Link mode 1 pairs controls by id, any other mode by position. A shorter twin simply has no
// partner for the later indexes.
UIBTN* UICC::twinOf(int index) const {
    if (!m_linked) return nullptr;
    return m_linkMode == 1 ? m_linked->FindById(m_items[index]->GetId()) : m_linked->GetItem(index);
}

// Looks for a visible dirty control before it touches the screen. When only hidden ones are dirty,
// it leaves early and they keep their marks.
int UICC::PaintDirty() {
    if (!m_active || m_count == 0) return 0;
    int first = -1;
    for (int i = 0; i < m_count && first < 0; ++i)
        if (m_items[i]->HasFlag(UIBASE_DIRTY) && m_items[i]->HasFlag(UIBASE_VISIBLE)) first = i;
    if (first < 0) return 0;
    // On failure the dirty marks are still set, so a later call tries again. From here on,
    // ReleaseScreenDC has to be reached.
    if (!PrepareScreenDC(nullptr)) return 0;
    XDC* xdc = GetScreenXDC();
    int twins = 0;
    for (int i = first; i < m_count; ++i) {
        UIBTN* c = m_items[i];
        if (!c->HasFlag(UIBASE_DIRTY)) continue;
        // An invisible control is only flushed; Paint still takes its dirty mark.
        c->Paint(xdc);
        if (c->HasFlag(UIBASE_VISIBLE)) {
            // The twin is painted over its partner, dirty or not, and before the flush below, so
            // both reach the screen in one step.
            UIBTN* twin = twinOf(i);
            if (twin && twin->HasFlag(UIBASE_VISIBLE)) {
                twin->Paint(xdc);
                twins = 1;
            }
        }
        FlushControl(c->GetRect());
    }
    ReleaseScreenDC();
    return twins;
}

// ---- input ----

int UICC::OnLButtonDown(int x, int y) {
    if (!m_active) return 0;
    UIBTN* c = ItemAt(x, y);
    if (!c) return 0;
    m_mouseHeld = 1;
    // With keep pressed on, the mark is the selection and only one control may carry it. Otherwise
    // a mark set by a key stays beside the new one.
    if (m_keepPressed) clearPressed();
    c->SetFlag(UIBASE_PRESSED, 1);
    m_pressItem = c;
    // Read before the notification, because the control may no longer exist when the sound is due.
    const bool silent = c->HasFlag(UIBASE_SILENT);
    OwnerCall call(m_owner);
    c->Notify(UI_NOTIFY_PRESSED, nullptr);
    // The owner may have closed (and emptied this container) in its handler.
    if (!call.StillOpen()) return 1;
    // Captured only once the handler has left the screen open; after an early return above, the
    // container itself may be gone and no member may be written.
    g_capture = this;
    if (!silent) PlayKeySound();
    return 1;
}

int UICC::OnLButtonUp(int x, int y) {
    if (g_capture != this) return 0;
    g_capture = nullptr;
    // The release is weighed against what this press pressed: without keep pressed
    // another control may still carry a mark a key gave it.
    UIBTN* p = pressedByThePress();
    // Cleared ahead of the early returns, so a release that leads to no click still ends the
    // press.
    m_pressItem = nullptr;
    m_mouseHeld = 0;
    if (!m_active || !p) return 0;
    // Without keep pressed the mark lasts only as long as the press, even when the release lands
    // elsewhere.
    if (!m_keepPressed) p->SetFlag(UIBASE_PRESSED, 0);
    UIBTN* c = ItemAt(x, y);
    if (c && c == p) {
        // The check state changes before the notification, so the handler reads the new one.
        // Clicking the checked radio button changes nothing but still sends the click.
        if (m_group) {
            if (m_radio) CheckRadio(c->GetId());
            else ToggleCheck(c->GetId());
        }
        // Lives until the return, so an owner that closes itself in the handler isn't deleted
        // while this call is still running.
        OwnerCall call(m_owner);
        c->Notify(UI_NOTIFY_CLICKED, nullptr);
        return 1;
    }
    if (m_group) PaintDirty();
    return 0;
}

// Compares the remembered pointer with the controls still in the array before reading through it.
// If the handler removed the control, there is no match and the result is null.
UIBTN* UICC::pressedByThePress() const {
    for (int i = 0; i < m_count; ++i)
        if (m_items[i] == m_pressItem) return m_pressItem->HasFlag(UIBASE_PRESSED) ? m_pressItem : nullptr;
    return nullptr;
}

// Only moves the mark; the click waits for OnKeyUp.
int UICC::OnKeyDown(int key) {
    UIBTN* c = FindByShortcut(key);
    if (!Usable(c)) return 0;
    SelectById(c->GetId());
    return 1;
}

// Clicks the control that has this key, whether or not it is marked, and leaves check states
// alone.
int UICC::OnKeyUp(int key) {
    UIBTN* c = FindByShortcut(key);
    if (!Usable(c)) return 0;
    OwnerCall call(m_owner);
    c->Notify(UI_NOTIFY_CLICKED, nullptr);
    return 1;
}

// ---- moving the mark ----

int UICC::move(int direction, int mode) {
    // Directions are 0 left, 1 right, 2 up and 3 down, and the move starts from the marked
    // control. A neighbour set on it wins over the search; naming itself blocks the direction.
    // With no neighbour set the search runs in every mode, so mode bit 1 matters only for a
    // neighbour id that no control has.
    UIBTN* q = GetPressed();
    if (!q) return 0;
    UIBTN* target = nullptr;
    const int neighbour = q->GetNeighbour(direction);
    if (neighbour) {
        if (neighbour == q->GetId()) return 0;
        target = FindById(neighbour);
        if (!target && !(mode & 1)) return 0;
    }
    const RECT& qr = q->GetRect();
    const bool horizontal = direction < 2;
    UIBTN* wrap = nullptr;
    if (!target) {
        // Distances in 64 bits: controls far apart in the int range are as far as they lie.
        int64_t best = INT64_MAX;
        int wrapKey = 0;
        // The first pass takes only controls with the same top (moving sideways) or the same left
        // (moving up or down). The second takes any control on that side and runs only when the
        // first found none and mode bit 2 is clear.
        for (int pass = 0; pass < 2 && !target; ++pass) {
            if (pass == 1 && (mode & 2)) break;
            int64_t bestCentre = 99999;
            for (int i = 0; i < m_count; ++i) {
                UIBTN* c = m_items[i];
                if (c == q || c->GetId() == 0 || !Usable(c)) continue;
                const RECT& r = c->GetRect();
                if (pass == 0 && (horizontal ? r.top != qr.top : r.left != qr.left)) continue;
                const int64_t left = r.left, right = r.right, top = r.top, bottom = r.bottom;
                int64_t dist = -1;
                bool other = false;
                // A candidate must lie wholly beyond the marked control; overlapping ones keep -1
                // and drop out. Distance runs to the candidate's far edge: moving left from 100, a
                // control spanning 50 to 90 scores 50 and one spanning 0 to 40 scores 100, so the
                // first wins.
                switch (direction) {
                    case 0: if (right <= qr.left) dist = qr.left - left; else other = left >= qr.right; break;
                    case 1: if (left >= qr.right) dist = right - qr.right; else other = right <= qr.left; break;
                    case 2: if (bottom <= qr.top) dist = qr.top - top; else other = top >= qr.bottom; break;
                    default: if (top >= qr.bottom) dist = bottom - qr.bottom; else other = bottom <= qr.top; break;
                }
                if (dist >= 0) {
                    // Breaks ties only when moving down in the second pass: with the mark centred
                    // at 120 and two controls equally far down, centres 60 and 130 give 60 and 10,
                    // so the latter wins. In other ties the control added first stays.
                    const int64_t centre = std::llabs((left + right) / 2 - (int64_t{qr.left} + qr.right) / 2);
                    if (dist < best || (pass == 1 && direction == 3 && dist == best && centre < bestCentre)) {
                        best = dist;
                        bestCentre = centre;
                        target = c;
                    }
                } else if (other && pass == 0) {
                    // Left and up wrap to the largest start, right and down to the smallest.
                    const int key = horizontal ? r.left : r.top;
                    const bool largest = direction == 0 || direction == 2;
                    if (!wrap || (largest ? key > wrapKey : key < wrapKey)) {
                        wrap = c;
                        wrapKey = key;
                    }
                }
            }
        }
    }
    // Wrapping comes last: unless mode bit 2 is set, a control in another row or column on that
    // side is preferred to going round.
    if (!target) {
        if ((mode & 4) && wrap) target = wrap;
        else return 0;
    }
    // The mark is handed over only once a target is certain, so a move that fails leaves it where
    // it was.
    q->SetFlag(UIBASE_PRESSED, 0);
    target->SetFlag(UIBASE_PRESSED, 1);
    if (target != q) {
        InvalidateScreen(&qr);
        InvalidateScreen(&target->GetRect());
    }
    return 1;
}

// ---- setters ----

#define UICC_BY_INDEX(call)              \
    UIBTN* c = GetItem(index);           \
    if (!c) return -1;                   \
    c->call;                             \
    return index

int UICC::SetItemText(int index, const char* caption, const COLORREF* text, int alignment, int margin, int lineGap) {
    UIBTN* c = GetItem(index);
    if (!c) return -1;
    // Only the text changes here: the dirty mark stays as it was.
    const int dirty = c->GetFlags() & UIBASE_DIRTY;
    c->SetCaption(caption);
    if (text) c->SetTextColors(text, nullptr);
    c->SetCaptionLayout(alignment, margin, lineGap);
    // A control that was already dirty keeps its mark, or its pending repaint would be lost.
    if (!dirty) c->SetFlag(UIBASE_DIRTY, 0);
    return index;
}

int UICC::SetItemColors(int index, const COLORREF* fill, const COLORREF* border) {
    // The macro reads the parameter by the name index and ends in a return, so nothing can follow
    // it in a setter.
    UICC_BY_INDEX(SetStateColors(fill, border));
}
int UICC::SetItemStateImage(int index, XBMP* image, int cell0, int cell1, int cell2, int cell3, int mode) {
    UICC_BY_INDEX(SetStateImage(image, cell0, cell1, cell2, cell3, mode, 0));
}
int UICC::SetItemBackground(int index, XBMP* image, int x, int y, int cell0, int cell1, int cell2, int cell3,
                            int mode) {
    UICC_BY_INDEX(SetBackgroundImage(image, x, y, cell0, cell1, cell2, cell3, mode));
}
int UICC::SetItemCornerRadii(int index, int tl, int tr, int br, int bl) {
    UICC_BY_INDEX(SetCornerRadii(tl, tr, br, bl));
}
int UICC::SetItemBorderWidths(int index, int left, int top, int right, int bottom) {
    UICC_BY_INDEX(SetBorderWidths(left, top, right, bottom));
}
int UICC::SetItemGradient(int index, int on, COLORREF color, uint8_t rampEnd) {
    UICC_BY_INDEX(SetFillGradient(on, color, rampEnd));
}
int UICC::SetItemTextColors(int index, const COLORREF* text, const COLORREF* shadow) {
    UICC_BY_INDEX(SetTextColors(text, shadow));
}
int UICC::SetItemSubTextColors(int index, const COLORREF* colors) { UICC_BY_INDEX(SetSubTextColors(colors)); }
int UICC::SetItemOutlineColors(int index, const COLORREF* colors, int thickness) {
    UICC_BY_INDEX(SetTextOutlineColors(colors, thickness));
}
int UICC::SetItemStateTable(int index, const UIBTN_STATE_ENTRY table[4]) { UICC_BY_INDEX(SetStateTable(table)); }
int UICC::SetItemImageAllStates(int index, XBMP* image, int mode) { UICC_BY_INDEX(SetImageAllStates(image, mode)); }
int UICC::SetItemStateImages(int index, XBMP* image0, XBMP* image1, XBMP* image2, XBMP* image3, int mode) {
    UICC_BY_INDEX(SetStateImages(image0, image1, image2, image3, mode));
}
int UICC::SetItemImagePair(int index, XBMP* image, XBMP* second, int mode) {
    UICC_BY_INDEX(SetImagePair(image, second, mode));
}
int UICC::SetItemStateEntry(int index, int state, XBMP* image, int cell, int mode, int x, int y) {
    UICC_BY_INDEX(SetStateEntry(state, image, cell, mode, x, y));
}
int UICC::SetItemShapeFlags(int index, uint8_t flags) { UICC_BY_INDEX(SetShapeFlags(flags)); }
int UICC::SetItemBorderColors(int index, const COLORREF* colors) { UICC_BY_INDEX(SetBorderColors(colors)); }
int UICC::SetItemBorderSwitch(int index, int on) { UICC_BY_INDEX(SetBorderSwitch(on)); }
int UICC::SetItemShadow(int index, int on, int offset) { UICC_BY_INDEX(SetShadow(on, offset)); }

int UICC::SetItemNeighbours(int index, int left, int right, int up, int down) {
    UIBTN* c = GetItem(index);
    if (!c) return -1;
    // The order matches the direction numbers move uses. A 0 leaves that neighbour as it is;
    // SetItemNeighbour passes a 0 on.
    const int ids[4] = {left, right, up, down};
    for (int d = 0; d < 4; ++d)
        if (ids[d]) c->SetNeighbour(d, ids[d]);
    return index;
}

#undef UICC_BY_INDEX

int UICC::SetItemCaption(int id, const char* text) {
    UIBTN* c = FindById(id);
    if (!c) return 1;
    const char* now = c->GetCaption();
    // Two nulls are equal, but null against an empty string counts as a change.
    const bool same = (!now && !text) || (now && text && strcmp(now, text) == 0);
    if (!same) c->SetCaption(text);
    return 1;
}

// Neighbour ids held by other controls aren't updated, so those naming the old id no longer lead
// here.
int UICC::SetItemId(int id, int newId) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    c->SetId(newId);
    return 1;
}

int UICC::SetItemUser(int id, void* user) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    c->SetUserPointer(user);
    return 1;
}

int UICC::SetItemBackgroundById(int id, XBMP* image, int x, int y, int cell0, int cell1, int cell2, int cell3,
                                int mode) {
    UIBTN* c = FindById(id);
    if (!c) return 0;
    c->SetBackgroundImage(image, x, y, cell0, cell1, cell2, cell3, mode);
    return 1;
}

int UICC::SetItemNeighbour(int id, int direction, int neighbourId) {
    UIBTN* c = FindById(id);
    if (!c || direction < 0 || direction > 3) return 0;
    c->SetNeighbour(direction, neighbourId);
    return 1;
}

// Returns the control at index, not the new child; null means an unknown index or a child that
// couldn't be added.
UIBTN* UICC::AddItemChild(int index, int id, int left, int top, int width, int height, int fontSize) {
    UIBTN* c = GetItem(index);
    if (!c) return nullptr;
    return c->AddChild(id, left, top, width, height, fontSize) >= 0 ? c : nullptr;
}
