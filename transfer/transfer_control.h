#pragma once
// What the transfer workers share with each other and with the vehicle information
// screen: the state words, the event and result codes, the callbacks, the parameter
// blocks, and the functions that start, pause and stop the workers.
//
// Workers stop by request: a stop or cancel word, or the quit flag, which they poll
// between blocks and between files. The stop functions then wait with a bound. A
// worker that is still running at the bound is never ended by force and never
// freed: it is left to finish on its own, its parameters stay alive, and no second
// worker of its kind starts beside it.
#include "platform/types.h"

class CItemPtrArray;
struct TRANSFER_SESSION;

// ---- state words ------------------------------------------------------------------

enum DOWNLOAD_STATE {
    DOWNLOAD_STATE_IDLE = 0,
    DOWNLOAD_STATE_RUNNING = 1,
    DOWNLOAD_STATE_STOP_REQUEST = 2,
    DOWNLOAD_STATE_STOPPED = 3,
    DOWNLOAD_STATE_PAUSE_REQUEST = 4,
};

// INSTALL_STATE (the copy to the card) and COPY_STATE (the older copy threads).
enum INSTALL_STATE {
    INSTALL_STATE_IDLE = 0,
    INSTALL_STATE_RUNNING = 1,
    INSTALL_STATE_CANCEL_REQUEST = 2,
    INSTALL_STATE_CANCELLED = 3,
};
enum COPY_STATE {
    COPY_STATE_IDLE = 0,
    COPY_STATE_RUNNING = 1,
    COPY_STATE_CANCEL_REQUEST = 2,
    COPY_STATE_CANCELLED = 3,
};

// The setters return the value the word now holds: the value written, except that
// "running" (1) leaves a stop, pause or cancel request in place (a worker starting
// up must not swallow a request made meanwhile), and then the request is returned.
int IsDownloadPaused();
int SetDownloadPaused(int paused);
int GetDownloadState();
int SetDownloadState(int state);
bool IsInstallState(int state);
int SetInstallState(int state);
int GetCopyState();
int SetCopyState(int state);
// Set by the copy progress routine when the quit flag cancels a copy; cleared when
// the next copy to the card starts.
void SetCopyCancelFlag();
int GetCopyCancelFlag();
// Tests: every state word idle, no request or pause pending, the cancel flag clear and
// no callback, as a process starts (the registered routines stay).
void ResetTransferStateForTesting();

// ---- event and result codes -------------------------------------------------------

enum DL_EVENT {
    DL_EVENT_START = 10,
    DL_EVENT_END = 20,
    DL_EVENT_FILE_SIZE = 30,
    DL_EVENT_BYTES = 40,
    DL_EVENT_FILE_TOTAL = 41,
    DL_EVENT_FILE_FAILED = 50,
    DL_EVENT_QUIT = 60,
    DL_EVENT_PAUSE = 70,
    DL_EVENT_RESUME = 80,   // sent by the screen itself
    DL_EVENT_RESUME_OFFSET = 81,
    DL_EVENT_FILE_RESULT = 90,
};

enum INSTALL_EVENT {
    INSTALL_EVENT_START = 1,
    INSTALL_EVENT_END = 2,
    INSTALL_EVENT_FILE_BEGIN = 3,
    INSTALL_EVENT_FILE_RESULT = 4,
    INSTALL_EVENT_CANCELLED = 5,
    INSTALL_EVENT_BYTES = 6,
    INSTALL_EVENT_FILE_SIZE = 7,
};

enum COPY_EVENT {
    COPY_EVENT_START = 100,
    COPY_EVENT_END = 200,
    COPY_EVENT_FILE = 300,
    COPY_EVENT_BYTES = 400,
    COPY_EVENT_CANCELLED = 500,
};

enum CARD_EVENT {
    CARD_EVENT_FORMAT_START = 1000,
    CARD_EVENT_FORMAT_END = 2000,
    CARD_EVENT_CLEAN_DONE = 4000,
};

enum TRANSFER_RESULT {
    TRANSFER_OK = 0,
    TRANSFER_NOT_FOUND = -404,
    TRANSFER_STOPPED = -31001,
    TRANSFER_PAUSED = -31003,
    TRANSFER_STOP_REQUEST = 31001,
    TRANSFER_QUIT = 31002,
    TRANSFER_GOOD_PAUSE_PENDING = 31003,
    TRANSFER_CONNECTION_FAILED = 31004,
    TRANSFER_ZIP_OPEN_FAILED = 31005,
    TRANSFER_UNZIP_FAILED = 31006,
    TRANSFER_COPY_SIZE_WRONG = 31007,
    TRANSFER_CRC_DIFFERS = 31200,
    TRANSFER_SIZE_DIFFERS = 31201,
};

// ---- callbacks --------------------------------------------------------------------

// Download and install callbacks: (code, value low, value high, name) → int.
using TransferEventCallback = int (*)(int code, DWORD valueLow, DWORD valueHigh, const char* name);
using CopyEventCallback = int (*)(int code, double value, const char* name, int extra);
using FormatEventCallback = void (*)(int code, void* data);
using SdCleanEventCallback = void (*)(int code, int value);

void SetDownloadCallback(TransferEventCallback fn);
TransferEventCallback GetDownloadCallback();
void SetInstallCallback(TransferEventCallback fn);
TransferEventCallback GetInstallCallback();
void SetCopyCallback(CopyEventCallback fn);
CopyEventCallback GetCopyCallback();
void SetFormatCallback(FormatEventCallback fn);
void SetSdCleanCallback(SdCleanEventCallback fn);

// Call the registered callback (on the calling worker's thread); 0 without one.
int FireDownloadEvent(int code, DWORD value, const char* name);
int FireInstallEvent(int code, DWORD value, const char* name);
int FireCopyEvent(int code, DWORD value, const char* name, int extra);
void FireFormatEvent(int code, void* data);
void FireSdCleanEvent(int code, int value);

// ---- workers ----------------------------------------------------------------------

// The parameters of a list-walking worker (download, copy to the card, older copy).
// Each worker gets a block of its own that lives as long as the worker runs.
struct THREAD_PARAM {
    CItemPtrArray* list;
    char sourceRoot[260];
    char targetRoot[264];
};
constexpr int kDriveRootBlockSize = 261;   // format and card-clean workers

enum WORKER_SLOT {
    WORKER_SLOT_DOWNLOAD = 0,
    WORKER_SLOT_INSTALL,     // copy to the card
    WORKER_SLOT_COPY,        // older copy threads
    WORKER_SLOT_FORMAT,
    WORKER_SLOT_SDCLEAN,
    WORKER_SLOT_COUNT,
};

// The routines behind the slots; the thread modules register theirs. A list worker
// gets its THREAD_PARAM, a drive worker its drive-root text ("E:\").
using ListWorkerRoutine = int (*)(THREAD_PARAM* param);
using DriveWorkerRoutine = int (*)(const char* driveRoot);
void SetListWorkerRoutine(WORKER_SLOT slot, ListWorkerRoutine routine);
void SetDriveWorkerRoutine(WORKER_SLOT slot, DriveWorkerRoutine routine);

// Starters (main thread). Each returns 1 when a worker was started, else 0: a
// download is running, no routine is registered, or an earlier worker of the slot
// did not end within 100 ms of being asked to stop. A session handed in becomes the
// workers' session (transfer_session.h) before the worker starts; without one the
// last session stays.
int StartDownloadThread(CItemPtrArray* list, const char* sourceRoot, const char* targetRoot,
                        const TRANSFER_SESSION* session = nullptr);
int StartInstallThread(CItemPtrArray* list, const char* sourceRoot, const char* targetRoot,
                       const TRANSFER_SESSION* session = nullptr);
int StartFormatThread(const char* driveRoot, const TRANSFER_SESSION* session = nullptr);
int StartSdCleanThread(const char* driveRoot, const TRANSFER_SESSION* session = nullptr);
// The common starter of the list workers (the older copy threads use it directly).
int StartListWorker(WORKER_SLOT slot, CItemPtrArray* list, const char* sourceRoot, const char* targetRoot);

// A worker of the slot is running (also one that was left running at a stop).
bool IsWorkerRunning(WORKER_SLOT slot);
// Called by a worker that is done with the shared state and only finishes up: its
// slot reads free from now on. It still counts as running until it ends.
void ClearWorkerSlot(WORKER_SLOT slot);
// Asks the slot's worker to stop (nothing for the format worker), waits `firstMs`,
// then `moreMs` more, and clears the slot. True when it has ended.
bool StopWorker(WORKER_SLOT slot, DWORD firstMs, DWORD moreMs);

void UI_StopDownload();
void UI_PauseDownload();
void UI_ResumeDownload();
// Stops the copy to the card, the download, the older copy, the format and the
// card clean-up, in that order; clears their slots and callbacks. Returns 1.
int StopAllThreads();
