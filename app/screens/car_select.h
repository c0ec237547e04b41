#pragma once
// The vehicle selection screen (id 114): the car types of the model list on the left,
// the models of the chosen type on the right. It pre-selects the car written on an
// inserted card, or the previous choice when the user comes back from the vehicle
// information screen, reacts to a card inserted while it is shown, and on OK stores
// the choice and goes on. UI thread only.
#include "skin/dlg_base.h"
#include "skin/ui_list.h"

// Raised by a press in the button container; cleared by SelectPreviousChoice.
extern int g_bRestoreCarChoice;

class DLG_CAR_SELECT : public DLG_BASE {
public:
    DLG_CAR_SELECT();
    ~DLG_CAR_SELECT() override;

    int OnCreate() override;
    void OnLayout() override;
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnMouseWheel(int flags, int delta, int x, int y) override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    int OnMouseMove(int x, int y, int flags) override;
    int OnKeyDown(int key) override;
    int OnKeyUp(int key) override;

    virtual void AddListFrame(int left, int top, int right, int bottom, UICC* frame, UILIST* list, int frameId,
                              int rows, COLORREF textColor);
    // Fills the type list and selects the card's car type (or the previous one).
    virtual void FillCarListAndAutoSelect();
    // Fills the model list with the models of the type in `row` and selects the first.
    virtual void SelectCarType(int row);
    virtual void LayoutLists();
    virtual void EmptyHook() {}
    virtual void ReleaseImages();

    UILIST& TypeList() { return m_typeList; }
    UILIST& ModelList() { return m_modelList; }
    UICC& TypeFrame() { return m_typeFrame; }
    UICC& ModelFrame() { return m_modelFrame; }
    UICC& Buttons() { return m_buttons; }
    UICC& TitleBar() { return m_titleBar; }
    // 1 when the selection came from the card (or the previous choice) and agrees
    // with it; 0 shows the warning.
    int GetCardMatch() const { return m_cardMatch; }

private:
    UILIST* FocusedList();
    // Moves the selection of a list one row and announces it; false at either end.
    bool StepList(UILIST* list, int delta);

    UILIST m_typeList;
    UILIST m_modelList;
    UICC m_typeFrame;
    UICC m_modelFrame;
    UICC m_buttons;
    UICC m_titleBar;
    UICC m_spare1;
    UICC m_spare2;
    XBMP m_okFace;
    XBMP m_backFace;
    XBMP m_titleIcons[3];   // back, minimise, close
    XBMP m_cancelFace;
    XBMP m_unused;
    int m_cardMatch = 0;
    int m_driveCount = 0;
    bool m_layoutDone = false;
};

constexpr int kCarSelectOk = 1000;
constexpr int kCarSelectMinimize = 1001;
constexpr int kCarSelectCancel = 1002;
constexpr int kCarSelectTypeFrame = 1003;
constexpr int kCarSelectModelFrame = 1004;
constexpr int kCarSelectBack = 1005;
constexpr int kCarSelectTitleBack = 1006;
constexpr int kCarSelectTypeList = 2001;
constexpr int kCarSelectModelList = 2002;

// Creates the screen when there is none (it makes itself the main view), opens and
// shows it; with restore the previous choice is selected again.
void ShowCarSelectScreen(UI_VW* parent, int restore);
// Closes the screen; the object stays for the next show (the registry may delete it).
void HideCarSelectScreen();
DLG_CAR_SELECT* GetCarSelectScreen();
// Stores the selected type and model as the chosen vehicle and starts the session
// clock: 1, or 0 when no type or no model is selected.
int ApplyCarSelection();
// Selects the chosen vehicle's type and model again. Returns 1.
int SelectPreviousChoice();
