/*
 * Copies an install set onto a card behind a progress dialog. ShowCopyDialog makes the dialog and
 * fills its list; StartCopy checks source and card and starts the copy thread.
 * CopyProgressCallback posts that thread's events to the UI thread, where OnInstallEvent updates
 * rows, totals and m_state, and OnTimer acts on m_state by animating, ending or closing the
 * dialog. A run number ties events to their copy, so late ones are dropped. The worker touches
 * only atomics here and the copy list, which must not change while it runs.
 */
#include "account/copy_dialog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "account/account_look.h"
#include "account/copy_list.h"
#include "app/dialogs/message_box.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "app/widgets/web_bar.h"
#include "app/window/main_window.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"
#include "skin/xdc.h"
#include "transfer/card_threads.h"
#include "transfer/download_list.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"

namespace {

const char kCopyCaption[] = "파일 복사";
const char kNoInstallPathText[] = "설치 경로가 설정되어 있지 않습니다.\n설치 경로를 확인하여 주시기 바랍니다.";
const char kPcWarning[] =
    "복사 중에 메모리카드를 제거하거나, 하드디스크 전원을\n끄게 되면 심각한 오류가 발생 할 수 있습니다.\n\n메모리 및 "
    "하드디스크 전원을 제거하지 마시기 바랍니다.\n";
const char kFixedDriveWarning[] =
    "복사 중에 장치 드라이브를 제거하면 심각한 오류가 발생 할 수 있습니다.\n\n장치 드라이브를 제거하지 마시기 "
    "바랍니다.\n";
const char kCardWarning[] =
    "복사 중에 메모리카드를 제거하면 심각한 오류가 발생 할 수 있습니다.\n메모리를 제거하지 마시기 바랍니다.\n";
const char kCancelledText[] = "복사가 취소 되었습니다.";

// Skin entries: the status icon and the busy frames.
constexpr int kStatusImageEntry = 13;
constexpr int kStatusCell = 21;
constexpr int kAnimationEntry = 29;
constexpr int kAnimationCell = 26;

// The layout table's button height (40), read by the three-button row only.
constexpr int kButtonHeightWord = 44;

constexpr COLORREF kWhite = 0xFFFFFFFF;
constexpr COLORREF kText = 0xFF000000;
constexpr COLORREF kFrameLine = 0xFFDEDEDE;
constexpr COLORREF kBarBack = 0xFFE5E5E5;
// The bar's gradient, top to bottom (0xAABBGGRR). The colour table names no colours
// for this dialog's bars, so they are the dialog's own.
constexpr COLORREF kBarTop = 0xFFE2A04A;
constexpr COLORREF kBarBottom = 0xFFB0661E;

// Plain pointer, so UI thread only. CloseCopyDialog clears it before the dialog goes, and the
// destructor clears it if it still points at the dying dialog.
DLG_COPY* g_copy = nullptr;
// The run whose events the UI thread takes; 0 while no dialog copies.
std::atomic<uint64_t> g_liveRun{0};
// Raised before it is used, so the first run is 1 and 0 stays free to mean that no run is live.
std::atomic<uint64_t> g_nextRun{0};
std::atomic<void (*)(int, const char*)> g_eventHook{nullptr};

// A bar's grey ground and its gradient fill of `percent` (at least a pixel).
void PaintBar(XDC* xdc, RECT bar, int percent) {
    xdc->SetPenInt(0, 0, kFrameLine);
    xdc->DrawShape(&bar, XDC_SHAPE_FILL_ONLY, 4, 4, 4, 4, kBarBack, 0, 0);
    // Integer share of the width: a bar 552 pixels wide at 50 percent fills 276, and at 0 percent
    // the lower bound still leaves 1 pixel to draw.
    const int filled = std::max(1, (int)(bar.right - bar.left) * percent / 100);
    RECT done{bar.left, bar.top, bar.left + filled, bar.bottom};
    xdc->SetGradient(1.0f, 1.0f, 0.0f, kBarTop, kBarBottom, 0, 255);
    xdc->SetGradientRange(bar.top, bar.bottom);
    xdc->DrawShape(&done, XDC_SHAPE_FILL_ONLY, 4, 4, 4, 4, kBarTop, 0, 1);
}

}  // namespace

// Everything hangs on the panel's corners: the list stands to the right of the 330-pixel version
// panel, inside the panel's height, and the status strip and progress frame fill the space below
// it down to the screen's bottom edge. Only that bottom edge is read from the screen rectangle.
void LayoutCopyDialog(const RECT& screen, const RECT& panel, int animationWidth, int animationHeight,
                      COPY_LAYOUT* out) {
    if (!out) return;
    const int x0 = panel.left, y0 = panel.top, x1 = panel.right, y1 = panel.bottom;
    out->versionPanel = RECT{x0, y0, x0 + 330, y1};
    out->list = RECT{x0 + 347, y0 + 10, x1 - 10, y1 - 10};
    out->status = RECT{x0, y1 + 7, x1, y1 + 27};
    out->progressFrame = RECT{x0, y1 + 30, x1, screen.bottom - 5};
    // Centres the first text row and the overall bar, 38 pixels together, in the progress frame.
    // With a panel bottom of 400 and a screen bottom of 600 the frame runs from 430 to 595, and m
    // is 987 / 2 = 493, so the pair covers 493 to 531 around the middle at 512. The second text
    // row and the file bar follow below that pair.
    const int m = (y1 + screen.bottom - 13) / 2;
    out->progressText = RECT{x0 + 24, m, x0 + 576, m + 20};
    out->overallBar = RECT{x0 + 24, m + 20, x0 + 576, m + 38};
    out->secondText = RECT{x0 + 24, m + 48, x0 + 576, m + 68};
    out->fileBar = RECT{x0 + 24, m + 68, x0 + 576, m + 86};
    out->animation = RECT{x0 + 666, y1 + 50, x0 + 666 + animationWidth, y1 + 50 + animationHeight};
}

DLG_COPY::DLG_COPY() : DLG_BASE(UI_VIEW_COPY), m_copyList(new CItemPtrArray()) {
    m_copyList->init(sizeof(FILE_LIST_ITEM), 500);
}

DLG_COPY::~DLG_COPY() {
    // Only the current dialog may silence the live run. A dialog that CloseCopyDialog has already
    // let go must not clear the run of a newer one.
    if (g_copy == this) g_liveRun.store(0);
    // The threads are asked to stop before anything is released, because the copy thread reads
    // m_copyList. The check further down finds out whether it really ended, and the list is
    // deleted only then.
    StopAllThreads();
    m_list.reset();
    UnloadImages();
    m_buttons.Destroy();
    m_status.Destroy();
    if (IsWorkerRunning(WORKER_SLOT_INSTALL)) {
        // The copy thread still walks the list: it stays with the thread.
        LogPrint("[DLG_COPY] the copy thread is still running: its list stays");
    } else {
        m_copyList->removeAll();
        delete m_copyList;
    }
    if (g_copy == this) g_copy = nullptr;
}

int DLG_COPY::OnCreate() {
    DLG_BASE::OnCreate();
    // The button set is initialised before OnLayout, which empties it at once.
    m_buttons.Init(this, 0, 0);
    m_buttons.SetKeepPressed(0);
    OnLayout();
    return 1;
}

void DLG_COPY::UnloadImages() {
    m_statusImage.Unload();
    m_animation.Unload();
}

// Builds a fresh, hidden, empty list view at m_layout.list, so the layout must be computed first.
// Without list views on the window system m_list stays null, and the other methods test it before
// use.
void DLG_COPY::CreateListView() {
    m_list.reset();
    plat::ui::ListViews* views = plat::ui::GetListViews();
    if (!views) {
        DebugLog("[DLG_COPY] no list views on this window system");
        return;
    }
    plat::ui::ListViewSpec desc;
    desc.parent = GetMainWnd();
    desc.rect = m_layout.list;
    desc.id = kCopyListId;
    desc.border = true;
    desc.singleSelection = true;
    desc.visible = false;   // shown once it has rows
    m_list = views->CreateListView(desc);
    if (!m_list) return;
    m_list->DeleteAllRows();
    const int w = m_layout.list.right - m_layout.list.left;
    m_list->AddColumn("파일명", plat::ui::kListAlignLeft, w / 2);
    m_list->AddColumn("용량", plat::ui::kListAlignRight, w / 5);
    // The last column takes what the two divisions leave over, so the three always add up to the
    // full width: 501 gives 250, 100 and 151.
    m_list->AddColumn("진행상태", plat::ui::kListAlignCenter, w - w / 2 - w / 5);
}

// Can run more than once: images, controls and the list view are dropped and rebuilt here. The
// order matters, since LayoutCopyDialog fills m_layout and the version panel, list view and status
// strip all take their rectangles from it.
void DLG_COPY::OnLayout() {
    UnloadImages();
    m_cc.DeleteAll();
    m_buttons.DeleteAll();
    SetRect(UI_LAYOUT[kLayoutContentLeft], UI_LAYOUT[kLayoutContentTop], UI_LAYOUT[kLayoutContentRight],
            UI_LAYOUT[kLayoutContentBottom]);
    const RECT panel{UI_LAYOUT[kLayoutPanelLeft], UI_LAYOUT[kLayoutPanelTop], UI_LAYOUT[kLayoutPanelRight],
                     UI_LAYOUT[kLayoutPanelBottom]};
    m_statusImage.SetBundleIndex(kStatusImageEntry, kStatusCell, kStatusCell, 0);
    m_statusImage.Load(0);
    m_animation.SetBundleIndex(kAnimationEntry, kAnimationCell, kAnimationCell, 0);
    m_animation.Load(0);
    // At least one frame, so the wrap in PaintAnimation always has a valid frame 0 to return to.
    m_frameCount = std::max(1, m_animation.GetFrameCount());
    LayoutCopyDialog(m_rect, panel, kAnimationCell, kAnimationCell, &m_layout);

    const RECT& v = m_layout.versionPanel;
    m_versionPanel.Attach(this);
    m_versionPanel.SetCornerFlags(2, 2, 2, 2);
    m_versionPanel.SetRect(v.left, v.top, v.right, v.bottom);
    m_versionPanel.Layout();
    m_versionPanel.Show(true);

    CreateListView();

    m_status.Init(this, 0, 0);
    m_status.DeleteAll();
    const RECT& s = m_layout.status;
    const int at = m_status.AddItemAt(0, 0, UIBASE_VISIBLE, s.left, s.top, s.right - s.left, s.bottom - s.top,
                                      nullptr, 15);
    COLORREF text[4];
    SetAllStates(text, kText);
    m_status.SetItemText(at, "복사 상태", text, 0x24, kStatusCell + 3, 4);
    // The strip is 20 pixels high and the icon cell 21; (20 - 21) / 2 is 0 in integer division, so
    // the icon starts at the strip's top edge instead of above it.
    m_status.SetItemBackground(at, &m_statusImage, 0, (s.bottom - s.top - kStatusCell) / 2, 0, 0, 0, 0,
                               XBMP_DRAW_COPY);
}

void DLG_COPY::OnClose() {
    // Cleared before the threads are stopped, so that what the worker still reports on its way out
    // is no longer posted to a closing dialog.
    g_liveRun.store(0);
    StopAllThreads();
    m_copying = false;
    if (m_list) m_list->DeleteAllRows();
    m_list.reset();
    UnloadImages();
}

int DLG_COPY::FillCopyList() {
    m_totalSize = 0;
    m_copiedSize = 0;
    m_fileCopied = 0;
    // While the thread runs, the list must not be emptied or refilled under it, so the answer
    // comes from the records already there.
    if (IsWorkerRunning(WORKER_SLOT_INSTALL)) return GetCopyCount() > 0 ? 1 : 0;   // the thread walks it
    LoadCopyExtList(GetAppData()->m_setting.installRoot);
    // The leading :: picks the free function of copy_list; without it the name would mean this
    // method. A null row view is accepted, and then only the records and the total are filled.
    const int n = ::FillCopyList(m_copyList, m_list.get(), &m_totalSize);
    if (n > 0 && m_list) m_list->Show(true);
    return n > 0 ? 1 : 0;
}

// Rounds down, so 100 appears only when all bytes are counted: 999 of 1000 gives 99. A zero total
// returns 0 before the division, and a copied size above the total is held at 100.
int DLG_COPY::GetPercent() const {
    if (m_totalSize == 0) return 0;
    const uint64_t p = m_copiedSize >= m_totalSize ? 100 : m_copiedSize * 100 / m_totalSize;
    return (int)p;
}

// Looks at the state of things now, not at which drive changed. m_target is the card root that
// StartCopy stored, so the check follows the running copy even if the install root setting changes
// meanwhile.
bool DLG_COPY::SourceOrCardGone() const {
    const char* source = GetCopyPaths()->installPath;
    CardTarget card;
    std::string why;
    return !source[0] || !isFileExist(source) || CheckCardRoot(m_target, &card, &why) != kCardOk;
}

// Runs in three stages: checks that leave the dialog's state alone, a warning box, then the reset
// of the per-run state and the thread start. m_copying is set only once the thread has started, so
// a refused or failed start can be tried again.
void DLG_COPY::StartCopy() {
    if (m_copying) return;
    CAppData* app = GetAppData();
    // The copy thread would drive that screen's states as well.
    if (app->m_pCarInfo) {
        LogPrint("[DLG_COPY] the vehicle information screen is open: no copy");
        DebugLog("[DLG_COPY] the vehicle information screen is open: no copy");
        return;
    }
    const COPY_PATHS* paths = GetCopyPaths();
    CardTarget card;
    std::string why;
    const bool haveSource = paths->installPath[0] && isFileExist(paths->installPath);
    const bool haveCard = CheckCardRoot(app->m_setting.installRoot, &card, &why) == kCardOk;
    if (!haveSource || !haveCard) {
        if (!haveCard) LogPrint("[DLG_COPY] no card to copy to: %s", why.c_str());
        ShowMessageBox(kNoInstallPathText, kCopyCaption, 0);
        return;
    }
    // First match wins: the PC text, then the fixed drive text, and the card text for everything
    // else.
    const char* warning = IsPcDeviceType(-1)           ? kPcWarning
                          : IsFixedDriveDeviceType(-1) ? kFixedDriveWarning
                                                       : kCardWarning;
    ShowMessageBox(warning, kCopyCaption, 0);
    // The dialog may have been closed while the warning was up. The pointer is tested before any
    // member is touched.
    if (!UI_IsLiveView(this) || !IsOpen()) return;
    RedrawAll();
    // Blocks a second start during the copy. In this method only a failed thread start enables the
    // button again.
    m_buttons.SetItemFlag(kCopyStartButton, UIBASE_ENABLED, 0);

    // Kept for SourceOrCardGone, which tests this same root during the copy.
    CopyUtf8Field(m_target, card.root);
    char folder[520];
    CopyUtf8Field(folder, card.root);
    if (paths->cardFolder[0] && JoinPath(folder, paths->cardFolder) >= 0 && JoinPath(folder, "\\") >= 0) {
        ReplaceChar(folder, '/', '\\');
        CreateDirectoryTree(folder);
    }
    m_failed = false;
    // Clears the result of an earlier run: an old end or cancel state would make OnTimer end or
    // close the dialog and OnDeviceChange ignore removals.
    m_state = 0;
    m_endCount = 0;
    m_copiedSize = 0;
    m_fileCopied = 0;
    m_currentFile[0] = 0;
    m_volumes = plat::VolumeSnapshot();
    // This first poll only sets the baseline. Its results are thrown away, so PollVolumes later
    // reports just the drives that changed after this point.
    plat::PollVolumeChanges(&m_volumes, nullptr, nullptr);

    // Run number and receiver are in place before the thread starts, since its first event may
    // come at once and would be dropped while g_liveRun is 0.
    m_runId = ++g_nextRun;
    g_liveRun.store(m_runId);
    SetInstallCallback(CopyProgressCallback);
    TRANSFER_SESSION session;
    const int started =
        app->FillTransferSession(&session) && StartInstallThread(m_copyList, paths->installPath, card.root, &session);
    // Wiped whether or not the start worked, so the session data does not stay on the stack.
    WipeTransferSession(&session);
    if (!started) {
        LogPrint("[DLG_COPY] the copy thread did not start");
        g_liveRun.store(0);
        SetInstallCallback(nullptr);
        m_buttons.SetItemFlag(kCopyStartButton, UIBASE_ENABLED, 1);
        return;
    }
    m_copying = true;
}

void DLG_COPY::SetRowState(int row, const char* text) {
    if (m_list && row >= 0) m_list->SetCell(row, 2, text);
}

// Turns one event into row text, counters and m_state. A file's begin event resets the per-file
// count, and its result event adds the whole size in one step, so the overall bar moves file by
// file. An event whose name matches no row gives -1, which SetRowState ignores.
void DLG_COPY::OnInstallEvent(int type, uint64_t size, const std::string& name) {
    const int row = m_list ? m_list->FindRow(name.c_str()) : -1;
    if (type == INSTALL_EVENT_FILE_BEGIN) {
        if (m_list && row >= 0) m_list->EnsureVisible(row);
        CopyUtf8Field(m_currentFile, name.c_str());
        SetRowState(row, "복사중..");
        Progress(0);
    } else if (type == INSTALL_EVENT_FILE_RESULT) {
        // Size 0 means failure here, since an empty file arrives as 0xFFFFFFFF. A failed file adds
        // nothing to the copied size, so the overall bar then ends below 100 percent, and m_failed
        // changes the dialog's result in OnTimer.
        if (size == 0) {
            m_failed = true;
            SetRowState(row, "복사실패");
        } else {
            // The list's own 64-bit size; the event's word stands for an empty file
            // as 0xFFFFFFFF and cannot hold a size past 4 GiB.
            uint64_t bytes = size == 0xFFFFFFFFull ? 0 : size;
            for (int i = 0; i < GetCopyCount(); ++i) {
                const auto* e = static_cast<const FILE_LIST_ITEM*>(m_copyList->getAt(i));
                if (name == e->localPath) {
                    bytes = e->size;
                    break;
                }
            }
            m_lastSize = bytes;
            Progress(bytes);
            SetRowState(row, "복사완료");
        }
    }
    m_state = type;
    if (type == INSTALL_EVENT_END || type == INSTALL_EVENT_CANCELLED) {
        m_copying = false;
        g_liveRun.store(0);
    }
    // Comes last on purpose: no member is touched after the box, so the dialog may be closed while
    // it is up.
    if (type == INSTALL_EVENT_CANCELLED) ShowMessageBox(kCancelledText, kCopyCaption, 0);
}

// Size 0 starts a new file or records an empty one; any other value is added to both counts. It
// then paints straight to the screen instead of waiting for the next full paint.
void DLG_COPY::Progress(uint64_t size) {
    // Keeps PaintAnimation from drawing while this method holds the screen DC.
    m_inProgress = true;
    if (size == 0)
        m_fileCopied = 0;
    else
        m_fileCopied += size;
    m_copiedSize += size;
    if (PrepareScreenDC(nullptr)) {
        if (XDC* xdc = GetScreenXDC()) {
            PaintProgress(xdc);
            // The flushed rectangle includes its right and bottom edges, hence the 1 taken off
            // each.
            RECT r{m_layout.progressText.left, m_layout.progressText.top, m_layout.fileBar.right - 1,
                   m_layout.fileBar.bottom - 1};
            FlushScreenRect(&r);
        }
        ReleaseScreenDC();
    }
    m_inProgress = false;
}

void DLG_COPY::PaintProgress(XDC* xdc) {
    const COPY_LAYOUT& l = m_layout;
    xdc->SetPenInt(0, 1, kFrameLine);
    // The white frame wipes the old texts and bar, so it must be drawn before them. It also covers
    // the animation's place.
    xdc->DrawShape(&l.progressFrame, 0, 4, 4, 4, 4, kWhite, 0, 0);

    PaintBar(xdc, l.overallBar, GetPercent());

    RECT text = l.progressText;
    xdc->SetTextColor(kText);
    xdc->SetFontSize(15);
    xdc->DrawText(m_currentFile[0] ? m_currentFile : "복사 준비", -1, &text, XDC_TEXT_VCENTER, 0);
    char copied[32], total[32], line[96];
    FormatByteSize(m_copiedSize, copied, sizeof copied);
    FormatByteSize(m_totalSize, total, sizeof total);
    // Two texts of up to 31 characters, the slash and "(100%)" make 69 at most, which fits the 96
    // bytes.
    snprintf(line, sizeof line, "%s/%s(%d%%)", copied, total, GetPercent());
    xdc->SetFontSize(12);
    // The same row is used twice, with the file name at the left and the sizes at the right, so
    // the rectangle is set afresh for the second text.
    text = l.progressText;
    xdc->DrawText(line, -1, &text, XDC_TEXT_RIGHT | XDC_TEXT_VCENTER, 0);
}

// The file's size is looked up by its local path in the copy list. With 300 of 1200 bytes done the
// bar stands at 25 percent.
void DLG_COPY::PaintFileBar(XDC* xdc) {
    if (!xdc) return;
    const COPY_LAYOUT& l = m_layout;
    uint64_t fileSize = 0;
    for (int i = 0; m_currentFile[0] && i < GetCopyCount(); ++i) {
        const auto* e = static_cast<const FILE_LIST_ITEM*>(m_copyList->getAt(i));
        if (std::strcmp(e->localPath, m_currentFile) == 0) {
            fileSize = e->size;
            break;
        }
    }
    // An empty file is whole once it is done.
    const int percent = fileSize == 0 ? (m_state == INSTALL_EVENT_FILE_RESULT ? 100 : 0)
                        : m_fileCopied >= fileSize ? 100
                                                   : (int)(m_fileCopied * 100 / fileSize);
    PaintBar(xdc, l.fileBar, percent);
    RECT text = l.secondText;
    xdc->SetTextColor(kText);
    xdc->SetFontSize(10);
    xdc->DrawText(m_currentFile, -1, &text, XDC_TEXT_VCENTER, 0);
}

void DLG_COPY::LayoutCopyButtons() {
    // A 900-pixel screen gives 895 / 16 = 55, doubled to 110; the buttons' right edges then fall
    // at 900, 785 and 670.
    const int width = 2 * ((m_rect.right - m_rect.left - 5) / 16);
    const int height = UI_LAYOUT[kButtonHeightWord];
    const struct {
        int id;
        const char* caption;
    } buttons[3] = {{112, "취소"}, {113, "설치"}, {113, "백업"}};
    int right = m_rect.right;
    for (const auto& b : buttons) {
        const int at = m_buttons.AddItemAt(b.id, 0, UIBASE_VISIBLE | UIBASE_ENABLED, right - width,
                                           m_rect.bottom - height, width, height, nullptr, 15);
        if (at < 0) break;
        m_buttons.SetItemText(at, b.caption, nullptr, 0x25, 0, 4);
        ApplyButtonSkin(&m_buttons, at, 15);
        right -= width + 5;
    }
}

// Draws one frame and moves on to the next. With flush set, as from the timer, it prepares and
// releases the screen DC itself; OnPaint passes false because a paint is already under way there.
void DLG_COPY::PaintAnimation(bool flush) {
    if (m_inProgress || !m_animation.IsLoaded()) return;
    // The frame number is raised after each draw and wrapped here: with 8 frames, 0 to 7 are
    // drawn, then 8 turns into 0. It also catches a number left over from a longer image.
    if (m_frame >= m_frameCount) m_frame = 0;
    bool bracket = false;
    if (flush) {
        if (!PrepareScreenDC(nullptr)) return;
        bracket = true;
    }
    if (XDC* xdc = GetScreenXDC()) {
        const RECT& a = m_layout.animation;
        // The animation stands on the progress frame, whose face is white: its ground
        // is the frame's own, so no box shows around the frames.
        xdc->FillRect(&a, kWhite);
        m_animation.DrawCell(xdc, a.left, a.top, m_frame, 0, XBMP_DRAW_COPY, 0, 0);
        ++m_frame;
        if (flush) {
            RECT r{a.left, a.top, a.right - 1, a.bottom - 1};
            FlushScreenRect(&r);
        }
    }
    if (bracket) ReleaseScreenDC();
    m_lastAnimationTick = GetTickCounter();
}

void DLG_COPY::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    PaintAccountBackground(xdc, kCopyCaption);
    m_status.PaintAll(xdc);
    PaintProgress(xdc);
    m_cc.PaintAll(xdc);
    m_buttons.PaintAll(xdc);
    m_versionPanel.Paint(xdc);
    // The native list paints itself over the picture again.
    if (m_list && m_list->IsVisible()) m_list->Invalidate();
    // Drawn after PaintProgress, whose white frame would otherwise cover it.
    PaintAnimation(false);
}

int DLG_COPY::OnCommand(int id, int code, void* param) {
    if (code == UI_NOTIFY_CLICKED && id == kCopyStartButton) {
        // StartCopy shows message boxes, during which this view can go away. The scope tells
        // whether it is still there before m_buttons is used again.
        UI_ViewCallScope self(this);
        StartCopy();
        if (self.Alive() && IsOpen()) m_buttons.PaintDirty();
        return 1;
    }
    if (code == UI_NOTIFY_CLICKED && id == kCopyCloseButton) {
        CloseCopyDialog();   // deleted once this handler has returned
        RedrawAll();
        return 1;
    }
    return DLG_BASE::OnCommand(id, code, param);
}

// Finds removed drives by comparing snapshots at each timer tick and passes them on as removal
// events, so both routes share the checks in OnDeviceChange.
void DLG_COPY::PollVolumes() {
    if (!m_copying) return;
    std::vector<char> removed;
    if (!plat::PollVolumeChanges(&m_volumes, nullptr, &removed)) return;
    for (char letter : removed) OnDeviceChange(kDeviceRemoveComplete, letter);
}

int DLG_COPY::OnDeviceChange(int event, char letter) {
    if (m_state == INSTALL_EVENT_END || m_state == INSTALL_EVENT_CANCELLED) return 0;
    if (event != kDeviceRemoveComplete && event != kDeviceRemovePending) return 0;
    // Before a copy runs there is nothing to stop, and a stop word left standing would
    // end the next copy at once.
    if (!m_copying) return 0;
    // Another drive may have been pulled: the copy goes on as long as the install folder and the
    // card still answer.
    if (!SourceOrCardGone()) return 0;
    LogPrint("[DLG_COPY] drive %c: went away during the copy: stopping it", letter ? letter : '?');
    // Only a request. m_copying stays set until the thread's end or cancel event arrives.
    SetInstallState(INSTALL_STATE_CANCEL_REQUEST);
    return 1;
}

void DLG_COPY::OnTimer() {
    PollVolumes();
    if (m_state == INSTALL_EVENT_END) {
        // The end goes out once, however many ticks follow.
        if (m_endCount == 0) {
            ++m_endCount;
            // The result is 3 when at least one file failed, otherwise 1.
            EndModal(m_failed ? 3 : 1);
        }
        return;
    }
    if (m_state == INSTALL_EVENT_CANCELLED) {
        CloseCopyDialog();
        RedrawAll();
        return;
    }
    // State 0 means no event has come yet, so the animation stands still until the copy reports
    // something.
    if (m_state != 0) PaintAnimation(true);
}

int DLG_COPY::OnLButtonDown(int x, int y, int flags) {
    UI_ViewCallScope self(this);
    if (m_buttons.OnLButtonDown(x, y)) {
        if (self.Alive() && IsOpen()) m_buttons.PaintDirty();
        return 1;
    }
    return DLG_BASE::OnLButtonDown(x, y, flags);
}

int DLG_COPY::OnLButtonUp(int x, int y, int flags) {
    UI_ViewCallScope self(this);
    if (m_buttons.OnLButtonUp(x, y)) return 1;
    // The release can trigger a command that closes the dialog, so members are used only if it is
    // still alive.
    if (!self.Alive()) return 0;
    m_buttons.PaintDirty();
    return DLG_BASE::OnLButtonUp(x, y, flags);
}

void ShowCopyDialog(UI_VW* parent) {
    if (!g_copy) g_copy = new (std::nothrow) DLG_COPY();
    if (!g_copy) return;
    DLG_COPY* dialog = g_copy;
    dialog->Open(parent);
    // With no files to copy it stops here, before the web bar is hidden.
    if (!UI_IsLiveView(dialog) || !dialog->FillCopyList()) return;
    ShowWebBar(false);
    dialog->Show(parent);
    RedrawAll();
}

void CloseCopyDialog() {
    DLG_COPY* dialog = g_copy;
    if (!dialog || UI_GetActive() != dialog) return;
    // Cleared before CloseAndReturn, so events already queued for the UI thread find no dialog and
    // are dropped.
    g_copy = nullptr;
    g_liveRun.store(0);
    dialog->CloseAndReturn();
    if (UI_GetActive() && UI_GetActive() == UI_GetMainView()) ShowWebBar(true);
}

DLG_COPY* GetCopyDialog() { return g_copy; }

void SetCopyEventHookForTesting(void (*hook)(int type, const char* name)) { g_eventHook.store(hook); }

// Runs on the copy thread and touches no dialog member. The run number is taken now and compared
// again on the UI thread, so an event of run 1 that is delivered after run 2 has begun is ignored.
int CopyProgressCallback(int type, DWORD sizeLow, DWORD sizeHigh, const char* name) {
    if (auto hook = g_eventHook.load()) hook(type, name);
    const uint64_t run = g_liveRun.load();
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (run == 0 || !ui) return 1;
    // Joins the two halves: high 1 and low 0 give 4294967296 bytes.
    const uint64_t size = (uint64_t)sizeHigh << 32 | sizeLow;
    // The name is copied into the closure, because the caller's buffer may be gone by the time the
    // UI thread runs it.
    ui->Post([run, type, size, file = std::string(name ? name : "")] {
        DLG_COPY* dialog = g_copy;
        if (dialog && dialog->GetRunId() == run && UI_IsLiveView(dialog)) dialog->OnInstallEvent(type, size, file);
    });
    return 1;
}
