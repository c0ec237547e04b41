#pragma once
// The Etc list of an install set: a text file of key lines ("SERVER=", "INSTALL=",
// "FILECNT=") in which each of the FILECNT entries is a text line followed directly
// by its 36 attribute bytes (legacy_records.h). "//" and ';' start comments on a
// key line. A load logs each line and entry up to a bound and no blank line; what it
// left out is told in one summary line.
#include <cstddef>
#include <string>

#include "base/item_array.h"
#include "transfer/download_list.h"
#include "transfer/legacy_records.h"

class Etc {
public:
    Etc();
    Etc(const Etc&) = delete;
    Etc& operator=(const Etc&) = delete;

    void Reset();
    // Reads the list file into the items (emptied first). 0 when the path is empty or
    // too long, the file cannot be read, or it is damaged (a FILECNT beyond the bytes
    // present, an entry cut short); the entries read before the damage stay.
    int LoadFileList(const char* listPath, int local);
    // Loads the stored list file again, now against the installed copies; true when
    // the list holds items.
    bool ReloadFileList();
    // Adds one entry. With `local` the item's second path is the application's list
    // root joined with the install root and the path; otherwise the entry is left out
    // (0) when the installed copy below the install root (`install`) or the car's
    // download folder has the listed write time and size.
    int AddListItem(const char* path, const FILE_ATTRIBUTE_DATA& attributes, int local, int install);
    // The first item whose second path equals the path without regard to ASCII case.
    FILE_LIST_ITEM* FindItem(const char* path) const;
    int GetCount() const { return m_items.getCount(); }
    FILE_LIST_ITEM* GetItem(int index) const { return static_cast<FILE_LIST_ITEM*>(m_items.getAt(index)); }
    CItemPtrArray* GetList() { return &m_items; }
    const char* GetServerRoot() const { return m_serverRoot; }
    const char* GetInstallRoot() const { return m_installRoot; }

private:
    struct ListReader;
    int ReadLines(ListReader& in, int local);
    // True when one more detail line of the running load may be logged.
    bool LogDetail();

    char m_serverRoot[260];
    char m_installRoot[260];
    char m_listPath[260];
    int m_loaded;
    int m_local;
    bool m_loading = false;
    size_t m_detailLeft = 0;
    size_t m_blankLines = 0;
    size_t m_unlogged = 0;
    CItemPtrArray m_items;
};
