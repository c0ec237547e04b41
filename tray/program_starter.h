#pragma once
// How the launcher starts the updater: a program path (Windows form), no arguments,
// no shell, no waiting.
#include <string>
#include <vector>

namespace tray {

class ProgramStarter {
public:
    virtual ~ProgramStarter() = default;
    virtual bool Start(const std::string& path) = 0;
    // Collects started programs that ended, so that none is left a zombie.
    virtual void Reap() {}
};

// Starts real processes.
class ProcessStarter : public ProgramStarter {
public:
    bool Start(const std::string& path) override;
    void Reap() override;

private:
    std::vector<int> running_;
};

}  // namespace tray
