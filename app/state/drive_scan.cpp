#include "app/state/drive_scan.h"

#include <cstring>
#include <string>

#include "app/state/app_data.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "skin/ui_list.h"

int FillDriveList() {
    CAppData* app = GetAppData();
    int count = CollectRemovableDrives(&app->m_driveList);
    if (count == 1) {
        CopyUtf8Bounded(app->m_sdRoot, app->m_driveList.GetDrive(0)->root, sizeof app->m_sdRoot - 1);
    } else if (count == 0) {
        app->m_sdRoot[0] = 0;
        app->m_cardSdVersion[0] = 0;
        app->m_cardSwShort[0] = 0;
    }
    return count;
}

int ScanRemovableDrives(char* cardRoot, size_t size) {
    CAppData* app = GetAppData();
    int count = CollectRemovableDrives(&app->m_driveList);
    const char* chosen = "";
    for (int i = 0; i < count; ++i) {
        const char* root = app->m_driveList.GetDrive(i)->root;
        std::string marker = std::string(root) + "swversion\\swversion.info";
        if (plat::FileExists(marker.c_str())) {
            chosen = root;
            break;
        }
    }
    if (!chosen[0] && count > 0) chosen = app->m_driveList.GetDrive(0)->root;
    if (count == 0) app->m_sdRoot[0] = 0;
    if (cardRoot && size > 0) CopyUtf8Bounded(cardRoot, chosen, size - 1);
    return count;
}

int AddDriveRows(UILIST* list) {
    if (!list) return 0;
    list->ClearRows();
    // Column 0 is shown; column 1 keeps the root.
    list->SetColumnCount(2);
    CDriveList& drives = GetAppData()->m_driveList;
    for (int i = 0; i < drives.GetCount(); ++i) {
        const DRIVE_ITEM* d = drives.GetDrive(i);
        list->AddRow(0, d->display, d->root);
    }
    return list->GetRowCount();
}

int GetDriveRowRoot(const UILIST* list, int row, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!list) return 0;
    const UILIST_ROW* r = list->GetRow(row);
    if (!r || !r->text[1]) return 0;
    CopyUtf8Bounded(out, r->text[1], size - 1);
    return 1;
}
