#pragma once
// Steps that run one after another from a timer of the window system, for tests that
// act inside a modal loop their own code cannot return from: each step returns true
// when it is done. Once the steps have taken `boundMs` of real time without ending,
// `giveUp` runs (say, to end the loop): a loaded machine's timer fires late and seldom,
// so the bound is a time, not a count of ticks.
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/wait.h"

namespace tdtest {

class TimedSteps {
public:
    using Step = std::function<bool()>;
    TimedSteps(plat::ui::Ui* ui, std::vector<Step> steps, std::function<void()> giveUp, unsigned periodMs = 60,
               int boundMs = kEventWaitMs)
        : ui_(ui),
          steps_(std::move(steps)),
          giveUp_(std::move(giveUp)),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs)) {
        timer_ = ui_->SetCallbackTimer(periodMs, Tick, this);
    }
    ~TimedSteps() { ui_->KillTimer(0, timer_); }
    TimedSteps(const TimedSteps&) = delete;
    TimedSteps& operator=(const TimedSteps&) = delete;
    bool finished() const { return next_ == steps_.size(); }

    // A step that waits `ticks` ticks.
    static Step Pause(int ticks) {
        auto left = std::make_shared<int>(ticks);
        return [left] { return --*left <= 0; };
    }

private:
    static void Tick(void* context, unsigned) {
        TimedSteps* s = static_cast<TimedSteps*>(context);
        if (s->finished()) return;
        if (std::chrono::steady_clock::now() > s->end_) {
            if (s->giveUp_) s->giveUp_();
            return;
        }
        while (s->next_ < s->steps_.size() && s->steps_[s->next_]()) ++s->next_;
    }
    plat::ui::Ui* ui_;
    std::vector<Step> steps_;
    std::function<void()> giveUp_;
    std::chrono::steady_clock::time_point end_;
    size_t next_ = 0;
    unsigned timer_ = 0;
};

}  // namespace tdtest
