/*
 * Starts programs and keeps their process ids in running_ until a Reap finds them ended, so Reap
 * has to be called repeatedly.
 */
#include "tray/program_starter.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/process.h"

namespace tray {

bool ProcessStarter::Start(const std::string& path) {
    int pid = plat::StartProcess({path});
    if (pid < 0) return false;
    running_.push_back(pid);
    return true;
}

void ProcessStarter::Reap() {
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [](int pid) {
                                      // The zero timeout makes this a look, not a wait, so the
                                      // caller's loop is not held up.
                                      if (plat::WaitProcess(pid, 0, nullptr)) return true;
                                      // Still running, or not ours to wait for any more.
                                      return plat::GetLastError() != plat::kErrTimeout;
                                  }),
                   running_.end());
}

}  // namespace tray
