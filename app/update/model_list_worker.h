#pragma once
// The start screen's background job: a session, the vehicle-model list and one
// picture per model, into the application data. Only an answer whose "models" gives
// no usable model is tried again (kModelListRetry of transfer/retry_policy.h); an answer that
// fails, does not parse or has no "models" ends the job at once. Worker thread; the
// UI thread leaves the model list alone while the job exists.
#include <string>

#include "app/update/worker_thread.h"

// The job's result while it retries.
constexpr int kModelListRetryResult = 9999;

void ModelListWorker(WorkerThread::Job* job);

// Fills the application data's model list from one model-list answer (the list is
// emptied first): -1 when the answer is not an object or has no "models", else the
// number of car types added. Pictures are fetched (with `withPictures`) unless the job
// (may be null) asks to stop.
int FillModelList(const std::string& answer, WorkerThread::Job* job, bool withPictures = true);

// The older direct reading of the model list: one request of the update server's
// model list without a session, filled as above without pictures. The result of
// FillModelList; -1 too when no update server is set (nothing is asked).
int FetchModelListDirect();

// How the model list frees a picture; registered before the first fill.
void RegisterModelPictures();
