#pragma once
// The workers' download and install events for tests: each one recorded in order, and
// a test may act on one as it arrives (on the worker's thread, after it is recorded).
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "transfer/transfer_control.h"

namespace tdtest {

struct TransferEvent {
    int code;
    DWORD low, high;
    uint64_t value;   // high and low as one number
    std::string name;
};

class EventRecorder {
public:
    // The callbacks are plain functions, so they all record into this one.
    static EventRecorder& Get() {
        static EventRecorder recorder;
        return recorder;
    }
    // For SetDownloadCallback and SetInstallCallback.
    static int Record(int code, DWORD low, DWORD high, const char* name) {
        TransferEvent e{code, low, high, ((uint64_t)high << 32) | low, name ? name : ""};
        std::function<void(const TransferEvent&)> act;
        {
            std::lock_guard<std::mutex> lock(Get().mutex_);
            Get().events_.push_back(e);
            act = Get().onEvent_;
        }
        if (act) act(e);
        return 0;
    }

    // What to do with each event from now on; nullptr for nothing.
    void OnEvent(std::function<void(const TransferEvent&)> act) {
        std::lock_guard<std::mutex> lock(mutex_);
        onEvent_ = std::move(act);
    }
    // The events so far; with `only`, those of that code.
    std::vector<TransferEvent> Events(int only = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<TransferEvent> out;
        for (const TransferEvent& e : events_)
            if (!only || e.code == only) out.push_back(e);
        return out;
    }
    std::vector<int> Codes(int only = 0) {
        std::vector<int> out;
        for (const TransferEvent& e : Events(only)) out.push_back(e.code);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    // A fresh start for the next test: no events and nothing to do on one.
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        onEvent_ = nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<TransferEvent> events_;
    std::function<void(const TransferEvent&)> onEvent_;
};

}  // namespace tdtest
