/*
 * Walks a folder tree depth first and keeps one record for each file accepted. The first folder
 * that can be searched becomes the root, and subfolders go through ScanFolder again with their
 * full path, so AddItem can cut the root off by its length alone. The root stays until Reset:
 * without that call, files of another tree would get wrong relative paths.
 */
#include "transfer/scan_file_list.h"

#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "transfer/legacy_paths.h"

namespace {

// Separators inside the text stay as they are: "\map/a.bin" and "/MAP/A.BIN" both become
// "MAP/A.BIN", but "map\a.bin" keeps its backslash and matches no stored path.
std::string UpperWithoutLeadingSep(const char* text) {
    if (*text == '/' || *text == '\\') ++text;
    std::string s(text, Utf8CutLength(text, std::strlen(text), 259));
    for (char& c : s) c = plat::AsciiUpper(c);
    return s;
}

}  // namespace

CScanFileList::CScanFileList() {
    m_root[0] = 0;
    m_items.init(sizeof(SCAN_FILE_ITEM), 500);
}

void CScanFileList::Reset() {
    m_root[0] = 0;
    m_items.removeAll();
}

int CScanFileList::ScanFolder(const char* folderText) {
    const std::string folder = SearchFolder(folderText);
    plat::DirSearch search;
    plat::FindData found;
    if (!search.first(SearchMask(folder).c_str(), &found)) return 0;
    if (!m_root[0]) {
        // A root cut short would give every item a wrong relative path.
        if (folder.size() > sizeof m_root - 1) {
            DebugLog("[CScanFileList] the folder is too long to be a root: %s", folder.c_str());
            return 0;
        }
        std::memcpy(m_root, folder.c_str(), folder.size() + 1);
    }
    do {
        // In a do-while loop, continue still evaluates search.next, so a skipped entry does not
        // stall the walk.
        if (found.attributes & (plat::kAttrHidden | plat::kAttrSystem)) continue;
        if (found.attributes & plat::kAttrDirectory) {
            // The test for '.' also stops "." and "..", which would recurse without end. The
            // result is dropped, so a subfolder that cannot be searched does not end the scan.
            if (found.name[0] != '.') ScanFolder((folder + "/" + found.name).c_str());
        } else if (!(found.attributes & plat::kAttrReparsePoint)) {
            AddItem(folder.c_str(), found);
        }
    } while (search.next(&found));
    return 1;
}

int CScanFileList::AddItem(const char* folder, const plat::FindData& found) {
    std::string f = ForwardSlashes(folder);
    const size_t rootLength = std::strlen(m_root);
    // With the root "E:/CARD", the folder "E:/CARD/MAP" leaves "/MAP"; the root itself leaves "",
    // which becomes "/" below.
    std::string rel = f.size() > rootLength ? f.substr(rootLength) : "";
    if (rel.empty() || rel.back() != '/') rel += "/";
    rel += ForwardSlashes(found.name.c_str());
    if (rel[0] != '/') rel = "/" + rel;
    SCAN_FILE_ITEM item;
    std::memset(&item, 0, sizeof item);
    // A path cut short would name another file.
    if (rel.size() > sizeof item.path - 1) {
        DebugLog("[CScanFileList] path too long, left out: %s", rel.c_str());
        return 0;
    }
    // Only ASCII letters change, one byte for one, so the length checked above still holds.
    for (char& c : rel) c = plat::AsciiUpper(c);
    std::memcpy(item.path, rel.c_str(), rel.size() + 1);
    item.writeTime = found.lastWriteTime;
    item.size = (DWORD)found.size;
    return m_items.add(&item) ? 1 : 0;
}

SCAN_FILE_ITEM* CScanFileList::FindItem(const char* path) const {
    if (!path) return nullptr;
    const std::string wanted = UpperWithoutLeadingSep(path);
    for (int i = 0; i < GetCount(); ++i)
        if (UpperWithoutLeadingSep(GetItem(i)->path) == wanted) return GetItem(i);
    return nullptr;
}
