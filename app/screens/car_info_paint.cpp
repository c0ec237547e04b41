// What the vehicle information screen draws: its background, the vehicle and its
// versions, the download folder, both progress bars with their texts, and the spinner.
#include <cstdio>
#include <cstring>

#include "app/layout/car_info_layout.h"
#include "app/screens/car_info.h"
#include "app/state/app_data.h"
#include "app/state/app_log.h"
#include "app/state/short_path.h"
#include "app/widgets/app_skin.h"
#include "base/file_helpers.h"
#include "skin/screen_buffer.h"
#include "skin/xdc.h"

namespace {

// The longest text the single-line painter draws is 255 units, which a text of 255
// bytes never passes: within that the field's width decides how much of the path shows.
constexpr size_t kPathBudget = 255;

constexpr COLORREF kLabel = 0xFF5D1000;
constexpr COLORREF kValue = 0xFFCD962D;
constexpr COLORREF kGrey = 0xFF808080;

const char kNotice[] = "※ 업데이트는 평균 30~50분 소요됩니다. (PC 및 네트워크 환경에 따라 다를 수 있습니다.)";

void Text(XDC* xdc, const char* text, RECT r, int size, COLORREF color, int flags) {
    xdc->SetFontSize(size);
    xdc->SetTextColor(color);
    xdc->DrawText(text, -1, &r, flags, 0);
}

int Percent(uint64_t part, uint64_t whole) { return whole ? (int)(part * 100 / whole) : 0; }

// A percent above 100 is a counting slip: shown as full, and logged when `log` says
// so (once for what it belongs to, not on every repaint).
int Clamp(int percent, const char* what, bool log) {
    if (percent > 100) {
        if (log) LogBoth("  %s Percent Error: %d \n", what, percent);
        return 100;
    }
    return percent < 0 ? 0 : percent;
}

int Fill(int percent, const RECT& bar) { return (int)((int64_t)percent * (bar.right - bar.left) / 100); }

std::string Size(uint64_t bytes) {
    char text[32];
    FormatByteSize(bytes, text, sizeof text);
    return text;
}

// The filled part of a bar: at least as wide as its rounded corners, never wider than
// the bar. Words of the colour table: pen, gradient start, fill, gradient end byte.
void DrawFill(XDC* xdc, const RECT& bar, int width, int penWord, int fromWord, int fillWord, int endWord) {
    if (width < 1) return;
    const int minimum = (int)UI_COLORS[10];
    const int barWidth = bar.right - bar.left;
    if (width < minimum) width = minimum;
    if (width > barWidth) width = barWidth;
    RECT r{bar.left, bar.top, bar.left + width, bar.bottom};
    xdc->SetPenInt(0, (int)UI_COLORS[9], UI_COLORS[penWord]);
    xdc->SetGradient(1.0f, 1.0f, 0.0f, UI_COLORS[fromWord], UI_COLORS[fillWord], 0, (uint8_t)(UI_COLORS[endWord] & 0xFF));
    xdc->SetGradientRange(r.top, r.bottom);
    const int radius = (int)UI_COLORS[10];
    xdc->DrawShape(&r, 0, radius, radius, radius, radius, UI_COLORS[fillWord], 0, 1);
}

}  // namespace

void DLG_CAR_INFO::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    CAppData* app = GetAppData();
    // The shared pieces: the top, the footer, the band and the body.
    const struct {
        int member, y;
    } pieces[] = {{12, kStripTop}, {21, kFooterTop}, {14, kBandTop}, {18, kBodyTop}};
    for (const auto& p : pieces) {
        XBMP* image = GetSkinImage(p.member);
        if (image && image->IsLoaded()) image->DrawCell(xdc, 0, p.y, 0, 0, 0, 0, 0);
    }
    m_titleBar.PaintAll(xdc);
    for (UICC* c : {&m_start, &m_backFolder, &m_checkBox})
        if (c->IsActive()) c->PaintAll(xdc);

    if (m_picture && m_picture->IsLoaded()) {
        m_picture->DrawCell(xdc, kVehiclePictureX, kVehiclePictureY, 0, 0, 0, 0, 0);
    } else if (strstr(m_modelFolder, "VELMOR")) {
        XBMP* car = GetSkinImage(30);
        if (car && car->IsLoaded()) car->DrawCell(xdc, kVehiclePictureX, kVehiclePictureY, 0, 0, 0, 0, 0);
    }
    DrawLabels(xdc);

    if (m_driveCountChanged) {
        m_driveCountChanged = false;
        BuildCheckBox();
    }

    Text(xdc, kNotice, kCarInfoNoticeRect, 14, kLabel, 0);
    char version[32];
    snprintf(version, sizeof version, "ver. %d", app->m_programVersion);
    Text(xdc, version, kVersionTextRect, 15, 0xFFFFFFFF, 0);
    Text(xdc, app->m_mode, kModeTextRect, 15, 0xFF0000FF, 0);

    DrawProgress(xdc);

    // Shortened, with its ellipsis, only as far as its field asks.
    std::string path = std::string(app->m_downloadPath) + "\\" + m_modelFolder;
    xdc->SetFontSize(14);
    const std::string shown = ShortenPathToWidth(path, kPathBudget, kCarInfoPathRect.right - kCarInfoPathRect.left,
                                                 [xdc](const std::string& t) { return xdc->MeasureText(t.c_str()).width; });
    Text(xdc, shown.c_str(), kCarInfoPathRect, 14, kLabel, XDC_TEXT_VCENTER);
    DrawSpinner(xdc);
}

void DLG_CAR_INFO::DrawLabels(XDC* xdc) {
    const LATEST_VERSION& latest = GetAppData()->m_latest;
    Text(xdc, "차종", kCarInfoTypeLabel, 14, kLabel, XDC_TEXT_VCENTER);
    Text(xdc, m_carTypeName, kCarInfoTypeValue, 14, kValue, XDC_TEXT_VCENTER);
    Text(xdc, "모델", kCarInfoModelLabel, 14, kLabel, XDC_TEXT_VCENTER);
    Text(xdc, m_modelName, kCarInfoModelValue, 14, kValue, XDC_TEXT_VCENTER);
    Text(xdc, "최신 버전정보", kCarInfoLatestLabel, 14, kGrey, XDC_TEXT_VCENTER);
    Text(xdc, "지도데이터", kCarInfoMapLabel, 14, kLabel, XDC_TEXT_VCENTER);
    Text(xdc, latest.map, kCarInfoMapValue, 14, kValue, XDC_TEXT_VCENTER);
    Text(xdc, "소프트웨어", kCarInfoSoftwareLabel, 14, kLabel, XDC_TEXT_VCENTER);
    Text(xdc, latest.app, kCarInfoSoftwareValue, 14, kValue, XDC_TEXT_VCENTER);
}

void DLG_CAR_INFO::DrawProgress(XDC* xdc) {
    if (!xdc) {
        // Outside a paint: into the screen's context, then only the progress band out.
        if (m_paintingProgress || !PrepareScreenDC(nullptr)) return;
        m_paintingProgress = true;
        if (XDC* screen = GetScreenXDC()) DrawProgress(screen);
        // Down to the lowest field the bars' texts use: the total bar lies below the
        // current file's here, and a band that ended above it would leave it stale.
        RECT band{0, kCarInfoStateRect.top, kLayoutWindowWidth - 1, kCarInfoFileNameRect.bottom};
        FlushScreenRect(&band);
        ReleaseScreenDC();
        m_paintingProgress = false;
        return;
    }
    TRANSFER_COUNTERS c;
    m_events.GetCounters(&c);
    const int download = Percent(c.doneBytes, c.totalBytes);
    // Between two files and after the download the counters are 0: the line shows the
    // last file begun, its size and its bytes both, never another file's.
    const uint64_t bytes = c.currentBytes ? c.currentBytes : c.shownFileBytes;
    const uint64_t size = c.currentSize ? c.currentSize : c.shownFileSize;
    c.currentBytes = bytes;
    c.currentSize = size;
    if (m_state == CURRENT_STATE_COPY_START) {
        const uint64_t listTotal = GetAppData()->m_downloadList.GetTotalSize();
        DrawProgress_copy(xdc, kCarInfoTotalBar, c.copyTotalBytes ? Percent(c.copyTotalBytes, listTotal) : 0, c);
        // A file copied is shown whole until the next one begins.
        if (c.copyFileDone) c.copyCurrentBytes = c.copyCurrentSize;
        DrawProgress_current(xdc, kCarInfoCurrentBar, Percent(c.copyCurrentBytes, c.copyCurrentSize), c);
    } else {
        DrawProgress_total(xdc, kCarInfoTotalBar, download, c);
        // A file that came out good is whole, an empty one too.
        const bool whole = !c.currentSize && !c.currentBytes && c.shownFileDone;
        DrawProgress_current(xdc, kCarInfoCurrentBar, whole ? 100 : Percent(bytes, size), c);
    }
}

void DLG_CAR_INFO::DrawProgressFrame(XDC* xdc, const RECT& bar) {
    if (m_events.GetLastEventCode() == DL_EVENT_END) return;
    xdc->SetPenInt(0, (int)UI_COLORS[9], UI_COLORS[12]);
    xdc->SetGradient(1.0f, 1.0f, 0.0f, UI_COLORS[13], UI_COLORS[11], 0, (uint8_t)(UI_COLORS[14] & 0xFF));
    xdc->SetGradientRange(bar.top, bar.bottom);
    const int radius = (int)UI_COLORS[10];
    xdc->DrawShape(&bar, 0, radius, radius, radius, radius, UI_COLORS[11], 0, 1);
}

void DLG_CAR_INFO::DrawProgress_total(XDC* xdc, const RECT& bar, int percent, const TRANSFER_COUNTERS& c) {
    DrawProgressFrame(xdc, bar);
    // Logged when it goes wrong, again only after it was right once more.
    const bool wrong = percent > 100;
    percent = Clamp(percent, "DrawProgress_total", wrong && !m_totalPercentWrong);
    m_totalPercentWrong = wrong;
    int fill = Fill(percent, bar);
    char counter[32], sizes[96], state[96];
    snprintf(counter, sizeof counter, "%d/%d", c.filesDone + c.passCount, c.listCount);
    snprintf(sizes, sizeof sizes, "전체: %s/%s", Size(c.doneBytes).c_str(), Size(c.totalBytes).c_str());
    switch (m_state) {
    case CURRENT_STATE_READY:
        snprintf(state, sizeof state, "%s",
                 GetAppData()->m_sdRoot[0] ? "업데이트를 시작해주세요." : "다운로드를 시작해주세요.");
        break;
    case CURRENT_STATE_DOWNLOAD_END:
        snprintf(state, sizeof state, "다운로드 완료 (%d%%)", percent);
        break;
    case CURRENT_STATE_FORMAT_START:
        snprintf(state, sizeof state, "포맷 시작");
        break;
    case CURRENT_STATE_FORMAT_END:
        snprintf(state, sizeof state, "포맷 종료");
        break;
    case CURRENT_STATE_COPY_END:
        snprintf(state, sizeof state, "SD 카드 복사 완료");
        snprintf(counter, sizeof counter, "%d/%d", c.listCount, c.listCount);
        snprintf(sizes, sizeof sizes, "용량: %s/%s", Size(c.totalBytes).c_str(), Size(c.totalBytes).c_str());
        fill = bar.right - bar.left;
        break;
    case CURRENT_STATE_DOWNLOAD_PAUSE:
        snprintf(state, sizeof state, "다운로드 일시중지 (%d%%)", percent);
        break;
    default:
        snprintf(state, sizeof state, "다운로드 중 (%d%%)", percent);
        break;
    }
    Text(xdc, state, kCarInfoStateRect, 18, kLabel, 0);
    Text(xdc, sizes, kCarInfoTotalText, 14, kValue, XDC_TEXT_VCENTER);
    Text(xdc, counter, kCarInfoCounterRect, 14, kValue, XDC_TEXT_VCENTER);
    DrawFill(xdc, bar, fill, 21, 22, 20, 23);
}

void DLG_CAR_INFO::DrawProgress_copy(XDC* xdc, const RECT& bar, int percent, const TRANSFER_COUNTERS& c) {
    DrawProgressFrame(xdc, bar);
    const bool wrong = percent > 100;
    percent = Clamp(percent, "DrawProgress_copy", wrong && !m_totalPercentWrong);
    m_totalPercentWrong = wrong;
    char counter[32], sizes[96], state[96];
    snprintf(counter, sizeof counter, "%d/%d", c.copiedCount, c.listCount);
    snprintf(sizes, sizeof sizes, "전체: %s/%s", Size(c.copyTotalBytes).c_str(), Size(c.totalBytes).c_str());
    snprintf(state, sizeof state, "SD 카드 복사 중 (%d%%)", percent);
    Text(xdc, state, kCarInfoStateRect, 18, kLabel, 0);
    Text(xdc, sizes, kCarInfoTotalText, 14, kValue, XDC_TEXT_VCENTER);
    Text(xdc, counter, kCarInfoCounterRect, 14, kValue, XDC_TEXT_VCENTER);
    DrawFill(xdc, bar, Fill(percent, bar), 21, 22, 20, 23);
}

void DLG_CAR_INFO::DrawProgress_current(XDC* xdc, const RECT& bar, int percent, const TRANSFER_COUNTERS& c) {
    DrawProgressFrame(xdc, bar);
    // Logged once for a file.
    const bool log = percent > 100 && c.fileNumber != m_percentErrorFile;
    if (log) m_percentErrorFile = c.fileNumber;
    percent = Clamp(percent, "DrawProgress_current", log);
    // The copy's last file is done: its bar is full, as its text says.
    if (m_state == CURRENT_STATE_COPY_END) percent = 100;
    int fill = Fill(percent, bar);
    if (percent > 0 && fill < 1) fill = 1;
    char text[128];
    if (m_state == CURRENT_STATE_COPY_START) {
        snprintf(text, sizeof text, "%s/%s(%d%%)", Size(c.copyCurrentBytes).c_str(), Size(c.copyCurrentSize).c_str(),
                 percent);
    } else if (m_state == CURRENT_STATE_COPY_END) {
        snprintf(text, sizeof text, "%s/%s(%d%%)", Size(c.copyCurrentSize).c_str(), Size(c.copyCurrentSize).c_str(),
                 100);
    } else {
        snprintf(text, sizeof text, "현재: %s/%s (%d%%)", Size(c.currentBytes).c_str(), Size(c.currentSize).c_str(),
                 percent);
    }
    Text(xdc, text, kCarInfoCurrentText, 14, kLabel, XDC_TEXT_VCENTER);
    std::string name = c.fileName;
    if (name.size() > 259) name = TrimSplitDbcsChar(name.substr(0, 259), true);
    Text(xdc, name.c_str(), kCarInfoFileNameRect, 14, kLabel, XDC_TEXT_RIGHT | XDC_TEXT_VCENTER);
    DrawFill(xdc, bar, fill, 17, 18, 16, 19);
}

void DLG_CAR_INFO::DrawSpinner(XDC* xdc) {
    if (m_messageShown) return;
    switch (m_state) {
    case CURRENT_STATE_READY:
    case CURRENT_STATE_DOWNLOAD_END:
    case CURRENT_STATE_COPY_END:
    case CURRENT_STATE_COPY_FINISH:
        return;
    default:
        break;
    }
    if (m_frameCount <= 0) return;
    if (m_frame >= m_frameCount) m_frame = 0;
    switch (m_state) {
    case CURRENT_STATE_DOWNLOAD_START:
    case CURRENT_STATE_DOWNLOAD_RESUME:
    case CURRENT_STATE_COPY_START:
        m_spinner.DrawCell(xdc, kCarInfoSpinnerX, kCarInfoSpinnerY, m_frame, 0, 0, 0, 0);
        ++m_frame;
        break;
    case CURRENT_STATE_DOWNLOAD_PAUSE:
        m_spinner.DrawCell(xdc, kCarInfoSpinnerX, kCarInfoSpinnerY, m_frame, 0, 0, 0, 0);
        break;
    default:
        ++m_frame;
        break;
    }
}
