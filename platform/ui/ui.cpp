#include "platform/ui/ui.h"

#include <atomic>

#include "platform/message_pump.h"

namespace plat::ui {

namespace {
std::atomic<Ui*> g_ui{nullptr};

bool PumpOnUiThread() {
    Ui* ui = g_ui.load();
    return ui && ui->IsUiThread();
}
void PumpDispatch() {
    if (Ui* ui = g_ui.load()) ui->DispatchPending();
}
void PumpRunFor(DWORD ms) {
    if (Ui* ui = g_ui.load()) ui->RunFor(ms);
}
const MessagePump kPump{PumpOnUiThread, PumpDispatch, PumpRunFor};
}  // namespace

void SetUi(Ui* ui) { g_ui.store(ui); }
Ui* GetUi() { return g_ui.load(); }

void RegisterMessagePump(Ui* ui) {
    // The pump goes through GetUi(), so it follows whichever backend is current.
    SetUi(ui);
    SetMessagePump(ui ? &kPump : nullptr);
}

}  // namespace plat::ui
