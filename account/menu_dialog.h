#pragma once
// DLG_BASE_MENU (id 103): a full-window dialog with a grid of menu buttons (ids 3000
// onwards), an extra button container, and layout hooks that derived menu screens
// fill in. The program carries it; no screen of the updater opens it. UI thread.
#include "skin/dlg_base.h"

constexpr int kMenuFirstItemId = 3000;
constexpr int kMenuGap = 3;   // pixels between the grid's buttons

// The grid of `rows` x `columns` buttons over the rectangle: each cell's rectangle,
// row by row, into out (at most maxCells). 0 when a count is 0 or less or the
// rectangle leaves no pixel for a button after the gaps.
int LayoutMenuGrid(const RECT& area, int rows, int columns, RECT* out, int maxCells);

class DLG_BASE_MENU : public DLG_BASE {
public:
    DLG_BASE_MENU();
    ~DLG_BASE_MENU() override;

    int OnCreate() override;
    // Hooks in this order: UnloadMenuImages, LoadMenuImages, SetMenuRect, (the button
    // and extra containers emptied), LayoutButtons, LayoutExtra, BuildMenu,
    // AfterLayout, OnActivate.
    void OnLayout() override;
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    // Keys do nothing here.
    int OnKeyDown(int) override { return 0; }
    int OnKeyUp(int) override { return 0; }

    // ---- hooks of derived menus ----
    virtual void AfterLayout() {}
    virtual void LayoutExtra() {}
    virtual void LayoutButtons() {}
    // The grid of menu buttons over the menu rectangle, captioned "1".
    virtual void BuildMenu();
    // A click on the menu button of that index; nonzero when handled.
    virtual int OnMenuItem(int /*index*/) { return 1; }
    // The screen and the menu rectangle: the screen area of the layout table.
    virtual void SetMenuRect();
    virtual void LoadMenuImages() {}
    // Also what closing runs.
    virtual void UnloadMenuImages() {}

    void SetGrid(int rows, int columns) {
        m_rows = rows;
        m_columns = columns;
    }
    void SetMenuArea(const RECT& area) { m_menuRect = area; }
    int GetItemCount() const { return m_itemCount; }
    const RECT& GetMenuRect() const { return m_menuRect; }
    UICC& MenuContainer() { return m_menu; }
    UICC& ExtraContainer() { return m_extra; }

protected:
    UICC m_extra;
    UICC m_menu;
    int m_rows = 1;
    int m_columns = 3;
    int m_itemCount = 0;
    RECT m_menuRect{0, 0, 0, 0};
};

// Makes the dialog once, then opens and shows it over the parent.
void ShowMenuDialog(UI_VW* parent);
// Closes and deletes the dialog only while it is NOT the active screen; while it is
// active this does nothing at all (the pointer is kept too). The opposite of the
// copy dialog's rule, and kept as the older program had it.
void CloseMenuDialog();
DLG_BASE_MENU* GetMenuDialog();
