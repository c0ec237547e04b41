#pragma once
// The older install path: copying the files of an Etc or .TBL list onto a card with
// retries and a size check (or plainly), the write test of a card, unpacking a
// package and giving its files the times of the .EXT list. Its worker runs in the
// older-copy slot of the worker control and reports through the copy callback
// (COPY_EVENT); COPY_STATE 2 stops it between files and between 1 MiB chunks.
//
// List paths are outside bytes: an entry whose path would leave its root is refused
// with the error kErrInvalidName (123) and the run goes on.
#include "platform/types.h"
#include "transfer/download_list.h"
#include "transfer/transfer_control.h"

class CItemPtrArray;

// The box of a card the older copy cannot write to.
extern const char kInstallFailedText[];
extern const char kInstallFailedCaption[];

// Starts the older copy of `list` (FILE_LIST_ITEM records) from sourceRoot to
// targetRoot: thread_Installfiles_Etc when `etc` is set, else Installfiles. -1 while
// an older copy runs or stops, -2 (and the box) when the target is not a writable
// card, 0 when the worker could not start, 1 started.
int StartInstallFilesThread(CItemPtrArray* list, const char* sourceRoot, const char* targetRoot, int etc);
// Asks the older copy to stop and waits 3000 ms, then 1000 ms more. COPY_STATE goes
// back to 0 once it has ended; a worker still running keeps the stop (and the state
// stays a stop until it ends).
void StopInstallFilesThread();

// Each file: target = target root + its path; source = source root + its path
// without the list root (the application's file-list header). Three tries, 3 and 5
// seconds apart, then the size check and the listed write time. Returns 0.
int Installfiles(THREAD_PARAM* param);
// Each file copied from source root + path to target root + path, once. Returns 0.
int thread_Installfiles_Etc(THREAD_PARAM* param);

// Sources up to 10,239 bytes are copied whole, larger ones in 1 MiB chunks with a
// COPY_STATE test before and after each write (2 stops the copy: state 3, last
// error 31001). A target replaced is made new, never written through (a link or a
// hard link at its name goes, not the file it stands for). A stopped copy or a
// failed write removes the target. Event 400 per step.
bool CopyFileBig(const char* source, const char* target, bool failIfExists);
// The file has the entry's size; else last error 31007.
bool UI_CheckValidFile(const char* path, const FILE_LIST_ITEM* entry);
// Writes and removes "aaa.txt" at the root of the drive of `root`, which must be a
// removable card with media. True when that worked.
bool CheckDriveWritable(const char* root);
// Unpacks the archive into the drive and folder part of targetPath. 0, 31005 when
// the archive cannot be opened, 31006 when an entry fails.
int UnzipToFolder(const char* zipPath, const char* targetPath);
// Gives every file below the folder whose key (the list root, the folder text from
// character prefixLength on, '/', the name) is in the application's .EXT list that
// entry's write time. 0 when the folder cannot be searched, else 1.
int ApplyExtListFileTimes(const char* folder, int prefixLength);

// Tests shorten the pauses between the tries of Installfiles.
void SetCopyRetryPausesForTesting(DWORD firstMs, DWORD secondMs);
