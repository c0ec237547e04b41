#pragma once
// Waiting in tests: polls a condition until it holds or the time is up.
#include <chrono>
#include <thread>

namespace tdtest {

// The bound of a wait for what a real thread, process, server, file or window does:
// far beyond what a loaded machine takes, and short of a case's own bound (300 s), so
// that a wait that runs out fails with the test's message, not with a killed case.
// Every such wait ends with its event; the bound only stops one that never comes.
constexpr int kEventWaitMs = 60000;

// True once done() holds; false after `ms` without it. Between polls it sleeps
// `stepMs`.
template <typename F>
bool WaitFor(F done, int ms = kEventWaitMs, int stepMs = 1) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

// The same, running pump() between polls instead of sleeping (a UI loop).
template <typename F, typename P>
bool WaitForPumping(F done, int ms, P pump) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pump();
    }
    return true;
}

}  // namespace tdtest
