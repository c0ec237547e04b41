#pragma once
// A kill -9 at one step of a file operation: `step` runs in a child process whose
// fault hook (platform/files.h) kills the child with SIGKILL at the nth operation `op`
// on a host path for which `at` holds, as a kill or a power cut would end the program
// there. The parent then looks at what the child left, as the next start would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace tdtest {

// True when the child was killed at that point. False with *why set when it ran to
// its end without reaching it, or did not end within `boundMs`.
inline bool KillAtFileStep(const char* op, const std::function<bool(const std::string&)>& at,
                           const std::function<void()>& step, std::string* why, int nth = 1,
                           int boundMs = 60000) {
    pid_t child = fork();
    if (child < 0) {
        *why = "fork failed";
        return false;
    }
    if (child == 0) {
        auto seen = std::make_shared<int>(0);
        plat::SetFaultHookForTesting([=](const char* what, const std::string& host) -> DWORD {
            if (strcmp(what, op) == 0 && at(host) && ++*seen >= nth) raise(SIGKILL);
            return 0;
        });
        step();
        _exit(0);   // never reached the point
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 || std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            *why = "the child did not end within " + std::to_string(boundMs) + " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    *why = std::string("the child never came to ") + op + " (it ended with " +
           (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "a signal") + ")";
    return false;
}

// Host paths that end with `suffix`.
inline std::function<bool(const std::string&)> EndsWith(const std::string& suffix) {
    return [suffix](const std::string& host) {
        return host.size() >= suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
}

// The three steps of a file written whole (plat::WriteFileAtomically) at which a kill
// can cut it: the op and the host path it is seen on, for the file at `host`.
struct AtomicStep {
    const char* op;
    std::string path;
};
inline std::vector<AtomicStep> AtomicWriteSteps(const std::string& host) {
    return {{"open", host + ".tmp"}, {"write", host + ".tmp"}, {"rename", host}};
}

}  // namespace tdtest
