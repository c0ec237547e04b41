/*
 * Shows how an update run ended and handles the way out of it. ShowFinishScreen keeps one UI_FINI
 * behind g_finish; OnCreate fixes the outcome and builds the two button containers, and OnPaint
 * draws from that outcome and the app data as it stands at each paint. Mouse presses and releases
 * go through the containers, and OnCommand acts on the control ids. The pointer changes only in
 * SetFinishScreen, so the outcome noted for the exit report follows the screen, -1 standing for
 * none.
 */
#include "app/screens/finish_screen.h"

#include <cstdio>
#include <new>

#include "app/layout/finish_layout.h"
#include "app/state/app_data.h"
#include "app/state/copy_done.h"
#include "app/state/drive_scan.h"
#include "app/state/registry_settings.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/top_bar.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/process.h"
#include "skin/container_routing.h"
#include "skin/screen_buffer.h"
#include "skin/text_fit.h"
#include "skin/xdc.h"

namespace {

UI_FINI* g_finish = nullptr;

constexpr int kShown = UIBASE_VISIBLE | UIBASE_ENABLED;
constexpr int kBandMember = 15;
constexpr int kInfoBandMember = 14;   // the vehicle information screen's band
constexpr int kResultWithCardMember = 19;
constexpr int kResultWithoutCardMember = 20;
constexpr COLORREF kLineColor = 0xFF5D1000;
constexpr COLORREF kValueColor = 0xFFCD962D;
constexpr int kLineFontSize = 19;
constexpr int kLabelFontSize = 15;
constexpr int kFontSizeMin = 11;

// GetFinishLines writes out the count of each of these arrays by hand: a line added or removed
// here needs the count there changed too, and none may pass kFinishMaxLines, the size of the
// caller's buffer.
const char* const kSuccessLines[] = {"업데이트가 완료되었습니다.", "SD카드를 차량의 내비게이션에 삽입하여",
                                     "시스템 업데이트를 진행해 주십시오."};
const char* const kFailureLines[] = {"업데이트에 실패하였습니다.", "SD카드 디스크 확인 후 다시 진행해 주십시오."};
const char* const kDownloadIncompleteLines[] = {"다운로드가 완료되지 않았습니다.",
                                                "받지 못한 파일이 있어 SD카드에는 복사하지 않았습니다.",
                                                "다시 업데이트를 진행하여 주시기 바랍니다."};
const char* const kDownloadOnlyLines[] = {"다운로드가 완료되었습니다.",
                                          "SD카드가 인식되지 않아 PC에 다운로드만 진행되었습니다.",
                                          "SD카드에 복사를 원하시면 PC에 SD카드를 인식 후",
                                          "업데이트를 진행하여 주시기 바랍니다."};

// The rectangle comes by value because DrawText takes a writable one: the layout constants passed
// in stay as they are. A null text is drawn as an empty one.
void DrawIn(XDC* xdc, const char* text, RECT r, int fontSize, COLORREF color, int flags) {
    xdc->SetFontSize(fontSize);
    xdc->SetTextColor(color);
    xdc->DrawText(text ? text : "", -1, &r, flags, 0);
}

// Texts wider than their place would lose their ends: a group of texts then takes
// the largest smaller size at which every one fits.
int FitFontSize(XDC* xdc, const FINISH_LINE* texts, int count, int size) {
    const char* t[kFinishMaxLines];
    int widths[kFinishMaxLines];
    if (count > kFinishMaxLines) count = kFinishMaxLines;
    for (int i = 0; i < count; ++i) {
        t[i] = texts[i].text;
        widths[i] = texts[i].rect.right - texts[i].rect.left;
    }
    // The leading :: names the global helper rather than this function of the same name.
    // kFontSizeMin is handed over as the lower end of the search.
    return ::FitFontSize(xdc, t, count, widths, 0, size, kFontSizeMin);
}

// The band's last step as the vehicle information screen's band has it, not reached:
// its link, its disc and its label, each from that band over this one.
void DrawLastStepNotReached(XDC* xdc) {
    XBMP* band = GetSkinImage(kInfoBandMember);
    if (!band || !band->IsLoaded()) return;
    const int last = kBandStepX + 2 * kBandStepSpacing;
    // The middle step lies one spacing from kBandStepX and the last one two; the link between them
    // starts kBandStepLink to the right of the middle one.
    const int linkLeft = kBandStepX + kBandStepSpacing + kBandStepLink;
    const int discBottom = kBandStepY + kBandStepLabelTop - 2;
    // Source x equals screen x, and source y is screen y less kBandTop, so the copy falls exactly
    // on the band below. This piece runs to the window's right edge and down to discBottom, the
    // very row where the label piece starts, leaving neither gap nor overlap.
    band->DrawRegion(xdc, linkLeft, kBandTop, kLayoutWindowWidth - linkLeft, discBottom, 0, linkLeft, 0);
    const int labelLeft = last - kBandStepLabelHalf;
    const int labelTop = kBandStepY + kBandStepLabelTop - 2;
    // The 4 is a margin of 2 rows above the label, already taken off in labelTop, and 2 below it.
    band->DrawRegion(xdc, labelLeft, kBandTop + labelTop, 2 * kBandStepLabelHalf,
                     kBandStepLabelBottom - kBandStepLabelTop + 4, 0, labelLeft, labelTop);
}

// The open screen, and its outcome for the exit report.
void SetFinishScreen(UI_FINI* screen) {
    g_finish = screen;
    NoteFinishScreenOutcome(screen ? screen->GetOutcome() : -1);
}

}  // namespace

// Any outcome but the three tested gets the download-only text. Entries of out from the returned
// count on are not written, so callers loop to the count; the texts are static strings and need no
// freeing.
int GetFinishLines(int outcome, FINISH_LINE (&out)[kFinishMaxLines]) {
    const char* const* texts = kDownloadOnlyLines;
    int count = 4;
    if (outcome == kFinishSuccess) {
        texts = kSuccessLines;
        count = 3;
    } else if (outcome == kFinishFailure) {
        texts = kFailureLines;
        count = 2;
    } else if (outcome == kFinishDownloadIncomplete) {
        texts = kDownloadIncompleteLines;
        count = 3;
    }
    // The second line is 29 below the first, each further one 21 below the previous.
    int top = outcome == kFinishDownloadOnly ? kFiniLineTopDownloadOnly : kFiniLineTop;
    for (int i = 0; i < count; ++i) {
        out[i] = FINISH_LINE{texts[i], RECT{kFiniLineLeft, top, kFiniLineRight, top + kFiniLineHeight}};
        // With steps of 29 and 21 a four-line text has its tops at top, top + 29, top + 50 and top
        // + 71.
        top += i == 0 ? kFiniSecondLineStep : kFiniLineStep;
    }
    return count;
}

UI_FINI::UI_FINI() : DLG_BASE(UI_VIEW_FINI) { m_typeName[0] = 0; }

UI_FINI::~UI_FINI() {
    UnloadImages();
    // After DestroyFinishScreen the pointer is null already, and a newer screen may have taken it;
    // only a screen still registered clears it.
    if (g_finish == this) SetFinishScreen(nullptr);
}

void UI_FINI::UnloadImages() {
    for (XBMP& image : m_topImages) image.Unload();
    m_spareImage.Unload();
    m_webImage.Unload();
    m_closeImage.Unload();
}

int UI_FINI::OnCreate() {
    DLG_BASE::OnCreate();
    CAppData* app = GetAppData();
    CopyUtf8Bounded(m_typeName, app->m_selectedCar.carTypeName, sizeof m_typeName - 1);
    // Taken once: OnTimer refreshes the drives later, but a card plugged in or pulled out then
    // changes neither the outcome nor the lines and picture that follow from it.
    m_outcome = RunOutcomeNow();
    // Replaces the default outcome noted by SetFinishScreen when the object was registered; an
    // object that is not registered must not overwrite the report.
    if (g_finish == this) NoteFinishScreenOutcome(m_outcome);
    // A download left incomplete shows the picture of the run it was: with a card or
    // without.
    m_cardFlag = m_outcome == kFinishDownloadIncomplete ? app->m_sdRoot[0] != 0 : m_outcome != kFinishDownloadOnly;
    DebugLog("[finish] outcome %d (card root \"%s\", card step %d, copy done %d)", m_outcome, app->m_sdRoot,
             GetCardStepFlag() ? 1 : 0, GetCopyDoneFlag() ? 1 : 0);

    m_main.Init(this, 0, 0);
    m_main.SetKeepPressed(0);
    LoadSkinEntry(&m_spareImage, 21, 210, 50);
    BuildTopBar(&m_top, this, m_topImages);
    const LAYOUT_BOX& web = kFiniWebPageBox;
    const LAYOUT_BOX& close = kFooterCloseBox;
    LoadSkinEntry(&m_webImage, web.entry, web.width, web.height);
    LoadSkinEntry(&m_closeImage, close.entry, close.width, close.height);

    // Emptied before filling, so a second run on the same object does not double the buttons.
    m_main.DeleteAll();
    int at = m_main.AddItemAt(kFiniWebPageButton, 0, kShown, web.x, web.y, web.width, web.height, nullptr, 15);
    if (at >= 0) UseThreeCellFace(&m_main, at, &m_webImage);
    at = m_main.AddItemAt(kFiniCloseButton, 0, kShown, close.x, close.y, close.width, close.height, nullptr, 15);
    if (at >= 0) UseThreeCellFace(&m_main, at, &m_closeImage);
    m_main.SetActive(1);
    m_main.EnableAll(1);
    OnLayout();
    return 1;
}

void UI_FINI::OnClose() {
    UnloadImages();
    m_main.Destroy();
    m_top.Destroy();
}

void UI_FINI::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    CAppData* app = GetAppData();
    DrawSkinBackground(xdc, kBandMember, m_cardFlag ? kResultWithCardMember : kResultWithoutCardMember);
    // A failed or incomplete run never reached its last step: the band does not light
    // "완료".
    if (m_outcome == kFinishFailure || m_outcome == kFinishDownloadIncomplete) DrawLastStepNotReached(xdc);

    FINISH_LINE lines[kFinishMaxLines];
    const int count = GetFinishLines(m_outcome, lines);
    const int size = FitFontSize(xdc, lines, count, kLineFontSize);
    for (int i = 0; i < count; ++i) DrawIn(xdc, lines[i].text, lines[i].rect, size, kLineColor, XDC_TEXT_CENTER);

    if (m_main.IsActive()) m_main.PaintAll(xdc);
    if (m_top.IsActive()) m_top.PaintAll(xdc);

    const FINISH_LINE labels[] = {{"차종 :", kFiniTypeLabel},
                                  {"모델명 :", kFiniModelLabel},
                                  {"소프트웨어 버전 :", kFiniSoftwareLabel},
                                  {"지도데이터 버전 :", kFiniMapLabel}};
    const int labelSize = FitFontSize(xdc, labels, 4, kLabelFontSize);
    for (const FINISH_LINE& label : labels)
        DrawIn(xdc, label.text, label.rect, labelSize, kLineColor, XDC_TEXT_VCENTER);
    DrawIn(xdc, m_typeName, kFiniTypeValue, 15, kValueColor, XDC_TEXT_VCENTER);
    DrawIn(xdc, app->m_selectedCar.modelName, kFiniModelValue, 15, kValueColor, XDC_TEXT_VCENTER);
    DrawIn(xdc, app->m_latest.app, kFiniSoftwareValue, 15, kValueColor, XDC_TEXT_VCENTER);
    DrawIn(xdc, app->m_latest.map, kFiniMapValue, 15, kValueColor, XDC_TEXT_VCENTER);

    char version[32];
    // The longest int gives 5 + 11 characters and the terminator, 17 bytes of the 32.
    snprintf(version, sizeof version, "ver. %d", app->m_programVersion);
    DrawIn(xdc, version, kVersionTextRect, 15, 0xFFFFFFFF, XDC_TEXT_VCENTER);
    DrawIn(xdc, app->m_mode, kModeTextRect, 15, 0xFF0000FF, XDC_TEXT_VCENTER);
}

void UI_FINI::OnTimer() {
    // The drive list and the card root follow the drives plugged in meanwhile.
    FillDriveList();
    RedrawAll();
}

int UI_FINI::OnCommand(int id, int code, void*) {
    if (code != UI_NOTIFY_CLICKED) return 0;
    switch (id) {
    case kFiniWebPageButton:
        OpenProgramPage();
        RedrawAll();
        return 1;
    case kFiniMinimiseButton:
        m_top.PaintDirty();
        MinimiseMainWindow();
        return 1;
    case kFiniCloseButton:
        m_top.PaintDirty();
        ConfirmScreenExit(UI_VIEW_FINI);
        RedrawAll();
        return 1;
    case kFiniRestartButton:
        // Deleted once this handler has returned; nothing of the screen is used after.
        DestroyFinishScreen();
        GoOn(kWayDetectAgain);
        return 1;
    default:
        return 0;
    }
}

int UI_FINI::OnLButtonDown(int x, int y, int) { return PressContainers(this, {&m_main, &m_top}, x, y); }

int UI_FINI::OnLButtonUp(int x, int y, int) {
    // Any result but kReleaseNoClick ends here without touching the screen again; only a release
    // that clicked nothing redraws it and reports 0.
    if (ReleaseContainers(this, {&m_main, &m_top}, x, y) != kReleaseNoClick) return 1;
    RedrawAll();
    return 0;
}

void ShowFinishScreen() {
    if (!g_finish) {
        UI_FINI* screen = new (std::nothrow) UI_FINI();
        if (!screen) return;
        // Registered before Open, because OnCreate notes the outcome only for the screen that
        // g_finish points at.
        SetFinishScreen(screen);
    }
    g_finish->Open(nullptr);
    g_finish->Show(nullptr);
}

void DestroyFinishScreen() {
    // The pointer is cleared first, so GetFinishScreen gives null while the screen closes and the
    // destructor has nothing left to report. Without a screen only the repaint is done.
    if (UI_FINI* screen = g_finish) {
        SetFinishScreen(nullptr);
        screen->Close();
        UI_DestroyView(screen);
    }
    InvalidateScreen(nullptr);
    UpdateScreen();
}

UI_FINI* GetFinishScreen() { return g_finish; }

std::string MakeProgramPageUrl() {
    // The host setting is to carry neither scheme nor trailing slash, since both are added around
    // it here.
    const std::string& host = GetAppData()->m_webHost;
    if (host.empty()) return std::string();
    return std::string(IsSslEnabled() ? "https" : "http") + "://" + host + "/program";
}

int OpenProgramPage() {
    const std::string url = MakeProgramPageUrl();
    if (url.empty()) {
        DebugLog("[finish] no web host in the settings (WEB_SERVER_URL): the program page is not opened");
        return 0;
    }
    if (!plat::OpenUrl(url)) {
        DebugLog("[finish] the program page %s could not be handed to the browser", url.c_str());
        return 0;
    }
    return 1;
}
