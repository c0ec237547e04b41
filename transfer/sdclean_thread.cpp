// The card clean-up thread: the old update on the card is sized, and deleted when the
// card's free space and the old update together hold the new one.
#include <cstdio>
#include <string>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/folder_tree.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/volumes.h"
#include "transfer/card_threads.h"
#include "transfer/download_list.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

// Deeper trees than this are not a card's: the walk stops there.
constexpr int kMaxDepth = 64;

void AddPathSize(const std::string& pattern, uint64_t* total, int depth) {
    if (depth > kMaxDepth) return;
    plat::DirSearch search;
    plat::FindData data;
    if (!search.first(pattern.c_str(), &data)) return;
    const size_t sep = pattern.find_last_of("\\/");
    const std::string folder = sep == std::string::npos ? std::string() : pattern.substr(0, sep + 1);
    do {
        if (data.name == "." || data.name == "..") continue;
        if (data.attributes & plat::kAttrReparsePoint) continue;   // a link holds nothing of the card's
        if (data.attributes & plat::kAttrDirectory)
            AddPathSize(folder + data.name + "\\*.*", total, depth + 1);
        else
            *total += data.size;
    } while (search.next(&data));
}

}  // namespace

void GetPathSize(const char* path, uint64_t* total) {
    if (!path || !path[0] || !total) return;
    AddPathSize(path, total, 0);
}

uint64_t SizeOldUpdate(CDownloadFileList* list, const char* cardRoot, bool log) {
    if (!list) return 0;
    list->FillCardDeletePaths(cardRoot);
    uint64_t reserved = 0;
    for (const std::string& path : list->m_setSDcardPathDel) {
        if (!isFileExist(path.c_str())) continue;
        uint64_t size = 0;
        GetPathSize(path.c_str(), &size);
        if (log) {
            LogPrint("  >> Reserved SDcard DirectoryPath : [%s], DirectorySize : %llu", path.c_str(),
                     (unsigned long long)size);
            DebugLog("  >> Reserved SDcard DirectoryPath : [%s], DirectorySize : %llu", path.c_str(),
                     (unsigned long long)size);
        }
        reserved += size;
    }
    if (log) {
        LogPrint("  >> SDcard uSDcardFileSizeTotal: %llu", (unsigned long long)reserved);
        DebugLog("  >> SDcard uSDcardFileSizeTotal: %llu", (unsigned long long)reserved);
    }
    return reserved;
}

namespace {

// Deletes the old update from the card as it was checked (its letter pinned to it by
// the caller): the card is looked at again right before the first deletion (the mark)
// and before each old path.
int DeleteOldUpdate(const CardTarget& card, CDownloadFileList* list) {
    if (!IsSameCard(card)) {
        LogPrint("[thread_SDcardDelete][ERR] %s is no longer the card that was checked: nothing is deleted", card.root);
        return kSdCleanNotACard;
    }
    if (!UnmarkCard(card)) {
        // Nothing goes while the card still says it holds an update.
        LogPrint("[thread_SDcardDelete][ERR] the version files stay on %s: nothing is deleted", card.root);
        return IsSameCard(card) ? kSdCleanDeleteFailed : kSdCleanNotACard;
    }
    int result = kSdCleanDone;
    for (const std::string& path : list->m_setSDcardPathDel) {
        if (!IsSameCard(card)) break;
        if (!isFileExist(path.c_str())) continue;
        // A file is deleted by the call too, though it reports no folder search.
        int r = DeleteFolderTree(path.c_str(), 1);
        if (r == kTreeDeleteFailed || isFileExist(path.c_str())) {
            LogPrint("[thread_SDcardDelete][ERR] %s not deleted (%d)", path.c_str(), r);
            result = kSdCleanDeleteFailed;
        }
    }
    // A card that changed on the way may have kept what looked deleted.
    if (!IsSameCard(card)) {
        LogPrint("[thread_SDcardDelete][ERR] %s changed during the clean-up", card.root);
        return kSdCleanNotACard;
    }
    return result;
}

}  // namespace

int CleanSdCard(const char* cardRoot, CDownloadFileList* list) {
    if (IsQuitRequested() || !list) {
        ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
        return 0;
    }
    int result = kSdCleanDone;
    CardTarget card;
    std::string why;
    int check = CheckCardForErase(cardRoot, &card, &why);
    if (check != kCardOk) {
        LogPrint("[thread_SDcardDelete] the card is not cleaned: %s", why.c_str());
        result = IsCardMissing(check) ? kSdCleanNoSpaceInfo : kSdCleanNotACard;
    } else {
        // From here on the card's letter reaches the card checked or nothing.
        plat::VolumePin pin(CardIdentity(card));
        // The paths come from the card just checked, not from the one of list time.
        const uint64_t reserved = SizeOldUpdate(list, card.root, true);
        uint64_t available = 0, total = 0, totalFree = 0;
        if (!IsSameCard(card)) {
            LogPrint("[thread_SDcardDelete][ERR] %s is no longer the card that was checked: nothing is deleted",
                     card.root);
            result = kSdCleanNotACard;
        } else if (!plat::GetDiskSpace(card.root, &available, &total, &totalFree)) {
            int err = (int)plat::GetLastError();
            LogPrint("DLG_CAR_INFO::CheckFreeDiskSpace 남은 디스크 용량을 얻지 못함, err : %d", err);
            DebugLog("DLG_CAR_INFO::CheckFreeDiskSpace 남은 디스크 용량을 얻지 못함, err : %d", err);
            result = kSdCleanNoSpaceInfo;
        } else {
            const unsigned long long used = total > available ? total - available : 0;
            LogPrint("  >> SDcard  GetDiskFreeSpaceEx :  %llu,  %llu,  %llu", (unsigned long long)available,
                     (unsigned long long)total, (unsigned long long)totalFree);
            DebugLog("  >> SDcard  GetDiskFreeSpaceEx :  %llu,  %llu,  %llu", (unsigned long long)available,
                     (unsigned long long)total, (unsigned long long)totalFree);
            LogPrint("  >> SDcard  UsedBytes :  %llu", used);
            DebugLog("  >> SDcard  UsedBytes :  %llu", used);
            if (available + reserved >= list->GetTotalSize()) {
                result = DeleteOldUpdate(card, list);
                if (result == kSdCleanDone) {
                    fputs("___LOG_SDDEL_END_\n", stderr);
                    FireSdCleanEvent(CARD_EVENT_CLEAN_DONE, 0);
                }
            } else {
                result = kSdCleanTooSmall;
            }
        }
    }
    ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, result);
    UiPostCarInfoState(kStateSdCleanEnd);
    UiCloseWaitPopup();
    return result;
}

int thread_SDcardDelete(const char* driveRoot) {
    TRANSFER_SESSION session;
    GetWorkerSession(&session);
    WipeTransferSession(&session);
    return CleanSdCard(driveRoot, session.downloadList);
}
