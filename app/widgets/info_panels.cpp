/*
 * Paints framed information panels and passes mouse and paint calls to the buttons each panel
 * holds. A base class keeps the rectangle, the owner and the button container; the drive and
 * version panels add their rows. Layout turns the stored rectangle into row rectangles and Paint
 * only reads those, so SetRect has to come before Layout and Layout before Paint. Pen, back and
 * value colours come from the shared colour table.
 */
#include "app/widgets/info_panels.h"

#include <cstdio>
#include <cstring>

#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/widgets/app_skin.h"
#include "platform/volumes.h"
#include "skin/screen_buffer.h"
#include "skin/ui_button.h"
#include "skin/xdc.h"
#include "transfer/legacy_records.h"

namespace {

constexpr COLORREF kBlack = 0xFF000000;
constexpr COLORREF kVersionTitle = 0xFFFFC8C8;
constexpr COLORREF kVersionLabel = 0xFFC8FFFF;

// Index is row number; Attach uses a label from here only where the row has none yet.
const char* const kDriveLabels[kDriveInfoRows] = {"다운로드 경로", "모델명", "드라이브 정보", "전체 용량", "추가 용량"};
// Paired by index with the app data's m_versionTexts, so both must keep the same order.
const char* const kVersionLabels[4] = {"프로그램 : ", "맵데이터 : ", "네트워크 : ", "안전운행 : "};

// The result can still be null when there is no screen context, which is why the panels test it
// again before drawing.
XDC* OrScreen(XDC* xdc) { return xdc ? xdc : GetScreenXDC(); }

// The frame of a panel: its upper half a vertical gradient from the first background
// colour to the second, its lower half from the third to the fourth, bordered with
// the pen colour at the stored widths.
void PaintFrame(XDC* xdc, const RECT& r, const int borders[4], const COLORREF colors[4]) {
    // With an odd height the lower half gets the extra pixel: top 10 and bottom 41 give middle 25,
    // so 15 above and 16 below.
    const int middle = r.top + (r.bottom - r.top) / 2;
    const RECT halves[2] = {RECT{r.left, r.top, r.right, middle}, RECT{r.left, middle, r.right, r.bottom}};
    for (int i = 0; i < 2; ++i) {
        xdc->SetGradient(1.0f, 1.0f, 0.0f, colors[2 * i], colors[2 * i + 1], 0, 255);
        // The range is set anew for each half, so that each gradient runs its full length inside
        // its own half.
        xdc->SetGradientRange(halves[i].top, halves[i].bottom);
        xdc->DrawShape(&halves[i], XDC_SHAPE_FILL_ONLY, 0, 0, 0, 0, colors[2 * i], 0, 1);
    }
    // The border is drawn over the whole rectangle after both fills, which would otherwise cover
    // it.
    xdc->SetPenInt(0, 1, GetPanelPenColor());
    xdc->SetBorderWidths(borders[0], borders[1], borders[2], borders[3]);
    xdc->DrawShape(&r, XDC_SHAPE_SIDE_WIDTHS, 0, 0, 0, 0, 0, 1, 0);
}

// The rectangle comes by value because DrawText gets its address; the stored row rectangle can't
// be changed through it. Null and empty texts draw nothing.
void DrawLine(XDC* xdc, const char* text, RECT r, int flags) {
    if (text && text[0]) xdc->DrawText(text, -1, &r, flags, 0);
}

}  // namespace

// The pen and value colours are read from the table at each paint, while the back colour is copied
// into a panel when it is constructed and stays until SetBackColors.
COLORREF GetPanelPenColor() { return UI_COLORS[91]; }
COLORREF GetPanelBackColor() { return UI_COLORS[95]; }
COLORREF GetPanelValueColor() { return UI_COLORS[89]; }

// ---- the base ----

UI_CTRL_BASE::~UI_CTRL_BASE() { m_buttons.Destroy(); }

void UI_CTRL_BASE::GetRect(RECT* out) const {
    if (out) *out = m_rect;
}

// Only stores the numbers. Rows already laid out stay where they were until Layout runs again.
void UI_CTRL_BASE::SetRect(int left, int top, int right, int bottom, int spare0, int spare1, int spare2,
                           int spare3) {
    m_rect = RECT{left, top, right, bottom};
    m_spare[0] = spare0;
    m_spare[1] = spare1;
    m_spare[2] = spare2;
    m_spare[3] = spare3;
}

// Controls added earlier are lost here, so a screen adds its buttons after Layout, and again after
// each later one.
void UI_CTRL_BASE::Layout() {
    m_buttons.DeleteAll();
    m_buttons.SetBackgroundImage(GetDefaultSkinImage(), 0, 0);
}

// Binds the container to the screen as well; SetOwner changes m_owner alone.
int UI_CTRL_BASE::Attach(UI_VW* screen) {
    m_owner = screen;
    m_buttons.Init(screen, 0, 0);
    return 1;
}

void UI_CTRL_BASE::Paint(XDC* xdc) { m_buttons.PaintAll(OrScreen(xdc)); }

void UI_CTRL_BASE::PaintDirty() { m_buttons.PaintDirty(); }

int UI_CTRL_BASE::OnLButtonDown(int x, int y) {
    if (!m_buttons.OnLButtonDown(x, y)) return 0;
    m_buttons.PaintDirty();
    return 1;
}

int UI_CTRL_BASE::OnLButtonUp(int x, int y) {
    if (m_buttons.OnLButtonUp(x, y)) return 1;
    m_buttons.PaintDirty();
    return 0;
}

// Paint doesn't look at m_shown, so a hidden panel still draws its frame and rows when it is
// called; the caller has to ask IsShown.
void UI_CTRL_BASE::Show(bool show) {
    m_shown = show ? 1 : 0;
    m_buttons.SetActive(m_shown);
}

// ---- the drive panel ----

UI_CTRL_DRIVE_INFO::UI_CTRL_DRIVE_INFO() {
    // Four equal colours make both gradients flat until SetBackColors gives others.
    for (COLORREF& c : m_colors) c = GetPanelBackColor();
}

void UI_CTRL_DRIVE_INFO::SetBorderWidths(int left, int top, int right, int bottom) {
    m_borders[0] = left;
    m_borders[1] = top;
    m_borders[2] = right;
    m_borders[3] = bottom;
}

void UI_CTRL_DRIVE_INFO::SetBackColors(const COLORREF colors[4]) {
    if (colors)
        for (int i = 0; i < 4; ++i) m_colors[i] = colors[i];
}

// The step past the text is taken for an out-of-range row as well, so a walk over a packed list
// stays in step: from "abc\0de" the result points at 'd', 4 bytes on. The caller must know where
// the list ends; null gives null.
const char* UI_CTRL_DRIVE_INFO::SetRowLabel(int row, const char* text) {
    if (!text) return nullptr;
    if (row >= 0 && row < kDriveInfoRows) CopyCaptionCut(m_rows[row].label, sizeof m_rows[row].label, text);
    return text + strlen(text) + 1;
}

// A null text empties the value. Giving a row the path or capacity type moves that role to it, and
// the row that had it keeps its text.
void UI_CTRL_DRIVE_INFO::SetRowValue(int row, const char* text, int type) {
    if (row < 0 || row >= kDriveInfoRows) return;
    CopyCaptionCut(m_rows[row].value, sizeof m_rows[row].value, text ? text : "");
    if (type == DRIVE_ROW_PATH) m_pathRow = row;
    else if (type == DRIVE_ROW_CAPACITY) m_capacityRow = row;
}

int UI_CTRL_DRIVE_INFO::Attach(UI_VW* screen) {
    UI_CTRL_BASE::Attach(screen);
    // Only empty fields are filled, here and below, so labels and values set before Attach survive
    // it.
    for (int i = 0; i < kDriveInfoRows; ++i)
        if (!m_rows[i].label[0]) CopyCaptionCut(m_rows[i].label, sizeof m_rows[i].label, kDriveLabels[i]);
    CAppData* app = GetAppData();
    if (!m_rows[0].value[0]) CopyCaptionCut(m_rows[0].value, sizeof m_rows[0].value, app->m_setting.downloadFolder);
    // The model row, when empty, names the current device (stays empty without one).
    const DEVICE_INFO* device = app->m_pCurrentDevice;
    if (!m_rows[1].value[0] && device) CopyCaptionCut(m_rows[1].value, sizeof m_rows[1].value, device->name);
    // The roles go back to rows 0 and 2, so types passed to SetRowValue count only when given
    // after Attach.
    m_pathRow = 0;
    m_capacityRow = 2;
    return 1;
}

void UI_CTRL_DRIVE_INFO::Layout() {
    UI_CTRL_BASE::Layout();
    const int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    // The 28 is 10 above, 10 below and four gaps of 2. A panel 178 high gives rows of 30 with tops
    // at 10, 42, 74, 106 and 138, the last ending at 168.
    const int h = (b - t - 28) / 5;
    // Labels take 40% of the width inside the 24-pixel margins: 448 wide leaves 400, so labels run
    // from 24 to 184 and values from 194 to 424.
    const int c = l + 24 + static_cast<int>((r - l - 48) * 0.4);
    for (int i = 0; i < kDriveInfoRows; ++i) {
        const int top = t + 10 + i * (h + 2);
        m_rows[i].labelRect = RECT{l + 24, top, c, top + h};
        m_rows[i].valueRect = RECT{c + 10, top, r - 24, top + h};
    }
    m_fontSize = h - 1;
    // The free space is read here and not in Paint; a screen that wants it fresh later calls
    // UpdateCapacity itself.
    UpdateCapacity();
}

void UI_CTRL_DRIVE_INFO::UpdateCapacity() {
    if (m_pathRow < 0 || m_pathRow >= kDriveInfoRows || m_capacityRow < 0 || m_capacityRow >= kDriveInfoRows) return;
    const char* path = m_rows[m_pathRow].value;
    if (!path[0]) return;
    uint64_t freeBytes = 0, totalBytes = 0;
    if (!plat::GetDiskSpace(path, &freeBytes, &totalBytes)) return;
    char freeText[32], totalText[32];
    FormatByteSize(freeBytes, freeText, sizeof freeText);
    FormatByteSize(totalBytes, totalText, sizeof totalText);
    // Two texts of at most 31 characters and the slash fit the 128 bytes. The path and capacity
    // roles need different rows, or this would overwrite the path that the next call reads.
    snprintf(m_rows[m_capacityRow].value, sizeof m_rows[m_capacityRow].value, "%s/%s", freeText, totalText);
}

// Frame first, then texts, then the buttons on top. The font size is 0 until Layout has run.
void UI_CTRL_DRIVE_INFO::Paint(XDC* xdc) {
    xdc = OrScreen(xdc);
    if (!xdc) return;
    PaintFrame(xdc, m_rect, m_borders, m_colors);
    xdc->SetTextColor(kBlack);
    xdc->SetFontSize(m_fontSize);
    for (const DRIVE_INFO_ROW& row : m_rows) {
        DrawLine(xdc, row.label, row.labelRect, XDC_TEXT_VCENTER);
        DrawLine(xdc, row.value, row.valueRect, XDC_TEXT_VCENTER);
    }
    UI_CTRL_BASE::Paint(xdc);
}

// The buttons get the press, but the answer is 0 whatever they did, so the caller can't tell from
// it that one was hit. The release works the same way.
int UI_CTRL_DRIVE_INFO::OnLButtonDown(int x, int y) {
    UI_CTRL_BASE::OnLButtonDown(x, y);
    return 0;
}

int UI_CTRL_DRIVE_INFO::OnLButtonUp(int x, int y) {
    UI_CTRL_BASE::OnLButtonUp(x, y);
    return 0;
}

// ---- the version panel ----

UI_CTRL_VERSIONINFO::UI_CTRL_VERSIONINFO() {
    for (COLORREF& c : m_colors) c = GetPanelBackColor();
}

// The four values end up as the frame's side widths in PaintFrame.
void UI_CTRL_VERSIONINFO::SetCornerFlags(int left, int top, int right, int bottom) {
    m_borders[0] = left;
    m_borders[1] = top;
    m_borders[2] = right;
    m_borders[3] = bottom;
}

void UI_CTRL_VERSIONINFO::SetBackColors(const COLORREF colors[4]) {
    if (colors)
        for (int i = 0; i < 4; ++i) m_colors[i] = colors[i];
}

void UI_CTRL_VERSIONINFO::Layout() {
    UI_CTRL_BASE::Layout();
    const int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    m_rects[0] = RECT{l + 25, t + 8, r, t + 68};
    // Labels take 30% of the width right of the 25-pixel margin: 425 wide gives 120, so they end
    // at 145 and values start at 150.
    const int e = l + 25 + static_cast<int>((r - l - 25) * 0.3);
    // Four rows share a height divided by five, which leaves room at the bottom: 305 high gives
    // rows of 40 with tops at 73, 118, 163 and 208, the last ending at 248.
    const int h = (b - t - 105) / 5;
    for (int i = 0; i < 4; ++i) {
        const int top = t + 73 + i * (h + 5);
        m_rects[1 + i] = RECT{l + 25, top, e, top + h};
        m_rects[5 + i] = RECT{e + 5, top, r - 10, top + h};
    }
    m_fontSizes[0] = 25;
    m_fontSizes[1] = 20;
    m_fontSizes[2] = 17;
}

void UI_CTRL_VERSIONINFO::Paint(XDC* xdc) {
    xdc = OrScreen(xdc);
    if (!xdc) return;
    PaintFrame(xdc, m_rect, m_borders, m_colors);
    xdc->SetFontSize(m_fontSizes[0]);
    xdc->SetTextColor(kVersionTitle);
    DrawLine(xdc, "최신 Update 버전 정보", m_rects[0], XDC_TEXT_VCENTER);
    xdc->SetFontSize(m_fontSizes[1]);
    xdc->SetTextColor(kVersionLabel);
    for (int i = 0; i < 4; ++i) DrawLine(xdc, kVersionLabels[i], m_rects[1 + i], XDC_TEXT_VCENTER);
    CAppData* app = GetAppData();
    xdc->SetFontSize(m_fontSizes[2]);
    xdc->SetTextColor(GetPanelValueColor());
    // The program's version text is squeezed into its rectangle when wider.
    const char* program = app->m_versionTexts[0];
    const RECT& first = m_rects[5];
    // Measured at the value font size set just above, as the scale is only right for that size. A
    // text 300 wide in a rectangle of 200 is scaled to two thirds. The test for a width above 0
    // keeps an empty text from dividing by zero.
    const int width = xdc->MeasureText(program).width;
    if (width > first.right - first.left && width > 0) {
        xdc->SetFontWidthScale(static_cast<double>(first.right - first.left) / width);
        xdc->SetFontSize(m_fontSizes[2]);
    }
    DrawLine(xdc, program, first, XDC_TEXT_VCENTER);
    // Back to full width before the other three values, which would otherwise be squeezed too, as
    // would later text in this shared context.
    xdc->SetFontWidthScale(1.0);
    xdc->SetFontSize(m_fontSizes[2]);
    for (int i = 1; i < 4; ++i) DrawLine(xdc, app->m_versionTexts[i], m_rects[5 + i], XDC_TEXT_VCENTER);
    UI_CTRL_BASE::Paint(xdc);
}

int UI_CTRL_VERSIONINFO::OnLButtonDown(int x, int y) {
    UI_CTRL_BASE::OnLButtonDown(x, y);
    return 0;
}

int UI_CTRL_VERSIONINFO::OnLButtonUp(int x, int y) {
    UI_CTRL_BASE::OnLButtonUp(x, y);
    return 0;
}
