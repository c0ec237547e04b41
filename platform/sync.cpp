/*
 * Keeps one flag under a mutex and lets waiters sleep on a condition variable until it is set.
 */
#include "platform/sync.h"

#include <chrono>

namespace plat {

void Event::set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    cv_.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool Event::wait(DWORD ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool got;
    if (ms == 0xFFFFFFFF)
        cv_.wait(lock, [&] { return set_; }), got = true;
    else
        got = cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return set_; });
    // An automatic event is cleared under the lock that saw it set, so one set releases one
    // waiter; others woken with it find the flag clear and wait on.
    if (got && !manual_) set_ = false;
    return got;
}

bool Event::isSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

}  // namespace plat
