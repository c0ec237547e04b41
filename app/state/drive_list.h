#pragma once
// The removable drives the drive scan found: one plain record per drive, copied
// whole into the list. UI thread.
#include "base/item_array.h"

// One removable drive. Texts are zero-terminated and cut to their fields.
struct DRIVE_ITEM {
    char root[4];       // "E:\"
    char label[260];
    char total[16];     // "%.2f GB"
    char free[16];
    char display[312];  // "E:\ [LABEL] - free / total"
};
static_assert(sizeof(DRIVE_ITEM) == 608, "DRIVE_ITEM is copied whole as 608 bytes");

class CDriveList {
public:
    CDriveList();
    ~CDriveList();
    CDriveList(const CDriveList&) = delete;
    CDriveList& operator=(const CDriveList&) = delete;

    // Appends a copy of the record: 1, or 0 when the table cannot grow.
    int AddDrive(const DRIVE_ITEM* item);
    // Builds the record from five texts, each cut to its field.
    int AddDriveTexts(const char* root, const char* label, const char* total, const char* free,
                      const char* display);
    // Empties the list; the record buffers are kept.
    void ClearDriveList();
    int GetCount() const { return m_table.getCount(); }
    DRIVE_ITEM* GetDrive(int index) const;
    // Releases the records and the table.
    void FreeDriveList();

private:
    CItemPtrArray m_table;
};

// Size text of the drive list: whole mebibytes (as a 32-bit count) over 1024.
void FormatDriveSize(double bytes, char* out, size_t outSize);

// Fills the record of the drive at `root` ("E:\"): 1 when it is a removable drive
// whose sizes and label can be read (so a reader without a card is not taken),
// else 0 with the record cleared.
int MakeDriveItem(const char* root, DRIVE_ITEM* out);

// Empties the list and adds every removable drive from C: to Z: in letter order.
// Returns how many were added.
int CollectRemovableDrives(CDriveList* list);
