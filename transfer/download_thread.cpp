#include "transfer/download_thread.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "base/app_log.h"
#include "base/crc32.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/item_array.h"
#include "base/system.h"
#include "base/url_text.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "transfer/crc_cache.h"
#include "transfer/download_list.h"
#include "transfer/downloader.h"
#include "transfer/legacy_context.h"
#include "transfer/path_check.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"
#include "transfer/version_files.h"

namespace {

constexpr size_t kMaxLocalPath = 259;
const char kCaption[] = "톨리베인";
const char kNotFoundText[] = "파일 다운로드에 실패하였습니다. (HTTP 404 ERROR)\n\n잠시후에 다시 시도해 주세요.";
const char kFailedText[] = "파일 다운로드에 실패하였습니다.\n\n잠시후에 다시 시도해 주세요.";
const char kPausedText[] = "일시 정지 상태. 다운로드 종료.";

// Sizes are 64-bit: the high word goes along.
void Fire(int code, uint64_t value, const char* name) {
    if (TransferEventCallback fn = GetDownloadCallback()) fn(code, (DWORD)value, (DWORD)(value >> 32), name);
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool PauseAsked() { return GetDownloadState() == DOWNLOAD_STATE_PAUSE_REQUEST || IsDownloadPaused(); }

bool StopAsked() { return IsQuitRequested() || GetDownloadState() == DOWNLOAD_STATE_STOP_REQUEST; }

// What one run shares between its steps.
struct Run {
    THREAD_PARAM* param;
    TRANSFER_SESSION session;
    UI_HTTP_Downloader downloader;
    int storedCrcs = 0;     // CRCs stored in the cache by this run
    bool cacheSaved = false;        // the run saved the cache once
    uint64_t cacheSavedAt = 0;      // tick of that save
    bool allRight = true;   // no file of this run failed its size or CRC check
    std::set<std::string> createdFolders;  // the tree's folders made by this run
    std::string tablePrefix;   // see TablePrefix
};

// Why a run ends before the end of its list.
enum EndReason {
    END_NONE,      // the run goes on
    END_PAUSE,     // the user paused between two files
    END_FAILURE,   // one file failed: the screen stands paused
    END_STOP,      // a stop or the quit flag: no word, the screen is going away
};

struct RunEnding {
    EndReason reason = END_NONE;
    int result = 0;       // the failure's result code
    std::string dest;     // the failed file, as logged
    std::string rel;      // the failed entry, as reported to the screen
};

RunEnding Failure(int result, const std::string& dest, const std::string& rel) {
    RunEnding end;
    end.reason = END_FAILURE;
    end.result = result;
    end.dest = dest;
    end.rel = rel;
    return end;
}

RunEnding Ending(EndReason reason) {
    RunEnding end;
    end.reason = reason;
    return end;
}

// The one ending of a run that stops before its list is through. Returns 0.
int EndRun(Run& run, const RunEnding& end) {
    if (end.reason == END_STOP) {
        if (IsQuitRequested()) {
            Fire(DL_EVENT_QUIT, 0, nullptr);
            ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
        } else {
            // The slot is cleared by the stop that asked for this.
            SetDownloadState(DOWNLOAD_STATE_STOPPED);
            plat::SetLastError(TRANSFER_STOP_REQUEST);
        }
        run.downloader.Close();
        return 0;
    }
    if (end.reason == END_FAILURE) {
        OutputDebugText("DOWNLOAD_STATE_FILE_2\n");
        LogBoth("[download error] %s, %d", end.dest.c_str(), end.result);
        Fire(DL_EVENT_FILE_FAILED, (DWORD)end.result, end.rel.c_str());
    }
    // A pause and a failure leave the screen paused, ready to resume.
    LogBoth("%s", kPausedText);
    UiShowStartButton(1);
    SetDownloadPaused(1);
    ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
    SetDownloadCallback(nullptr);
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    run.downloader.Close();
    if (end.reason != END_FAILURE) return 0;
    if (end.result == TRANSFER_NOT_FOUND) {
        UiSystemBox(kNotFoundText, kCaption, UI_MB_OK | UI_MB_ICONERROR);
    } else if (end.result == TRANSFER_PAUSED || end.result == TRANSFER_CONNECTION_FAILED) {
        // A pause, a full disk or a lost connection: the downloader has told the user.
        LogBoth("일시 정지 버튼을 누름!");
        SetDownloadPaused(1);
    } else {
        UiSystemBox(kFailedText, kCaption, UI_MB_OK | UI_MB_ICONERROR);
    }
    return 0;
}

int EndOfList(Run& run, int refused, const std::string& firstRefused) {
    OutputDebugText("___LOG_DOWN_END_\n");
    DebugLog("___LOG_DOWN_END_");
    if (refused > 0) {
        // Files the server listed under a path we refused were never fetched: the
        // update is not complete, and it must not look so.
        LogBoth("list paths refused: %d", refused);
        return EndRun(run, Failure(TRANSFER_PATH_REFUSED, run.param->targetRoot, firstRefused));
    }
    ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
    DebugLog("g_hDownladThread = INVALID_HANDLE_VALUE");
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    run.downloader.Close();
    // The cache and the version files are written before the end is reported: the
    // screen's answer to it may rebuild the list and reload the cache.
    GetCrcCache().SaveCache();
    if (run.allRight)
        WriteVersionInfoFiles(run.param->targetRoot, run.session.latest.firmware);
    else
        LogBoth("files failed their check: the version files are not written");
    Fire(DL_EVENT_END, 0, nullptr);
    return 0;
}

// The root of the older table file the application loaded, in the list's form: every
// '\' turned into '/', one '/' after it. Without such a file it is "" (no prefix).
std::string TablePrefix() {
    std::string root = GetLegacyContext().tblRoot;
    for (char& c : root)
        if (c == '\\') c = '/';
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root.empty() ? std::string() : root + "/";
}

// A local path that lies below the table's root goes into the folder without that
// root (its '/' kept: "/ROOT/a.bin" below "/ROOT/" is "/a.bin"). Only a path that
// begins with the root: the same text further inside names another place.
const char* WithoutTablePrefix(const char* localPath, const std::string& prefix) {
    if (prefix.empty() || strncmp(localPath, prefix.c_str(), prefix.size()) != 0) return localPath;
    return localPath + prefix.size() - 1;
}

// The pre-pass: what an earlier run of this thread on the same list completed. It
// looks where the main loop puts the file.
void MarkExisting(CItemPtrArray* list, const char* root, const std::string& prefix) {
    for (int i = 0; i < list->getCount(); ++i) {
        auto* e = static_cast<FILE_LIST_ITEM*>(list->getAt(i));
        if (!e || !e->needDownload) continue;
        e->isValid = 0;
        e->existingSize = 0;
        const char* rel = WithoutTablePrefix(e->localPath, prefix);
        if (CheckListPath(rel, nullptr) != kPathOk) continue;
        std::string full = MakeDownloadDest(root, rel);
        plat::FileInfo info;
        if (full.empty() || !plat::GetFileInfo(full.c_str(), &info)) continue;
        e->existingSize = info.size;
        // localCrc is set by this thread only, after a whole file was read back.
        e->isValid = e->existingSize == e->size && (e->crc == 0 || e->localCrc == e->crc) ? 1 : 0;
    }
}

}  // namespace

std::string MakeDownloadDest(const char* root, const char* rel) {
    std::string dest = root ? root : "";
    const char* r = rel ? rel : "";
    if (!dest.empty() && !IsSep(dest.back()) && !IsSep(r[0])) dest += '/';
    if (!dest.empty() && IsSep(dest.back()) && IsSep(r[0])) ++r;
    dest += r;
    for (char& c : dest)
        if (c == '/') c = '\\';
    return dest.size() > kMaxLocalPath ? std::string() : dest;
}

std::string MakeDownloadUrlPath(const char* updateId, int isMap, const char* path) {
    std::string url = std::string("update/v1/updates/") + (updateId ? updateId : "") + "/" +
                      (isMap ? "map" : "firmware") + "/files/downloads?path=";
    const char* p = path ? path : "";
    // Exactly one '/' between "path=" and the path.
    if (!IsSep(p[0])) url += '/';
    return url + PercentEncode(p, [](unsigned char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
           });
}

namespace {

// One flagged entry of the list (index j): skipped when complete, else fetched with
// resume and checked by size and CRC. Returns the ending when the run stops here.
RunEnding DownloadEntry(Run& run, int j, FILE_LIST_ITEM* e) {
    // The entry's lines go out together, and before anything that may wait.
    LogBatch lines;
    const char* root = run.param->targetRoot;
    const char* rel = WithoutTablePrefix(e->localPath, run.tablePrefix);
    std::string dest = MakeDownloadDest(root, rel);
    if (CheckListPath(rel, nullptr) != kPathOk || CheckListPath(e->path, nullptr) != kPathOk || dest.empty()) {
        std::string shown = PrintablePath(rel);
        LogBoth("download path refused: %s", shown.c_str());
        return Failure(TRANSFER_PATH_REFUSED, root, shown);
    }
    const std::string url = MakeDownloadUrlPath(run.session.updateId, e->isMap, e->path);
    // Each folder of the tree once a run: the files of one folder follow each other.
    if (run.createdFolders.insert(dest.substr(0, dest.find_last_of('\\') + 1)).second) {
        CreateDirectoryTree(dest.c_str());
    }
    const char* d = dest.c_str();

    // Valid means present: an empty file of an empty entry counts too.
    if (e->isValid) {
        LogBoth("이미 파일이 존재. (정상적인 파일), %s", d);
        Fire(DL_EVENT_FILE_SIZE, e->size, d);
        Fire(DL_EVENT_BYTES, e->existingSize, d);
        Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, d);
        return RunEnding();
    }
    if (e->existingSize != 0) {
        Fire(DL_EVENT_BYTES, e->existingSize, d);
        LogBoth("이미 파일이 존재한다. (이어받기 시작), %s", d);
    }
    Fire(DL_EVENT_FILE_SIZE, e->size, d);
    DebugLog("\n파일 다운로드 요청 URL: %s(%d) \n", url.c_str(), __LINE__);
    // A refused session (the server restarted, or the session ran out during a pause)
    // is opened anew once, and the file goes on from where it stands.
    const int result = SendRenewingSession(
        d,
        [&] {
            // A stop or the quit that came while a new session was opened ends the run
            // before the file is asked for again.
            if (StopAsked()) return (int)TRANSFER_STOPPED;
            return run.downloader.Download(url.c_str(), d, (DWORD)e->size, (DWORD)(e->size >> 32), 0, 1);
        },
        [&](const std::string& token) {
            // A cut token is another token: one that does not fit is not used.
            if (token.size() >= sizeof run.session.accessToken) return false;
            memcpy(run.session.accessToken, token.c_str(), token.size() + 1);
            run.downloader.SetSession(run.session);
            WipeTransferSession(&run.session);
            return true;
        });
    if (result == TRANSFER_STOPPED) return Ending(END_STOP);
    if (result == TRANSFER_SIZE_DIFFERS) {
        // The server sent more than the list gives: this file failed, the run goes on.
        Fire(DL_EVENT_FILE_RESULT, TRANSFER_SIZE_DIFFERS, d);
        LogBoth("파일 크기 다름");
        run.allRight = false;
        return RunEnding();
    }
    if (result != 0) return Failure(result, dest, rel);

    // The size of the file as written, from the downloader's open file.
    uint64_t actual = 0;
    plat::FileInfo info;
    if (!run.downloader.DestinationSize(&actual)) actual = plat::GetFileInfo(d, &info) ? info.size : 0;
    LogBoth("[downloadfiles] %s, destsize : %llu, filesize : %llu", d, (unsigned long long)actual,
            (unsigned long long)e->size);
    if (e->size != 0 && actual != e->size) {
        Fire(DL_EVENT_FILE_RESULT, TRANSFER_SIZE_DIFFERS, d);
        LogBoth("파일 크기 다름");
        run.allRight = false;
        return RunEnding();
    }

    LogBoth("Crc 체크 시작.");
    DWORD crc = 0;
    // Known from the writing, unless the kept part of a resume could not be read.
    if (!run.downloader.WrittenCrc(&crc)) {
        FlushLogBatch();
        if (CCrc32Static::CalcFileCrc(d, crc) != 0) crc = 0;
    }
    LogBoth("Crc 체크 끝.");

    // The cache always learns what the file now holds: a file fetched again after
    // a bad copy replaces the bad copy's CRC.
    if (actual == e->size && (e->localCrc == 0 || e->localCrc != crc)) {
        LogBoth("%2d 다운완료. localCrc 저장. %s", j + 1, d);
        e->localCrc = crc;
        GetCrcCache().SetFileCrc(d, crc, e->isMap);
        const uint64_t now = plat::GetTickCount64();
        if (IsCrcSaveDue(run.storedCrcs, run.cacheSaved, now - run.cacheSavedAt)) {
            FlushLogBatch();
            GetCrcCache().SaveCache();
            run.cacheSaved = true;
            run.cacheSavedAt = now;
        }
        ++run.storedCrcs;
    }

    if (e->crc != 0 && crc != e->crc) {
        // Also a resumed file: the bytes kept from before may be the bad ones.
        Fire(DL_EVENT_FILE_RESULT, TRANSFER_CRC_DIFFERS, d);
        run.allRight = false;
        return RunEnding();
    }
    if (e->writeTime.dwLowDateTime != 0 || e->writeTime.dwHighDateTime != 0)
        run.downloader.SetDestinationTime(d, e->writeTime);
    Fire(DL_EVENT_FILE_RESULT, PauseAsked() ? TRANSFER_GOOD_PAUSE_PENDING : TRANSFER_OK, d);
    return RunEnding();
}

}  // namespace

int downloadfiles(THREAD_PARAM* param) {
    // One connection, TLS session and CA store for the whole run of the list; each
    // folder looked up once.
    plat::HttpSessionScope httpSession;
    plat::LookupScope lookups;
    if (IsDownloadPaused()) SetDownloadPaused(0);
    if (IsQuitRequested() || !param) {
        ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
        return 0;
    }
    const char* root = param->targetRoot;
    // Whatever happens below, the folder no longer claims to be complete.
    DeleteVersionInfoFiles(root);
    CItemPtrArray* list = param->list;
    if (!list || list->getCount() == 0) {
        ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
        return 0;
    }

    Run run;
    run.param = param;
    GetWorkerSession(&run.session);
    run.downloader.SetSession(run.session);
    WipeTransferSession(&run.session);   // the downloader keeps the one copy it needs

    // Entries the list refused when it was built belong to this run too.
    int refused = 0;
    std::string firstRefused;
    const CDownloadFileList* owner = run.session.downloadList;
    if (owner && list == &owner->m_fileList) {
        refused = owner->GetRefusedCount();
        if (refused > 0) firstRefused = owner->m_vtRefused.front();
    }

    OutputDebugText("___LOG_DOWN_START_\n");
    Fire(DL_EVENT_START, 0, nullptr);

    // Empty unless the application loaded an older table file.
    run.tablePrefix = TablePrefix();
    SetDownloadState(DOWNLOAD_STATE_RUNNING);

    MarkExisting(list, root, run.tablePrefix);

    for (int j = 0; j < list->getCount(); ++j) {
        if (StopAsked()) return EndRun(run, Ending(END_STOP));
        if (PauseAsked()) return EndRun(run, Ending(END_PAUSE));

        auto* e = static_cast<FILE_LIST_ITEM*>(list->getAt(j));
        if (!e || !e->needDownload) continue;
        RunEnding end = DownloadEntry(run, j, e);
        if (end.reason != END_NONE) return EndRun(run, end);
    }
    return EndOfList(run, refused, firstRefused);
}

void RegisterDownloadThread() { SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, downloadfiles); }

int StopDownloadAndSaveCrcCache() {
    if (StopWorker(WORKER_SLOT_DOWNLOAD, 1000, 1000)) {
        if (GetDownloadState() == DOWNLOAD_STATE_STOP_REQUEST) SetDownloadState(DOWNLOAD_STATE_IDLE);
    } else {
        DebugLog("crc cache: the download thread is still running; saving under the cache lock");
    }
    return GetCrcCache().SaveCacheIfDirty();
}
