#pragma once
// On the headless window system a wait of the program's own (plat::WaitPumping) moves
// the virtual clock at once and sleeps a millisecond: a bound the program counts in
// such waits, for a real thread, ends after a few real seconds at most, sooner than a
// loaded machine may give the thread. While a PacedWaits lives and busy() holds, each
// of those waits first waits on the real clock, up to its own length, for busy() to
// end, and only then moves the virtual clock: the program's bound for a real thread is
// then real time too, never shorter than it says.
#include "platform/message_pump.h"
#include "platform/ui/ui.h"
#include "tests/support/wait.h"

namespace tdtest {

class PacedWaits {
public:
    explicit PacedWaits(bool (*busy)()) : previous_(plat::GetMessagePump()) {
        busy_ = busy;
        plat::SetMessagePump(&kPump);
    }
    ~PacedWaits() {
        plat::SetMessagePump(previous_);
        busy_ = nullptr;
    }
    PacedWaits(const PacedWaits&) = delete;
    PacedWaits& operator=(const PacedWaits&) = delete;

private:
    static bool OnUiThread() {
        plat::ui::Ui* ui = plat::ui::GetUi();
        return ui && ui->IsUiThread();
    }
    static void Dispatch() {
        if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->DispatchPending();
    }
    static void RunFor(DWORD ms) {
        if (busy_ && busy_()) WaitFor([] { return !busy_(); }, static_cast<int>(ms));
        if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->RunFor(ms);
    }

    static inline bool (*busy_)() = nullptr;
    static inline const plat::MessagePump kPump{OnUiThread, Dispatch, RunFor};
    const plat::MessagePump* previous_;
};

}  // namespace tdtest
