/*
 * Gives message names their numbers and brings messages to windows on the UI thread. Sent and
 * posted messages both end in Deliver, which fans a broadcast out to the top-level windows. A send
 * from the UI thread calls it directly; from another thread it posts a task and sleeps until the
 * task fills in the answer.
 */
#include "platform/ui/window_messages.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ascii.h"

namespace plat::ui {

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

std::mutex& NamesMutex() {
    static std::mutex* m = new std::mutex;   // outlives every static destructor
    return *m;
}

// On the UI thread: to one window, or to every top-level one.
LRESULT Deliver(Ui* ui, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != kHwndBroadcast) return ui->DeliverMessage(window, message, wParam, lParam);
    for (HWND w : ui->TopLevelWindows()) ui->DeliverMessage(w, message, wParam, lParam);
    return 0;
}

}  // namespace

UINT RegisterWindowMessage(const char* name) {
    if (!name || !*name) return 0;
    std::string folded = name;
    for (char& c : folded) c = AsciiLower(c);
    std::lock_guard<std::mutex> lock(NamesMutex());
    static std::map<std::string, UINT>* names = new std::map<std::string, UINT>;
    auto it = names->find(folded);
    if (it != names->end()) return it->second;
    // Names are never removed, so the map's size gives the next free number: the first name gets
    // 0xC000, the second 0xC001. After 16384 names a new one gets 0.
    const UINT number = kFirstRegistered + (UINT)names->size();
    if (number > kLastRegistered) return 0;
    (*names)[folded] = number;
    return number;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Ui* ui = GetUi();
    if (!ui || !window) return 0;
    // Posting and waiting here would hang: the waiting thread is the one that must run the task.
    if (ui->IsUiThread()) return Deliver(ui, window, message, wParam, lParam);
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        LRESULT value = 0;
    };
    // Shared with the task, since the sender may give up and return while the task still holds it.
    auto answer = std::make_shared<Answer>();
    ui->Post([ui, answer, window, message, wParam, lParam] {
        // Delivered before locking: the sender's wait needs the mutex back at each 100 ms timeout
        // to check the backend.
        LRESULT value = Deliver(ui, window, message, wParam, lParam);
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->value = value;
        answer->ready = true;
        answer->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(answer->mutex);
    // A backend that is taken down runs nothing more: the sender stops waiting then.
    while (!answer->done.wait_for(lock, std::chrono::milliseconds(100), [&] { return answer->ready; }))
        if (GetUi() != ui) return 0;
    return answer->value;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Ui* ui = GetUi();
    if (!ui || !window) return false;
    ui->Post([ui, window, message, wParam, lParam] {
        if (GetUi() == ui) Deliver(ui, window, message, wParam, lParam);
    });
    return true;
}

}  // namespace plat::ui
