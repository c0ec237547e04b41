#include "app/dialogs/wait_popup.h"

#include <atomic>
#include <cstring>
#include <new>

#include "app/window/main_window.h"
#include "base/text_bounds.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/xdc.h"

namespace {

DLG_WAIT_PROGRESS* g_waitProgress = nullptr;
// The number of the popup shown now (0: none), for a worker's close to name the popup
// it means. Written on the UI thread only.
std::atomic<unsigned> g_shownNumber{0};
unsigned g_lastNumber = 0;

// The screen below, while it is still open: a closed one gets neither ticks nor the
// activity back.
UI_VW* OpenParent(const UI_VW* popup) {
    UI_VW* parent = popup->GetParent();
    return parent && UI_IsLiveView(parent) && parent->IsOpen() ? parent : nullptr;
}

constexpr COLORREF kWhite = 0xFFFFFFFF;
constexpr COLORREF kPlainPicture = 0xFF382923;

// Copies at most 99 bytes, never half a UTF-8 sequence.
void CopyLine(char* out, const char* text) { CopyUtf8Bounded(out, text, 99); }

void RepaintNow(DLG_WAIT_PROGRESS* popup) {
    if (!PrepareScreenDC(nullptr)) return;
    popup->OnPaint();
    RECT r = popup->GetRect();
    r.right -= 1;   // the flush takes inclusive corners
    r.bottom -= 1;
    FlushScreenRect(&r);
    ReleaseScreenDC();
}

}  // namespace

DLG_WAIT_PROGRESS::DLG_WAIT_PROGRESS() : UI_VW(UI_VIEW_WAIT_PROGRESS) {}

DLG_WAIT_PROGRESS::~DLG_WAIT_PROGRESS() {
    m_picture.Unload();
    if (g_waitProgress == this) {
        g_waitProgress = nullptr;
        g_shownNumber = 0;
    }
}

int DLG_WAIT_PROGRESS::OnCreate() {
    m_fontSize1 = m_fontSize2 = 20;
    RECT main;
    GetMainWindowRect(&main);
    const int W = main.right - main.left, H = main.bottom - main.top;
    m_picture.SetBundleIndex(kWaitPopupEntry, 0, 0, 0);
    int w = kWaitPopupFallbackWidth, h = kWaitPopupFallbackHeight;
    if (m_picture.Load(0) && m_picture.GetWidth() > 0) {
        w = m_picture.GetWidth();
        h = m_picture.GetHeight();
    }
    const int left = (W - w) / 2, top = (H - h) / 2;
    m_imageRect = RECT{left, top, left + w, top + h};
    SetRect(left - 8, top - 8, left + w + 8, top + h + 8);
    return 1;
}

void DLG_WAIT_PROGRESS::OnClose() {
    m_picture.Unload();
    // The registry deletes it once, after the handler that closed it has returned.
    UI_DestroyView(this);
}

void DLG_WAIT_PROGRESS::OnPaint() { PaintContent(GetScreenXDC()); }

void DLG_WAIT_PROGRESS::PaintContent(XDC* xdc) {
    if (!xdc || !m_line1[0]) return;
    const RECT& r = m_imageRect;
    if (m_picture.IsLoaded())
        m_picture.DrawCell(xdc, r.left, r.top, 0, 0, 0, 0, 0);
    else
        xdc->DrawShape(&r, XDC_SHAPE_FILL_ONLY, 10, 10, 10, 10, kPlainPicture, 0, 0);
    xdc->SetTextColor(kWhite);
    xdc->SetFontSize(m_fontSize1);
    RECT a{r.left, r.top + 38, r.right, r.top + 60};
    xdc->DrawText(m_line1, -1, &a, 0x25, 0);
    xdc->SetFontSize(m_fontSize2);
    RECT b{r.left, r.top + 80, r.right, r.top + 110};
    xdc->DrawText(m_line2, -1, &b, 0x25, 0);
}

int DLG_WAIT_PROGRESS::OnCommand(int id, int code, void*) {
    if (code == UI_NOTIFY_CLICKED && (id == 1 || id == 2 || id == 6 || id == 7)) {
        EndModal(id);
        EndPopup();
        return 1;
    }
    if (id == 15 || id == 16) {
        EndPopup();
        return 1;
    }
    return 0;
}

void DLG_WAIT_PROGRESS::OnTimer() {
    if (UI_VW* parent = OpenParent(this)) UI_SendTimer(parent);
}

void DLG_WAIT_PROGRESS::SetLines(const char* line1, const char* line2, bool clearLine2) {
    if (line1) CopyLine(m_line1, line1);
    if (clearLine2)
        m_line2[0] = '\0';
    else if (line2)
        CopyLine(m_line2, line2);
}

void DLG_WAIT_PROGRESS::EndPopup() {
    UI_VW* parent = OpenParent(this);
    // As CloseWaitProgress: only a popup that was active hands the activity back, so
    // a screen opened above it in the meantime stays the active one.
    bool wasActive = UI_GetActive() == this;
    Close();   // OnClose schedules the deletion
    if (wasActive) UI_SetActive(parent ? parent : UI_GetMainView());
}

void ShowWaitProgress() {
    if (g_waitProgress) return;
    DLG_WAIT_PROGRESS* popup = new (std::nothrow) DLG_WAIT_PROGRESS();
    if (!popup) return;
    g_waitProgress = popup;
    if (++g_lastNumber == 0) ++g_lastNumber;
    g_shownNumber = g_lastNumber;
    UI_VW* below = UI_GetActive();
    popup->Open(nullptr);
    popup->Show(below);
    popup->SetRunning(1);
}

void SetWaitProgressText(const char* line1, const char* line2, void*) {
    if (!g_waitProgress) return;
    g_waitProgress->SetLines(line1, line2, false);
    RepaintNow(g_waitProgress);
}

void SetWaitProgressLine(const char* line1, void*) {
    if (!g_waitProgress) return;
    g_waitProgress->SetLines(line1, nullptr, true);
    RepaintNow(g_waitProgress);
}

namespace {

// Closes the popup shown now, when it is the one numbered (0: whichever).
void ClosePopupNumbered(unsigned number) {
    DLG_WAIT_PROGRESS* popup = g_waitProgress;
    if (!popup || (number != 0 && number != g_shownNumber)) return;
    popup->SetRunning(0);
    g_waitProgress = nullptr;
    g_shownNumber = 0;
    popup->EndPopup();
}

}  // namespace

void CloseWaitProgress() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (ui && !ui->IsUiThread()) {
        // The popup shown as the worker asks: by the time the UI thread gets to it, that
        // one may be gone and another one up, which is not this close's to end.
        CloseWaitProgressNumbered(g_shownNumber);
        return;
    }
    ClosePopupNumbered(0);
}

unsigned GetWaitProgressNumber() { return g_shownNumber; }

void CloseWaitProgressNumbered(unsigned number) {
    if (number == 0) return;
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (ui && !ui->IsUiThread()) {
        ui->Post([number] { ClosePopupNumbered(number); });
        return;
    }
    ClosePopupNumbered(number);
}

DLG_WAIT_PROGRESS* GetWaitProgress() { return g_waitProgress; }
