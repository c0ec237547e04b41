#pragma once
// An event in the manner of the program's stop signals: manual or automatic reset.
#include <condition_variable>
#include <mutex>

#include "platform/types.h"

namespace plat {

class Event {
public:
    explicit Event(bool manualReset = true, bool initiallySet = false)
        : manual_(manualReset), set_(initiallySet) {}
    void set();
    void reset();
    // True when signalled within `ms` (0 tests without waiting; 0xFFFFFFFF waits forever).
    bool wait(DWORD ms);
    bool isSet();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
};

}  // namespace plat
