#include "transfer/legacy_copy.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/item_array.h"
#include "base/system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/time.h"
#include "transfer/card_threads.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_paths.h"
#include "transfer/path_check.h"
#include "transfer/retry_policy.h"
#include "transfer/table_lists.h"
#include "transfer/unzipper.h"

const char kInstallFailedText[] =
    "선택된 경로에 설치를 할 수 없습니다.\n[용량 부족, 이동식 디스크 불량 등]\n\n메모리카드의 경우 왼쪽의 "
    "쓰기방지탭을 확인해보시길 바랍니다.";
const char kInstallFailedCaption[] = "설치 실패";

namespace {

constexpr uint64_t kWholeCopyLimit = 10239;
constexpr size_t kChunk = 1048576;
constexpr DWORD kStopped = 31001;

std::atomic<DWORD> g_firstPauseMs{kLegacyCopyRetry.firstPauseMs};
std::atomic<DWORD> g_secondPauseMs{kLegacyCopyRetry.laterPauseMs};

// A stop asked for, or one already taken (state 3): either way nothing more is copied.
bool StopRequested() {
    int s = GetCopyState();
    if (s == COPY_STATE_CANCEL_REQUEST) SetCopyState(COPY_STATE_CANCELLED);
    return s == COPY_STATE_CANCEL_REQUEST || s == COPY_STATE_CANCELLED;
}

// Waits between tries; a stop or the quit flag ends the wait. False when stopped.
bool PauseUnlessStopped(DWORD ms) {
    const uint64_t end = plat::GetTickCount64() + ms;
    while (plat::GetTickCount64() < end) {
        if (StopRequested() || IsQuitRequested()) return false;
        plat::Sleep(20);
    }
    return !StopRequested();
}

// root + rel, when rel is a list path that stays below the root and the result fits.
bool JoinChecked(const char* root, const std::string& rel, std::string* out) {
    std::string checked;
    if (CheckListPath(rel, &checked) != kPathOk) return false;
    *out = JoinLegacyPath(root, checked);
    return out->size() <= 259;
}

// The run of a list worker: event 100, then per entry the quit and stop tests, event
// 300 (0, path) and `step`; event 200 at the end. The quit flag ends it at once
// (state 3, event 500); a stop leaves the list with last error 31001.
template <typename Step>
int WalkList(THREAD_PARAM* param, Step step) {
    if (IsQuitRequested() || !param || !param->list || param->list->getCount() == 0) {
        ClearWorkerSlot(WORKER_SLOT_COPY);
        return 0;
    }
    FireCopyEvent(COPY_EVENT_START, 0, nullptr, 0);
    SetCopyState(COPY_STATE_RUNNING);
    CItemPtrArray* list = param->list;
    for (int i = 0; i < list->getCount(); ++i) {
        if (IsQuitRequested()) {
            SetCopyState(COPY_STATE_CANCELLED);
            FireCopyEvent(COPY_EVENT_CANCELLED, 0, nullptr, 0);
            ClearWorkerSlot(WORKER_SLOT_COPY);
            return 0;
        }
        if (StopRequested()) {
            plat::SetLastError(kStopped);
            break;
        }
        const FILE_LIST_ITEM* entry = static_cast<const FILE_LIST_ITEM*>(list->getAt(i));
        FireCopyEvent(COPY_EVENT_FILE, 0, entry->localPath, 0);
        step(*entry, entry->localPath);
    }
    FireCopyEvent(COPY_EVENT_END, 0, nullptr, 0);
    ClearWorkerSlot(WORKER_SLOT_COPY);
    SetCopyState(COPY_STATE_IDLE);
    return 0;
}

}  // namespace

void SetCopyRetryPausesForTesting(DWORD firstMs, DWORD secondMs) {
    g_firstPauseMs.store(firstMs);
    g_secondPauseMs.store(secondMs);
}

bool CopyFileBig(const char* source, const char* target, bool failIfExists) {
    plat::FileInfo info;
    if (!source || !target || !plat::GetFileInfo(source, &info) || (info.attributes & plat::kAttrDirectory)) {
        plat::SetLastError(plat::kErrFileNotFound);
        return false;
    }
    // A file given as its own target would be emptied by the copy and then "copied".
    if (plat::IsSameFile(source, target)) {
        plat::SetLastError(plat::kErrSharingViolation);
        return false;
    }
    // A target replaced is made new, never emptied in place: a hard link or a link at
    // its name goes, and the file it stood for keeps its bytes.
    plat::FileInfo old;
    if (!failIfExists && plat::GetFileInfo(target, &old)) {
        if (old.attributes & plat::kAttrDirectory) {
            plat::SetLastError(plat::kErrAccessDenied);
            return false;
        }
        if (!plat::DeleteFile(target)) return false;
    }
    if (info.size <= kWholeCopyLimit) {
        if (!plat::CopyFile(source, target, failIfExists)) return false;
        FireCopyEvent(COPY_EVENT_BYTES, (DWORD)info.size, nullptr, 0);
        return true;
    }
    plat::File in, out;
    if (!in.open(source, plat::kAccessRead, plat::kOpenExisting)) return false;
    if (!out.open(target, plat::kAccessWrite, plat::kCreateNew)) return false;
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        // A failed read ends the copy as the end of the source would; the size check
        // after it tells a short file.
        const int64_t n = in.read(buffer.data(), buffer.size());
        if (n <= 0) break;
        if (StopRequested()) {
            plat::SetLastError(kStopped);
            ok = false;
            break;
        }
        if (out.write(buffer.data(), (size_t)n) != n) {
            const DWORD error = plat::GetLastError();
            LegacyLog(true, "[CopyFileBig][ERR] WriteFile %s [%u]", target, (unsigned)error);
            plat::SetLastError(error);
            ok = false;
            break;
        }
        if (StopRequested()) {
            plat::SetLastError(kStopped);
            ok = false;
            break;
        }
        FireCopyEvent(COPY_EVENT_BYTES, (DWORD)n, nullptr, 0);
    }
    out.close();
    // Stopped or failed, the target is a file of this copy cut short: it goes.
    if (!ok) {
        const DWORD error = plat::GetLastError();
        plat::DeleteFile(target);
        plat::SetLastError(error);
    }
    return ok;
}

bool UI_CheckValidFile(const char* path, const FILE_LIST_ITEM* entry) {
    const uint64_t actual = path ? GetFileSize64(path) : 0;
    if (entry && actual == entry->size) return true;
    LegacyLog(true, "UI_CheckValidFile : [%s], %llu, %llu", path ? path : "",
              (unsigned long long)(entry ? entry->size : 0), (unsigned long long)actual);
    plat::SetLastError(TRANSFER_COPY_SIZE_WRONG);
    return false;
}

int Installfiles(THREAD_PARAM* param) {
    const size_t rootLength = std::strlen(GetLegacyContext().tblRoot);
    return WalkList(param, [&](const FILE_LIST_ITEM& entry, const char* name) {
        const uint64_t started = plat::GetTickCount64();
        std::string target, source;
        int result;
        DWORD value;
        if (std::strlen(name) < rootLength || !JoinChecked(param->targetRoot, name, &target) ||
            !JoinChecked(param->sourceRoot, name + rootLength, &source)) {
            LegacyLog(true, "[Installfiles][ERR] refused list path [%s]", PrintablePath(name).c_str());
            result = (int)plat::kErrInvalidName;
            value = plat::kErrInvalidName;
        } else {
            // A failure thrown by a library (memory, a string) costs this file only: the
            // slot is still retired and COPY_STATE still goes back at the end.
            try {
                CreateParentFolders(target.c_str());
                bool ok = CopyFileBig(source.c_str(), target.c_str(), false);
                for (int attempt = 2; !ok && attempt <= kLegacyCopyRetry.attempts &&
                                      PauseUnlessStopped(attempt == 2 ? g_firstPauseMs.load() : g_secondPauseMs.load());
                     ++attempt) {
                    LegacyLog(true, "[COPY_RETRY_%d][ERR] [%s]->[%s]", attempt, source.c_str(), target.c_str());
                    ok = CopyFileBig(source.c_str(), target.c_str(), false);
                }
                if (!ok && StopRequested()) plat::SetLastError(kStopped);
                if (ok && UI_CheckValidFile(target.c_str(), &entry)) {
                    if (entry.writeTime.dwLowDateTime || entry.writeTime.dwHighDateTime)
                        SetFileTimeAll(target.c_str(), entry.writeTime);
                    result = 0;
                    value = (DWORD)GetFileSize64(target.c_str());
                } else {
                    const DWORD error = plat::GetLastError();
                    plat::DeleteFile(target.c_str());
                    LegacyLog(true, "[Installfiles][ERR] [%s]->[%s] [%u]", source.c_str(), target.c_str(),
                              (unsigned)error);
                    result = (int)error;
                    value = error;
                }
            } catch (const std::exception&) {
                // A file that threw is never counted as copied.
                DWORD error = plat::GetLastError();
                if (error == 0) error = plat::kErrNotEnoughMemory;
                plat::DeleteFile(target.c_str());
                LegacyLog(true, "[Installfiles][ERR_TRY] [%s]->[%s] [%u]", source.c_str(), target.c_str(),
                          (unsigned)error);
                result = (int)error;
                value = error;
            }
        }
        FireCopyEvent(COPY_EVENT_FILE, value, name, result);
        LegacyLog(true, "copyfile end [%s]: %u", name, (unsigned)(plat::GetTickCount64() - started));
    });
}

int thread_Installfiles_Etc(THREAD_PARAM* param) {
    return WalkList(param, [&](const FILE_LIST_ITEM&, const char* name) {
        std::string target, source;
        if (!JoinChecked(param->targetRoot, name, &target) || !JoinChecked(param->sourceRoot, name, &source)) {
            LegacyLog(true, "[thread_Installfiles_Etc][ERR] refused list path [%s]", PrintablePath(name).c_str());
            FireCopyEvent(COPY_EVENT_FILE, plat::kErrInvalidName, name, (int)plat::kErrInvalidName);
            return;
        }
        CreateParentFolders(target.c_str());
        if (plat::CopyFile(source.c_str(), target.c_str(), false)) {
            const DWORD size = (DWORD)GetFileSize64(target.c_str());
            FireCopyEvent(COPY_EVENT_FILE, size, name, 0);
            FireCopyEvent(COPY_EVENT_BYTES, size, name, 0);
        } else {
            const DWORD error = plat::GetLastError();
            LegacyLog(true, "[thread_Installfiles_Etc][ERR] [%s]->[%s] [%u]", source.c_str(), target.c_str(),
                      (unsigned)error);
            FireCopyEvent(COPY_EVENT_FILE, error, name, (int)error);
        }
    });
}

int StartInstallFilesThread(CItemPtrArray* list, const char* sourceRoot, const char* targetRoot, int etc) {
    const int state = GetCopyState();
    if (state != COPY_STATE_IDLE && state != COPY_STATE_CANCELLED) return -1;
    // Only a card is copied to: a target elsewhere is refused like one that cannot
    // be written.
    std::string why;
    CardTarget card;
    const bool onCard = targetRoot && CheckCardRoot(std::string(targetRoot, strnlen(targetRoot, 3)).c_str(), &card,
                                                    &why) == kCardOk;
    if (!onCard) DebugLog("[StartInstallFilesThread] %s", why.c_str());
    if (!onCard || !CheckDriveWritable(targetRoot)) {
        LEGACY_CONTEXT context = GetLegacyContext();
        if (context.showMessageBox)
            context.showMessageBox(kInstallFailedText, kInstallFailedCaption, 0);
        else
            DebugLog("[StartInstallFilesThread] %s", kInstallFailedText);
        return -2;
    }
    const std::string source = ForwardSlashes(sourceRoot);
    const std::string target = ForwardSlashes(targetRoot);
    SetCopyState(COPY_STATE_IDLE);
    SetListWorkerRoutine(WORKER_SLOT_COPY, etc ? thread_Installfiles_Etc : Installfiles);
    return StartListWorker(WORKER_SLOT_COPY, list, source.c_str(), target.c_str()) ? 1 : 0;
}

void StopInstallFilesThread() {
    if (GetCopyState() == COPY_STATE_RUNNING) SetCopyState(COPY_STATE_CANCEL_REQUEST);
    if (StopWorker(WORKER_SLOT_COPY, 3000, 1000)) {
        SetCopyState(COPY_STATE_IDLE);
        return;
    }
    // A worker still running keeps the stop: it ends at its next check instead of
    // copying on, and sets the state back itself when it ends.
    SetCopyCallback(nullptr);
}

bool CheckDriveWritable(const char* root) {
    if (!root || std::strlen(root) < 2 || root[1] != ':') return false;
    const std::string file = std::string(root, 2) + "\\aaa.txt";
    if (plat::FileExists(file.c_str())) plat::DeleteFile(file.c_str());
    plat::File out;
    if (out.open(file.c_str(), plat::kAccessWrite, plat::kCreateAlways)) {
        static const char kText[] = "Check WRITE";
        out.write(kText, sizeof kText - 1);
        out.close();
    }
    if (!plat::FileExists(file.c_str())) return false;
    plat::DeleteFile(file.c_str());
    return true;
}

int UnzipToFolder(const char* zipPath, const char* targetPath) {
    std::string folder = GetParentFolder(targetPath);
    for (char& c : folder)
        if (c == '/') c = '\\';
    MakeFolderPath(folder.c_str());
    CUnzipper unzipper;
    if (!unzipper.OpenZip(zipPath, folder.c_str())) return TRANSFER_ZIP_OPEN_FAILED;
    if (!unzipper.UnzipAll(folder.c_str())) return TRANSFER_UNZIP_FAILED;
    return 0;
}

int ApplyExtListFileTimes(const char* folderText, int prefixLength) {
    const std::string folder = SearchFolder(folderText);
    plat::DirSearch search;
    plat::FindData found;
    if (!search.first(SearchMask(folder).c_str(), &found)) return 0;
    const LEGACY_CONTEXT context = GetLegacyContext();
    const size_t n = prefixLength > 0 ? (size_t)prefixLength : 0;
    do {
        if (found.attributes & (plat::kAttrHidden | plat::kAttrSystem | plat::kAttrReparsePoint)) continue;
        const std::string path = folder + "/" + found.name;
        if (found.attributes & plat::kAttrDirectory) {
            if (found.name[0] != '.') ApplyExtListFileTimes(path.c_str(), prefixLength);
            continue;
        }
        if (!context.extList) continue;
        // The list's paths have '/' only, and the folder text already has no '\': every
        // '\' of the table root goes as well, not only its first, or a root of two
        // levels ("\A\B") would never match an entry.
        const std::string key = ForwardSlashes(
            (std::string(context.tblRoot) + (n < folder.size() ? folder.substr(n) : "") + "/" + found.name).c_str());
        if (const SCAN_FILE_ITEM* item = context.extList->FindItem(key.c_str()))
            SetFileTimeAll(path.c_str(), item->writeTime);
    } while (search.next(&found));
    return 1;
}
