/*
 * Runs the vehicle screen from its creation to its deletion: it loads the faces, builds the
 * buttons and the check box, answers clicks and changes the start button's look as a run goes on.
 * Worker threads reach it through a queue of small items under one lock; OnTimer sees that items
 * wait and has them handled. Two pointers name the screen: g_carInfo serves the UI code,
 * g_postTarget the posts. OnCreate sets the post target before it checks the latest version, and
 * OnClose drops it before it stops the workers and unloads the images.
 */
#include "app/screens/car_info.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/layout/car_info_layout.h"
#include "app/state/app_data.h"
#include "app/state/app_log.h"
#include "app/state/copy_done.h"
#include "app/state/drive_scan.h"
#include "app/update/latest_version.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/top_bar.h"
#include "app/window/exit_confirm.h"
#include "app/window/keep_awake.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "app/window/window_life.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "skin/container_routing.h"
#include "skin/screen_buffer.h"
#include "skin/text_fit.h"
#include "skin/view_registry.h"

namespace {

// Read without a lock, so RequestFace checks the thread before it uses this pointer.
// HideCarInfoScreen clears it while the object may still live on for a moment.
DLG_CAR_INFO* g_carInfo = nullptr;

// The lock of the hand-off: the live screen workers post to, and its queue. Taken
// alone, or after the transfer lock (a download event's hand-off); never before it.
std::mutex& PostLock() {
    static std::mutex* m = new std::mutex;   // outlives static destructors
    return *m;
}
// Guarded by PostLock. While it is null, posts are dropped.
DLG_CAR_INFO* g_postTarget = nullptr;

constexpr COLORREF kCheckText = 0xFF5D1000;
// The same lower three bytes as kCheckText; the top byte alone falls from 0xFF to 0x7F.
constexpr COLORREF kCheckTextLocked = 0x7F5D1000;

const char kAlreadyLatest[] = "SD 카드의 지도는 이미 최신 데이터로 업데이트 되었습니다.";
const char kFormatChosen[] = "포맷(권장사항)";
// The "++" parts this caption into two lines, "포맷 불가능" and "(SD카드 없음)", which FitCaptionSize
// measures one by one.
const char kFormatImpossible[] = "포맷 불가능++(SD카드 없음)";

constexpr int kCheckBoxWidth = kCarInfoCheckWidth;
constexpr int kCaptionFontSize = 15;
constexpr int kCaptionFontSizeMin = 11;

// The caption's size: 15, or the largest smaller one at which each of its lines
// ("++" parts) fits the width.
int FitCaptionSize(const char* caption, int width) {
    // Splits at each "++". Without one, cut is npos, substr takes the whole text and the loop ends
    // after one line; kFormatImpossible gives two lines.
    std::vector<std::string> lines;
    for (std::string rest = caption;;) {
        const size_t cut = rest.find("++");
        lines.push_back(rest.substr(0, cut));
        if (cut == std::string::npos) break;
        rest = rest.substr(cut + 2);
    }
    // Collected after the split is finished: a growing vector moves its strings, and pointers
    // taken earlier could dangle.
    std::vector<const char*> texts;
    for (const std::string& line : lines) texts.push_back(line.c_str());
    return FitFontSize(GetScreenXDC(), texts.data(), (int)texts.size(), nullptr, width, kCaptionFontSize,
                       kCaptionFontSizeMin);
}

struct Face {
    XBMP* image;
    int entry, width, height;
};

// The pointer and its copy in the app data change under one lock, so a poster holding it sees both
// or neither.
void SetPostTarget(DLG_CAR_INFO* screen) {
    std::lock_guard<std::mutex> lock(PostLock());
    g_postTarget = screen;
    GetAppData()->m_pCarInfo = screen;
}

// Clears the target when it is this screen; its queue goes with it.
void DropPostTarget(DLG_CAR_INFO* screen) {
    std::lock_guard<std::mutex> lock(PostLock());
    // A closed screen can be deleted after a new one has registered. The comparison keeps the late
    // destructor from cutting off its successor, and makes a second call for the same screen
    // harmless.
    if (g_postTarget != screen) return;
    g_postTarget = nullptr;
    GetAppData()->m_pCarInfo = nullptr;
}

}  // namespace

void GoToFinishScreen() {
    if (!GoOn(kWayRunEnded)) LogBoth("DLG_CAR_INFO: no final screen to go to");
}

DLG_CAR_INFO::DLG_CAR_INFO() : DLG_BASE(UI_VIEW_CAR_INFO), m_events(this, &GetAppData()->m_downloadList) {
    SetCurrentUpdateState(CURRENT_STATE_READY);
}

// Repeats the detaching of OnClose for a screen that is deleted without having been closed.
DLG_CAR_INFO::~DLG_CAR_INFO() {
    // Nothing reaches a screen that is gone: not the workers, not the event receivers.
    DropPostTarget(this);
    ClearLiveTransferEvents(&m_events);
    // A newer screen may already stand here; its pointer must stay.
    if (g_carInfo == this) g_carInfo = nullptr;
}

DLG_CAR_INFO* GetCarInfoScreen() { return g_carInfo; }

// The count can be out of date as soon as the lock is released. It serves as a hint for OnTimer;
// TakeItem looks again for itself.
size_t DLG_CAR_INFO::QueuedItems() {
    std::lock_guard<std::mutex> lock(PostLock());
    return m_queue.size();
}

int DLG_CAR_INFO::OnCreate() {
    DLG_BASE::OnCreate();
    m_driveCountChanged = true;   // the first paint builds the check box
    // These four flags live outside the screen, so what an earlier run left in them is cleared
    // before this one can read it.
    SetCopyDoneFlag(false);
    SetCardStepFlag(false);
    SetRunFailedFlag(false);
    SetDownloadIncompleteFlag(false);
    KEEP_AWAKE_PARAM* awake = GetKeepAwakeBlock(KEEP_AWAKE_CAR_INFO);
    awake->interval = 60;
    // Fails before the screen is registered anywhere, so a refused creation leaves no post target
    // and no event receiver behind.
    if (!StartKeepAwake(awake)) return 0;

    CAppData* app = GetAppData();
    // Must come before CheckLatestVersion below: an item posted while no target is set is lost.
    SetPostTarget(this);
    SetExitStepHook(FinishCarInfoStepForExit);
    SetLiveTransferEvents(&m_events);

    // The card the screen shows and every step uses: the drive the user chose, else
    // the one the start screen found (drive_scan.h).
    m_sdRootText = app->m_sdRoot;
    const SELECTED_CAR& car = app->m_selectedCar;
    // The screen keeps its own copies of the choice, cut to the size of its fields.
    CopyUtf8Field(m_modelFolder, car.modelFolder);
    CopyUtf8Field(m_carTypeCode, car.carTypeCode);
    CopyUtf8Field(m_carTypeName, car.carTypeName);
    CopyUtf8Field(m_modelName, car.modelName);
    m_picture = app->FindSubmodelImage(car.carTypeCode, car.modelCode);

    for (UICC* c : {&m_titleBar, &m_empty, &m_checkBox, &m_start, &m_backFolder}) {
        c->Init(this, 0, 0);
        c->SetKeepPressed(0);
    }
    const LAYOUT_BOX& start = kCarInfoStartBox;
    const Face faces[] = {{&m_spinner, kCarInfoSpinnerEntry, kCarInfoSpinnerCell, kCarInfoSpinnerCell},
                          {&m_unusedWide, 21, 210, 50},
                          {&m_check, kCarInfoCheckEntry, kCarInfoCheckCell, kCarInfoCheckCell},
                          {&m_startFace, start.entry, start.width, start.height},
                          {&m_pauseFace, kCarInfoPauseEntry, start.width, start.height},
                          {&m_folderFace, kCarInfoFolderBox.entry, kCarInfoFolderBox.width, kCarInfoFolderBox.height},
                          {&m_backFace, kVehicleBackBox.entry, kVehicleBackBox.width, kVehicleBackBox.height},
                          {&m_cancelFace, kFooterCloseBox.entry, kFooterCloseBox.width, kFooterCloseBox.height}};
    for (const Face& f : faces) {
        LoadSkinEntry(f.image, f.entry, f.width, f.height);
    }
    // The frames lie side by side, so the sheet's width gives their number: 208 pixels would make
    // 208 / 26 = 8 frames, and a remainder is dropped.
    m_frameCount = m_spinner.GetWidth() / kCarInfoSpinnerCell;
    m_frame = 0;
    // Comes after the faces are loaded, since the items are handed pointers to them. The check box
    // is left to the first paint.
    AddControls();

    CheckLatestVersion();
    return 1;
}

// The four numbers pick cells of the face, the third being the pressed one: 0, 0, 1, 0 in use, and
// cell 2 throughout when locked. An id that the container lacks changes nothing.
void DLG_CAR_INFO::SetFaceCells(UICC* container, int id, XBMP* face, bool locked) {
    const int index = container->IndexOf(id, 1);
    if (index < 0) return;
    if (locked)
        container->SetItemBackground(index, face, 0, 0, 2, 2, 2, 2, XBMP_DRAW_KEYED);
    else
        container->SetItemBackground(index, face, 0, 0, 0, 0, 1, 0, XBMP_DRAW_KEYED);
}

void DLG_CAR_INFO::AddControls() {
    TOP_BAR_IDS ids;
    ids.first = kCarInfoRedetect;
    ids.minimise = kCarInfoMinimise;
    // The same id as the footer's button below, so both closes end in one case of OnCommand.
    ids.close = kCarInfoCancel;
    BuildTopBar(&m_titleBar, this, m_titleIcons, ids);
    struct Control {
        UICC* container;
        int id;
        // A reference is enough here: the boxes are constants of the layout headers and outlive
        // this table.
        const LAYOUT_BOX& box;
        XBMP* face;
    } controls[] = {
        {&m_start, kCarInfoStart, kCarInfoStartBox, &m_startFace},
        {&m_start, kCarInfoCancel, kFooterCloseBox, &m_cancelFace},
        {&m_backFolder, kCarInfoBack, kVehicleBackBox, &m_backFace},
        {&m_backFolder, kCarInfoFolder, kCarInfoFolderBox, &m_folderFace},
    };
    for (const Control& c : controls) {
        const LAYOUT_BOX& b = c.box;
        int index = c.container->AddItemAt(c.id, 0, UIBASE_VISIBLE | UIBASE_ENABLED, b.x, b.y, b.width, b.height,
                                           nullptr, 15);
        if (index >= 0) c.container->SetItemBackground(index, c.face, 0, 0, 0, 0, 1, 0, XBMP_DRAW_KEYED);
    }
}

// The check box is two items in one place, one ticked and one not, of which one is visible. That
// visibility is the choice itself; no other variable here holds it.
void DLG_CAR_INFO::BuildCheckBox() {
    const bool card = GetAppData()->m_sdRoot[0] != 0;
    // The box is rebuilt from nothing, so the old pair has to go first or the ids would be there
    // twice.
    m_checkBox.DeleteAll();
    const int x = card ? kCarInfoCheckX : kCarInfoCheckXNoCard;
    for (int id : {kCarInfoFormatOn, kCarInfoFormatOff}) {
        const int index = m_checkBox.AddItemAt(id, 0, UIBASE_VISIBLE | UIBASE_ENABLED, x, kCarInfoCheckY,
                                               kCheckBoxWidth, kCarInfoCheckHeight, nullptr, kCaptionFontSize);
        if (index < 0) continue;
        const int cell = id == kCarInfoFormatOn ? 0 : 1;
        // The same cell for all four states: the picture tells ticked from not ticked, and does
        // not change under a press.
        for (int state = 0; state < 4; ++state)
            m_checkBox.SetItemStateEntry(index, state, &m_check, cell, XBMP_DRAW_KEYED, 0, kCarInfoCheckImageY);
    }
    SetCheckBoxCaptions(kCheckText);
    // With a card formatting starts out chosen, without one it is off. A rebuild sets this default
    // again.
    m_checkBox.SetItemFlag(kCarInfoFormatOn, UIBASE_VISIBLE, card ? 1 : 0);
    m_checkBox.SetItemFlag(kCarInfoFormatOff, UIBASE_VISIBLE, card ? 0 : 1);
}

void DLG_CAR_INFO::SetCheckBoxCaptions(COLORREF color) {
    const char* caption = GetAppData()->m_sdRoot[0] ? kFormatChosen : kFormatImpossible;
    const COLORREF text[4] = {color, color, color, color};
    // Room for the picture and a gap: with a cell of 21 the margin is 24, which leaves 110 - 24 =
    // 86 pixels for the caption.
    const int margin = m_check.GetCellWidth() + 3;
    const int size = FitCaptionSize(caption, kCheckBoxWidth - margin);
    // Both items get the caption, the hidden one too, so a click that swaps them needs no new
    // text.
    for (int id : {kCarInfoFormatOn, kCarInfoFormatOff}) {
        const int index = m_checkBox.IndexOf(id, 1);
        if (index < 0) continue;
        m_checkBox.SetItemText(index, caption, text, 36, margin, 4);
        if (UIBTN* item = m_checkBox.GetItem(index)) item->SetFontSize(size, 0);
    }
}

void DLG_CAR_INFO::ReleaseImages() {
    m_unusedWide.Unload();
    m_noSource.Unload();
}

void DLG_CAR_INFO::OnClose() {
    // The receivers and the workers lose the screen first; then its workers stop.
    ClearLiveTransferEvents(&m_events);
    DropPostTarget(this);
    {
        // The target is already dropped, so nothing can be added after this clearing. The lock is
        // released before the workers are stopped: one waiting to post must get through to end,
        // and the transfer lock may not be taken under this one.
        std::lock_guard<std::mutex> lock(PostLock());
        m_queue.clear();
    }
    UI_StopDownload();
    StopAllThreads();
    StopKeepAwakeThread(GetKeepAwakeBlock(KEEP_AWAKE_CAR_INFO));
    // The images go after the workers have been told to stop, and before the containers whose
    // items point to them.
    for (XBMP* image : {&m_spinner, &m_titleIcons[0], &m_titleIcons[1], &m_titleIcons[2], &m_unusedWide, &m_check,
                        &m_startFace, &m_pauseFace, &m_folderFace, &m_backFace, &m_cancelFace, &m_noSource})
        image->Unload();
    for (UICC* c : {&m_titleBar, &m_empty, &m_checkBox, &m_start, &m_backFolder}) c->Destroy();
}

// ---- faces ----

void DLG_CAR_INFO::SwapStartFace(XBMP* from, XBMP* to) {
    // Finds the button by its present picture, not by its id. The footer's close has another face
    // and is passed over, and a repeated call finds nothing to swap.
    for (int i = 0; i < m_start.GetCount(); ++i) {
        UIBTN* b = m_start.GetItem(i);
        if (!b || b->GetBackgroundImage() != from) continue;
        m_start.SetItemBackground(i, to, 0, 0, 0, 0, 1, 0, XBMP_DRAW_KEYED);
        // The face says what the button does: no retry caption over it.
        b->SetCaption(nullptr, 0, 0);
    }
}

void DLG_CAR_INFO::ShowPauseButton(int enable) {
    SwapStartFace(&m_startFace, &m_pauseFace);
    // Applies to the footer's close as well, which sits in the same container.
    m_start.EnableAll(enable);
}

void DLG_CAR_INFO::ShowStartButton(int enable) {
    SwapStartFace(&m_pauseFace, &m_startFace);
    m_start.EnableAll(enable);
    // Re-detect stays hidden until ReturnToReady shows it again.
    m_titleBar.SetItemFlag(kCarInfoRedetect, UIBASE_VISIBLE, 0);
}

void DLG_CAR_INFO::ShowRetryButton(int enable) {
    const int index = m_start.IndexOf(kCarInfoStart, 1);
    if (index >= 0) {
        // The start face bare, whichever face the run left, with the caption over it:
        // the button says that it tries the card again.
        static const COLORREF kWhite[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        // Cell 3 at rest and cell 4 pressed, the two without a printed label, which would
        // otherwise show through the caption.
        m_start.SetItemBackground(index, &m_startFace, 0, 0, kStartFaceBareCell, kStartFaceBareCell,
                                  kStartFaceBarePressedCell, kStartFaceBareCell, XBMP_DRAW_KEYED);
        m_start.SetItemText(index, "재시도", kWhite, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
        if (UIBTN* b = m_start.GetItem(index)) b->SetFontSize(kCarInfoRetryFontSize, 0);
    }
    m_start.EnableAll(enable);
}

void DLG_CAR_INFO::EnableStartButtons(int on) {
    m_start.SetActive(on);
    m_start.EnableAll(on);
}

// Has the same effect as EnableStartButtons(0), the footer's close included.
void DLG_CAR_INFO::LockStartButtons() {
    m_start.SetActive(0);
    m_start.EnableAll(0);
}

int DLG_CAR_INFO::IsFormatSelected() {
    // The card is asked for as well as the tick: once it is gone the answer is 0, even if the
    // ticked item is still visible until the next rebuild.
    return GetAppData()->m_sdRoot[0] && m_checkBox.HasItemFlag(kCarInfoFormatOn, UIBASE_VISIBLE) ? 1 : 0;
}

// The check box gets just the paler text here; OnCommand turns its clicks away by the state.
// Whatever is locked in this method has to be released in ReturnToReady, or it stays locked for
// the next run.
void DLG_CAR_INFO::LockScreen() {
    m_titleBar.SetItemFlag(kCarInfoRedetect, UIBASE_VISIBLE, 0);
    m_backFolder.SetItemFlag(kCarInfoFolder, UIBASE_ENABLED, 0);
    m_backFolder.SetItemFlag(kCarInfoBack, UIBASE_ENABLED, 0);
    m_backFolder.EnableAll(0);
    SetFaceCells(&m_backFolder, kCarInfoBack, &m_backFace, true);
    SetFaceCells(&m_backFolder, kCarInfoFolder, &m_folderFace, true);
    SetCheckBoxCaptions(kCheckTextLocked);
}

void DLG_CAR_INFO::ReturnToReady() {
    if (m_state != CURRENT_STATE_READY) SetCurrentUpdateState(CURRENT_STATE_READY);
    // The start face, whichever face the run left (pause, retry), with every button of
    // its container to use.
    const int index = m_start.IndexOf(kCarInfoStart, 1);
    // Set by id, because SwapStartFace would miss a button whose present face is not the one it is
    // given.
    if (index >= 0) {
        m_start.SetItemBackground(index, &m_startFace, 0, 0, 0, 0, 1, 0, XBMP_DRAW_KEYED);
        if (UIBTN* b = m_start.GetItem(index)) b->SetCaption(nullptr, 0, 0);
    }
    EnableStartButtons(1);
    // What the start's lock took: back and folder, the check box's look, re-detect.
    m_backFolder.SetActive(1);
    m_backFolder.EnableAll(1);
    SetFaceCells(&m_backFolder, kCarInfoBack, &m_backFace, false);
    SetFaceCells(&m_backFolder, kCarInfoFolder, &m_folderFace, false);
    m_checkBox.SetActive(1);
    m_checkBox.EnableAll(1);
    SetCheckBoxCaptions(kCheckText);
    m_titleBar.SetItemFlag(kCarInfoRedetect, UIBASE_VISIBLE, 1);
    // Nothing of the transfer that went before: the next start fetches the lists anew.
    m_events.ClearForNewRun();
}

// ---- commands ----

bool DLG_CAR_INFO::CardHoldsLatest() const {
    const CAppData* app = GetAppData();
    // Without its sdversion text a card holds only half a mark (a write cut short):
    // it is not taken for a card that is up to date. The card's whole map version is
    // compared: a cut copy could match a shorter latest one.
    if (!app->m_cardSdVersion[0]) return false;
    // Both texts must match exactly; a card with the latest firmware and another map still gets a
    // run. A latest version not yet known is empty and cannot match, as the card's text is not
    // empty at this point.
    return strcmp(app->m_cardSdVersion, app->m_newFirmware) == 0 && strcmp(app->m_cardMapVersionLong, app->m_newMap) == 0;
}

int DLG_CAR_INFO::OnCommand(int id, int code, void*) {
    if (code != UI_NOTIFY_CLICKED) return 0;
    // Some cases below can close or delete the screen. This object outlives that and tells through
    // Alive() whether members may still be touched.
    UI_ViewCallScope self(this);
    CAppData* app = GetAppData();
    switch (id) {
    case kCarInfoStart:
        // Without a card this test is skipped and the click goes to OnStartButton.
        if (app->m_sdRoot[0] && CardHoldsLatest()) {
            ShowMessageBox(kAlreadyLatest, "SD 업데이트", 0);
            g_bExitRequested = 1;
            StopKeepAwake();
            UI_FindView(0);
            QuitApplication(1);
            return 1;
        }
        // A step may have closed the screen (the final screen follows a run without
        // anything to do); only a screen still shown is locked.
        if (OnStartButton() != 0 && self.Alive() && IsOpen() && g_carInfo == this) LockScreen();
        return 1;
    case 1001:
    case 1004:
        return 1;
    case kCarInfoFormatOff:
        // The id names the item that was visible when clicked, so each case switches to the other
        // one. Ticking needs a card, clearing the tick does not, and both are refused once the
        // state has left ready.
        if (m_state == CURRENT_STATE_READY && app->m_sdRoot[0]) {
            m_checkBox.SetItemFlag(kCarInfoFormatOn, UIBASE_VISIBLE, 1);
            m_checkBox.SetItemFlag(kCarInfoFormatOff, UIBASE_VISIBLE, 0);
        }
        return 1;
    case kCarInfoFormatOn:
        if (m_state == CURRENT_STATE_READY) {
            m_checkBox.SetItemFlag(kCarInfoFormatOn, UIBASE_VISIBLE, 0);
            m_checkBox.SetItemFlag(kCarInfoFormatOff, UIBASE_VISIBLE, 1);
        }
        return 1;
    case kCarInfoMinimise:
        m_titleBar.PaintDirty();
        MinimiseMainWindow();
        return 1;
    case kCarInfoCancel: {
        m_titleBar.PaintDirty();
        // The same report as the window's close: after a card step that failed nobody
        // cancelled anything.
        EXIT_REPORT report;
        // When no report is made, no question is asked, yet the click counts as handled.
        if (MakeExitReport(UI_VIEW_CAR_INFO, false, &report)) ConfirmExitWithReport(report);
        return 1;
    }
    case kCarInfoFolder:
        SelectDownloadFolder();
        // The screen may have gone while the folder was being chosen, so it is redrawn only if it
        // is still there and open.
        if (self.Alive() && IsOpen()) RedrawAll();
        return 0;
    case 1008:
    case kCarInfoBack:
        // The old screen is taken down before the next is asked for. The object itself lasts until
        // this handler returns, but its members are finished with.
        HideCarInfoScreen();
        GoOn(kWayInfoBack);
        return 1;
    case kCarInfoRedetect:
        HideCarInfoScreen();
        GoOn(kWayDetectAgain);
        return 1;
    default:
        return 0;
    }
}

int DLG_CAR_INFO::IsNeedSwUpdate() {
    const CAppData* app = GetAppData();
    LogBoth("    IsNeedSwUpdate()  %s, %s \n\n", app->m_latest.firmware, app->m_cardSwLine);
    // Any difference counts, not just a newer version: latest "3.1" against "3.2" on the card
    // gives 1.
    return strcmp(app->m_latest.firmware, app->m_cardSwLine) != 0 ? 1 : 0;
}

int DLG_CAR_INFO::IsNeedMapUpdate() {
    const CAppData* app = GetAppData();
    LogBoth("    IsNeedMapUpdate()  %s, %s \n\n", app->m_latest.map, app->m_cardMapVersion);
    // Compares other fields than CardHoldsLatest, which takes the card's long map version, so a
    // change to one test does not carry over to the other.
    return strcmp(app->m_latest.map, app->m_cardMapVersion) != 0 ? 1 : 0;
}

void DLG_CAR_INFO::AddFolderSize(const char* pattern) { GetPathSize(pattern, &m_folderSizeSum); }

void DLG_CAR_INFO::OnTimer() {
    UI_ViewCallScope self(this);
    const int count = FillDriveList();
    // A changed number of drives marks the check box for rebuilding, since its caption and default
    // depend on the card.
    if (count != m_driveCount) m_driveCountChanged = true;
    m_driveCount = count;
    if (QueuedItems() > 0) DoChangeCurrentUpdateState();
    // Handling the queue may have closed or replaced the screen, so m_state is read only after
    // this test.
    if (!self.Alive() || !IsOpen() || g_carInfo != this) return;
    // The state is the one after the queue was handled. In the four format and card removal states
    // the tick leaves the picture alone.
    switch (m_state) {
    case CURRENT_STATE_FORMAT_START:
    case CURRENT_STATE_FORMAT_END:
    case CURRENT_STATE_SDCARD_DROP_START:
    case CURRENT_STATE_SDCARD_DROP_END:
        break;
    default:
        RedrawAll();
    }
}

int DLG_CAR_INFO::OnLButtonDown(int x, int y, int) {
    return PressContainers(this, {&m_start, &m_backFolder, &m_checkBox, &m_titleBar}, x, y);
}

int DLG_CAR_INFO::OnLButtonUp(int x, int y, int) {
    // A click may close this screen: nothing of it is touched afterwards.
    if (ReleaseContainers(this, {&m_start, &m_backFolder, &m_checkBox, &m_titleBar}, x, y) != kReleaseNoClick) return 1;
    // Reached only when the release was no click, so the screen is still there to draw.
    RedrawAll();
    return 0;
}

// ---- the screen's life ----

void ShowCarInfoScreen(UI_VW* parent) {
    // A second call while the screen exists reuses it; when memory is short the call ends with no
    // screen made.
    if (!g_carInfo) {
        g_carInfo = new (std::nothrow) DLG_CAR_INFO();
        if (!g_carInfo) return;
        UI_SetMainView(g_carInfo);
    }
    DLG_CAR_INFO* screen = g_carInfo;
    screen->Open(parent);
    screen->Show(parent);
}

void HideCarInfoScreen() {
    DLG_CAR_INFO* screen = g_carInfo;
    if (!screen) return;
    // Cleared before closing, so code that runs during Close finds no current screen and a nested
    // call of this function returns at once.
    g_carInfo = nullptr;
    if (screen->IsOpen()) screen->Close();
    // Deleted once; while one of its handlers runs, when that returns.
    UI_DestroyView(screen);
}

// ---- the hand-off from other threads ----

void DLG_CAR_INFO::QueueForLive(int kind, int value) {
    // Looks up the screen and adds the item under one lock, so the target cannot be dropped in
    // between. The caller needs no pointer, and without a live screen the item is discarded.
    std::lock_guard<std::mutex> lock(PostLock());
    if (DLG_CAR_INFO* screen = g_postTarget) screen->m_queue.push_back(QueueItem{(ItemKind)kind, value});
}

void DLG_CAR_INFO::PostTransferEvent(int code) {
    std::lock_guard<std::mutex> lock(PostLock());
    // An item for a screen that is no longer the target is dropped and does not reach the queue of
    // its successor.
    if (g_postTarget == this) m_queue.push_back(QueueItem{kItemEvent, code});
}

void DLG_CAR_INFO::AsyncChangeCurrentUpdateState(int state) {
    // Logged before the lock is taken, so writing the log holds up no other poster.
    LogBoth("AsyncChangeCurrentUpdateState() ... %d", state);
    std::lock_guard<std::mutex> lock(PostLock());
    if (g_postTarget == this) m_queue.push_back(QueueItem{kItemState, state});
}

bool DLG_CAR_INFO::TakeItem(QueueItem* item) {
    // Takes the oldest item out and lets go of the lock before the caller acts on it. Handling may
    // thus post again; the mutex is not recursive and would block its own thread. On false, the
    // item is left untouched.
    std::lock_guard<std::mutex> lock(PostLock());
    if (m_queue.empty()) return false;
    *item = m_queue.front();
    m_queue.pop_front();
    return true;
}

// For callers without a screen pointer: whichever screen is the target at that moment gets the
// state.
void PostCarInfoState(int state) {
    LogBoth("AsyncChangeCurrentUpdateState() ... %d", state);
    DLG_CAR_INFO::QueueForLive(DLG_CAR_INFO::kItemState, state);
}

namespace {
bool OnUiThread() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    // Without a Ui object the caller counts as the UI thread, and requests are carried out
    // directly.
    return !ui || ui->IsUiThread();
}
}  // namespace

void DLG_CAR_INFO::RequestFace(bool pause, int enable) {
    if (!OnUiThread()) {
        // The enable value travels as the item's number, so the face changes later, when the UI
        // thread handles the queue.
        QueueForLive(pause ? kItemPauseFace : kItemStartFace, enable);
        return;
    }
    if (DLG_CAR_INFO* screen = g_carInfo) {
        if (pause)
            screen->ShowPauseButton(enable);
        else
            screen->ShowStartButton(enable);
    }
}

void UI_ShowPauseButton(int enable) { DLG_CAR_INFO::RequestFace(true, enable); }

void UI_ShowStartButton(int enable) { DLG_CAR_INFO::RequestFace(false, enable); }

// Gives 0 when no screen is up. It uses g_carInfo directly, without RequestFace's detour through
// the queue, so it belongs on the UI thread.
int UI_ResetProgress() { return g_carInfo ? g_carInfo->ResetProgress() : 0; }
