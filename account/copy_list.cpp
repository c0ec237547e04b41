/*
 * Turns the first folder scan into the records the copy thread works through and the rows the user
 * sees. GetCopyPaths hands out the one shared pair of folders, which must be set before
 * LoadCopyExtList or FillCopyList runs, since both read it. FillCopyList checks each scanned path,
 * measures the file on disk and adds record, row and byte count together.
 */
#include "account/copy_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "account/legacy_lists.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/text_bounds.h"
#include "transfer/download_list.h"
#include "transfer/path_check.h"

namespace {

COPY_PATHS g_paths{};

constexpr uint64_t kKiB = 1024, kMiB = 1024 * 1024, kGiB = 1024 * 1024 * 1024;

}  // namespace

COPY_PATHS* GetCopyPaths() { return &g_paths; }
void ResetCopyPathsForTesting() { std::memset(&g_paths, 0, sizeof g_paths); }

// Examples: 1023 gives "1023Byte", 1536 gives "1.500KB" and 1572864 gives "1.500MB". The cast to
// int is reached only below 1024, so it cannot overflow.
void FormatCopySizeText(uint64_t size, char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    if (size < kKiB)
        std::snprintf(out, outSize, "%dByte", (int)size);
    else if (size < kMiB)
        std::snprintf(out, outSize, "%.3fKB", (double)size / kKiB);
    else if (size < kGiB)
        std::snprintf(out, outSize, "%.3fMB", (double)size / kMiB);
    else
        out[0] = 0;
}

int ListCtrlInsertItem(plat::ui::ListView* list, const char* text, const char* column1, const char* column2,
                       intptr_t data) {
    if (!list) return -1;
    const int row = list->AppendRow(text, data);
    if (row < 0) return row;
    // Empty texts are skipped, so a file of 1 GiB or more, which has no size text, leaves its size
    // cell unset.
    if (column1 && column1[0]) list->SetCell(row, 1, column1);
    if (column2 && column2[0]) list->SetCell(row, 2, column2);
    return row;
}

int LoadCopyExtList(const char* cardRoot) {
    std::string folder = g_paths.cardFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    char path[520] = {};
    // The length test keeps the copy below, with its terminator, inside path.
    const bool named = cardRoot && cardRoot[0] && !folder.empty() && std::strlen(cardRoot) < sizeof path;
    if (named) std::memcpy(path, cardRoot, std::strlen(cardRoot) + 1);
    // With the root "E:\" and the folder "SET/" the trimmed name gives "E:\SET.EXT"; an untrimmed
    // separator would put ".EXT" inside the folder.
    if (!named || JoinPath(path, (folder + ".EXT").c_str()) < 0) {
        LoadExtList(nullptr);   // no list of another set stays behind
        return 0;
    }
    ReplaceChar(path, '/', '\\');
    return LoadExtList(path);
}

int FillCopyList(CItemPtrArray* list, plat::ui::ListView* rows, uint64_t* total) {
    if (total) *total = 0;
    if (!list) return 0;
    list->removeAll();
    if (rows) rows->DeleteAllRows();
    const COPY_PATHS& paths = g_paths;
    std::string folder = paths.cardFolder;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const CScanFileList& scanned = GetLegacyLists()->scanLists[0];
    for (int i = 0; i < scanned.GetCount(); ++i) {
        const SCAN_FILE_ITEM* item = scanned.GetItem(i);
        if (!item || !item->path[0]) continue;
        const SCAN_FILE_ITEM* found = scanned.FindItem(item->path);
        // Skipped entries get no record, no row and no bytes in the total, so the three stay in
        // step.
        if (!found) continue;
        // The card folder and the relative path, checked as one path below the folders.
        // (Scanned paths start with '/'.)
        const std::string joined = folder.empty() ? std::string(found->path) : folder + found->path;
        std::string checked;
        const int why = CheckListPath(joined, &checked);
        if (why != kPathOk) {
            LogPrint("[copy list] %s refused (%s)", PrintablePath(joined).c_str(), PathCheckReason(why));
            DebugLog("[copy list] %s refused (%s)", PrintablePath(joined).c_str(), PathCheckReason(why));
            continue;
        }
        FILE_LIST_ITEM entry;
        std::memset(&entry, 0, sizeof entry);
        // Leading separators go, so the local path is relative and can be joined below a root:
        // "SET/a/b.bin" becomes "SET\a\b.bin".
        size_t at = 0;
        while (at < checked.size() && (checked[at] == '/' || checked[at] == '\\')) ++at;
        CopyUtf8Field(entry.localPath, checked.c_str() + at);
        ReplaceChar(entry.localPath, '/', '\\');
        // Reads as many bytes as path holds, so localPath must never be declared smaller than
        // path.
        std::memcpy(entry.path, entry.localPath, sizeof entry.path);
        entry.writeTime = found->writeTime;
        char source[520];
        CopyUtf8Field(source, paths.installPath);
        if (JoinPath(source, entry.localPath) < 0) continue;
        ReplaceChar(source, '/', '\\');
        // Measured on disk now, below the install path; the progress total is built from these
        // sizes.
        entry.size = GetFileSizeByFind(source);
        if (!list->add(&entry)) break;
        char sizeText[32];
        FormatCopySizeText(entry.size, sizeText, sizeof sizeText);
        // The row's number is the index of the record just added, which links row and record.
        ListCtrlInsertItem(rows, entry.localPath, sizeText, "대기중", list->getCount() - 1);
        if (total) *total += entry.size;
    }
    return list->getCount();
}
