/*
 * Turns the event codes of the download and copy threads into counters, a speed text and steps of
 * the vehicle information screen. The registered callbacks take the transfer lock, find the live
 * object and let it count; the codes for end, failed file and pause are only recorded and queued,
 * and the UI thread later brings them back through OnQueuedEvent. Painting reads copies made under
 * the same lock. A pause leaves marks in the counters, and after the resume the byte and file
 * counts wait until the repeated events have caught up with them.
 */
#include "app/update/transfer_events.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/dialogs/message_box.h"
#include "app/state/app_log.h"
#include "app/update/update_state.h"
#include "platform/files.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "transfer/card_threads.h"
#include "transfer/download_list.h"
#include "transfer/downloader.h"
#include "transfer/transfer_control.h"

namespace {

// The transfer lock: the live pointer and every counter. Recursive, because a
// receiver holds it while the screen's handler takes it again.
std::recursive_mutex& TransferLock() {
    static std::recursive_mutex* m = new std::recursive_mutex;  // outlives static destructors
    return *m;
}
CTransferEvents* g_live = nullptr;

// The shortest span a speed is measured over; between two measurements the old text stays.
constexpr uint64_t kSpeedWindowMs = 3000;

const char kRetryQuestion[] =
    "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?";
const char kRetryCaption[] = "다운로드 실패";

// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 0 give 4294967296.
uint64_t Join(DWORD low, DWORD high) { return ((uint64_t)high << 32) | low; }

// A direct call counts as the UI thread when there is no window system at all.
bool OnUiThread() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    return !ui || ui->IsUiThread();
}

// The codes whose handling asks the user, waits for a thread or changes the update state, which is
// work for the UI thread.
bool IsHandOff(int code) { return code == DL_EVENT_END || code == DL_EVENT_FILE_FAILED || code == DL_EVENT_PAUSE; }

}  // namespace

void FormatTimeLeft(int64_t seconds, char* out, size_t outSize) {
    if (seconds < 0) seconds = 0;
    // Only the two largest units are shown: 3725 seconds are 1 hour and 62 % 60 = 2 minutes, the 5
    // seconds being dropped, while 125 seconds show as 2 minutes 5 seconds.
    int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, secs = seconds % 60;
    if (hours > 0) {
        snprintf(out, outSize, "%" PRId64 "시간 %" PRId64 "분", hours, minutes);
    } else if (minutes > 0) {
        snprintf(out, outSize, "%" PRId64 "분 %" PRId64 "초", minutes, secs);
    } else {
        snprintf(out, outSize, "%" PRId64 "초", secs);
    }
}

void FormatSpeedText(double bytesPerSecond, int64_t secondsLeft, char* out, size_t outSize) {
    char left[48];
    FormatTimeLeft(secondsLeft, left, sizeof left);
    if (bytesPerSecond < 0) bytesPerSecond = 0;
    // 1572864 bytes per second show as 1.50 MB/sec; 524288 are only 0.5 here and show as 512.00
    // KB/sec.
    double mb = bytesPerSecond / 1024 / 1024;
    if (mb >= 1.0) {
        snprintf(out, outSize, "%.2f MB/sec,  %s", mb, left);
    } else {
        snprintf(out, outSize, "%.2f KB/sec,  %s", bytesPerSecond / 1024, left);
    }
}

int CarInfoSteps::Ask(const char* text, const char* caption, UINT flags) { return ShowMessageBox(text, caption, flags); }

CTransferEvents::CTransferEvents(CarInfoSteps* steps, const CDownloadFileList* list)
    : m_steps(steps), m_list(list), m_c(), m_speedText(), m_keptFailedFiles(false) {}

CTransferEvents::~CTransferEvents() { ClearLiveTransferEvents(this); }

void ClearLiveTransferEvents(CTransferEvents* events) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    // Compared first, so that an old screen destroyed late does not disconnect a newer one that is
    // already live.
    if (g_live == events) g_live = nullptr;
}

void SetLiveTransferEvents(CTransferEvents* events) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    g_live = events;
}

uint64_t CTransferEvents::DoneBytes() const {
    // The list counts only once this screen has taken it: before, it is a run's before.
    const CDownloadFileList* list = m_listTaken ? m_list : nullptr;
    uint64_t pass = list ? list->m_passSize : 0;
    uint64_t partial = list ? list->m_partialSize : 0;
    // The partial size counts only until the first session byte, then the session count takes its
    // place. With pass 500 and partial 200 the result is 700; a session count of 250 makes it 750.
    return m_c.sessionBytes != 0 ? m_c.sessionBytes + pass : pass + partial;
}

void CTransferEvents::QueueHandOff(int code) {
    // Recording and posting share one hold of the lock, so the last event code cannot fall behind
    // the order of the queue.
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    m_c.lastEventCode = code;
    if (m_steps) m_steps->PostTransferEvent(code);
}

int CTransferEvents::OnDownloadEvent(int code, DWORD valueLow, DWORD valueHigh, const char* name) {
    const uint64_t value = Join(valueLow, valueHigh);
    if (code == DL_EVENT_PAUSE && OnUiThread()) {
        // The start button's pause: the lock is not held while the pause waits for
        // the download thread, which may still be delivering events.
        SetLastEventCode(code);
        HandlePause();
        return 1;
    }
    if (IsHandOff(code)) {
        QueueHandOff(code);
        return 1;
    }

    {
        std::lock_guard<std::recursive_mutex> lock(TransferLock());
        m_c.lastEventCode = code;
        switch (code) {
        case DL_EVENT_FILE_SIZE:
            // A file begins: nothing of the one before stays beside its size.
            m_c.currentSize = value;
            m_c.shownFileSize = value;
            m_c.shownFileBytes = 0;
            m_c.shownFileDone = 0;
            ++m_c.fileNumber;
            if (name && *name) m_currentFileName = DownloadDisplayName(name);
            break;
        case DL_EVENT_BYTES:
            // This value is an increment for the whole session, while the file total below sets
            // the current file's count outright.
            OnBytes(value);
            break;
        case DL_EVENT_FILE_TOTAL:
            if (name) m_currentFileName = name;
            m_c.currentBytes = value;
            m_c.shownFileBytes = value;
            break;
        case DL_EVENT_RESUME:
            // Only the kept bytes go. The byte and file marks of the pause must stay, because
            // OnBytes and OnFileResult need them to recognize what was counted before.
            m_c.savedCurrentBytes = 0;
            break;
        case DL_EVENT_RESUME_OFFSET:
            m_c.currentBytes = value;
            m_c.shownFileBytes = value;
            break;
        case DL_EVENT_FILE_RESULT:
            OnFileResult((int)valueLow, name);
            break;
        default:   // 10 start, 60 quit and anything unknown
            break;
        }
    }
    // Outside the locked block, so a direct caller shows the button without the lock; through
    // OnDownloadEventCallback the outer hold is still there.
    if (code == DL_EVENT_RESUME && m_steps) m_steps->ShowPauseButton(1);
    return 1;
}

void CTransferEvents::OnBytes(uint64_t value) {
    // Here the mark only tells that a recount after a pause is running; its amount is not used.
    // The session count stands still until the recount reaches it: at 1000, a first 400 changes
    // nothing, and 700 more make 1100, which becomes the session count and ends the recount.
    if (m_c.bytesAtPause != 0) {
        m_c.bytesSinceResume += value;
        if (m_c.bytesSinceResume >= m_c.sessionBytes) {
            m_c.sessionBytes = m_c.bytesSinceResume;
            m_c.bytesAtPause = 0;
        }
    } else {
        m_c.sessionBytes += value;
    }

    const uint64_t now = plat::GetTickCount64();
    const uint64_t done = DoneBytes();
    // The first byte event only opens the window. Its own bytes are already in the start value, so
    // they do not count as gained.
    if (m_c.speedSamples == 0) {
        m_c.windowStartTick = now;
        m_c.windowStartBytes = done;
        m_c.windowLastTick = 0;
        m_c.windowLastBytes = 0;
        m_c.speedSamples = 1;
        return;
    }
    m_c.windowLastTick = now;
    m_c.windowLastBytes = done;
    ++m_c.speedSamples;
    // A tick before the window's start would wrap the unsigned difference to a huge number, hence
    // the first test. Past this line at least 3000 ms have gone by, so the division below is never
    // by zero.
    if (now < m_c.windowStartTick || now - m_c.windowStartTick < kSpeedWindowMs) return;

    // Byte counts can step back (a resume restarts the session count while the window
    // is open): differences are signed and never below 0.
    const double seconds = (double)(now - m_c.windowStartTick) / 1000.0;
    const int64_t gained = (int64_t)done - (int64_t)m_c.windowStartBytes;
    // 6291456 bytes gained in 3 seconds give 2097152 per second; with 104857600 bytes left that
    // makes 50 seconds, shown as 2.00 MB/sec.
    const double speed = gained > 0 ? (double)gained / seconds : 0.0;
    const int64_t left = (int64_t)m_c.totalBytes - (int64_t)done;
    int64_t secondsLeft = 0;
    if (speed > 0 && left > 0) {
        double s = (double)left / speed;
        // Converting a double beyond the integer's range is undefined, so a very slow download is
        // capped before the cast.
        secondsLeft = s >= (double)INT_MAX ? INT_MAX : (int64_t)s;
    }
    FormatSpeedText(speed, secondsLeft, m_speedText, sizeof m_speedText);
    // The next byte event opens a new window, so each speed rests on its own window alone and not
    // on an average since the start.
    m_c.speedSamples = 0;
}

void CTransferEvents::OnFileResult(int result, const char* name) {
    m_c.currentSize = 0;
    m_c.currentBytes = 0;
    m_c.savedCurrentBytes = 0;
    // A good file is shown whole until the next one begins (also one complete from
    // before, which told no bytes).
    if (result == TRANSFER_OK || result == TRANSFER_GOOD_PAUSE_PENDING) {
        // An empty file has no size to copy; the done flag alone marks it as whole.
        if (m_c.shownFileSize != 0) m_c.shownFileBytes = m_c.shownFileSize;
        m_c.shownFileDone = 1;
    }
    const char* shown = name ? name : "";
    switch (result) {
    case TRANSFER_OK:
        // After a pause the good results are counted from the beginning again. With 3 files at the
        // pause, the first three results only raise filesSinceResume to 3, and the fourth is the
        // first to raise filesDone.
        if (m_c.filesAtPause > 0) {
            if (m_c.filesSinceResume >= m_c.filesAtPause) ++m_c.filesDone;
            ++m_c.filesSinceResume;
        } else {
            ++m_c.filesDone;
        }
        break;
    case TRANSFER_CRC_DIFFERS:
        ++m_c.failedCount;
        // The name is kept as it came, because HandleDownloadEnd uses it as the path of the file
        // to delete. List and count grow together.
        m_failedList.push_back(shown);
        LogBoth("%s 파일의 Crc 값이 다릅니다.", shown);
        break;
    case TRANSFER_SIZE_DIFFERS:
        ++m_c.failedCount;
        m_failedList.push_back(shown);
        LogBoth("%s 파일의 크기가 다릅니다.", shown);
        break;
    case TRANSFER_GOOD_PAUSE_PENDING:
        // Counted at once, so that the pause that follows can take this file over into
        // filesAtPause.
        ++m_c.filesDone;
        break;
    // Other results count neither as done nor as failed.
    default:
        break;
    }
}

void CTransferEvents::HandlePause() {
    if (m_steps) m_steps->ShowStartButton(0);
    // Must run without the transfer lock: it waits for the download thread, whose callbacks need
    // that lock to finish, so holding it here would block both.
    UI_PauseDownload();
    if (m_steps) m_steps->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_PAUSE);
    // The marks are taken after the pause has returned, so that events delivered during the wait
    // are in them.
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    // The done bytes include the files complete from before, so the mark can be set even when this
    // session has loaded nothing.
    m_c.bytesAtPause = DoneBytes();
    m_c.savedCurrentBytes = m_c.currentBytes;
    m_c.filesAtPause = m_c.filesDone;
    m_c.bytesSinceResume = 0;
    m_c.filesSinceResume = 0;
}

void CTransferEvents::HandleDownloadEnd() {
    int failed;
    {
        // Held for the reading only: the box below can stay open for long, and receivers must not
        // wait for the user.
        std::lock_guard<std::recursive_mutex> lock(TransferLock());
        failed = m_c.failedCount;
    }
    // Every file of the download has come: the question stands over its end counters.
    const int answer = failed == 0 ? 0
                       : m_steps   ? m_steps->Ask(kRetryQuestion, kRetryCaption, 4)
                                   : ShowMessageBox(kRetryQuestion, kRetryCaption, 4);
    // An exit begun while the box was open: the run ends here.
    if (m_steps && m_steps->RunStopped()) return;
    // 6 is the answer that asks for the failed files again.
    if (answer == 6) {
        std::vector<std::string> files;
        {
            std::lock_guard<std::recursive_mutex> lock(TransferLock());
            // The swap empties the shared list and leaves the names in a local one, so the
            // deleting below needs no lock. List and count must be cleared here, since
            // ClearForNewRun keeps both and the new run would otherwise ask about the old
            // failures.
            files.swap(m_failedList);
            m_c.failedCount = 0;
            m_c.lastEventCode = 0;
            m_keptFailedFiles = false;
        }
        // Deleted before the run starts again, or it would find the bad files still in place.
        for (const std::string& f : files)
            if (plat::FileExists(f.c_str())) plat::DeleteFile(f.c_str());
        if (m_steps) {
            m_steps->SetCurrentUpdateState(CURRENT_STATE_READY);
            m_steps->onGetModelInfoStart();
        }
        return;
    }
    if (failed > 0) {
        std::lock_guard<std::recursive_mutex> lock(TransferLock());
        // The failed count and list stay as they are, and the run goes on to onDownloadEnd below.
        m_keptFailedFiles = true;
        LogBoth("다운로드에 실패한 파일 %d개를 두고 진행합니다.", failed);
    }
    if (m_steps) m_steps->onDownloadEnd();
}

void CTransferEvents::OnQueuedEvent(int code) {
    switch (code) {
    case DL_EVENT_END:
        HandleDownloadEnd();
        break;
    case DL_EVENT_FILE_FAILED:
        if (m_steps) {
            // The event was queued and the state may have moved on since then. Only a running
            // download turns into a paused one; any other state is left alone.
            int state = m_steps->GetCurrentUpdateState();
            if (state == CURRENT_STATE_DOWNLOAD_START || state == CURRENT_STATE_DOWNLOAD_RESUME)
                m_steps->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_PAUSE);
        }
        break;
    case DL_EVENT_PAUSE:
        HandlePause();
        break;
    default:
        break;
    }
}

int CTransferEvents::OnInstallEvent(int code, const char* name, int failed) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    switch (code) {
    case INSTALL_EVENT_END: {
        // The copy's own result is stored before its end event: a copy stopped or
        // failed is never logged as done.
        CARD_THREAD_RESULTS results;
        GetCardThreadResults(&results);
        if (results.copyResult == kCopySucceeded)
            LogBoth("업데이트 완료.");
        else
            LogBoth("the copy ended without success (result %d, %d files copied)", results.copyResult,
                    results.copyGoodCount);
        break;
    }
    case INSTALL_EVENT_FILE_BEGIN:
        // A new file: nothing of the one before stays beside its name (its size comes
        // with event 7, which a pulled card never sends).
        m_c.copyCurrentBytes = 0;
        m_c.copyCurrentSize = 0;
        m_c.copyPreviousBytes = 0;
        m_c.copyFileDone = 0;
        if (name && *name) {
            std::string text = name;
            // Both kinds of separator are accepted: "map/a/b.bin" becomes "map\a\b.bin", of which
            // "b.bin" is shown.
            for (char& c : text)
                if (c == '/') c = '\\';
            size_t slash = text.rfind('\\');
            if (slash != std::string::npos) m_currentFileName = text.substr(slash + 1);
        }
        break;
    case INSTALL_EVENT_FILE_RESULT:
        m_c.copyCurrentBytes = 0;
        // Until the next file the finished one is shown whole, as the total counts it.
        m_c.copyFileDone = failed ? 0 : 1;
        if (failed) {
            LogBoth("%s 복사실패.", name ? name : "");
        } else {
            LogBoth("%s 복사완료.", name ? name : "");
            ++m_c.copiedCount;
        }
        break;
    default:   // 1 start, 5 cancelled
        break;
    }
    // Set for every code that comes here, also those without work of their own.
    m_c.lastEventCode = code;
    return 1;
}

void CTransferEvents::OnInstallProgress(int code, uint64_t value) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    if (code == INSTALL_EVENT_BYTES) {
        m_c.lastEventCode = code;
        m_c.copyCurrentBytes = value;
        // The value is the file's running count, so only the growth goes into the total: 100, 250
        // and 400 add 100, 150 and 150. A 0 leaves the previous count alone, so 300, 0, 350 add up
        // to 350 and not 650.
        if (value != 0) {
            // A count below the previous one (a file begun again) adds nothing.
            if (value > m_c.copyPreviousBytes) m_c.copyTotalBytes += value - m_c.copyPreviousBytes;
            m_c.copyPreviousBytes = value;
        }
    } else if (code == INSTALL_EVENT_FILE_SIZE) {
        m_c.copyCurrentSize = value;
        // The next count belongs to a new file and must be added whole, not compared with the last
        // count of the one before.
        m_c.copyPreviousBytes = 0;
        m_c.copyFileDone = 0;
    }
}

int CTransferEvents::ResetProgress() {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    // The marks of a pause stay, unlike in ResetDownloadCounters.
    m_c.sessionBytes = 0;
    m_c.filesDone = 0;
    return 0;
}

void CTransferEvents::SetListTotals(uint64_t totalBytes, int listCount, int downloadCount) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    m_c.totalBytes = totalBytes;
    m_c.listCount = listCount;
    m_c.downloadCount = downloadCount;
    // From here on DoneBytes and the pass count read the list, so its sizes must be ready before
    // this call. Flag and totals change in one hold of the lock, and no paint sees one without the
    // other.
    m_listTaken = true;
}

void CTransferEvents::ResetDownloadCounters() {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    m_c.filesDone = 0;
    m_c.bytesAtPause = 0;
    m_c.filesAtPause = 0;
    // A speed window may be open at this moment; OnBytes then sees the done bytes step back and
    // shows a speed of 0 for it.
    m_c.sessionBytes = 0;
    m_c.bytesSinceResume = 0;
    m_c.filesSinceResume = 0;
}

void CTransferEvents::ResetCurrentFile() {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    m_c.currentSize = 0;
    m_c.currentBytes = 0;
    m_c.copyCurrentSize = 0;
    m_c.copyCurrentBytes = 0;
    m_c.savedCurrentBytes = 0;
}

void CTransferEvents::ClearForNewRun() {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    const TRANSFER_COUNTERS kept = m_c;
    // Sets every number to 0, so a counter added to the struct is cleared here too unless it is
    // copied back below. The failed list is not touched and goes on matching the failed count.
    m_c = TRANSFER_COUNTERS();
    m_c.lastEventCode = kept.lastEventCode;
    m_c.failedCount = kept.failedCount;
    m_c.fileNumber = kept.fileNumber;
    m_currentFileName.clear();
    m_speedText[0] = 0;
    // The list may still hold the sizes of the run before, so they count for nothing until
    // SetListTotals is called again.
    m_listTaken = false;
}

void CTransferEvents::SetLastEventCode(int code) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    m_c.lastEventCode = code;
}

int CTransferEvents::GetLastEventCode() const {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    return m_c.lastEventCode;
}

void CTransferEvents::GetCounters(TRANSFER_COUNTERS* out) const {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    *out = m_c;
    // The name, the done bytes and the pass count are filled in only in the copy; in m_c these
    // fields stay empty. One hold of the lock makes all values belong to the same moment.
    out->fileName = m_currentFileName;
    out->doneBytes = DoneBytes();
    out->passCount = m_listTaken && m_list ? m_list->m_passCount : 0;
}

std::string CTransferEvents::GetSpeedText() const {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    // Returned as a copy, because OnBytes rewrites the buffer from the download thread.
    return m_speedText;
}

std::string CTransferEvents::GetCurrentFileName() const {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    return m_currentFileName;
}

std::vector<std::string> CTransferEvents::GetFailedList() const {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    return m_failedList;
}

bool CTransferEvents::KeptFailedFiles() const {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    return m_keptFailedFiles;
}

int OnDownloadEventCallback(int code, DWORD valueLow, DWORD valueHigh, const char* name) {
    // Held until the return, so the destructor, which needs the lock to clear the live pointer,
    // cannot finish while the object is in use here.
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    CTransferEvents* live = g_live;
    if (!live) return 1;
    // Sorted out before OnDownloadEvent, which handles a pause at once when it takes the caller
    // for the UI thread, as it does without a window system. The pause would then wait for the
    // download thread with this lock held.
    if (IsHandOff(code)) {
        // From a worker's thread: recorded and queued, never handled here.
        live->QueueHandOff(code);
        return 1;
    }
    live->OnDownloadEvent(code, valueLow, valueHigh, name);
    return 1;
}

int OnInstallEventCallback(int code, DWORD valueLow, DWORD valueHigh, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(TransferLock());
    CTransferEvents* live = g_live;
    if (!live) return 1;
    const uint64_t value = Join(valueLow, valueHigh);
    if (code == INSTALL_EVENT_BYTES || code == INSTALL_EVENT_FILE_SIZE) {
        live->OnInstallProgress(code, value);
    } else if (code == INSTALL_EVENT_FILE_RESULT) {
        // The copy thread sends 0 for a failed file, while OnInstallEvent takes a failure flag, so
        // the sense is turned round here.
        live->OnInstallEvent(code, name, value == 0);
    } else {
        live->OnInstallEvent(code, name, 0);
    }
    return 1;
}
