#pragma once
// DLG_BASE: the full-window skinned screen. It owns one control container for its
// buttons and one background image, paints the container, routes mouse and shortcut
// keys into it, and handles the close button (id 0) and the minimise button
// (id 522). What the close button leads to (the exit question, the repaint of the
// whole window) belongs to the application, which registers it here. UI thread only.
#include "skin/ui_container.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"

constexpr int kDlgCloseButtonId = 0;
constexpr int kDlgMinimizeButtonId = 522;
constexpr int kDlgDefaultCellWidth = 68;
constexpr int kDlgDefaultCellHeight = 66;

// The exit question (ask = 1: ask the user first) and the repaint of the whole
// window. Unset hooks do nothing; null clears.
using DLG_EXIT_HOOK = void (*)(int ask);
using DLG_REDRAW_HOOK = void (*)();
void SetDialogExitHook(DLG_EXIT_HOOK hook);
void SetDialogRedrawHook(DLG_REDRAW_HOOK hook);

class DLG_BASE : public UI_VW {
public:
    explicit DLG_BASE(int id);
    ~DLG_BASE() override;

    int OnCreate() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    int OnKeyDown(int key) override;
    int OnKeyUp(int key) override;

    // Binds the background to a bundle entry; a width or height of -1 takes 68 x 66.
    virtual void SetBackground(int index, int width, int height);
    virtual int HitTest(int /*x*/, int /*y*/) { return 0; }
    virtual int OnCustom(int /*a*/, int /*b*/) { return 0; }

    UICC& Container() { return m_cc; }
    XBMP& Background() { return m_background; }

protected:
    UICC m_cc;
    XBMP m_background;
};
