/*
 * Lets the user pick which removable drive is the card, and checks the saved install root once
 * while that choice is open. ShowDriveSelectScreen opens the view and then fills its rows;
 * OnCommand records a picked row in m_chosenRow, and the OK button turns that row into the card
 * through TakeChosenCard. An accepted OK ends in CloseDriveSelectScreen, which goes on to the next
 * step, as does a failed check of the saved root. g_splash marks the current screen and is cleared
 * before the view is closed, so code resuming after a dialog or a tick must compare against it
 * before going on.
 */
#include "app/screens/drive_choice_screen.h"

#include <cstring>
#include <new>

#include "app/dialogs/install_drive.h"
#include "app/layout/drive_choice_layout.h"
#include "app/state/app_data.h"
#include "app/state/drive_scan.h"
#include "app/state/settings_files.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "app/widgets/top_bar.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "base/app_log.h"
#include "base/text_bounds.h"
#include "platform/ui/ui.h"
#include "skin/container_routing.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"
#include "skin/xdc.h"

const char* const kSplashTitle = "인식된 이동식 디스크";

namespace {

UI_SPLASH* g_splash = nullptr;
// A null member makes the callers use CheckInstallTarget or ChooseInstallDrive directly.
INSTALL_DRIVE_CHOICE g_choice;

constexpr int kShown = UIBASE_VISIBLE | UIBASE_ENABLED;
// The panel's screen rectangle.
constexpr int kX1 = kSplashPanelLeft, kY1 = kSplashPanelTop, kX2 = kSplashPanelRight, kY2 = kSplashPanelBottom;

void SetAll(COLORREF (&out)[4], COLORREF c) {
    for (COLORREF& v : out) v = c;
}

}  // namespace

UI_SPLASH::UI_SPLASH() : UI_VW(UI_VIEW_SPLASH) {}

UI_SPLASH::~UI_SPLASH() {
    StopCheckTimer();
    UnloadImages();
    // CloseDriveSelectScreen has already cleared the pointer by now, and a newer screen may hold
    // it, so only an own entry is reset.
    if (g_splash == this) g_splash = nullptr;
}

// Reached from both OnClose and the destructor, so it has to tolerate a second run on the same
// images.
void UI_SPLASH::UnloadImages() {
    m_startImage.Unload();
    for (XBMP& icon : m_topImages) icon.Unload();
}

int UI_SPLASH::OnCreate() {
    m_startImage.SetBundleIndex(21, 210, 50, 0);
    m_startImage.Load(0);
    BuildTopBar(&m_top, this, m_topImages);

    m_panel.Init(this, 0, 0);
    m_panel.SetKeepPressed(0);
    m_list.Init(this, kSplashList, 0, 1);   // paging mode: a choice scrolls to its page
    m_ok.Init(this, 0, 0);

    plat::ui::Ui* ui = plat::ui::GetUi();
    // The tick gets a raw pointer to this view, which is why OnClose and the destructor both stop
    // the timer. Without a Ui no timer starts and the saved root is not checked.
    if (ui && !m_checkTimer) m_checkTimer = ui->SetCallbackTimer(kInstallCheckDelayMs, InstallCheckTick, this);
    OnLayout();
    return 1;
}

// Each container is emptied before it is filled, so running the layout again replaces the items
// instead of adding duplicates.
void UI_SPLASH::OnLayout() {
    SetRect(kX1, kY1, kX2, kY2);
    const int w = kX2 - kX1;
    const PANEL_COLORS colors = GetPanelColors();
    COLORREF text[4], fill[4], frame[4];
    SetAll(text, colors.text);
    SetAll(fill, colors.fill);
    SetAll(frame, colors.frame);

    m_panel.DeleteAll();
    int at = m_panel.AddItemAt(0, 0, UIBASE_VISIBLE, kX1 + 13, kY1 + 7, w - 29, 25, nullptr, 16);
    LogPrint("addItem  %d, %d, %d, %d,  %d", kX1 + 13, kY1 + 7, w - 29, 25, at);
    m_panel.SetItemText(at, kSplashTitle, text, XDC_TEXT_VCENTER, 0, 0);

    at = m_panel.AddItemAt(kSplashField, 0, kShown, kX1 + 12, kY1 + 32, w - 77, 25, nullptr, 15);
    LogPrint("addItem  %d, %d, %d, %d", kX1 + 12, kY1 + 32, w - 77, 25);
    // The caption starts empty; ShowRowInField fills it later through the id kSplashField.
    m_panel.SetItemText(at, "", text, XDC_TEXT_VCENTER, 6, 0);
    m_panel.SetItemColors(at, fill, frame);
    m_panel.SetItemCornerRadii(at, 0, 0, 0, 0);
    m_panel.SetItemBorderWidths(at, 1, 1, 1, 1);

    at = m_panel.AddItemAt(kSplashChooseButton, 0, kShown, kX2 - 65, kY1 + 32, 48, 25, nullptr, 15);
    LogPrint("addItem  %d, %d, %d, %d", kX2 - 65, kY1 + 32, 48, 25);
    COLORREF buttonFill[4] = {colors.fill, colors.pressed, colors.pressed, colors.fill};
    m_panel.SetItemText(at, "선택", text, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
    m_panel.SetItemColors(at, buttonFill, frame);
    m_panel.SetItemCornerRadii(at, 2, 2, 2, 2);
    m_panel.SetItemOutlineColors(at, fill, 1);
    m_panel.SetItemBorderWidths(at, 1, 1, 1, 1);

    // The drop-down list opens below the field when it fits above the content bottom.
    const int contentBottom = UI_LAYOUT[kLayoutFooterContentBottom];
    const int height = kSplashListRows * kSplashRowHeight;
    int top = kSplashListTop, bottom = top + height;
    // With rows 30 high, for example, five need 150: a top of 400 would end at 550, and if the
    // content ends at 500 the list instead ends at the field's top edge and starts 150 above it.
    if (bottom > contentBottom) {
        bottom = kY1 + 32;
        top = bottom - height;
    }
    m_list.DestroyRows();
    SetupSkinList(&m_list, kX1 + 12, top, kX2 - 17, bottom, kSplashListRows, 0, 0, 15, 0, 0, 1);
    COLORREF rowFill[4] = {colors.fill, colors.pressed, colors.pressed, colors.fill};
    StyleListRows(&m_list, rowFill, frame, 0, 1);
    m_list.SetRowCaptionOffset(6, 0);
    m_list.ShowScrollPos(0);
    m_list.SetPageScroll(1);
    // Active means dropped down here, so the list starts closed after each layout.
    m_list.SetActive(0);
    if (m_list.GetRowCount() > 0) m_list.Bind();

    const int contentWidth = UI_LAYOUT[kLayoutFooterContentRight] - UI_LAYOUT[kLayoutFooterContentLeft];
    m_ok.DeleteAll();
    at = m_ok.AddItemAt(kSplashOkButton, 0, kShown, contentWidth / 2 - kSplashOkWidth / 2, bottom + kSplashOkGap,
                        kSplashOkWidth, kSplashOkHeight, nullptr, 24);
    m_ok.SetItemText(at, "확 인", nullptr, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
    ApplyButtonSkin(&m_ok, at, 24);
}

void UI_SPLASH::OnClose() {
    StopCheckTimer();
    UnloadImages();
}

void UI_SPLASH::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    DrawSkinBackground(xdc, kSkinBandSelect, kSkinBodyStart);
    m_top.PaintAll(xdc);
    m_panel.PaintAll(xdc);
    m_list.PaintAll(xdc);
    m_ok.PaintAll(xdc);
}

void UI_SPLASH::OnTimer() {
    if (m_closeCount == 0) return;
    --m_closeCount;
    LogPrint("UI_SPLASH m_closeCount : %d", m_closeCount);
}

void UI_SPLASH::SelectedRoot(char* root, size_t size) const {
    // If the chosen row yields no root, say row 3 after the list shrank to two, row 0 is tried
    // instead.
    if (!GetDriveRowRoot(&m_list, m_chosenRow, root, size)) GetDriveRowRoot(&m_list, 0, root, size);
}

// Only m_sdRoot changes here; ChooseCard is left to the OK button, so browsing the list does not
// yet settle the card.
void UI_SPLASH::TakeSelectedRoot() {
    CAppData* app = GetAppData();
    char root[16];
    SelectedRoot(root, sizeof root);
    CopyUtf8Bounded(app->m_sdRoot, root, sizeof app->m_sdRoot - 1);
}

// The check may show a box, so the caller must hold a UI_ViewCallScope and test afterwards whether
// the screen is still current.
bool UI_SPLASH::TakeChosenCard() {
    char root[16];
    SelectedRoot(root, sizeof root);
    if (!root[0]) return true;   // no drive to choose: the start screen looks for the card
    // The drive may have gone since it was listed: refused with the install-drive
    // check's message, the list as it is now.
    const int usable = g_choice.checkInstallTarget ? g_choice.checkInstallTarget(root) : CheckInstallTarget(root, 0);
    if (!usable) {
        LogPrint("[drive choice] %s cannot be the card", root);
        if (g_splash == this) Refresh();
        return false;
    }
    ChooseCard(root);
    return true;
}

void UI_SPLASH::ShowRowInField(int row) {
    const UILIST_ROW* r = m_list.GetRow(row);
    m_panel.SetItemCaption(kSplashField, r && r->text[0] ? r->text[0] : "");
}

void UI_SPLASH::Refresh() {
    const int n = FillDriveList();
    AddDriveRows(&m_list);
    // Reset before the early return, so an index from the earlier list does not survive an empty
    // refill.
    m_chosenRow = 0;
    if (n <= 0) return;
    // "확 인" on a list nobody touched takes the card, not whichever drive comes first.
    m_chosenRow = CardDriveRow(&m_list);
    m_list.SelectRow(m_chosenRow);
    m_closeCount = n < 2 ? 1 : 0;
    ShowRowInField(m_chosenRow);
}

int UI_SPLASH::OnCommand(int id, int code, void*) {
    if (id == kSplashList && (code == UI_NOTIFY_CHOSEN || code == UI_NOTIFY_ACTIVATED)) {
        // A selection of -1 keeps the earlier row. This must precede TakeSelectedRoot, which reads
        // m_chosenRow and not the list's own mark.
        if (m_list.GetSelectedRow() >= 0) m_chosenRow = m_list.GetSelectedRow();
        if (m_list.IsActive()) {
            m_list.SetActive(0);
            TakeSelectedRoot();
        }
        ShowRowInField(m_chosenRow);
        RedrawAll();
        return 1;
    }
    if (code != UI_NOTIFY_CLICKED) return 0;
    switch (id) {
    case kSplashOkButton: {
        // The check may show a box, and ticks go on below it.
        UI_ViewCallScope self(this);
        const bool taken = TakeChosenCard();
        // After the box the view may be closed or replaced; its members and the new screen are
        // then left alone.
        if (!self.Alive() || g_splash != this) return 1;
        if (!taken) {
            RedrawAll();
            return 1;
        }
        CloseDriveSelectScreen();   // deleted once this handler has returned
        InvalidateScreen(nullptr);
        return 1;
    }
    case kTopBarMinimise:
        m_top.PaintDirty();
        MinimiseMainWindow();
        return 1;
    case kTopBarClose:
        for (XBMP& icon : m_topImages) icon.Unload();
        m_top.PaintDirty();
        ConfirmScreenExit(UI_VIEW_SPLASH);
        RedrawAll();
        return 1;
    case kSplashField:
    case kSplashChooseButton:
        // The field and the button both toggle the list, and the current root is taken on opening
        // as well as on closing.
        m_list.SetActive(m_list.IsActive() ? 0 : 1);
        TakeSelectedRoot();
        RedrawAll();
        return 1;
    default:
        return 0;
    }
}

int UI_SPLASH::OnLButtonDown(int x, int y, int) {
    // An open drop-down list takes the presses the OK button and the top bar would.
    if (m_list.IsActive()) return PressContainers(this, {&m_panel, &m_list}, x, y);
    return PressContainers(this, {&m_ok, &m_panel, &m_top}, x, y);
}

int UI_SPLASH::OnLButtonUp(int x, int y, int) {
    // Releases go to all four containers whether or not the list is open, unlike presses, so a
    // control pressed before the list changed state still gets its release.
    return ReleaseContainers(this, {&m_ok, &m_list, &m_panel, &m_top}, x, y) != kReleaseNoClick ? 1 : 0;
}

void UI_SPLASH::StopCheckTimer() {
    // Zero means no timer is running, which makes repeated calls harmless.
    if (!m_checkTimer) return;
    if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->KillTimer(0, m_checkTimer);
    m_checkTimer = 0;
}

void UI_SPLASH::InstallCheckTick(void* context, unsigned) {
    UI_SPLASH* screen = static_cast<UI_SPLASH*>(context);
    // The pointer is compared before it is used, so a late tick for a screen that is no longer
    // current does nothing.
    if (!screen || screen != g_splash) return;
    // The check may close the screen: its deletion waits until the check returns.
    UI_ViewCallScope scope(screen);
    // Stopped first because the check can show a dialog, during which another tick would start a
    // second check.
    screen->StopCheckTimer();
    screen->CheckInstallRoot();
}

void UI_SPLASH::CheckInstallRoot() {
    CAppData* app = GetAppData();
    const char* saved = app->m_setting.installRoot;
    const int usable = g_choice.checkInstallTarget ? g_choice.checkInstallTarget(saved) : CheckInstallTarget(saved, 0);
    if (usable) return;   // the screen stays
    LogPrint("[drive choice] the saved install root \"%s\" is not a card drive", saved);
    char chosen[260] = {};
    const int picked = g_choice.chooseInstallDrive ? g_choice.chooseInstallDrive(chosen, (int)sizeof chosen)
                                                   : ChooseInstallDrive(chosen, (int)sizeof chosen);
    // The drive chosen in the dialog is the card for every step.
    if (picked) ChooseCard(chosen);
    // Cancelling the dialog also gets here: no card is chosen, yet the settings are saved and the
    // screen closes.
    SaveSettings();
    CloseDriveSelectScreen();
    GoOn(kWayDriveChosen);
    // The view is no longer current, but the scope in InstallCheckTick keeps the object alive for
    // this call.
    RedrawAll();
}

void ShowDriveSelectScreen() {
    // The drive is chosen again here.
    ForgetChosenCard();
    if (!g_splash) {
        g_splash = new (std::nothrow) UI_SPLASH();
        if (!g_splash) return;
    }
    g_splash->Open(nullptr);
    g_splash->Show(nullptr);
    // Comes after Open because it fills the list and field that OnCreate and OnLayout set up.
    g_splash->Refresh();
}

void CloseDriveSelectScreen() {
    SetDriveChoiceDone(1);
    if (UI_SPLASH* screen = g_splash) {
        // Cleared before Close, so anything Close runs finds no current screen and cannot close it
        // twice. Without a screen the choice is still marked done and the program goes on.
        g_splash = nullptr;
        screen->Close();
        UI_DestroyView(screen);
    }
    GoOn(kWayDriveChosen);
    InvalidateScreen(nullptr);
    UpdateScreen();
}

UI_SPLASH* GetDriveSelectScreen() { return g_splash; }

void SetInstallDriveChoice(const INSTALL_DRIVE_CHOICE& choice) { g_choice = choice; }

// Unlike CloseDriveSelectScreen, this neither marks the choice done nor goes on to another screen.
void ResetDriveSelectScreenForTesting() {
    if (UI_SPLASH* screen = g_splash) {
        g_splash = nullptr;
        if (screen->IsOpen()) screen->Close();
        UI_DestroyView(screen);
    }
    g_choice = INSTALL_DRIVE_CHOICE();
}
