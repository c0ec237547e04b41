#include "tests/support/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/named_objects.h"
#include "platform/process.h"

namespace tdtest {

ChildProcesses::ChildProcesses() {
    chmod(runtime_.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
}

ChildProcesses::~ChildProcesses() { endAll(); }

int ChildProcesses::start(const std::vector<std::string>& argv) {
    int pid = plat::StartProcess(argv);
    EXPECT_GT(pid, 0) << argv[0];
    if (pid > 0) pids_.push_back(pid);
    return pid;
}

void ChildProcesses::endAll() {
    for (int pid : pids_) {
        // Only a child not collected yet is still ours: a test may have waited for it
        // already, and its pid may belong to another process by now.
        if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
        kill(pid, SIGKILL);
        plat::WaitProcess(pid, kEventWaitMs, nullptr);
    }
    pids_.clear();
}

bool IsListening(const std::string& name, int pid) {
    return HostExists(plat::NamedObjectFolder() + "/" + name + "." + std::to_string(pid) + ".sock");
}

bool StopProcess(int pid, int ms) {
    if (kill(pid, SIGSTOP) != 0) return false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Each of its threads stops on its own: the listener's too.
    return WaitForProcess(
        [&] {
            std::error_code ec;
            int threads = 0;
            for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
                // The state follows the command name in parentheses.
                const std::string stat = ReadHostFile(task.path().string() + "/stat");
                const size_t close = stat.rfind(')');
                if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') return false;
                ++threads;
            }
            return !ec && threads > 0;
        },
        ms);
}

bool ThreadWaitsInPoll(int tid) {
    // The number of the system call the thread is in comes first; "running" when none.
    const std::string call = ReadHostFile("/proc/self/task/" + std::to_string(tid) + "/syscall");
    const long number = std::strtol(call.c_str(), nullptr, 10);
    if (call.empty() || call.compare(0, 7, "running") == 0) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

int FillListenerQueue(const std::string& name, int pid, uint32_t value) {
    const std::string path = plat::NamedObjectFolder() + "/" + name + "." + std::to_string(pid) + ".sock";
    struct sockaddr_un addr;
    if (path.size() >= sizeof addr.sun_path) return -1;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) return -1;
    int queued = 0;
    if (connect(sock, (struct sockaddr*)&addr, sizeof addr) == 0) {
        const uint8_t msg[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
        // The kernel's queue of a datagram socket holds a few hundred at the most.
        while (queued < 100000 && send(sock, msg, sizeof msg, MSG_NOSIGNAL) == (ssize_t)sizeof msg) ++queued;
        if (queued == 100000 || (errno != EAGAIN && errno != EWOULDBLOCK)) queued = -1;
    } else {
        queued = -1;
    }
    close(sock);
    return queued;
}

}  // namespace tdtest
