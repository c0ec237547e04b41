#pragma once
// The transfer counters of the vehicle information screen: what the download and copy
// threads report through their callbacks, kept under one transfer lock, with the
// download speed, the time left, the files that failed their check and the copy
// counts that the progress bars show.
//
// The threads reach the screen only through the live pointer set here. It is set and
// cleared under the transfer lock, and the receivers hold that lock while they call
// in, so once SetLiveTransferEvents (nullptr) has returned no event touches the screen
// again: the screen clears it before it stops the threads.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

class CDownloadFileList;

// What the event handling needs of the update state machine.
class CarInfoSteps {
public:
    virtual ~CarInfoSteps() = default;
    // Queues a transfer-event code (20, 50 or a downloader's 70) for the UI thread,
    // in arrival order; the drain hands it to CTransferEvents::OnQueuedEvent. Called
    // on the download thread with the transfer lock held: it must not wait and must
    // never take the transfer lock while holding the queue's own lock.
    virtual void PostTransferEvent(int code) = 0;
    // The rest run on the UI thread.
    virtual int GetCurrentUpdateState() = 0;
    virtual void SetCurrentUpdateState(int state) = 0;
    virtual void ShowStartButton(int show) = 0;
    virtual void ShowPauseButton(int show) = 0;
    virtual int onGetModelInfoStart() = 0;
    virtual int onDownloadEnd() = 0;
    // True once the run must not go on: the program quits or the screen is closing.
    // Asked after every box.
    virtual bool RunStopped() { return false; }
    // Asks the user (a message box, ShowMessageBox's answer). The screen paints itself
    // first, so that behind the question it shows what the question speaks of.
    virtual int Ask(const char* text, const char* caption, UINT flags);
};

// A copy of the counters, taken under the lock (for painting and tests).
struct TRANSFER_COUNTERS {
    int listCount;
    int downloadCount;
    uint64_t totalBytes;
    int filesDone;
    uint64_t sessionBytes;
    uint64_t bytesAtPause;
    int filesAtPause;
    uint64_t bytesSinceResume;
    int filesSinceResume;
    uint64_t currentSize;
    uint64_t currentBytes;
    uint64_t savedCurrentBytes;
    // The file the current file's line shows: the one begun last (event 30 gives its
    // size and no bytes yet, 41 and 81 its bytes, a good result makes it whole). It
    // stays between two files and after the download, when the counters above are 0.
    uint64_t shownFileSize;
    uint64_t shownFileBytes;
    int shownFileDone;    // that file came out good: it is whole, an empty one too
    int fileNumber;       // files begun (events 30) in this screen: whose values these are
    int failedCount;
    int copiedCount;
    uint64_t copyCurrentBytes;
    uint64_t copyCurrentSize;
    uint64_t copyTotalBytes;
    uint64_t copyPreviousBytes;
    int copyFileDone;     // the current copy file was copied (install event 4, good)
    int speedSamples;
    uint64_t windowStartTick;
    uint64_t windowStartBytes;
    uint64_t windowLastTick;
    uint64_t windowLastBytes;
    int lastEventCode;
    uint64_t doneBytes;   // derived: see CTransferEvents::DoneBytes
    int passCount;        // derived: entries complete before this download, once the
                          // screen has taken its list (0 before)
    // The current file's name (download or copy), of the same moment as the bytes and
    // the size above: one paint shows one file.
    std::string fileName;
};

class CTransferEvents {
public:
    // `list` gives the pass and partial sizes of the done bytes; both stay the
    // caller's and must outlive this object.
    CTransferEvents(CarInfoSteps* steps, const CDownloadFileList* list);
    // Clears the live pointer when it still points here.
    ~CTransferEvents();
    CTransferEvents(const CTransferEvents&) = delete;
    CTransferEvents& operator=(const CTransferEvents&) = delete;

    // A download event (DL_EVENT). The values are the low and high words of a 64-bit
    // count. On the download thread 20, 50 and 70 only record the code and are
    // queued; a 70 on the UI thread (the start button's pause) is handled at once.
    // Returns 1.
    int OnDownloadEvent(int code, DWORD valueLow, DWORD valueHigh, const char* name);
    // An install event other than the byte counts: 2 end, 3 file, 4 file result
    // (failed when the thread's value was 0). Returns 1.
    int OnInstallEvent(int code, const char* name, int failed);
    // The copy's byte counts: 6 bytes of the current file so far, 7 its size.
    void OnInstallProgress(int code, uint64_t value);
    // Records a hand-off code (20, 50, 70) and queues it for the UI thread.
    void QueueHandOff(int code);
    // UI thread: a code the state machine took from its queue (20, 50, 70).
    void OnQueuedEvent(int code);
    // Session bytes and files done back to 0. Returns 0.
    int ResetProgress();

    // What FetchFileLists and the download start set.
    void SetListTotals(uint64_t totalBytes, int listCount, int downloadCount);
    // What a download start resets: files done, bytes and files at the pause, the
    // session bytes, and bytes and files since the resume.
    void ResetDownloadCounters();
    // What the end of the download resets: the current file's size and bytes, of the
    // download and of the copy, and the bytes kept at a pause.
    void ResetCurrentFile();
    // A run back at its start: the counters, the current file and its name as a new
    // screen has them; the last event code, the failed count and the files begun stay.
    void ClearForNewRun();
    void SetLastEventCode(int code);
    int GetLastEventCode() const;

    void GetCounters(TRANSFER_COUNTERS* out) const;
    std::string GetSpeedText() const;
    std::string GetCurrentFileName() const;
    std::vector<std::string> GetFailedList() const;
    // True once the user answered No to downloading the failed files again: the run
    // goes on to the card with files missing, so its outcome is failure.
    bool KeptFailedFiles() const;

private:
    uint64_t DoneBytes() const;   // under the lock
    void OnBytes(uint64_t value);
    void OnFileResult(int result, const char* name);
    void HandlePause();
    void HandleDownloadEnd();

    CarInfoSteps* m_steps;
    const CDownloadFileList* m_list;
    TRANSFER_COUNTERS m_c;
    char m_speedText[64];
    std::string m_currentFileName;
    std::vector<std::string> m_failedList;
    bool m_keptFailedFiles;
    bool m_listTaken = false;   // SetListTotals was called: the list is this run's
};

// The screen whose counters the receivers feed; nullptr when none is live. Taken and
// set under the transfer lock: after it returns, no receiver is inside the old one.
void SetLiveTransferEvents(CTransferEvents* events);
// Clears the live pointer when it points at `events`.
void ClearLiveTransferEvents(CTransferEvents* events);

// The receivers registered with SetDownloadCallback and SetInstallCallback. Without
// a live screen they do nothing. Both return 1.
int OnDownloadEventCallback(int code, DWORD valueLow, DWORD valueHigh, const char* name);
int OnInstallEventCallback(int code, DWORD valueLow, DWORD valueHigh, const char* name);

// The texts of the speed window. Seconds below 0 count as 0.
void FormatTimeLeft(int64_t seconds, char* out, size_t outSize);
// "%.2f MB/sec,  <time>" from 1 MiB/s, else "%.2f KB/sec,  <time>".
void FormatSpeedText(double bytesPerSecond, int64_t secondsLeft, char* out, size_t outSize);
