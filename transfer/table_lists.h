#pragma once
// The two binary file lists of the older install path: a .TBL file (a header and
// FILE_LIST_ITEM records) and a .EXT file (a header and SCAN_FILE_ITEM records sorted
// by relative path). Layouts in legacy_records.h.
//
// A damaged file (a short header, a negative count, fewer records than the count,
// a read error) loads as failure (0) with a debug line; the records read before the
// damage stay in the list. Records are appended one by one, so a huge count never
// makes a huge allocation.
#include "base/item_array.h"
#include "transfer/legacy_records.h"

class tbl {
public:
    tbl();
    tbl(const tbl&) = delete;
    tbl& operator=(const tbl&) = delete;

    void Reset();
    // 1 when the header and every record were read.
    int LoadFileList(const char* path);
    const TBL_HEADER* GetHeader() const { return &m_header; }
    int GetCount() const { return m_items.getCount(); }
    FILE_LIST_ITEM* GetItem(int index) const { return static_cast<FILE_LIST_ITEM*>(m_items.getAt(index)); }
    // The first record whose second path equals the text without regard to ASCII case.
    FILE_LIST_ITEM* FindItem(const char* text) const;
    // The first record whose second path, upper-cased, holds the text upper-cased.
    FILE_LIST_ITEM* FindItemContaining(const char* text) const;

private:
    TBL_HEADER m_header;
    CItemPtrArray m_items;
};

class CExtFileList {
public:
    CExtFileList();
    CExtFileList(const CExtFileList&) = delete;
    CExtFileList& operator=(const CExtFileList&) = delete;

    void Reset();
    int LoadExtFileList(const char* path);
    // The list of one file instead of a .EXT file: the header's root is the file's
    // folder and its one record the file's name (upper case, after a '/'), write time
    // and size. 0, and an empty list, when the path names no file.
    int LoadSingleFile(const char* path);
    const TBL_HEADER* GetHeader() const { return &m_header; }
    int GetCount() const { return m_items.getCount(); }
    SCAN_FILE_ITEM* GetItem(int index) const { return static_cast<SCAN_FILE_ITEM*>(m_items.getAt(index)); }
    // The record whose relative path equals the text exactly.
    SCAN_FILE_ITEM* FindItem(const char* text) const;
    SCAN_FILE_ITEM* FindItemContaining(const char* text) const;
    // The index of the first record whose path begins with the prefix (a search in
    // the sorted records), or -1.
    int FindFirstWithPrefix(const char* prefix) const;
    // Within the run of records that begin with the prefix: the one whose path
    // equals `path` exactly, else NULL.
    SCAN_FILE_ITEM* FindInGroup(const char* prefix, const char* path) const;
    // The record at *index when it begins with the prefix: its path is copied into
    // path (pathSize bytes, when given) and *index advances. NULL at the run's end.
    SCAN_FILE_ITEM* NextInGroup(int* index, const char* prefix, char* path, size_t pathSize) const;

private:
    TBL_HEADER m_header;
    CItemPtrArray m_items;
};
