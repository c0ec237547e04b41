/*
 * Reads two kinds of binary record file into memory and answers lookups on the records. Both
 * loaders hand their header, their array and a small decoding callback to one shared routine,
 * which reads the header, then record after record, and stops at the first failure. One list is
 * searched from front to back; the other also offers a binary search for a run of paths with a
 * common prefix, which a caller can then step through with an index of its own. A new load or a
 * reset empties the list first, so item pointers should not be kept across either.
 */
#include "transfer/table_lists.h"

#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "transfer/legacy_context.h"

namespace {

// A null text becomes an empty string, and an empty string is found in any path, so the two
// FindItemContaining methods then return the first record, if there is one.
std::string Upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = plat::AsciiUpper(c);
    return s;
}

// The comparison ends at the terminator of a text shorter than the prefix, so such a text simply
// does not match.
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Reads exactly n bytes; false on a short read or an error (*error tells which).
bool ReadExactly(plat::File& file, BYTE* out, size_t n, bool* error) {
    size_t got = 0;
    while (got < n) {
        // A read may deliver fewer bytes than asked for, so the loop goes on from where the last
        // one ended.
        int64_t r = file.read(out + got, n - got);
        if (r < 0) {
            *error = true;
            return false;
        }
        // Zero means the end of the file. *error is left alone here, so the caller must have set
        // it to false beforehand.
        if (r == 0) return false;
        got += (size_t)r;
    }
    return true;
}

// A list file: the header into *header, then count records of `size` bytes, each
// through `add`. The items are emptied first.
template <typename Add>
int LoadList(const char* path, const char* kind, const char* totalText, TBL_HEADER* header, CItemPtrArray* items,
             size_t size, Add add) {
    // Clearing comes before the path check, so a missing or unopenable file leaves an empty list
    // and not the previous one.
    std::memset(header, 0, sizeof *header);
    items->removeAll();
    if (!path || !*path) return 0;
    plat::File file;
    if (!file.open(path, plat::kAccessRead, plat::kOpenExisting)) return 0;
    BYTE head[kTblHeaderSize];
    bool error = false;
    if (!ReadExactly(file, head, sizeof head, &error)) {
        LegacyLog(true, "[%s][ERR] Read %s [%u]", kind, path, (unsigned)plat::GetLastError());
        return 0;
    }
    ReadTblHeader(head, header);
    // The count stays in the header even when loading fails later, so it can exceed the number of
    // records held; loops must go by GetCount().
    if (header->count < 0) {
        DebugLog("[%s] %s: a damaged header (count %d)", kind, path, header->count);
        return 0;
    }
    LegacyLog(true, "%s : %d", totalText, header->count);
    // One buffer serves all the records, so `add` must decode what it needs before it returns.
    std::string record(size, '\0');
    // A read error ends the reading at once, as the end of the file does, and neither
    // is a loaded list: 0, with the records read before it kept.
    for (int i = 0; i < header->count; ++i) {
        if (!ReadExactly(file, (BYTE*)&record[0], size, &error)) {
            DebugLog("[%s] %s: %s after %d of %d records", kind, path, error ? "a read error" : "the file ends", i,
                     header->count);
            return 0;
        }
        if (!add((const BYTE*)record.data())) {
            DebugLog("[%s] %s: no memory for record %d", kind, path, i);
            return 0;
        }
    }
    return 1;
}

}  // namespace

// ---- tbl --------------------------------------------------------------------------

tbl::tbl() {
    std::memset(&m_header, 0, sizeof m_header);
    // This is the size of the decoded struct. The size of a record in the file is
    // kFileListItemSize, which LoadFileList passes separately.
    m_items.init(sizeof(FILE_LIST_ITEM), 100);
}

void tbl::Reset() {
    std::memset(&m_header, 0, sizeof m_header);
    m_items.removeAll();
}

int tbl::LoadFileList(const char* path) {
    return LoadList(path, "tbl::LoadFileList", ".TBL TOTAL", &m_header, &m_items, kFileListItemSize,
                    [&](const BYTE* bytes) {
                        FILE_LIST_ITEM item;
                        ReadFileListItem(bytes, &item);
                        LegacyLog(false, "[tbl::LoadFileList] %s", item.localPath);
                        return m_items.add(&item) != 0;
                    });
}

FILE_LIST_ITEM* tbl::FindItem(const char* text) const {
    if (!text) return nullptr;
    for (int i = 0; i < GetCount(); ++i)
        if (plat::AsciiEqualsNoCase(GetItem(i)->localPath, text)) return GetItem(i);
    return nullptr;
}

FILE_LIST_ITEM* tbl::FindItemContaining(const char* text) const {
    const std::string wanted = Upper(text);
    for (int i = 0; i < GetCount(); ++i)
        if (Upper(GetItem(i)->localPath).find(wanted) != std::string::npos) return GetItem(i);
    return nullptr;
}

// ---- CExtFileList -----------------------------------------------------------------

CExtFileList::CExtFileList() {
    std::memset(&m_header, 0, sizeof m_header);
    m_items.init(sizeof(SCAN_FILE_ITEM), 500);
}

void CExtFileList::Reset() {
    std::memset(&m_header, 0, sizeof m_header);
    m_items.removeAll();
}

int CExtFileList::LoadExtFileList(const char* path) {
    return LoadList(path, "CExtFileList::LoadExtFileList", ".EXT TOTAL", &m_header, &m_items, kScanFileItemSize,
                    [&](const BYTE* bytes) {
                        SCAN_FILE_ITEM item;
                        ReadScanFileItem(bytes, &item);
                        return m_items.add(&item) != 0;
                    });
}

int CExtFileList::LoadSingleFile(const char* path) {
    std::memset(&m_header, 0, sizeof m_header);
    m_items.removeAll();
    if (!path || !*path) return 0;
    plat::DirSearch search;
    plat::FindData found;
    // A mask in the path would find some other file.
    if (std::strpbrk(path, "*?") || !search.first(path, &found) || (found.attributes & plat::kAttrDirectory)) {
        DebugLog("[CExtFileList::LoadSingleFile] no file at %s", path);
        return 0;
    }
    // For "E:\data\map.bin" the cut is 7, which gives the root "E:\data" and, with the found name
    // "map.bin", the record path "/MAP.BIN". Without a separator the root stays empty.
    const size_t cut = std::string(path).find_last_of("\\/");
    const size_t folderLength = cut == std::string::npos ? 0 : cut;
    SCAN_FILE_ITEM item;
    std::memset(&item, 0, sizeof item);
    const std::string rel = "/" + Upper(found.name.c_str());
    // Using >= keeps one byte free for the terminator. The root's terminator comes from the memset
    // above, since only folderLength bytes are copied; the record path brings its own.
    if (folderLength >= sizeof m_header.rootPath || rel.size() >= sizeof item.path) {
        DebugLog("[CExtFileList::LoadSingleFile] path too long: %s", path);
        return 0;
    }
    std::memcpy(m_header.rootPath, path, folderLength);
    std::memcpy(item.path, rel.c_str(), rel.size() + 1);
    item.writeTime = found.lastWriteTime;
    item.size = (DWORD)found.size;
    if (!m_items.add(&item)) return 0;
    // Set only once the record is in the array, so a failed add leaves the count at 0.
    m_header.count = 1;
    LegacyLog(true, ".EXT TOTAL : %d", m_header.count);
    return 1;
}

// Case matters here, unlike in tbl::FindItem. After LoadSingleFile the text must be in upper case
// and start with '/'.
SCAN_FILE_ITEM* CExtFileList::FindItem(const char* text) const {
    if (!text) return nullptr;
    for (int i = 0; i < GetCount(); ++i)
        if (std::strcmp(GetItem(i)->path, text) == 0) return GetItem(i);
    return nullptr;
}

SCAN_FILE_ITEM* CExtFileList::FindItemContaining(const char* text) const {
    const std::string wanted = Upper(text);
    for (int i = 0; i < GetCount(); ++i)
        if (Upper(GetItem(i)->path).find(wanted) != std::string::npos) return GetItem(i);
    return nullptr;
}

int CExtFileList::FindFirstWithPrefix(const char* prefix) const {
    if (!prefix) return -1;
    // The first record not ordered before the prefix; the run starts there when any
    // record begins with it.
    int lo = 0, hi = GetCount();
    // Needs the records in strcmp order. With "/A/1", "/B/1", "/B/2", "/C/1" and the prefix "/B/",
    // mid is 2, then 1, then 0; the first two lower hi to 1, the last raises lo to 1, and 1 is
    // returned.
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (std::strcmp(GetItem(mid)->path, prefix) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals the count when all records sort before the prefix, so the bound is tested before
    // the item is fetched.
    return lo < GetCount() && StartsWith(GetItem(lo)->path, prefix) ? lo : -1;
}

SCAN_FILE_ITEM* CExtFileList::FindInGroup(const char* prefix, const char* path) const {
    if (!path) return nullptr;
    // A null prefix also ends here, because the search returns -1 for it.
    int i = FindFirstWithPrefix(prefix);
    if (i < 0) return nullptr;
    for (; i < GetCount() && StartsWith(GetItem(i)->path, prefix); ++i)
        if (std::strcmp(GetItem(i)->path, path) == 0) return GetItem(i);
    return nullptr;
}

SCAN_FILE_ITEM* CExtFileList::NextInGroup(int* index, const char* prefix, char* path, size_t pathSize) const {
    // Start *index with the result of FindFirstWithPrefix; its -1 is turned away here, so it needs
    // no check of its own. On a NULL return the index is unchanged.
    if (!index || !prefix || *index < 0 || *index >= GetCount()) return nullptr;
    SCAN_FILE_ITEM* item = GetItem(*index);
    if (!StartsWith(item->path, prefix)) return nullptr;
    // A pathSize of 0 is excluded first, because pathSize - 1 would wrap round to a huge bound.
    if (path && pathSize > 0) CopyUtf8Bounded(path, item->path, pathSize - 1);
    ++*index;
    return item;
}
