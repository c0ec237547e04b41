/*
 * Splits a rectangle into a grid of equal buttons and runs one dialog around it, held in a single
 * module-wide pointer. Creation prepares two button containers and then runs the layout, which can
 * be repeated and rebuilds the contents through overridable steps. A mouse press or release is
 * offered to the containers in turn. A delivered click comes back as a command, whose id is turned
 * into a button index for the menu hook. Handlers may close the dialog while it is still on the
 * call stack, so liveness is tested before members are touched again.
 */
#include "account/menu_dialog.h"

#include <new>
#include <thread>

#include "app/state/app_data.h"
#include "app/widgets/skin_style.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"

namespace {

DLG_BASE_MENU* g_menu = nullptr;

constexpr int kMenuButtonFlags = UIBASE_VISIBLE | UIBASE_ENABLED;
constexpr int kMenuCaptionAlign = 0x25;
constexpr int kMenuLineGap = 4;
// More buttons than any grid a screen asks for would make.
constexpr int kMaxMenuCells = 256;

}  // namespace

int LayoutMenuGrid(const RECT& area, int rows, int columns, RECT* out, int maxCells) {
    if (rows <= 0 || columns <= 0 || !out || maxCells <= 0) return 0;
    // There is one gap fewer than there are columns, hence the added gap. With 3 columns over 101
    // pixels, 101 - 9 + 3 = 95 gives buttons 31 wide and 2 left over, so the first starts at 1 and
    // the last ends at 100. The 64-bit sums keep extreme coordinates from overflowing.
    const long long freeWidth = (long long)area.right - area.left - (long long)kMenuGap * columns + kMenuGap;
    const long long freeHeight = (long long)area.bottom - area.top - (long long)kMenuGap * rows + kMenuGap;
    // This also rejects an inverted rectangle, whose free size is negative.
    if (freeWidth < columns || freeHeight < rows) return 0;
    const int width = (int)(freeWidth / columns), height = (int)(freeHeight / rows);
    // Half of what the division leaves goes on each side.
    const int left = area.left + (int)(freeWidth % columns) / 2;
    int top = area.top + (int)(freeHeight % rows) / 2;
    int n = 0;
    for (int r = 0; r < rows; ++r, top += height + kMenuGap) {
        int x = left;
        for (int c = 0; c < columns; ++c, x += width + kMenuGap) {
            if (n == maxCells) return n;
            out[n++] = RECT{x, top, x + width, top + height};
        }
    }
    return n;
}

DLG_BASE_MENU::DLG_BASE_MENU() : DLG_BASE(UI_VIEW_MENU) {}

DLG_BASE_MENU::~DLG_BASE_MENU() {
    m_menu.Destroy();
    m_extra.Destroy();
    if (g_menu == this) g_menu = nullptr;
}

int DLG_BASE_MENU::OnCreate() {
    DLG_BASE::OnCreate();
    // Both containers must be initialised before OnLayout, which empties and fills them.
    m_extra.Init(this, 0, 0);
    m_extra.SetKeepPressed(0);
    m_menu.Init(this, 0, 0);
    m_menu.SetKeepPressed(0);
    OnLayout();
    return 1;
}

void DLG_BASE_MENU::OnLayout() {
    UnloadMenuImages();
    LoadMenuImages();
    SetMenuRect();
    m_cc.DeleteAll();
    m_extra.DeleteAll();
    LayoutButtons();
    LayoutExtra();
    BuildMenu();
    AfterLayout();
    OnActivate();
}

// The default overwrites an area given earlier through SetMenuArea. A derived menu has to set its
// own here or in a later hook that still runs before BuildMenu.
void DLG_BASE_MENU::SetMenuRect() {
    SetRect(UI_LAYOUT[kLayoutContentLeft], UI_LAYOUT[kLayoutContentTop], UI_LAYOUT[kLayoutContentRight],
            UI_LAYOUT[kLayoutContentBottom]);
    m_menuRect = m_rect;
}

void DLG_BASE_MENU::BuildMenu() {
    m_menu.DeleteAll();
    // An override of BuildMenu has to empty the container and keep this count itself, because
    // OnLayout does neither.
    m_itemCount = 0;
    RECT cells[kMaxMenuCells];
    const int n = LayoutMenuGrid(m_menuRect, m_rows, m_columns, cells, kMaxMenuCells);
    for (int i = 0; i < n; ++i) {
        const RECT& r = cells[i];
        const int at = m_menu.AddItemAt(kMenuFirstItemId + m_itemCount, 0, kMenuButtonFlags, r.left, r.top,
                                        r.right - r.left, r.bottom - r.top, nullptr, 24);
        // Stopping here keeps the count equal to the buttons that exist, so their ids stay
        // contiguous and OnCommand's range test holds.
        if (at < 0) break;
        m_menu.SetItemText(at, "1", nullptr, kMenuCaptionAlign, 0, kMenuLineGap);
        ApplyButtonSkin(&m_menu, at, 0);
        ++m_itemCount;
    }
}

void DLG_BASE_MENU::OnClose() { UnloadMenuImages(); }

void DLG_BASE_MENU::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    m_cc.PaintAll(xdc);
    m_extra.PaintAll(xdc);
    m_menu.PaintAll(xdc);
}

int DLG_BASE_MENU::OnCommand(int id, int code, void* param) {
    // Only the ids of buttons that exist: [3000, 3000 + count).
    if (code == UI_NOTIFY_CLICKED && id >= kMenuFirstItemId && id < kMenuFirstItemId + m_itemCount &&
        OnMenuItem(id - kMenuFirstItemId))
        return 1;
    return DLG_BASE::OnCommand(id, code, param);
}

int DLG_BASE_MENU::OnLButtonDown(int x, int y, int flags) {
    if (DLG_BASE::OnLButtonDown(x, y, flags)) return 1;
    // The press may run a handler that destroys this dialog. The containers are members, so
    // repainting one is allowed only while the scope reports it alive.
    UI_ViewCallScope self(this);
    for (UICC* c : {&m_extra, &m_menu}) {
        if (!c->OnLButtonDown(x, y)) continue;
        if (self.Alive() && IsOpen()) c->PaintDirty();
        std::this_thread::yield();
        return 1;
    }
    return 0;
}

int DLG_BASE_MENU::OnLButtonUp(int x, int y, int flags) {
    UI_ViewCallScope self(this);
    for (UICC* c : {&m_extra, &m_menu}) {
        // A delivered click has run OnCommand, which may have closed the dialog.
        if (c->OnLButtonUp(x, y)) return 1;
        // Without this test the next step would touch containers of a destroyed dialog.
        if (!self.Alive()) return 0;
        c->PaintDirty();
    }
    return DLG_BASE::OnLButtonUp(x, y, flags);
}

void ShowMenuDialog(UI_VW* parent) {
    if (!g_menu) g_menu = new (std::nothrow) DLG_BASE_MENU();
    if (!g_menu) return;
    // Opening may destroy the dialog and null the global, so the local copy is what the liveness
    // test uses.
    DLG_BASE_MENU* menu = g_menu;
    menu->Open(parent);
    if (UI_IsLiveView(menu)) menu->Show(parent);
}

void CloseMenuDialog() {
    if (g_menu && UI_GetActive() == g_menu) return;
    DLG_BASE_MENU* menu = g_menu;
    // Cleared before Close, so code that runs during closing finds no menu and a nested call
    // returns without closing it twice.
    g_menu = nullptr;
    if (!menu) return;
    menu->Close();
    // The registry deletes it once (later, when one of its handlers is running).
    if (UI_IsLiveView(menu)) UI_DestroyView(menu);
}

DLG_BASE_MENU* GetMenuDialog() { return g_menu; }
