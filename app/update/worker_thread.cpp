/*
 * Runs one job at a time on a background thread and lets holder and job talk through a shared
 * State. Start first stops the earlier run, then gives the new thread a job object of its own; the
 * stop word and the result travel as atomics, the run state under the mutex. A stop is only a word
 * that the job has to poll, so how soon Stop returns depends on how often the routine asks.
 */
#include "app/update/worker_thread.h"

#include <atomic>
#include <mutex>

#include "base/debug_log.h"
#include "base/system.h"
#include "platform/time.h"

// State 0 created or starting, 1 running, 2 finished; stop word 0 none, 1 asked by
// RequestStop, 2 asked by Stop while it waits.
struct WorkerThread::Job::State {
    mutable std::mutex lock;
    int state = 0;
    std::atomic<int> stop{0};
    std::atomic<int> result{0};
};

bool WorkerThread::Job::IsStopRequested() const { return state_->stop.load() != 0 || IsQuitRequested(); }

void WorkerThread::Job::SetResult(int result) { state_->result = result; }

int WorkerThread::Job::GetResult() const { return state_->result; }

WorkerThread::~WorkerThread() { Stop(); }

int WorkerThread::Start(Routine routine, void* owner) {
    Stop();
    if (!routine) return 0;
    // A fresh state per run: an earlier job still running keeps its own.
    auto job = std::make_shared<Job>();
    job->state_ = std::make_shared<Job::State>();
    job->owner_ = owner;
    // A fresh thread object too: dropping an old one that still runs leaves it be.
    thread_ = std::make_unique<plat::Thread>();
    // The lambda copies the shared_ptr, so job and State outlive a holder that drops them.
    bool started = thread_->start([job, routine] {
        {
            // This lock ends before the routine starts; held longer, it would block IsRunning,
            // IsFinished and the wait in Start for the whole job.
            std::lock_guard<std::mutex> g(job->state_->lock);
            job->state_->state = 1;
        }
        routine(job.get());
        std::lock_guard<std::mutex> g(job->state_->lock);
        job->state_->state = 2;
    });
    if (!started) return 0;
    job_ = job;
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard<std::mutex> g(job->state_->lock);
            // State 2 ends the wait too, as a short job may finish between two looks.
            if (job->state_->state != 0) break;
        }
        plat::Sleep(100);
    }
    return 1;
}

void WorkerThread::Stop() {
    if (!job_ || !thread_) return;
    // join(0) only probes, join(kStopWaitMs) waits.
    for (int i = 0; i < kStopTries && !thread_->join(0); ++i) {
        job_->state_->stop = 2;
        if (thread_->join(kStopWaitMs)) break;
    }
    if (!thread_->join(0))
        DebugLog("[worker] a job did not stop within %u ms; it runs on by itself", kStopTries * kStopWaitMs);
}

void WorkerThread::RequestStop() {
    if (job_) job_->state_->stop = 1;
}

bool WorkerThread::IsStopRequested() const { return job_ && job_->IsStopRequested(); }

bool WorkerThread::IsRunning() const {
    if (!job_) return false;
    std::lock_guard<std::mutex> g(job_->state_->lock);
    return job_->state_->state != 2;
}

bool WorkerThread::IsFinished() const {
    if (!job_) return false;
    std::lock_guard<std::mutex> g(job_->state_->lock);
    return job_->state_->state == 2;
}

int WorkerThread::GetResult() const { return job_ ? job_->GetResult() : 0; }

void WorkerThread::SetResult(int result) {
    if (job_) job_->SetResult(result);
}
