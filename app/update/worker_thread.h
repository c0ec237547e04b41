#pragma once
// The holder of one background job, owned by the screen that starts it. Stopping is
// a request and a bounded join, never a forced end: a job that outlives the bound runs
// on with its own copy of the shared state (stop word, state, result), so nothing it
// reads is freed under it. The job polls IsStopRequested(), which also answers true
// once the program quits, and must not touch its owner after that answers true.
#include <memory>

#include "platform/thread.h"

class WorkerThread {
public:
    class Job;
    using Routine = void (*)(Job* job);

    // What the job sees of its holder; lives as long as the job runs.
    class Job {
    public:
        bool IsStopRequested() const;
        void SetResult(int result);
        int GetResult() const;
        void* GetOwner() const { return owner_; }

    private:
        friend class WorkerThread;
        struct State;
        std::shared_ptr<State> state_;
        void* owner_ = nullptr;
    };

    WorkerThread() = default;
    ~WorkerThread();   // Stop()
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Stops an earlier run, then starts the job and waits (100 ms steps, 10 s at most)
    // until it runs. 1 started, 0 when no thread could be made.
    int Start(Routine routine, void* owner);
    // Asks the job to stop and waits for it: 20 times 500 ms at most. Returns at once
    // when never started or finished.
    void Stop();
    void RequestStop();
    bool IsStopRequested() const;
    bool IsRunning() const;    // started and not finished
    bool IsFinished() const;   // the job returned
    int GetResult() const;
    void SetResult(int result);

    static constexpr int kStopTries = 20;
    static constexpr unsigned kStopWaitMs = 500;

private:
    std::shared_ptr<Job> job_;
    std::unique_ptr<plat::Thread> thread_;
};
