#include "app/state/drive_scan.h"

#include <cctype>
#include <cstring>
#include <string>

#include "app/state/app_data.h"
#include "base/app_log.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "skin/ui_list.h"

namespace {

// The listed drive that is the chosen card; null when it is not listed.
const DRIVE_ITEM* ListedChoice(CAppData* app) {
    for (int i = 0; i < app->m_driveList.GetCount(); ++i) {
        const DRIVE_ITEM* d = app->m_driveList.GetDrive(i);
        if (IsSameDriveRoot(d->root, app->m_chosenCard)) return d;
    }
    return nullptr;
}

void ForgetCardRoot(CAppData* app) {
    app->m_sdRoot[0] = 0;
    app->m_cardSdVersion[0] = 0;
    app->m_cardSwShort[0] = 0;
}

}  // namespace

bool IsSameDriveRoot(const char* a, const char* b) {
    if (!a || !b || !a[0] || !b[0]) return false;
    if (toupper((unsigned char)a[0]) != toupper((unsigned char)b[0])) return false;
    return strcmp(a + 1, b + 1) == 0;
}

void ChooseCard(const char* root) {
    CAppData* app = GetAppData();
    if (!root || !root[0]) return;
    // A drive root in the drive list's form ("e:" and "e:/" are "E:\\"); anything else
    // is kept as it is and names no listed drive.
    const bool driveRoot = isalpha((unsigned char)root[0]) && root[1] == ':' &&
                           (!root[2] || ((root[2] == '\\' || root[2] == '/') && !root[3]));
    if (driveRoot) {
        const char normal[4] = {(char)toupper((unsigned char)root[0]), ':', '\\', 0};
        CopyUtf8Bounded(app->m_chosenCard, normal, sizeof app->m_chosenCard - 1);
    } else {
        CopyUtf8Bounded(app->m_chosenCard, root, sizeof app->m_chosenCard - 1);
    }
    CopyUtf8Bounded(app->m_setting.installRoot, app->m_chosenCard, sizeof app->m_setting.installRoot - 1);
    LogPrint("[drives] %s is the card chosen for this run", app->m_chosenCard);
    CollectRemovableDrives(&app->m_driveList);
    if (const DRIVE_ITEM* d = ListedChoice(app))
        CopyUtf8Bounded(app->m_sdRoot, d->root, sizeof app->m_sdRoot - 1);
    else
        ForgetCardRoot(app);
}

void ForgetChosenCard() { GetAppData()->m_chosenCard[0] = 0; }

int FillDriveList() {
    CAppData* app = GetAppData();
    int count = CollectRemovableDrives(&app->m_driveList);
    if (app->m_chosenCard[0]) {
        if (const DRIVE_ITEM* d = ListedChoice(app)) {
            if (strcmp(app->m_sdRoot, d->root) != 0) CopyUtf8Bounded(app->m_sdRoot, d->root, sizeof app->m_sdRoot - 1);
        } else {
            ForgetCardRoot(app);
        }
    } else if (count == 1) {
        CopyUtf8Bounded(app->m_sdRoot, app->m_driveList.GetDrive(0)->root, sizeof app->m_sdRoot - 1);
    } else if (count == 0) {
        ForgetCardRoot(app);
    }
    return count;
}

int ScanRemovableDrives(char* cardRoot, size_t size) {
    CAppData* app = GetAppData();
    int count = CollectRemovableDrives(&app->m_driveList);
    const char* chosen = "";
    if (app->m_chosenCard[0]) {
        // The user's choice, not a drive that looks more like a card.
        if (const DRIVE_ITEM* d = ListedChoice(app)) chosen = d->root;
    } else {
        for (int i = 0; i < count; ++i) {
            const char* root = app->m_driveList.GetDrive(i)->root;
            std::string marker = std::string(root) + "swversion\\swversion.info";
            if (plat::FileExists(marker.c_str())) {
                chosen = root;
                break;
            }
        }
        if (!chosen[0] && count > 0) chosen = app->m_driveList.GetDrive(0)->root;
    }
    if (!chosen[0]) app->m_sdRoot[0] = 0;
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
