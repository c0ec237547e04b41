/*
 * Passes a worker's request to the registered UI and, for a box, blocks the worker until there is
 * an answer. AskBox lists the reply as pending, hands it to the UI, then waits with neither global
 * lock held. The answer comes from the UI, from SuspendUiRequests or from the quit flag, and the
 * first one counts. Locks nest in one order: g_uiMutex, g_pendingMutex, then the reply's own
 * mutex.
 */
#include "transfer/ui_seam.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"

namespace {

// The registered UI; calls into it hold this lock so that unregistering waits.
std::mutex g_uiMutex;
TransferUi* g_ui = nullptr;

// Replies whose workers are still waiting, for CancelPendingUiRequests.
std::mutex g_pendingMutex;
// Plain pointers: AskBox owns each reply and removes it under g_pendingMutex before letting go of
// it.
std::vector<UiReply*> g_pending;
int g_suspended = 0;

const char* Safe(const char* text) { return text ? text : ""; }

}  // namespace

int DefaultBoxAnswer(UINT type) {
    // The low four bits hold the buttons, the icon lies above: 0x24 (yes/no with a question icon)
    // gives 4, so No.
    switch (type & 0xF) {
    case UI_MB_OKCANCEL:
        return UI_IDCANCEL;
    case UI_MB_YESNO:
        return UI_IDNO;
    default:
        return UI_IDOK;
    }
}

struct UiReply::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    bool cancelled = false;
    int result = 0;
    UINT type = 0;
};

UiReply::UiReply(UINT type) : state_(std::make_shared<State>()) { state_->type = type; }

void UiReply::Answer(int result) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->answered) return;
    state_->answered = true;
    state_->result = result;
    state_->cv.notify_all();
}

// After an answer this still sets the cancelled flag but keeps the result, so Cancelled can be
// true beside a real answer.
void UiReply::Cancel() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->cancelled = true;
    if (!state_->answered) {
        state_->answered = true;
        state_->result = DefaultBoxAnswer(state_->type);
    }
    state_->cv.notify_all();
}

bool UiReply::Cancelled() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->cancelled;
}

int UiReply::Wait() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // The quit flag has no signal of its own: look at it a few times a second.
    while (!state_->answered) {
        if (IsQuitRequested()) {
            // Cancel's work done in place: the mutex is already held and is not recursive, so
            // calling Cancel here would deadlock.
            state_->cancelled = true;
            state_->answered = true;
            state_->result = DefaultBoxAnswer(state_->type);
            break;
        }
        state_->cv.wait_for(lock, std::chrono::milliseconds(100));
    }
    return state_->result;
}

void SetTransferUi(TransferUi* ui) {
    std::lock_guard<std::mutex> lock(g_uiMutex);
    g_ui = ui;
}

static int AskBox(bool system, const char* text, const char* caption, UINT type) {
    // A box waits for the user: what the worker logged before it goes out first.
    FlushLogBatch();
    auto reply = std::make_shared<UiReply>(type);
    {
        std::lock_guard<std::mutex> lock(g_uiMutex);
        bool ask = g_ui != nullptr && !IsQuitRequested();
        if (ask) {
            // Test and listing share one lock hold: a suspend comes either before, and the box is
            // refused, or after, and finds the reply to cancel.
            std::lock_guard<std::mutex> p(g_pendingMutex);
            if (g_suspended > 0)
                ask = false;
            else
                g_pending.push_back(reply.get());
        }
        if (!ask) {
            DebugLog("[ui] %s box (%s): %s", system ? "system" : "message", Safe(caption), Safe(text));
            return DefaultBoxAnswer(type);
        }
        // g_uiMutex is held during the call, so an implementation that calls SetTransferUi or a
        // box function from here deadlocks. A suspend may have come just before; the reply then
        // arrives already cancelled.
        if (system)
            g_ui->RequestSystemBox(Safe(text), Safe(caption), type, reply);
        else
            g_ui->RequestMessageBox(Safe(text), Safe(caption), type, reply);
    }
    // With g_uiMutex released, other workers can reach the UI during a long wait.
    int result = reply->Wait();
    std::lock_guard<std::mutex> p(g_pendingMutex);
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), reply.get()), g_pending.end());
    return result;
}

int UiMessageBox(const char* text, const char* caption, UINT type) { return AskBox(false, text, caption, type); }

int UiSystemBox(const char* text, const char* caption, UINT type) { return AskBox(true, text, caption, type); }

namespace {
// The popup a worker's close ends; a thread that no starter gave one closes the popup
// up as it asks.
thread_local unsigned t_workerPopup = kWaitPopupShownNow;
}  // namespace

// The number is per thread, so this must run on the worker itself, not on its starter.
void SetWorkerWaitPopup(unsigned popup) { t_workerPopup = popup; }

unsigned UiShownWaitPopup() {
    std::lock_guard<std::mutex> lock(g_uiMutex);
    return g_ui ? g_ui->ShownWaitPopup() : 0;
}

void UiCloseWaitPopup() {
    std::lock_guard<std::mutex> lock(g_uiMutex);
    if (g_ui)
        g_ui->CloseWaitPopup(t_workerPopup);
    else
        DebugLog("[ui] close wait popup");
}

void UiPostCarInfoState(int state) {
    std::lock_guard<std::mutex> lock(g_uiMutex);
    if (g_ui)
        g_ui->PostCarInfoState(state);
    else
        DebugLog("[ui] post state %d", state);
}

void UiShowStartButton(int show) {
    std::lock_guard<std::mutex> lock(g_uiMutex);
    if (g_ui)
        g_ui->ShowStartButton(show);
    else
        DebugLog("[ui] show start button %d", show);
}

void SuspendUiRequests() {
    std::lock_guard<std::mutex> p(g_pendingMutex);
    ++g_suspended;
    // A woken worker needs g_pendingMutex to remove its reply, so the list cannot change during
    // this loop.
    for (UiReply* reply : g_pending) reply->Cancel();
}

void ResumeUiRequests() {
    std::lock_guard<std::mutex> p(g_pendingMutex);
    // Stops at zero: an unmatched resume would leave -1, and the next suspend would reach only 0
    // and let boxes through.
    if (g_suspended > 0) --g_suspended;
}
