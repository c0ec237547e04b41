#pragma once
// Threads that stop by request and are joined with a bound.
#include <functional>
#include <memory>

#include "platform/types.h"

namespace plat {

class Thread {
public:
    Thread() = default;
    ~Thread();   // a thread still running is left to finish on its own
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread is already running in this object or cannot be started.
    bool start(std::function<void()> body);
    // Waits at most `ms` (or forever for kInfinite). True when the thread has ended
    // (or never ran); then the object can start again.
    bool join(DWORD ms);
    bool running() const;

    static constexpr DWORD kInfinite = 0xFFFFFFFF;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Small numeric id of the calling thread, for logs.
uint64_t CurrentThreadId();

}  // namespace plat
