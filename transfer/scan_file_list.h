#pragma once
// The files found under a folder, each with its path relative to the scanned root
// (upper case, '/' separators, starting with '/'), write time and size.
#include "base/item_array.h"
#include "platform/files.h"
#include "transfer/legacy_records.h"

class CScanFileList {
public:
    CScanFileList();
    CScanFileList(const CScanFileList&) = delete;
    CScanFileList& operator=(const CScanFileList&) = delete;

    // Forgets the root and the items.
    void Reset();
    // Adds every file below the folder (hidden and system entries, and folders whose
    // name begins with '.', left out). The first scan sets the root. 0 when the
    // folder cannot be searched or is too long to be a root (129 bytes), else 1.
    int ScanFolder(const char* folder);
    // Adds one file found in `folder` (a folder at or below the root). 0 when its
    // relative path would not fit 259 bytes.
    int AddItem(const char* folder, const plat::FindData& found);
    // The item whose path equals the text (one leading separator dropped on both
    // sides) without regard to ASCII case.
    SCAN_FILE_ITEM* FindItem(const char* path) const;
    int GetCount() const { return m_items.getCount(); }
    SCAN_FILE_ITEM* GetItem(int index) const { return static_cast<SCAN_FILE_ITEM*>(m_items.getAt(index)); }
    const char* GetRoot() const { return m_root; }

private:
    char m_root[130];
    CItemPtrArray m_items;
};
