#pragma once
// The download thread: brings the model folder up to date from the download list.
// It skips what an earlier run completed, fetches every other flagged file with
// resume, checks its size and CRC-32 against the list, keeps the CRC cache, sets the
// file times, reports each step through the download callback, and writes the
// folder's version files only when every file of the list is right.
//
// It runs on a worker of transfer_control.h: RegisterDownloadThread once at start-up,
// then StartDownloadThread (list, "", model folder) for each start or resume.
#include <string>

#include "platform/types.h"
#include "transfer/transfer_control.h"

// A list path that would leave the model folder: the file failed, nothing is fetched.
constexpr int TRANSFER_PATH_REFUSED = 31009;

// The thread routine. The list holds FILE_LIST_ITEM records; param->targetRoot is the
// model folder (download root + "\" + model folder name). Returns 0.
int downloadfiles(THREAD_PARAM* param);

// Makes downloadfiles the routine of the download slot.
void RegisterDownloadThread();

// The exit path's cache save: the download thread is stopped and waited for (with the
// bounds of StopAllThreads) before the cache is written, so that the thread's own
// saves and this one never meet half way. Returns SaveCacheIfDirty's result.
int StopDownloadAndSaveCrcCache();

// Internal, shared with the tests.
// root + one separator + rel, every '/' turned into '\'. Empty when it would not fit
// 259 characters.
std::string MakeDownloadDest(const char* root, const char* rel);
// The download address of an entry below "<scheme>://<host>/": the update id, "map"
// or "firmware", and the server path with every byte a query cannot carry as it is
// written as %XX ('/' kept).
std::string MakeDownloadUrlPath(const char* updateId, int isMap, const char* path);
