#include "transfer/transfer_control.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/string_util.h"
#include "platform/thread.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

// The wait results the stop functions log, in the numbering of a handle wait.
constexpr int kWaitEnded = 0;
constexpr int kWaitTimeout = 258;

std::atomic<int> g_downloadState{0};
std::atomic<int> g_downloadPaused{0};
std::atomic<int> g_installState{0};
std::atomic<int> g_copyState{0};
std::atomic<int> g_copyCancel{0};

std::atomic<TransferEventCallback> g_downloadCallback{nullptr};
std::atomic<TransferEventCallback> g_installCallback{nullptr};
std::atomic<CopyEventCallback> g_copyCallback{nullptr};
std::atomic<FormatEventCallback> g_formatCallback{nullptr};
std::atomic<SdCleanEventCallback> g_sdCleanCallback{nullptr};

// One started worker with its own parameters. Only the main thread (the control
// functions) deletes a record, and only after its thread has been joined; a worker
// that outlives a stop stays on the left-running list until it ends.
struct WorkerRecord {
    WORKER_SLOT slot;
    plat::Thread thread;
    THREAD_PARAM param;
    char driveRoot[kDriveRootBlockSize];
    unsigned waitPopup = 0;   // a drive worker's: the wait popup its step showed
};

struct Workers {
    std::mutex mutex;                          // slots and the left-running list
    WorkerRecord* slots[WORKER_SLOT_COUNT] = {};
    std::vector<WorkerRecord*> leftRunning;    // cleared slots whose threads may still run
    ListWorkerRoutine listRoutines[WORKER_SLOT_COUNT] = {};
    DriveWorkerRoutine driveRoutines[WORKER_SLOT_COUNT] = {};
    std::mutex control;                        // one control function at a time
};

// Never destroyed: a worker left running at exit keeps its record.
Workers& W() {
    static Workers* workers = new Workers;
    return *workers;
}

// Moves the slot's record (if any) to the left-running list. Caller holds W().mutex.
void RetireSlotLocked(WORKER_SLOT slot) {
    Workers& w = W();
    if (WorkerRecord* rec = w.slots[slot]) {
        w.slots[slot] = nullptr;
        w.leftRunning.push_back(rec);
    }
}

// Frees the records of workers that have ended. Main thread only.
void ReapEnded() {
    Workers& w = W();
    std::vector<WorkerRecord*> candidates;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        candidates = w.leftRunning;
    }
    for (WorkerRecord* rec : candidates) {
        if (!rec->thread.join(0)) continue;
        std::lock_guard<std::mutex> lock(w.mutex);
        for (auto it = w.leftRunning.begin(); it != w.leftRunning.end(); ++it) {
            if (*it == rec) {
                w.leftRunning.erase(it);
                break;
            }
        }
        delete rec;
    }
}

// Every record of the slot's kind whose thread may still run.
std::vector<WorkerRecord*> RecordsOf(WORKER_SLOT slot) {
    Workers& w = W();
    std::lock_guard<std::mutex> lock(w.mutex);
    std::vector<WorkerRecord*> out;
    if (w.slots[slot]) out.push_back(w.slots[slot]);
    for (WorkerRecord* rec : w.leftRunning)
        if (rec->slot == slot) out.push_back(rec);
    return out;
}

// What differs between the slots, in one table indexed by the slot.
struct SlotTraits {
    const char* name;
    void (*requestStop)();     // NULL: the worker has no stop (format, clean-up)
    void (*resetOnStart)();    // the state word a new worker starts from, or NULL
    void (*clearCallback)();   // NULL: the slot's callback stays
};

const SlotTraits kSlotTraits[WORKER_SLOT_COUNT] = {
    {"download",
     [] {
         // A pending pause ends the worker as well, without the stop's failure path.
         if (g_downloadState.load() != DOWNLOAD_STATE_PAUSE_REQUEST) g_downloadState.store(DOWNLOAD_STATE_STOP_REQUEST);
     },
     [] { g_downloadState.store(DOWNLOAD_STATE_IDLE); }, [] { g_downloadCallback.store(nullptr); }},
    {"install", [] { g_installState.store(INSTALL_STATE_CANCEL_REQUEST); },
     [] {
         // A copy the quit flag cancelled belongs to the run that ended.
         g_installState.store(INSTALL_STATE_IDLE);
         g_copyCancel.store(0);
     },
     [] { g_installCallback.store(nullptr); }},
    {"copy", [] { g_copyState.store(COPY_STATE_CANCEL_REQUEST); }, nullptr, [] { g_copyCallback.store(nullptr); }},
    {"format", nullptr, nullptr, [] { g_formatCallback.store(nullptr); }},
    {"sdclean", nullptr, nullptr, nullptr},
};

void RequestStop(WORKER_SLOT slot) {
    if (slot < WORKER_SLOT_COUNT && kSlotTraits[slot].requestStop) kSlotTraits[slot].requestStop();
}

// Waits for every running worker of the slot; true when none runs any more.
bool JoinAll(WORKER_SLOT slot, DWORD ms) {
    bool all = true;
    for (WorkerRecord* rec : RecordsOf(slot))
        if (!rec->thread.join(ms)) all = false;
    return all;
}

bool AnyRunning(WORKER_SLOT slot) {
    for (WorkerRecord* rec : RecordsOf(slot))
        if (rec->thread.running()) return true;
    return false;
}

bool SlotHeld(WORKER_SLOT slot) {
    Workers& w = W();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.slots[slot] != nullptr;
}

void ClearSlotOnly(WORKER_SLOT slot) {
    std::lock_guard<std::mutex> lock(W().mutex);
    RetireSlotLocked(slot);
}

const char* SlotName(WORKER_SLOT slot) { return slot < WORKER_SLOT_COUNT ? kSlotTraits[slot].name : "?"; }

// Before a start: an earlier worker of the slot is asked to stop and given 100 ms.
// It is never ended by force, so when it is still running nothing new starts.
bool MakeRoomFor(WORKER_SLOT slot) {
    if (!AnyRunning(slot)) {
        ClearSlotOnly(slot);
        ReapEnded();
        return true;
    }
    RequestStop(slot);
    bool ended = JoinAll(slot, 100);
    ClearSlotOnly(slot);
    ReapEnded();
    if (!ended) DebugLog("[worker] %s: the earlier worker is still running; not started", SlotName(slot));
    return ended;
}

int Launch(WorkerRecord* rec) {
    Workers& w = W();
    WORKER_SLOT slot = rec->slot;
    ListWorkerRoutine listFn = w.listRoutines[slot];
    DriveWorkerRoutine driveFn = w.driveRoutines[slot];
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.slots[slot] = rec;
    }
    bool started = rec->thread.start([rec, listFn, driveFn]() {
        if (listFn)
            listFn(&rec->param);
        else if (driveFn) {
            SetWorkerWaitPopup(rec->waitPopup);
            driveFn(rec->driveRoot);
        }
        // The slot reads free once the worker has ended; the record waits for the
        // main thread to join and free it.
        std::lock_guard<std::mutex> lock(W().mutex);
        if (W().slots[rec->slot] == rec) RetireSlotLocked(rec->slot);
    });
    if (!started) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            w.slots[slot] = nullptr;
        }
        delete rec;
        DebugLog("[worker] %s: the thread could not be created", SlotName(slot));
        return 0;
    }
    return 1;
}

bool DownloadMayStart() {
    int s = g_downloadState.load();
    return s == DOWNLOAD_STATE_IDLE || s == DOWNLOAD_STATE_STOPPED || s == DOWNLOAD_STATE_PAUSE_REQUEST;
}

int StartListWorkerLocked(WORKER_SLOT slot, CItemPtrArray* list, const char* source, const char* target,
                          const TRANSFER_SESSION* session) {
    if (slot >= WORKER_SLOT_COUNT || !W().listRoutines[slot]) {
        DebugLog("[worker] %s: no routine registered", SlotName(slot));
        return 0;
    }
    if (!MakeRoomFor(slot)) return 0;
    auto* rec = new WorkerRecord();
    rec->slot = slot;
    std::memset(&rec->param, 0, sizeof rec->param);
    rec->param.list = list;
    CopyStringN(rec->param.sourceRoot, source ? source : "", 259);
    CopyStringN(rec->param.targetRoot, target ? target : "", 259);
    std::memset(rec->driveRoot, 0, sizeof rec->driveRoot);
    if (kSlotTraits[slot].resetOnStart) kSlotTraits[slot].resetOnStart();
    if (session) SetWorkerSession(*session);
    return Launch(rec);
}

int StartDriveWorker(WORKER_SLOT slot, const char* root, const TRANSFER_SESSION* session) {
    // The step shows its wait popup before it starts the worker: that popup is the
    // worker's to close, and no popup shown later.
    const unsigned waitPopup = UiShownWaitPopup();
    std::lock_guard<std::mutex> control(W().control);
    if (!DownloadMayStart()) return 0;
    if (!W().driveRoutines[slot]) {
        DebugLog("[worker] %s: no routine registered", SlotName(slot));
        return 0;
    }
    if (!MakeRoomFor(slot)) return 0;
    auto* rec = new WorkerRecord();
    rec->slot = slot;
    std::memset(&rec->param, 0, sizeof rec->param);
    std::memset(rec->driveRoot, 0, sizeof rec->driveRoot);
    CopyStringN(rec->driveRoot, root ? root : "", kDriveRootBlockSize - 1);
    rec->waitPopup = waitPopup;
    if (session) SetWorkerSession(*session);
    return Launch(rec);
}

void ClearCallbackOf(WORKER_SLOT slot) {
    if (slot < WORKER_SLOT_COUNT && kSlotTraits[slot].clearCallback) kSlotTraits[slot].clearCallback();
}

// Stop request, then two bounded waits; the slot is cleared either way. Returns the
// result of the last wait. Caller holds the control lock.
int StopWorkerLocked(WORKER_SLOT slot, DWORD firstMs, DWORD moreMs, bool* waited) {
    *waited = false;
    if (!SlotHeld(slot) && !AnyRunning(slot)) {
        ReapEnded();
        return kWaitEnded;
    }
    *waited = true;
    RequestStop(slot);
    bool ended = JoinAll(slot, firstMs);
    if (!ended) ended = JoinAll(slot, moreMs);
    ClearSlotOnly(slot);
    ReapEnded();
    if (!ended) DebugLog("[worker] %s: still running after the stop; left to finish on its own", SlotName(slot));
    return ended ? kWaitEnded : kWaitTimeout;
}

// "Running" never overwrites a stop, pause or cancel request that came in while a
// worker was starting: the request stays and is seen at the worker's next check.
int StoreState(std::atomic<int>& word, int state, int req1, int req2) {
    if (state != 1) {
        word.store(state);
        return state;
    }
    int cur = word.load();
    while (cur != req1 && cur != req2) {
        if (word.compare_exchange_weak(cur, state)) return state;
    }
    return cur;
}

}  // namespace

// ---- state words ------------------------------------------------------------------

int IsDownloadPaused() { return g_downloadPaused.load(); }
int SetDownloadPaused(int paused) {
    g_downloadPaused.store(paused);
    return paused;
}
int GetDownloadState() { return g_downloadState.load(); }
int SetDownloadState(int state) {
    return StoreState(g_downloadState, state, DOWNLOAD_STATE_STOP_REQUEST, DOWNLOAD_STATE_PAUSE_REQUEST);
}
bool IsInstallState(int state) { return g_installState.load() == state; }
int SetInstallState(int state) {
    return StoreState(g_installState, state, INSTALL_STATE_CANCEL_REQUEST, INSTALL_STATE_CANCEL_REQUEST);
}
int GetCopyState() { return g_copyState.load(); }
int SetCopyState(int state) {
    return StoreState(g_copyState, state, COPY_STATE_CANCEL_REQUEST, COPY_STATE_CANCEL_REQUEST);
}
void SetCopyCancelFlag() { g_copyCancel.store(1); }
int GetCopyCancelFlag() { return g_copyCancel.load(); }

void ResetTransferStateForTesting() {
    g_downloadState.store(DOWNLOAD_STATE_IDLE);
    g_downloadPaused.store(0);
    g_installState.store(INSTALL_STATE_IDLE);
    g_copyState.store(COPY_STATE_IDLE);
    g_copyCancel.store(0);
    g_downloadCallback.store(nullptr);
    g_installCallback.store(nullptr);
    g_copyCallback.store(nullptr);
    g_formatCallback.store(nullptr);
    g_sdCleanCallback.store(nullptr);
}

// ---- callbacks --------------------------------------------------------------------

void SetDownloadCallback(TransferEventCallback fn) { g_downloadCallback.store(fn); }
TransferEventCallback GetDownloadCallback() { return g_downloadCallback.load(); }
void SetInstallCallback(TransferEventCallback fn) { g_installCallback.store(fn); }
TransferEventCallback GetInstallCallback() { return g_installCallback.load(); }
void SetCopyCallback(CopyEventCallback fn) { g_copyCallback.store(fn); }
CopyEventCallback GetCopyCallback() { return g_copyCallback.load(); }
void SetFormatCallback(FormatEventCallback fn) { g_formatCallback.store(fn); }
void SetSdCleanCallback(SdCleanEventCallback fn) { g_sdCleanCallback.store(fn); }

int FireDownloadEvent(int code, DWORD value, const char* name) {
    TransferEventCallback fn = g_downloadCallback.load();
    return fn ? fn(code, value, 0, name) : 0;
}

int FireInstallEvent(int code, DWORD value, const char* name) {
    TransferEventCallback fn = g_installCallback.load();
    return fn ? fn(code, value, 0, name) : 0;
}

int FireCopyEvent(int code, DWORD value, const char* name, int extra) {
    CopyEventCallback fn = g_copyCallback.load();
    return fn ? fn(code, (double)value, name, extra) : 0;
}

void FireFormatEvent(int code, void* data) {
    if (FormatEventCallback fn = g_formatCallback.load()) fn(code, data);
}

void FireSdCleanEvent(int code, int value) {
    if (SdCleanEventCallback fn = g_sdCleanCallback.load()) fn(code, value);
}

// ---- workers ----------------------------------------------------------------------

void SetListWorkerRoutine(WORKER_SLOT slot, ListWorkerRoutine routine) {
    if (slot >= WORKER_SLOT_COUNT) return;
    std::lock_guard<std::mutex> control(W().control);
    W().listRoutines[slot] = routine;
}

void SetDriveWorkerRoutine(WORKER_SLOT slot, DriveWorkerRoutine routine) {
    if (slot >= WORKER_SLOT_COUNT) return;
    std::lock_guard<std::mutex> control(W().control);
    W().driveRoutines[slot] = routine;
}

int StartDownloadThread(CItemPtrArray* list, const char* sourceRoot, const char* targetRoot,
                        const TRANSFER_SESSION* session) {
    std::lock_guard<std::mutex> control(W().control);
    if (!DownloadMayStart()) return 0;
    return StartListWorkerLocked(WORKER_SLOT_DOWNLOAD, list, sourceRoot, targetRoot, session);
}

int StartInstallThread(CItemPtrArray* list, const char* sourceRoot, const char* targetRoot,
                       const TRANSFER_SESSION* session) {
    std::lock_guard<std::mutex> control(W().control);
    return StartListWorkerLocked(WORKER_SLOT_INSTALL, list, sourceRoot, targetRoot, session);
}

int StartListWorker(WORKER_SLOT slot, CItemPtrArray* list, const char* sourceRoot, const char* targetRoot) {
    std::lock_guard<std::mutex> control(W().control);
    return StartListWorkerLocked(slot, list, sourceRoot, targetRoot, nullptr);
}

int StartFormatThread(const char* driveRoot, const TRANSFER_SESSION* session) {
    return StartDriveWorker(WORKER_SLOT_FORMAT, driveRoot, session);
}

int StartSdCleanThread(const char* driveRoot, const TRANSFER_SESSION* session) {
    return StartDriveWorker(WORKER_SLOT_SDCLEAN, driveRoot, session);
}

bool IsWorkerRunning(WORKER_SLOT slot) {
    if (slot >= WORKER_SLOT_COUNT) return false;
    std::lock_guard<std::mutex> control(W().control);
    return AnyRunning(slot);
}

void ClearWorkerSlot(WORKER_SLOT slot) {
    if (slot >= WORKER_SLOT_COUNT) return;
    ClearSlotOnly(slot);
}

bool StopWorker(WORKER_SLOT slot, DWORD firstMs, DWORD moreMs) {
    if (slot >= WORKER_SLOT_COUNT) return true;
    std::lock_guard<std::mutex> control(W().control);
    SuspendUiRequests();
    bool waited;
    int r = StopWorkerLocked(slot, firstMs, moreMs, &waited);
    ResumeUiRequests();
    return r == kWaitEnded;
}

void UI_StopDownload() {
    std::lock_guard<std::mutex> control(W().control);
    const bool worker = SlotHeld(WORKER_SLOT_DOWNLOAD) || AnyRunning(WORKER_SLOT_DOWNLOAD);
    // A running thread sees the stop whatever the word reads now: between two files,
    // or while it opens a new session for a refused token, it reads idle.
    if (worker)
        RequestStop(WORKER_SLOT_DOWNLOAD);
    else if (g_downloadState.load() == DOWNLOAD_STATE_RUNNING)
        g_downloadState.store(DOWNLOAD_STATE_STOP_REQUEST);
    bool leftRunning = false;
    if (worker) {
        SuspendUiRequests();
        bool ended = JoinAll(WORKER_SLOT_DOWNLOAD, 2000);
        if (!ended) {
            ended = JoinAll(WORKER_SLOT_DOWNLOAD, 1000);
            LogPrint("UI_StopDownload() WaitForSingleObject = %d", ended ? kWaitEnded : kWaitTimeout);
            DebugLog("UI_StopDownload() WaitForSingleObject = %d", ended ? kWaitEnded : kWaitTimeout);
        }
        ResumeUiRequests();
        ClearSlotOnly(WORKER_SLOT_DOWNLOAD);
        g_downloadCallback.store(nullptr);
        if (!ended) DebugLog("[worker] download: still running after the stop; left to finish on its own");
        leftRunning = !ended;
    }
    ReapEnded();
    // A thread left running keeps the request: it ends at its next look.
    if (!leftRunning) g_downloadState.store(DOWNLOAD_STATE_IDLE);
}

void UI_PauseDownload() {
    std::lock_guard<std::mutex> control(W().control);
    g_downloadState.store(DOWNLOAD_STATE_PAUSE_REQUEST);
    if (SlotHeld(WORKER_SLOT_DOWNLOAD)) {
        SuspendUiRequests();
        JoinAll(WORKER_SLOT_DOWNLOAD, 2000);
        ResumeUiRequests();
    }
    ReapEnded();
    g_downloadPaused.store(1);
}

void UI_ResumeDownload() {
    std::lock_guard<std::mutex> control(W().control);
    if (g_downloadPaused.load() && SlotHeld(WORKER_SLOT_DOWNLOAD)) {
        bool ended = JoinAll(WORKER_SLOT_DOWNLOAD, 100);
        LogPrint("UI_ResumeDownload() WaitForSingleObject = %d", ended ? kWaitEnded : kWaitTimeout);
        DebugLog("UI_ResumeDownload() WaitForSingleObject = %d", ended ? kWaitEnded : kWaitTimeout);
    }
    ReapEnded();
}

int StopAllThreads() {
    std::lock_guard<std::mutex> control(W().control);
    SuspendUiRequests();
    // The card clean-up has no stop request, but it is waited for like the others so
    // that nothing runs on after the exit.
    const WORKER_SLOT order[] = {WORKER_SLOT_INSTALL, WORKER_SLOT_DOWNLOAD, WORKER_SLOT_COPY, WORKER_SLOT_FORMAT,
                                 WORKER_SLOT_SDCLEAN};
    for (WORKER_SLOT slot : order) {
        bool waited;
        StopWorkerLocked(slot, 1000, 1000, &waited);
        if (waited) ClearCallbackOf(slot);
    }
    ResumeUiRequests();
    return 1;
}
