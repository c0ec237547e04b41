#pragma once
// Named objects shared by the processes of one user: a single-instance lock and
// messages between running instances (local datagram sockets). They live in
// $XDG_RUNTIME_DIR, else in a private per-user folder under /tmp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat {

// The folder the named objects live in; "" when no safe one can be had, with *why
// naming the folder that another user owns or that others may write to.
std::string NamedObjectFolder(std::string* why = nullptr);
#ifdef TD_TEST_HOOKS
// Tests: the folder that stands for /tmp.
void SetNamedObjectTempRootForTesting(const std::string& folder);
#endif

// Held by one process at a time; released on release(), destruction or process end.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // True when this process now holds the lock named `name`.
    bool acquire(const std::string& name);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Receives the messages sent to `name` on a thread of its own; `onMessage` runs on that
// thread (post to the UI from there). Several processes may listen under one name.
class MessageListener {
public:
    MessageListener();
    ~MessageListener();
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;
    bool start(const std::string& name, std::function<void(uint32_t value)> onMessage);
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// How long a send waits, in all, for listeners whose queue is full.
constexpr unsigned kListenerSendBoundMs = 1000;

// Sends `value` to every listener under `name` but this process's own. Returns how
// many were reached; listeners of processes that are gone are cleaned away, and one
// that takes nothing within kListenerSendBoundMs (a stopped process) is not reached.
int SendToListeners(const std::string& name, uint32_t value);

}  // namespace plat
