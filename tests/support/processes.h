#pragma once
// Copies of a program that a test runs as processes: named objects in a folder of the
// test's own, and every copy still running at the end killed and collected.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace tdtest {

class ChildProcesses {
public:
    // Points XDG_RUNTIME_DIR, where the programs keep their named objects, at a fresh
    // private folder.
    ChildProcesses();
    ~ChildProcesses();
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts argv[0] with the rest as its arguments: the pid, or 0 or less (a failure
    // of the test).
    int start(const std::vector<std::string>& argv);
    // Kills and collects every copy still running.
    void endAll();

private:
    RuntimeDir runtime_;
    std::vector<int> pids_;
};

// True once the program `pid` listens for later copies on its socket, named
// `name`.PID: it is fully up.
bool IsListening(const std::string& name, int pid);

// Stops the process `pid` (SIGSTOP) and waits, up to `ms`, until it is stopped: from
// then on it reads nothing. False when it did not stop.
bool StopProcess(int pid, int ms = kEventWaitMs);

// Sends `value` to the listener `name`.PID without waiting, until its queue takes no
// more (a listener that does not read, as a stopped process): how many went in, or -1
// when it could not be reached or its queue never filled.
int FillListenerQueue(const std::string& name, int pid, uint32_t value);

// True while the thread `tid` of this process waits in poll() (or ppoll()): a call
// that waits for room or data has got as far as its wait.
bool ThreadWaitsInPoll(int tid);

// Waits for something another process does: polls less often than for a thread.
template <typename F>
bool WaitForProcess(F done, int ms) {
    return WaitFor(done, ms, 20);
}

}  // namespace tdtest
