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

void CopyClassName(const char* name, size_t length, char* out, int size) {
    if (!out || size <= 0) return;
    size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
    // A cut never ends inside a UTF-8 sequence.
    while (n < length && n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    for (size_t i = 0; i < n; ++i) out[i] = name[i];
    out[n] = 0;
}

void SetUi(Ui* ui) { g_ui.store(ui); }
Ui* GetUi() { return g_ui.load(); }

void RegisterMessagePump(Ui* ui) {
    // The pump goes through GetUi(), so it follows whichever backend is current.
    SetUi(ui);
    SetMessagePump(ui ? &kPump : nullptr);
}

}  // namespace plat::ui
