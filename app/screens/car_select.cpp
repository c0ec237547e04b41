/*
 * Shows two lists, vehicle types and the models of the selected type, and stores the confirmed
 * pair in the app data. Type rows come from the app's model list, and choosing a type refills the
 * model list. Rows carry an index into the data as their key, so selection, picture and
 * confirmation look entries up by key. Two global flags decide whether a fill preselects the type
 * read from the card or the one chosen earlier. The free functions at the end work on a single
 * screen instance and do nothing harmful when it does not exist.
 */
#include "app/screens/car_select.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/dialogs/message_box.h"
#include "app/layout/car_select_layout.h"
#include "app/state/app_data.h"
#include "app/state/app_log.h"
#include "app/state/card_detect.h"
#include "app/state/drive_scan.h"
#include "app/state/model_list.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "app/widgets/top_bar.h"
#include "app/window/exit_confirm.h"
#include "app/window/keep_awake.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "base/string_util.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/xdc.h"
#include "transfer/transfer_control.h"

// While 1, and with no fresh card read pending, a fill of the type list preselects the type held
// in m_selectedCar. A press on a footer button sets it; SelectPreviousChoice clears it.
int g_bRestoreCarChoice = 0;

namespace {

// The one instance, created by the first ShowCarSelectScreen. Hiding does not clear it here; the
// destructor does, so a later show can create a new one.
DLG_CAR_SELECT* g_carSelect = nullptr;

const char kSelectFirst[] = "차종/모델을 선택해주세요.";
const char kCaption[] = "톨리베인";

// Right and bottom edges lie outside: with left 0 and right 10, x = 9 is inside and x = 10 is not,
// so two areas that touch never both claim a point.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The area of a list less the strip of its scroll bar.
bool OverWheelArea(const RECT& area, int x, int y) {
    RECT r = area;
    r.right -= kCarSelectScrollStrip;
    return Inside(r, x, y);
}

// Goes the way; a screen that is not part of this build is logged.
void Go(int way) {
    const char* missing = nullptr;
    if (!GoOn(way, &missing)) LogBoth("DLG_CAR_SELECT: no %s screen yet", missing);
}

// A picture that is missing or not loaded is skipped, and the rest of the paint goes on.
void DrawSkin(XDC* xdc, int member, int x, int y) {
    XBMP* image = GetSkinImage(member);
    if (image && image->IsLoaded()) image->DrawCell(xdc, x, y, 0, 0, 0, 0, 0);
}

void DrawTextIn(XDC* xdc, const char* text, RECT r, int fontSize, COLORREF color, int flags) {
    xdc->SetFontSize(fontSize);
    xdc->SetTextColor(color);
    xdc->DrawText(text, -1, &r, flags, 0);
}

// The key, not the row number, is the index into the model list, because null entries get no row.
// If entry 1 is null, entry 2 stands in row 1 with key 2. A negative key gives null.
const MODEL_ITEM* TypeOfRow(const UILIST& list, int row) {
    intptr_t key = list.GetRowKey(row);
    return key < 0 ? nullptr : GetAppData()->m_modelList.GetModel((int)key);
}

// The key is checked against the submodels of this very type, so a null type, an absent array or a
// key out of range gives null instead of a bad read.
const SUBMODEL_ITEM* ModelOf(const MODEL_ITEM* type, intptr_t key) {
    if (!type || !type->submodels || key < 0 || key >= type->submodels->getCount()) return nullptr;
    return static_cast<const SUBMODEL_ITEM*>(type->submodels->getAt((int)key));
}

}  // namespace

DLG_CAR_SELECT::DLG_CAR_SELECT() : DLG_BASE(UI_VIEW_CAR_SELECT) {}

// Controls, rows and the global pointer are touched only by the registered instance; destroying
// another one leaves the pointer as it is.
DLG_CAR_SELECT::~DLG_CAR_SELECT() {
    ReleaseImages();
    if (g_carSelect == this) {
        m_buttons.Destroy();
        m_titleBar.Destroy();
        m_typeList.ClearRows();
        m_modelList.ClearRows();
        g_carSelect = nullptr;
    }
}

DLG_CAR_SELECT* GetCarSelectScreen() { return g_carSelect; }

int DLG_CAR_SELECT::OnCreate() {
    KEEP_AWAKE_PARAM* awake = GetKeepAwakeBlock(KEEP_AWAKE_CAR_SELECT);
    awake->interval = 60;
    // Comes before the controls are set up, so a failed start leaves with 0 and nothing to undo.
    if (!StartKeepAwake(awake)) return 0;

    for (UICC* c : {&m_typeFrame, &m_modelFrame, &m_buttons, &m_titleBar, &m_spare1, &m_spare2}) {
        c->Init(this, 0, 0);
        c->SetKeepPressed(0);
    }
    m_typeList.Init(this, kCarSelectTypeList, 0, 1);
    m_modelList.Init(this, kCarSelectModelList, 0, 1);

    struct Control {
        int id;
        const LAYOUT_BOX& box;
        XBMP* face;
    } controls[] = {
        {kCarSelectOk, kCarSelectOkBox, &m_okFace},
        {kCarSelectBack, kVehicleBackBox, &m_backFace},
        {kCarSelectCancel, kFooterCloseBox, &m_cancelFace},
    };
    // Each face is loaded at the size of its box before it becomes the item's background. A
    // negative index means there is no item to give a background to.
    for (const Control& c : controls) {
        const LAYOUT_BOX& b = c.box;
        LoadSkinEntry(c.face, b.entry, b.width, b.height);
        int index =
            m_buttons.AddItemAt(c.id, 0, UIBASE_VISIBLE | UIBASE_ENABLED, b.x, b.y, b.width, b.height, nullptr, 15);
        if (index >= 0) m_buttons.SetItemBackground(index, c.face, 0, 0, 0, 0, 1, 0, XBMP_DRAW_KEYED);
    }
    TOP_BAR_IDS ids;
    ids.first = kCarSelectTitleBack;
    ids.minimise = kCarSelectMinimize;
    // The same id as the footer's cancel button, so both reach the one exit question in OnCommand.
    ids.close = kCarSelectCancel;
    BuildTopBar(&m_titleBar, this, m_titleIcons, ids, kTopBarButtonCells);
    UI_VW::OnLayout();
    OnLayout();
    return 1;
}

void DLG_CAR_SELECT::OnLayout() {
    // The lists are laid out once; a later layout only refreshes their rows.
    if (!m_layoutDone) {
        // LayoutLists adds a frame item for each list, so a second run would stack another pair.
        // OnClose destroys the frames and clears this flag together.
        m_layoutDone = true;
        LayoutLists();
    } else {
        FillCarListAndAutoSelect();
    }
}

void DLG_CAR_SELECT::LayoutLists() {
    SetRect(UI_LAYOUT[kLayoutContentLeft], UI_LAYOUT[kLayoutContentTop], UI_LAYOUT[kLayoutContentRight],
            UI_LAYOUT[kLayoutContentBottom]);
    AddListFrame(kCarSelectTypeArea.left, kCarSelectTypeArea.top, kCarSelectTypeArea.right, kCarSelectTypeArea.bottom,
                 &m_typeFrame, &m_typeList, kCarSelectTypeFrame, kCarSelectListRows, 0xFF5D1000);
    AddListFrame(kCarSelectModelArea.left, kCarSelectModelArea.top, kCarSelectModelArea.right,
                 kCarSelectModelArea.bottom, &m_modelFrame, &m_modelList, kCarSelectModelFrame, kCarSelectListRows,
                 0xFFCD962D);
    FillCarListAndAutoSelect();
}

// The frame takes a width and height where the list takes edges: left 10 and right 110 give a
// frame 100 wide. The text colour serves here only as a switch: the type list's value passes 1 as
// the last argument of the list setup, another value 0.
void DLG_CAR_SELECT::AddListFrame(int left, int top, int right, int bottom, UICC* frame, UILIST* list, int frameId,
                                  int rows, COLORREF textColor) {
    frame->AddItemAt(frameId, 0, UIBASE_VISIBLE | UIBASE_ENABLED, left, top, right - left, bottom - top, nullptr, 0);
    // These two lists take the skin's scroll-bar pictures; the switch is for this call only.
    ArmListScrollBarStyle(1);
    SetupSkinList(list, left, top, right, bottom, rows, 0, 0, -1, 0, 0, textColor == 0xFF5D1000 ? 1 : 0);
    ArmListScrollBarStyle(0);
    list->ShowScrollPos(0);
    list->SetPageScroll(1);
    list->SetNotifyOnScroll(1);
}

// Rebuilds the type rows and preselects at most one. A fresh card read takes precedence over the
// restored choice; without either, nothing stays selected and both lists end up unselected, the
// model list empty.
void DLG_CAR_SELECT::FillCarListAndAutoSelect() {
    CAppData* app = GetAppData();
    m_typeList.ClearRows();
    m_modelList.ClearRows();
    const char* wanted = nullptr;
    bool fromRestore = false;
    if (g_bSdCardRead == 1) {
        wanted = app->m_cardTypeCode;
    } else if (g_bRestoreCarChoice == 1) {
        wanted = app->m_selectedCar.carTypeCode;
        fromRestore = true;
    }
    bool matched = false;
    for (int i = 0; i < app->m_modelList.GetCount(); ++i) {
        const MODEL_ITEM* m = app->m_modelList.GetModel(i);
        if (!m) continue;
        // The value returned by AddRow less one is taken as the row: 1 for the first row gives row
        // 0.
        int row = m_typeList.AddRow(i, m->name) - 1;
        // The first type with the wanted code wins. The loop still runs on, since the types after
        // it need their rows too.
        if (wanted && !matched && strcmp(wanted, m->code) == 0) {
            matched = true;
            LogBoth("SD 카드에 있는 차량정보가 리스트에 존재함. %s 자동 선택!", app->m_cardTypeCode);
            m_typeList.SelectRow(row);
            // Set before SelectCarType, which puts it back to 0 for a type without models. A
            // restored choice counts as a match only when m_cardSwShort is not empty; 0 makes
            // OnPaint draw the card warning.
            m_cardMatch = fromRestore && app->m_cardSwShort[0] == 0 ? 0 : 1;
            SelectCarType(row);
        }
    }
    // Rows are bound to their controls at once, so that they take a click before
    // the first paint; a refill keeps no earlier selection.
    m_typeList.Bind();
    if (!matched) m_typeList.SelectRow(-1);
    if (!wanted) m_cardMatch = 0;
    // One card read steers one fill; a later refill must not select by it again.
    g_bSdCardRead = 0;
}

// Refills the model list for a type row and selects its first model. It does not select the type
// row itself: callers do that first. A type without models leaves the list empty and brings up the
// card warning.
void DLG_CAR_SELECT::SelectCarType(int row) {
    m_modelList.ClearRows();
    const MODEL_ITEM* type = TypeOfRow(m_typeList, row);
    int count = type && type->submodels ? type->submodels->getCount() : 0;
    for (int j = 0; j < count; ++j) {
        const SUBMODEL_ITEM* s = ModelOf(type, j);
        // The key is the index in the submodel array, so ModelOf still finds the right entry when
        // a null one was left out.
        if (s) m_modelList.AddRow(j, s->name);
    }
    m_modelList.Bind();
    if (m_modelList.GetRowCount() > 0) {
        m_modelList.SelectRow(0);
    } else {
        m_cardMatch = 0;
    }
    RedrawAll();
}

// Can run in OnClose and again in the destructor, so it relies on Unload accepting an image that
// is already unloaded.
void DLG_CAR_SELECT::ReleaseImages() {
    for (XBMP* image :
         {&m_okFace, &m_backFace, &m_titleIcons[0], &m_titleIcons[1], &m_titleIcons[2], &m_cancelFace, &m_unused})
        image->Unload();
}

void DLG_CAR_SELECT::OnClose() {
    ReleaseImages();
    m_buttons.Destroy();
    m_titleBar.Destroy();
    // The next opening lays the lists out again with a frame each.
    m_typeFrame.Destroy();
    m_modelFrame.Destroy();
    StopAllThreads();
    // The keep-awake thread is joined, not only told to stop.
    StopKeepAwakeThread(GetKeepAwakeBlock(KEEP_AWAKE_CAR_SELECT));
    // With the flag down, the next OnLayout goes through LayoutLists again instead of only
    // refilling rows whose frames are gone.
    m_layoutDone = false;
}

// Acts only when the drive count passes between none and some: 1 to 0 drops the card state, 0 to 1
// reads the card. A change from 1 to 2 just stores the count and redraws.
void DLG_CAR_SELECT::OnTimer() {
    CAppData* app = GetAppData();
    // Must be taken before FillDriveList, after which the old count can no longer be compared.
    const int before = app->m_driveList.GetCount();
    const int after = FillDriveList();
    if (before != 0 && after == 0) {
        m_cardMatch = 0;
        g_bSdCardRead = 0;
    } else if (before == 0 && after != 0) {
        // What a fresh start screen would read, without touching the start screen
        // that may still be open below this one.
        ResetCardFlags();
        CARD_READ_STATE state;
        if (ReadSdCardInfo(&state)) {
            // Raised right before the fill that consumes it. When the read fails, the lists and
            // the user's selection stay as they are.
            g_bSdCardRead = 1;
            FillCarListAndAutoSelect();
        }
    }
    m_driveCount = after;
    RedrawAll();
}

// Paints from back to front: background, lists, vehicle picture, texts, then buttons, frames and
// title bar, so a later step covers an earlier one where they overlap.
void DLG_CAR_SELECT::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    CAppData* app = GetAppData();
    DrawSkinBackground(xdc, kSkinBandSelect, 17);

    // The scroll buttons of a list longer than its rows follow its position.
    for (UILIST* list : {&m_typeList, &m_modelList}) {
        if (list->GetRowCount() <= kCarSelectListRows) continue;
        UIBTN* up = list->GetUpButton();
        UIBTN* down = list->GetDownButton();
        const int span = list->GetRowCount() - list->GetVisibleRows();
        // Scroll position in percent. With 20 rows and 8 visible the span is 12: top 0 gives 0 and
        // pictures 9 and 6, top 6 gives 50 with 8 and 6, top 12 gives 100 with 8 and 7.
        const int position = span > 0 ? list->GetTop() * 100 / span : 0;
        XBMP* upImage = GetSkinImage(position > 0 ? 8 : 9);
        XBMP* downImage = GetSkinImage(position > 0 && position >= 100 ? 7 : 6);
        if (up && upImage) up->SetImageAllStates(upImage, XBMP_DRAW_KEYED);
        if (down && downImage) down->SetImageAllStates(downImage, XBMP_DRAW_KEYED);
    }
    m_typeList.PaintAll(xdc);
    m_modelList.PaintAll(xdc);

    const int typeRow = m_typeList.GetSelectedRow();
    if (typeRow >= 0) {
        const MODEL_ITEM* type = TypeOfRow(m_typeList, typeRow);
        int modelRow = m_modelList.GetSelectedRow();
        // With no model row selected, key 0 shows the first model of the type.
        const SUBMODEL_ITEM* model = ModelOf(type, modelRow >= 0 ? m_modelList.GetRowKey(modelRow) : 0);
        if (model && model->image && model->image->IsLoaded()) {
            model->image->DrawCell(xdc, kVehiclePictureX, kVehiclePictureY, 0, 0, 0, 0, 0);
        } else if (model && strncmp(model->code, "VELMOR", 6) == 0) {
            DrawSkin(xdc, 30, kVehiclePictureX, kVehiclePictureY);
        }
    }
    if (m_modelList.GetSelectedRow() >= 0) {
        DrawTextIn(xdc,
                   app->m_driveList.GetCount() > 0 ? "* 보유하신 차량이 맞습니까?" : "* SD카드가 인식되지 않습니다.",
                   kCarSelectQuestionRect, 15, 0xFF0000FF, 4);
    }
    if (m_cardMatch == 0)
        DrawTextIn(xdc, "* SD카드에 차량 정보가 정확하지 않습니다.", kCarSelectWarningRect, 18, 0xFF793429, 0);
    DrawTextIn(xdc, "* SD카드에 차량 정보를 등록합니다.", kCarSelectRegisterRect, 18, 0xFF793429, 0);

    m_buttons.PaintAll(xdc);
    m_typeFrame.PaintAll(xdc);
    m_modelFrame.PaintAll(xdc);
    m_titleBar.PaintAll(xdc);
    // Large enough for any int: 5 characters of text, at most 11 for the number and the terminator
    // make 17.
    char version[32];
    snprintf(version, sizeof version, "ver. %d", app->m_programVersion);
    DrawTextIn(xdc, version, kVersionTextRect, 15, 0xFFFFFFFF, 0);
    DrawTextIn(xdc, app->m_mode, kModeTextRect, 15, 0xFF0000FF, 0);
}

// A list notification must match in both id and pointer; for other controls the pointer is never
// followed. The pressed flag on a list's frame also records which list the arrow keys move, so one
// frame is marked and the other unmarked together.
int DLG_CAR_SELECT::OnCommand(int id, int code, void* param) {
    UILIST* list = static_cast<UILIST*>(param);
    const bool fromType = id == kCarSelectTypeList && list == &m_typeList;
    const bool fromModel = id == kCarSelectModelList && list == &m_modelList;
    if (fromType || fromModel) {
        if (code == UI_NOTIFY_ROW_PRESSED || code == UI_NOTIFY_PAGED || code == UI_NOTIFY_SCROLLED) {
            m_typeFrame.SetItemFlag(kCarSelectTypeFrame, UIBASE_PRESSED, fromType ? 1 : 0);
            m_modelFrame.SetItemFlag(kCarSelectModelFrame, UIBASE_PRESSED, fromModel ? 1 : 0);
        }
        if (code == UI_NOTIFY_CHOSEN || code == UI_NOTIFY_ACTIVATED) {
            // Only a new type refills the models. The frame marks are set again below because
            // StepList sends this code without a press before it.
            if (fromType) SelectCarType(m_typeList.GetSelectedRow());
            m_typeFrame.SetItemFlag(kCarSelectTypeFrame, UIBASE_PRESSED, fromType ? 1 : 0);
            m_modelFrame.SetItemFlag(kCarSelectModelFrame, UIBASE_PRESSED, fromModel ? 1 : 0);
            RedrawAll();
            return 1;
        }
        return 0;
    }
    if (code != UI_NOTIFY_CLICKED) return 0;
    switch (id) {
    case kCarSelectOk:
        // Runs while the screen is still open, as it reads the selected rows. On failure the
        // screen stays and the user is asked to choose.
        if (!ApplyCarSelection()) {
            ShowMessageBox(kSelectFirst, kCaption, 32);
            return 1;
        }
        HideCarSelectScreen();
        Go(kWaySelectionOk);
        RedrawAll();
        return 1;
    case kCarSelectMinimize:
        if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->ShowWindow(GetMainWnd(), plat::ui::kMinimize);
        return 1;
    case kCarSelectCancel: {
        EXIT_REPORT report;
        report.code = -1;
        report.message = kExitReportCancelled;
        report.token = GetAppData()->m_accessToken;
        report.ask = true;
        ConfirmExitWithReport(report);
        RedrawAll();
        return 1;
    }
    // Leaves without ApplyCarSelection, so the stored vehicle stays what it was.
    case kCarSelectBack:
    case kCarSelectTitleBack: {
        HideCarSelectScreen();
        Go(kWaySelectionBack);
        return 1;
    }
    default:
        return 0;
    }
}

// Null until a list has been used; the arrow keys then move nothing.
UILIST* DLG_CAR_SELECT::FocusedList() {
    if (m_typeFrame.HasItemFlag(kCarSelectTypeFrame, UIBASE_PRESSED)) return &m_typeList;
    if (m_modelFrame.HasItemFlag(kCarSelectModelFrame, UIBASE_PRESSED)) return &m_modelList;
    return nullptr;
}

// Moves the selection without wrapping: in 5 rows, a step of +1 from row 4 gives 5 and is refused.
// With nothing selected either direction starts at row 0. False means nothing changed.
bool DLG_CAR_SELECT::StepList(UILIST* list, int delta) {
    const int count = list->GetRowCount();
    const int row = list->GetSelectedRow();
    int next = row < 0 ? 0 : row + delta;
    if (count == 0 || next < 0 || next >= count || next == row) return false;
    list->SelectRow(next);
    // Sent by hand so that a step acts like a click: a new type refills the models, and the list
    // becomes the one the arrow keys move.
    OnCommand(list == &m_typeList ? kCarSelectTypeList : kCarSelectModelList, UI_NOTIFY_CHOSEN, list);
    return true;
}

// The list under the pointer moves, whichever one is marked. Each event is one row whatever the
// size of delta, so 240 moves no further than 120.
int DLG_CAR_SELECT::OnMouseWheel(int, int delta, int x, int y) {
    UILIST* list = nullptr;
    if (OverWheelArea(kCarSelectModelArea, x, y)) {
        list = &m_modelList;
    } else if (OverWheelArea(kCarSelectTypeArea, x, y)) {
        list = &m_typeList;
    }
    if (!list || delta == 0) return 1;
    // Towards the user (a negative delta) is the next row.
    StepList(list, delta < 0 ? 1 : -1);
    return 1;
}

// The first control that takes the press ends the search; a list takes precedence over the
// buttons.
int DLG_CAR_SELECT::OnLButtonDown(int x, int y, int) {
    if (m_typeList.OnLButtonDown(x, y)) return m_typeList.PaintDirty(), 1;
    if (m_modelList.OnLButtonDown(x, y)) return m_modelList.PaintDirty(), 1;
    if (m_buttons.OnLButtonDown(x, y)) {
        // Set on the press, before the release can close the screen, so that the next fill can
        // bring the choice back. A press on the title bar does not set it.
        g_bRestoreCarChoice = 1;
        m_buttons.PaintDirty();
        return 1;
    }
    if (m_titleBar.OnLButtonDown(x, y)) return m_titleBar.PaintDirty(), 1;
    return 0;
}

int DLG_CAR_SELECT::OnLButtonUp(int x, int y, int) {
    if (m_typeList.OnLButtonUp(x, y)) return 1;
    if (m_modelList.OnLButtonUp(x, y)) return 1;
    for (UICC* c : {&m_buttons, &m_titleBar}) {
        // A click may close this screen: nothing of it is touched afterwards.
        if (c->OnLButtonUp(x, y)) return 1;
        // A control that did not take the release is repainted, so it does not go on showing a
        // stale pressed look.
        c->PaintDirty();
    }
    RedrawAll();
    return 0;
}

int DLG_CAR_SELECT::OnMouseMove(int x, int y, int) {
    for (UILIST* list : {&m_typeList, &m_modelList})
        if (list->IsActive() && list->OnThumbMove(x, y)) return 1;
    return 0;
}

// Both arrow keys count as handled even when no list can move; OnKeyUp claims the same two keys.
int DLG_CAR_SELECT::OnKeyDown(int key) {
    if (key != plat::ui::kKeyUp && key != plat::ui::kKeyDown) return 0;
    if (UILIST* list = FocusedList()) StepList(list, key == plat::ui::kKeyDown ? 1 : -1);
    return 1;
}

int DLG_CAR_SELECT::OnKeyUp(int key) { return key == plat::ui::kKeyUp || key == plat::ui::kKeyDown ? 1 : 0; }

// Creates the screen on first use and returns quietly when memory runs out.
void ShowCarSelectScreen(UI_VW* parent, int restore) {
    if (!g_carSelect) {
        g_carSelect = new (std::nothrow) DLG_CAR_SELECT();
        if (!g_carSelect) return;
        UI_SetMainView(g_carSelect);
    }
    DLG_CAR_SELECT* screen = g_carSelect;
    screen->Open(parent);
    screen->Show(parent);
    // Comes last, because it searches the type rows and finds nothing in an empty list.
    if (restore) SelectPreviousChoice();
}

void HideCarSelectScreen() {
    if (g_carSelect) g_carSelect->Close();
}

// Writes the app data only when both rows lead to existing entries; otherwise it returns 0 and the
// earlier choice and start time remain.
int ApplyCarSelection() {
    DLG_CAR_SELECT* s = g_carSelect;
    if (!s) return 0;
    const int typeRow = s->TypeList().GetSelectedRow();
    const int modelRow = s->ModelList().GetSelectedRow();
    if (typeRow < 0 || modelRow < 0) return 0;
    const MODEL_ITEM* type = TypeOfRow(s->TypeList(), typeRow);
    const SUBMODEL_ITEM* model = ModelOf(type, s->ModelList().GetRowKey(modelRow));
    if (!type || !model) return 0;
    CAppData* app = GetAppData();
    FillSelectedCar(&app->m_selectedCar, *type, *model);
    app->m_startTime = GetLocalTimeText(false);
    return 1;
}

// Finds the stored vehicle by its codes, since row numbers may differ after a refill. The restore
// flag is cleared even without a screen. A type code that is not found leaves the selection alone.
int SelectPreviousChoice() {
    DLG_CAR_SELECT* s = g_carSelect;
    g_bRestoreCarChoice = 0;
    if (!s) return 1;
    const SELECTED_CAR& car = GetAppData()->m_selectedCar;
    UILIST& types = s->TypeList();
    for (int i = 0; i < types.GetRowCount(); ++i) {
        const MODEL_ITEM* type = TypeOfRow(types, i);
        if (!type || strcmp(type->code, car.carTypeCode) != 0) continue;
        types.SelectRow(i);
        // Fills the models searched below and selects the first, which stays selected when the
        // stored model code is not among them.
        s->SelectCarType(i);
        UILIST& models = s->ModelList();
        for (int j = 0; j < models.GetRowCount(); ++j) {
            const SUBMODEL_ITEM* model = ModelOf(type, models.GetRowKey(j));
            if (model && strcmp(model->code, car.modelCode) == 0) {
                models.SelectRow(j);
                break;
            }
        }
        break;
    }
    return 1;
}
