/*
 * Turns the machine's volumes into display records and keeps them in a growing table.
 * CollectRemovableDrives tries one letter after another, MakeDriveItem checks a drive and writes
 * its texts, and AddDrive stores a copy, so the caller's record can be a reused local. Pointers
 * from GetDrive lead to the stored records and must be fetched again once the list is emptied or
 * refilled.
 */
#include "app/state/drive_list.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/file_helpers.h"
#include "base/text_bounds.h"
#include "platform/volumes.h"

namespace {

constexpr int kDriveGrowStep = 30;

template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    CopyUtf8Bounded(field, text ? text : "", N - 1);
}

}  // namespace

CDriveList::CDriveList() : m_table((int)sizeof(DRIVE_ITEM), kDriveGrowStep) {}

CDriveList::~CDriveList() { FreeDriveList(); }

int CDriveList::AddDrive(const DRIVE_ITEM* item) {
    if (!item) return 0;
    // A table without capacity is set up here first, with the same record size and growth step as
    // in the constructor.
    if (m_table.getCapacity() == 0 && !m_table.init((int)sizeof(DRIVE_ITEM), kDriveGrowStep)) return 0;
    // A record from outside may lack a terminator somewhere: the stored one has all.
    DRIVE_ITEM copy = *item;
    copy.root[sizeof copy.root - 1] = 0;
    copy.label[sizeof copy.label - 1] = 0;
    copy.total[sizeof copy.total - 1] = 0;
    copy.free[sizeof copy.free - 1] = 0;
    copy.display[sizeof copy.display - 1] = 0;
    return m_table.add(&copy);
}

int CDriveList::AddDriveTexts(const char* root, const char* label, const char* total, const char* free,
                              const char* display) {
    DRIVE_ITEM item;
    // The whole record is copied into the table, so the bytes behind each terminator are zeroed
    // too.
    std::memset(&item, 0, sizeof item);
    CopyField(item.root, root);
    CopyField(item.label, label);
    CopyField(item.total, total);
    CopyField(item.free, free);
    CopyField(item.display, display);
    return AddDrive(&item);
}

void CDriveList::ClearDriveList() { m_table.removeAll(); }

DRIVE_ITEM* CDriveList::GetDrive(int index) const { return static_cast<DRIVE_ITEM*>(m_table.getAt(index)); }

void CDriveList::FreeDriveList() { m_table.freeAll(); }

void FormatDriveSize(double bytes, char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    // Zero and negative sizes count as 0 and give "0.00 GB".
    double mib = bytes > 0 ? bytes / 1048576.0 : 0.0;
    // The count of whole mebibytes is a 32-bit number; a bigger drive shows its cap
    // rather than an undefined conversion.
    int32_t whole = mib >= (double)INT32_MAX ? INT32_MAX : (int32_t)mib;
    // 32000000000 bytes are 30517.58 MiB, cut to 30517, and 30517 / 1024 prints as "29.80 GB".
    snprintf(out, outSize, "%.2f GB", (double)whole / 1024.0);
}

int MakeDriveItem(const char* root, DRIVE_ITEM* out) {
    if (!out) return 0;
    // Cleared before the first check, so each early return below leaves an empty record.
    std::memset(out, 0, sizeof *out);
    if (!root || !root[0] || root[1] != ':') return 0;
    if (!IsRemovableDrive(root)) return 0;
    double totalBytes = 0, freeBytes = 0;
    if (!GetDiskSpace(root, &totalBytes, &freeBytes)) return 0;
    plat::VolumeInfo volume;
    if (!plat::GetVolume(root[0], &volume) || !volume.media) return 0;

    // The root is rebuilt from the letter in the volume table, not copied from the caller's text.
    char letterRoot[4] = {volume.letter, ':', '\\', 0};
    CopyField(out->root, letterRoot);
    CopyField(out->label, volume.label.c_str());
    FormatDriveSize(totalBytes, out->total, sizeof out->total);
    FormatDriveSize(freeBytes, out->free, sizeof out->free);
    // Fits: 3 + 259 + 2 × 15 + 8 bytes of frame, under the 311 the field holds.
    snprintf(out->display, sizeof out->display, "%s [%s] - %s / %s", out->root, out->label, out->free,
             out->total);
    return 1;
}

int CollectRemovableDrives(CDriveList* list) {
    if (!list) return 0;
    list->ClearDriveList();
    int count = 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        char root[4] = {letter, ':', '\\', 0};
        DRIVE_ITEM item;
        if (MakeDriveItem(root, &item) && list->AddDrive(&item)) ++count;
    }
    return count;
}
