/*
 * Decides which removable drive is the card and keeps m_sdRoot in step with that choice.
 * ChooseCard and HoldCard record a volume in m_heldCard; FillDriveList and ScanRemovableDrives
 * then refill the shared drive list and look that volume up in it, falling back to their own
 * picking rules only while nothing is chosen or held. The list must be refilled before a lookup,
 * since ListedCard sees only what the last enumeration stored. The row functions at the end carry
 * the same list into a UILIST and back to a root.
 */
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

// The listed drive whose letter names the held card; null when the card is not held
// or its letter names no volume or another one.
const DRIVE_ITEM* ListedCard(CAppData* app) {
    if (!app->m_cardHeld) return nullptr;
    for (int i = 0; i < app->m_driveList.GetCount(); ++i) {
        const DRIVE_ITEM* d = app->m_driveList.GetDrive(i);
        // A matching letter is not enough: when it now names another volume the answer is null,
        // and callers treat that as no card present. Letters are unique in the list, so the search
        // can stop here.
        if (d->root[0] == app->m_heldCard.root[0]) return IsSameCard(app->m_heldCard) ? d : nullptr;
    }
    return nullptr;
}

// The card is decided: chosen by the user or held since it was found.
bool CardDecided(const CAppData* app) { return app->m_chosenCard[0] != 0 || app->m_cardHeld; }

// The version texts go together with the root, so they can't be shown for a card that is no longer
// there.
void ForgetCardRoot(CAppData* app) {
    app->m_sdRoot[0] = 0;
    app->m_cardSdVersion[0] = 0;
    app->m_cardSwShort[0] = 0;
}

bool HoldsVersionFile(const char* root) {
    // The root must end in a separator, as the list's roots do: "E:\" becomes
    // "E:\swversion\swversion.info".
    const std::string marker = std::string(root) + "swversion\\swversion.info";
    return plat::FileExists(marker.c_str());
}

}  // namespace

bool IsSameDriveRoot(const char* a, const char* b) {
    if (!a || !b || !a[0] || !b[0]) return false;
    if (toupper((unsigned char)a[0]) != toupper((unsigned char)b[0])) return false;
    // Only the letter ignores case; the rest must match exactly, so "e:\" equals "E:\" but "E:"
    // does not.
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
    // The volume the letter names at the moment of the choice is the card, whatever
    // the letter names later.
    std::string why;
    // When this fails, m_chosenCard stays set, so CardDecided still holds and neither rule picks
    // another drive in place of the user's choice.
    app->m_cardHeld = driveRoot && CheckCardRoot(app->m_chosenCard, &app->m_heldCard, &why) == kCardOk;
    if (app->m_cardHeld)
        LogPrint("[drives] %s is the card chosen for this run", app->m_chosenCard);
    else
        LogPrint("[drives] %s was chosen, but holds no card: %s", app->m_chosenCard, why.c_str());
    CollectRemovableDrives(&app->m_driveList);
    if (const DRIVE_ITEM* d = ListedCard(app))
        CopyUtf8Bounded(app->m_sdRoot, d->root, sizeof app->m_sdRoot - 1);
    else
        ForgetCardRoot(app);
}

void HoldCard(const CardTarget& card) {
    CAppData* app = GetAppData();
    // The same card may be reported again and again; an unchanged one returns here without a new
    // log line. All five fields must agree, because a letter alone can pass to another volume.
    if (app->m_cardHeld && IsSameDriveRoot(app->m_heldCard.root, card.root) && app->m_heldCard.uuid == card.uuid &&
        app->m_heldCard.hostRoot == card.hostRoot && app->m_heldCard.device == card.device &&
        app->m_heldCard.serial == card.serial)
        return;
    app->m_heldCard = card;
    app->m_cardHeld = true;
    LogPrint("[drives] the card %s (%s) is held for this run", card.root, card.hostRoot.c_str());
}

bool GetHeldCard(CardTarget* out) {
    CAppData* app = GetAppData();
    // *out is left untouched when no card is held, so callers must check the result first.
    if (app->m_cardHeld && out) *out = app->m_heldCard;
    return app->m_cardHeld;
}

void ForgetChosenCard() {
    CAppData* app = GetAppData();
    // Both the choice and the hold have to go, since either one alone keeps CardDecided true.
    // m_sdRoot is not touched here; the next fill or scan sets it.
    app->m_chosenCard[0] = 0;
    app->m_cardHeld = false;
    app->m_heldCard = CardTarget{};
}

int FillDriveList() {
    CAppData* app = GetAppData();
    int count = CollectRemovableDrives(&app->m_driveList);
    if (CardDecided(app)) {
        if (const DRIVE_ITEM* d = ListedCard(app)) {
            if (strcmp(app->m_sdRoot, d->root) != 0) CopyUtf8Bounded(app->m_sdRoot, d->root, sizeof app->m_sdRoot - 1);
        } else {
            ForgetCardRoot(app);
        }
    } else if (count == 1) {
        // A lone drive is taken even without a version file on it. With two or more drives no
        // branch runs and the earlier root stays.
        CopyUtf8Bounded(app->m_sdRoot, app->m_driveList.GetDrive(0)->root, sizeof app->m_sdRoot - 1);
    } else if (count == 0) {
        ForgetCardRoot(app);
    }
    return count;
}

int ScanRemovableDrives(char* cardRoot, size_t size) {
    CAppData* app = GetAppData();
    int count = CollectRemovableDrives(&app->m_driveList);
    // Points into the drive list's records, so it is copied out below before anything refills the
    // list.
    const char* chosen = "";
    if (CardDecided(app)) {
        // The card held, not a drive that looks more like a card.
        if (const DRIVE_ITEM* d = ListedCard(app)) chosen = d->root;
    } else {
        for (int i = 0; i < count; ++i) {
            const char* root = app->m_driveList.GetDrive(i)->root;
            if (HoldsVersionFile(root)) {
                chosen = root;
                break;
            }
        }
        // No drive carries the version file, so the first in letter order stands in for it.
        if (!chosen[0] && count > 0) chosen = app->m_driveList.GetDrive(0)->root;
    }
    // Only the root is emptied here; the version texts that FillDriveList would clear as well are
    // kept. A root that was found goes to the caller's buffer and is not stored in m_sdRoot.
    if (!chosen[0]) app->m_sdRoot[0] = 0;
    if (cardRoot && size > 0) CopyUtf8Bounded(cardRoot, chosen, size - 1);
    return count;
}

int CardDriveRow(const UILIST* list) {
    const int rows = list ? list->GetRowCount() : 0;
    if (rows <= 0) return -1;
    const char* saved = GetAppData()->m_setting.installRoot;
    int savedRow = -1, markedRow = -1;
    for (int i = 0; i < rows; ++i) {
        char root[16];
        if (!GetDriveRowRoot(list, i, root, sizeof root)) continue;
        const bool isSaved = IsSameDriveRoot(root, saved);
        const bool marked = HoldsVersionFile(root);
        // Saved and marked is the best possible row, so the search ends at once. Otherwise the
        // whole list is read: with a saved but unmarked row 0 and marked rows 1 and 2, the result
        // is 1.
        if (isSaved && marked) return i;
        if (isSaved) savedRow = i;
        if (marked && markedRow < 0) markedRow = i;
    }
    if (markedRow >= 0) return markedRow;
    return savedRow >= 0 ? savedRow : 0;
}

int AddDriveRows(UILIST* list) {
    if (!list) return 0;
    // Old rows go first, so calling this on every refill does not pile up duplicates.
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
    // Emptied before the row is looked up, so a missing row leaves "" rather than old text.
    out[0] = 0;
    if (!list) return 0;
    const UILIST_ROW* r = list->GetRow(row);
    if (!r || !r->text[1]) return 0;
    CopyUtf8Bounded(out, r->text[1], size - 1);
    return 1;
}
