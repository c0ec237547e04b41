/*
 * Runs a body on a std::thread and announces its end through a shared State, which allows a wait
 * with a time limit that std::thread::join does not offer. The object and the running thread each
 * hold the State, so either may go first.
 */
#include "platform/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plat {

struct Thread::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

Thread::~Thread() {
    if (!state_) return;
    bool done;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        done = state_->done;
    }
    if (!state_->thread.joinable()) return;
    // Once done is set the join is brief. A running thread must be detached, since destroying a
    // joinable std::thread terminates the process.
    if (done)
        state_->thread.join();
    else
        state_->thread.detach();  // its body keeps the shared state alive until it ends
}

bool Thread::start(std::function<void()> body) {
    if (running()) return false;
    // A body that ended without a join leaves its std::thread joinable; it has to be joined before
    // its State is replaced below.
    if (state_ && state_->thread.joinable()) state_->thread.join();
    auto state = std::make_shared<State>();
    try {
        state->thread = std::thread([state, body = std::move(body)]() {
            // A library's exception ends the body, never the process.
            try {
                body();
            } catch (const std::exception& e) {
                fprintf(stderr, "worker thread ended by an exception: %s\n", e.what());
            } catch (...) {
                fprintf(stderr, "worker thread ended by an exception\n");
            }
            // Set under the mutex, so a waiter between testing done and going to sleep cannot miss
            // the notification.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->cv.notify_all();
        });
    } catch (...) {
        // state_ is not yet replaced, so running() stays false and start can be tried again.
        return false;
    }
    state_ = state;
    return true;
}

bool Thread::join(DWORD ms) {
    if (!state_) return true;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        if (ms == kInfinite) {
            state_->cv.wait(lock, [&] { return state_->done; });
        } else if (!state_->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return state_->done; })) {
            return false;
        }
    }
    // The lock's block has ended by now: reset may destroy the State, and its mutex must not be
    // held then.
    if (state_->thread.joinable()) state_->thread.join();
    state_.reset();
    return true;
}

bool Thread::running() const {
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->done;
}

uint64_t CurrentThreadId() { return (uint64_t)syscall(SYS_gettid); }

}  // namespace plat
