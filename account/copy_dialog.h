#pragma once
// DLG_COPY (id 107): the copy-progress dialog. It lists the install set's files in a
// native list view beside the version panel, copies them onto the card through the
// copy thread with its own progress receiver, shows each file's state, the overall
// bar with the copied and total size and a busy animation, and cancels the copy when
// the card or the install set's drive goes away. The program carries it; no screen of
// the updater opens it. UI thread, except CopyProgressCallback.
#include <cstdint>
#include <memory>
#include <string>

#include "app/widgets/info_panels.h"
#include "base/item_array.h"
#include "platform/ui/list_view.h"
#include "platform/volumes.h"
#include "skin/dlg_base.h"
#include "skin/xbmp.h"

constexpr int kCopyStartButton = 115;
constexpr int kCopyCloseButton = 116;
constexpr int kCopyListId = 1001;
// Device events: removal pending and removal complete.
constexpr int kDeviceRemovePending = 0x8003;
constexpr int kDeviceRemoveComplete = 0x8004;

// The dialog's rectangles for a screen and a panel rectangle.
struct COPY_LAYOUT {
    RECT versionPanel;
    RECT list;
    RECT status;          // the "복사 상태" caption
    RECT progressFrame;
    RECT progressText;
    RECT overallBar;
    RECT secondText;
    RECT fileBar;
    RECT animation;
};
void LayoutCopyDialog(const RECT& screen, const RECT& panel, int animationWidth, int animationHeight,
                      COPY_LAYOUT* out);

class DLG_COPY : public DLG_BASE {
public:
    DLG_COPY();
    ~DLG_COPY() override;

    int OnCreate() override;
    void OnLayout() override;
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    int OnKeyDown(int) override { return 0; }
    int OnKeyUp(int) override { return 0; }
    // A volume change: a removal while the copy runs, with the install set or the card
    // gone, asks the copy to stop.
    int OnDeviceChange(int event, char letter);
    void UnloadImages();

    // The copy list and its rows; 1 (the list shown) when it has files.
    int FillCopyList();
    // The start button: the checks, the warning, then the copy thread.
    void StartCopy();
    // Cancel (112), install and backup (both 113) at the bottom right of the screen,
    // right to left, 5 pixels apart, each an eighth of the width less the gap.
    void LayoutCopyButtons();
    UICC& Buttons() { return m_buttons; }
    // The current file's bar, with its name at size 10 in the text row above it.
    void PaintFileBar(XDC* xdc);
    // One event of the copy thread, on the UI thread.
    void OnInstallEvent(int type, uint64_t size, const std::string& name);

    const COPY_LAYOUT& Layout() const { return m_layout; }
    plat::ui::ListView* List() { return m_list.get(); }
    int GetCopyCount() const { return m_copyList ? m_copyList->getCount() : 0; }
    int GetState() const { return m_state; }
    bool HasFailed() const { return m_failed; }
    uint64_t GetTotalSize() const { return m_totalSize; }
    uint64_t GetCopiedSize() const { return m_copiedSize; }
    // The overall bar's share, 0 to 100.
    int GetPercent() const;
    const char* GetCurrentFile() const { return m_currentFile; }
    int GetEndModalCount() const { return m_endCount; }
    uint64_t GetRunId() const { return m_runId; }

private:
    void Progress(uint64_t size);
    void PaintProgress(XDC* xdc);
    void PaintAnimation(bool flush);
    void CreateListView();
    void PollVolumes();
    bool SourceOrCardGone() const;
    void SetRowState(int row, const char* text);

    bool m_failed = false;
    UICC m_buttons;
    UICC m_status;
    COPY_LAYOUT m_layout{};
    std::unique_ptr<plat::ui::ListView> m_list;
    UI_CTRL_VERSIONINFO m_versionPanel;
    XBMP m_statusImage;
    XBMP m_animation;
    // Kept on the heap: a copy thread still running when the dialog goes keeps it.
    CItemPtrArray* m_copyList;
    uint64_t m_totalSize = 0;
    uint64_t m_lastSize = 0;
    uint64_t m_copiedSize = 0;
    uint64_t m_fileCopied = 0;
    int m_frame = 0;
    int m_frameCount = 1;
    int m_lastAnimationTick = 0;
    char m_currentFile[260] = {};
    int m_state = 0;
    bool m_inProgress = false;
    bool m_copying = false;
    int m_endCount = 0;
    uint64_t m_runId = 0;
    char m_target[16] = {};
    plat::VolumeSnapshot m_volumes;
};

// Makes the dialog once, opens it over the parent and fills the copy list; with
// files to copy the web bar goes, the dialog is shown and the window repainted.
void ShowCopyDialog(UI_VW* parent);
// Only while the dialog is the active screen: closes and deletes it, makes its
// parent (or the main screen) active and brings the web bar back on the main screen.
void CloseCopyDialog();
DLG_COPY* GetCopyDialog();

// The copy thread's event receiver (worker thread): hands the event to the UI thread
// and returns 1. Events of a dialog that has gone are dropped.
int CopyProgressCallback(int type, DWORD sizeLow, DWORD sizeHigh, const char* name);

// Tests: called on the worker with each event before it is handed over.
void SetCopyEventHookForTesting(void (*hook)(int type, const char* name));
