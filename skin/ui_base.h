#pragma once
// UIBASE: what every skinned control has — an id, a rectangle in screen coordinates,
// a flag word and the screen it reports to. Controls are never windows of their own;
// they paint into the back buffer. UI thread only.
#include "platform/ui/geometry.h"
#include "platform/ui/ui.h"

class UI_VW;

enum UIBASE_FLAGS : int {
    UIBASE_VISIBLE = 0x1,       // painted and hit-tested
    UIBASE_ENABLED = 0x2,       // hit-tested; state 3 when clear
    UIBASE_PRESS_OFFSET = 0x4,  // one pixel right and down while held pressed
    UIBASE_DIRTY = 0x8,         // the container repaints it
    UIBASE_CHECKED = 0x10,
    UIBASE_PRESSED = 0x20,      // the container's selection mark
    UIBASE_STUB = 0x80,         // caption split and not drawn
    UIBASE_TOGGLE = 0x200,      // member of a check or radio group
    UIBASE_GREY_BOX = 0x400,    // grey box behind the centred caption
    UIBASE_SILENT = 0x800,      // no key click when pressed
    UIBASE_FIT = 0x1000,        // caption squeezed to the width
};
constexpr int kUibaseAlignShift = 16;      // bits 16-23: caption alignment (XDC_TEXT_FLAGS)
constexpr int kUibaseAlignMask = 0xFF << kUibaseAlignShift;
constexpr int kUibaseKindShift = 24;       // bits 24-27: face kind
constexpr int kUibaseKindMask = 0xF << kUibaseKindShift;
enum UIBASE_FACE_KIND : int { UIBASE_FACE_PLAIN = 0, UIBASE_FACE_IMAGES = 1, UIBASE_FACE_COLORS = 2 };

class UIBASE {
public:
    UIBASE() = default;
    // Destroys the native window when one is set.
    virtual ~UIBASE();
    UIBASE(const UIBASE&) = delete;
    UIBASE& operator=(const UIBASE&) = delete;

    // A null rect gives an empty one; a negative font size means 2.
    virtual int Create(UI_VW* owner, int id, int flags, const RECT* rect, int fontSize, int style, int user);
    virtual void Offset(int dx, int dy);
    // Sets or clears the bits; any change marks the control dirty, unless only the
    // dirty bit itself is meant. 1 when the word changed.
    virtual int SetFlag(int mask, int on);
    // Calls the owner's OnCommand (id, code, param) when the owner is a live screen.
    virtual int NotifyOwner(int id, int code, void* param);
    virtual int Notify(int code, void* param) { return NotifyOwner(m_id, code, param); }
    // The point lies in the rectangle (right and bottom edges outside).
    virtual int HitTestDown(int x, int y) { return Contains(x, y); }
    virtual int HitTestMove(int x, int y) { return Contains(x, y); }
    virtual int HitTestUp(int x, int y) { return Contains(x, y); }

    // which 0 = caption, 1 = sub-lines.
    void SetFontSize(int size, int which);
    int GetFontSize(int which) const { return which ? m_subFontSize : m_fontSize; }

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    const RECT& GetRect() const { return m_rect; }
    void SetRect(const RECT& r) { m_rect = r; }
    int GetStyle() const { return m_style; }
    int GetUserValue() const { return m_user; }
    int GetFlags() const { return m_flags; }
    bool HasFlag(int mask) const { return (m_flags & mask) != 0; }
    UI_VW* GetOwner() const { return m_owner; }
    void SetOwner(UI_VW* owner) { m_owner = owner; }
    int GetAlignment() const { return (m_flags >> kUibaseAlignShift) & 0xFF; }
    int GetFaceKind() const { return (m_flags >> kUibaseKindShift) & 0xF; }
    // An optional native window: when set, painting uses its client rectangle and the
    // control destroys it with itself. No control of the program sets one.
    void SetWindow(HWND window) { m_window = window; }
    HWND GetWindow() const { return m_window; }
    bool Contains(int x, int y) const {
        return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
    }

protected:
    int m_id = 0;
    HWND m_window = 0;
    RECT m_rect{0, 0, 0, 0};
    int m_style = 0;
    int m_user = 0;
    int m_flags = 0;
    UI_VW* m_owner = nullptr;
    int m_fontSize = 2;
    int m_subFontSize = 2;
};
