#include "tests/support/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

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
        plat::WaitProcess(pid, 5000, nullptr);
    }
    pids_.clear();
}

bool IsListening(const std::string& name, int pid) {
    return HostExists(plat::NamedObjectFolder() + "/" + name + "." + std::to_string(pid) + ".sock");
}

}  // namespace tdtest
