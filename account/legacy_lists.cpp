/*
 * Owns the one set of older lists, built when GetLegacyLists is first called, and fills them from
 * list files or a folder. The .TBL, .EXT and scan loaders empty their list before reading, so a
 * failed load leaves no entries of an earlier file. The header copied from a .TBL file feeds
 * UpdateLegacyContext, which gathers it with the application's folders and two callbacks for the
 * transfer code.
 */
#include "account/legacy_lists.h"

#include <cstring>
#include <memory>
#include <string>

#include "app/dialogs/message_box.h"
#include "app/dialogs/wait_popup.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/window/main_window.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/ui/ui.h"
#include "transfer/legacy_context.h"

namespace {

std::unique_ptr<LEGACY_LISTS> g_lists;

void NoteModelCode21050() { GetLegacyLists()->model21050Seen = 1; }

// The older paths may ask from a worker: the box goes up on the UI thread and
// nobody waits for it.
void PostMessageBox(const char* text, const char* caption, UINT type) {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui) return;
    // The closure holds its own copies of both texts, because the caller's buffers may be gone by
    // the time the UI thread runs it.
    ui->Post([t = std::string(text ? text : ""), c = std::string(caption ? caption : ""), type] {
        ShowMessageBox(t.c_str(), c.c_str(), type);
    });
}

}  // namespace

LEGACY_LISTS* GetLegacyLists() {
    if (!g_lists) {
        g_lists = std::make_unique<LEGACY_LISTS>();
        std::memset(&g_lists->tblHeader, 0, sizeof g_lists->tblHeader);
        g_lists->model21050Seen = 0;
    }
    return g_lists.get();
}

int LoadTblList(const char* path) {
    LEGACY_LISTS* lists = GetLegacyLists();
    lists->tblList.Reset();
    const int loaded = path ? lists->tblList.LoadFileList(path) : 0;
    if (loaded)
        lists->tblHeader = *lists->tblList.GetHeader();
    else
        std::memset(&lists->tblHeader, 0, sizeof lists->tblHeader);
    // Runs after a failed load as well, so the context gets an empty table root and not that of
    // the table before.
    UpdateLegacyContext();
    return loaded;
}

int LoadExtList(const char* path) {
    LEGACY_LISTS* lists = GetLegacyLists();
    lists->extList.Reset();
    return path ? lists->extList.LoadExtFileList(path) : 0;
}

int LoadExtListOfFile(const char* path) {
    LEGACY_LISTS* lists = GetLegacyLists();
    lists->extList.Reset();
    return path ? lists->extList.LoadSingleFile(path) : 0;
}

int LoadScanList(int index, const char* folder) {
    if (index < 0 || index > 1 || !folder) return 0;
    CScanFileList& list = GetLegacyLists()->scanLists[index];
    list.Reset();
    // The scan writes into the text it is given.
    char text[260];
    // At most 259 bytes fit. A longer folder copies short, the lengths differ and the scan is
    // refused, so a cut path is never scanned.
    if (CopyUtf8Bounded(text, folder, sizeof text - 1) != std::strlen(folder)) return 0;
    return list.ScanFolder(text);
}

bool LoadInstallList(const char* path) {
    ShowWaitProgress();
    SetWaitProgressText("다운로드 파일을 계산하는 중입니다.", "잠시만 기다려 주십시오.", nullptr);
    Etc& list = GetLegacyLists()->etcLists[0];
    list.LoadFileList(path, 0);
    CloseWaitProgress();
    RedrawAll();
    // Success is judged by the entries in the list, not by what LoadFileList returned.
    return list.GetCount() > 0;
}

bool ReloadInstallList() { return GetLegacyLists()->etcLists[0].ReloadFileList(); }

void UpdateLegacyContext() {
    CAppData* app = GetAppData();
    LEGACY_LISTS* lists = GetLegacyLists();
    LEGACY_CONTEXT c{};
    CopyUtf8Field(c.tblRoot, lists->tblHeader.rootPath);
    CopyUtf8Field(c.installRoot, app->m_setting.installRoot);
    CopyUtf8Field(c.downloadRoot, app->m_downloadPath);
    CopyUtf8Field(c.carFolder, app->m_selectedCar.modelFolder);
    c.pcDevice = IsPcDeviceType(-1) ? 1 : 0;
    c.extList = &lists->extList;
    c.onModelCode21050 = NoteModelCode21050;
    c.showMessageBox = PostMessageBox;
    SetLegacyContext(c);
}

void ResetLegacyListsForTesting() {
    // The context holds a pointer to the .EXT list inside this object, so it is reset together
    // with it.
    g_lists.reset();
    ResetLegacyContext();
}
