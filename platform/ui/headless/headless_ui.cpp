/*
 * Simulates a window system in memory, driven by explicit calls. An injected event goes through
 * find or mouseTarget to the window's handler and normally ends in Pump, which runs posted work
 * first and paints afterwards, so what the work invalidates is painted in the same pump. Handlers
 * may destroy windows or kill timers, so windows are looked up again by id after such calls.
 * Posted work sits behind a mutex so that other threads can add to it; the window, timer and modal
 * state has no lock.
 */
#include "platform/ui/headless/headless_ui.h"

#include <algorithm>
#include <chrono>

namespace plat::ui {

namespace {
// The shortest period a timer runs at, as on the desktop.
constexpr unsigned kMinTimerPeriod = 10;
// Work that keeps posting more work must not spin a test forever.
constexpr int kMaxPostedPerPump = 100000;
}  // namespace

HeadlessUi::HeadlessUi(int screenWidth, int screenHeight)
    : uiThread_(std::this_thread::get_id()), screenWidth_(screenWidth), screenHeight_(screenHeight) {
    RegisterMessagePump(this);
}

HeadlessUi::~HeadlessUi() {
    // A backend registered later stays in place; only the one still in use is taken out.
    if (GetUi() == this) RegisterMessagePump(nullptr);
}

HeadlessUi::WindowState* HeadlessUi::find(HWND window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const HeadlessUi::WindowState* HeadlessUi::State(HWND window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

std::vector<RECT> HeadlessUi::TakeCopies(HWND window) {
    std::vector<RECT> out;
    if (WindowState* w = find(window)) out.swap(w->copies);
    return out;
}

// ---- loop ----

bool HeadlessUi::IsUiThread() { return std::this_thread::get_id() == uiThread_; }

void HeadlessUi::runPosted() {
    for (int n = 0; n < kMaxPostedPerPump; ++n) {
        // The item is moved out under the lock and run after it is released: work may call Post,
        // which takes the same mutex and would deadlock.
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(postMutex_);
            if (posted_.empty()) return;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
}

void HeadlessUi::paintAll() {
    // Ids are collected first because OnPaint may create or destroy windows, which would upset a
    // walk over the map. UpdateWindow looks each id up again and skips those that are gone.
    std::vector<HWND> due;
    for (auto& [id, w] : windows_)
        if (w.visible && !w.minimized && w.surface.hasUpdate()) due.push_back(id);
    for (HWND id : due) UpdateWindow(id);
}

void HeadlessUi::Pump() {
    runPosted();
    paintAll();
}

void HeadlessUi::DispatchPending() { Pump(); }

int HeadlessUi::Run() {
    // Runs what is pending and returns: with a virtual clock there is nothing to wait for.
    Pump();
    return quitCode_;
}

void HeadlessUi::Quit(int code) {
    quit_ = true;
    quitCode_ = code;
}

void HeadlessUi::RunFor(DWORD ms) {
    Advance(ms);
    // Let real worker threads move while the UI thread "waits".
    if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Pump();
}

void HeadlessUi::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(work));
}

int HeadlessUi::RunModal(HWND window) {
    if (!find(window)) return kModalAborted;
    modals_.push_back(Modal{window, false, kModalAborted});
    // Loops nest, so each call knows its own entry by depth: the first loop has depth 1 and entry
    // 0. It counts as over when its entry is gone, when EndModal or DestroyWindow marked it, or
    // after Quit, which then also skips the script.
    size_t depth = modals_.size();
    auto ended = [&] { return modals_.size() < depth || modals_[depth - 1].ended || quit_; };
    Pump();
    if (!ended() && modalScript_) {
        auto script = modalScript_;  // the script may replace itself
        script(window);
        Pump();
    }
    int result = kModalAborted;
    if (modals_.size() >= depth) {
        if (modals_[depth - 1].ended) result = modals_[depth - 1].result;
        // Drops this loop's entry and any still above it, so the enclosing loop finds its own on
        // top.
        modals_.resize(depth - 1);
    }
    return result;
}

void HeadlessUi::EndModal(HWND window, int result) {
    // Searches from the innermost loop, so when a window has two loops open the first call ends
    // the inner one and the next call the outer. Without an open loop for the window nothing
    // changes.
    for (auto it = modals_.rbegin(); it != modals_.rend(); ++it) {
        if (it->window == window && !it->ended) {
            it->ended = true;
            it->result = result;
            return;
        }
    }
}

// ---- windows ----

HWND HeadlessUi::CreateWindow(const WindowSpec& desc) {
    if (desc.width <= 0 || desc.height <= 0) return 0;
    if (!refusedClass_.empty() && desc.className && refusedClass_ == desc.className) return 0;
    HWND id = nextWindow_++;
    WindowState& w = windows_[id];
    w.className = desc.className ? desc.className : "";
    w.title = desc.title ? desc.title : "";
    w.owner = desc.owner;
    w.handler = desc.handler;
    if (desc.centre) {
        // On a screen 1920 wide, a window 640 wide gets x = 960 - 320 = 640.
        w.x = screenWidth_ / 2 - desc.width / 2;
        w.y = screenHeight_ / 2 - desc.height / 2;
    } else {
        w.x = desc.x;
        w.y = desc.y;
    }
    w.surface.resize(desc.width, desc.height);
    return id;
}

void HeadlessUi::DestroyWindow(HWND window) {
    WindowState* w = find(window);
    if (!w) return;
    WindowHandler* handler = w->handler;
    w->handler = nullptr;  // no events while it goes
    // The window is still in the map during OnDestroy, so the handler can query it. Should the
    // handler destroy it again, the erase by key below simply finds nothing.
    if (handler) handler->OnDestroy(window);
    windows_.erase(window);
    heldKeys_.erase(window);
    if (focus_ == window) focus_ = 0;
    if (capture_ == window) capture_ = 0;
    for (auto it = timers_.begin(); it != timers_.end();)
        it = it->first.first == window ? timers_.erase(it) : std::next(it);
    for (Modal& m : modals_)
        if (m.window == window && !m.ended) m.ended = true;  // result stays kModalAborted
}

bool HeadlessUi::IsWindow(HWND window) { return find(window) != nullptr; }

// A null name matches any window. The map is ordered by id, so of several matches the lowest id is
// returned.
HWND HeadlessUi::FindWindow(const char* className, const char* title) {
    for (auto& [id, w] : windows_) {
        if (className && w.className != className) continue;
        if (title && w.title != title) continue;
        return id;
    }
    return 0;
}

void HeadlessUi::ShowWindow(HWND window, ShowState state) {
    WindowState* w = find(window);
    if (!w) return;
    // Taken before the switch, because the repaint below is only for a change from out of view to
    // in view; kShow on a window already in view adds no update.
    bool wasShown = w->visible && !w->minimized;
    switch (state) {
        case kHide: w->visible = false; break;
        case kShow: w->visible = true; break;
        case kMinimize: w->visible = true; w->minimized = true; break;
        case kRestore: w->visible = true; w->minimized = false; break;
    }
    // A window that comes into view is painted whole, as on a desktop.
    if (!wasShown && w->visible && !w->minimized) w->surface.invalidate(nullptr);
}

void HeadlessUi::BringToFront(HWND window) {
    if (WindowState* w = find(window)) {
        ++w->frontCount;
        if (w->minimized) ShowWindow(window, kRestore);
    }
}

void HeadlessUi::EnableWindow(HWND window, bool enable) {
    if (WindowState* w = find(window)) w->enabled = enable;
}

bool HeadlessUi::IsWindowEnabled(HWND window) {
    WindowState* w = find(window);
    return w && w->enabled;
}

bool HeadlessUi::GetWindowRect(HWND window, RECT* out) {
    WindowState* w = find(window);
    if (!w || !out) return false;
    *out = RECT{w->x, w->y, w->x + w->surface.width(), w->y + w->surface.height()};
    return true;
}

void HeadlessUi::MoveWindow(HWND window, int x, int y) {
    if (WindowState* w = find(window)) {
        w->x = x;
        w->y = y;
    }
}

void HeadlessUi::BeginMoveDrag(HWND window) {
    if (WindowState* w = find(window)) ++w->moveDragCount;
}

void HeadlessUi::GetScreenSize(int* width, int* height) {
    if (width) *width = screenWidth_;
    if (height) *height = screenHeight_;
}

// ---- surface ----

void HeadlessUi::CopyToWindow(HWND window, const uint8_t* const* rows, int srcWidth,
                              int srcHeight, const RECT& src, int dstX, int dstY) {
    WindowState* w = find(window);
    if (!w) return;
    RECT done = w->surface.copyFrom(rows, srcWidth, srcHeight, src, dstX, dstY);
    if (!IsRectEmpty(done)) w->copies.push_back(done);
}

bool HeadlessUi::ReadWindowPixel(HWND window, int x, int y, uint32_t* rgb) {
    WindowState* w = find(window);
    return w && rgb && w->surface.pixel(x, y, rgb);
}

void HeadlessUi::Invalidate(HWND window, const RECT* rect) {
    if (WindowState* w = find(window)) w->surface.invalidate(rect);
}

void HeadlessUi::UpdateWindow(HWND window) {
    WindowState* w = find(window);
    if (!w || !w->surface.hasUpdate()) return;
    // Validated before OnPaint, so an area the handler invalidates while painting stays marked for
    // the next paint.
    w->surface.validate();
    ++w->paintCount;
    // Comes last because the handler may destroy the window, after which w must not be used.
    if (WindowHandler* h = w->handler) h->OnPaint(window);
}

bool HeadlessUi::GetUpdateRect(HWND window, RECT* out) {
    WindowState* w = find(window);
    if (!w) return false;
    if (out) *out = w->surface.update();
    return w->surface.hasUpdate();
}

// ---- input ----

void HeadlessUi::SetCapture(HWND window) { capture_ = find(window) ? window : 0; }
void HeadlessUi::ReleaseCapture() { capture_ = 0; }

HWND HeadlessUi::mouseTarget(HWND window, int* x, int* y) {
    // With the captured window at x 40 and the given one at x 100, a client x of 5 becomes 5 + 100
    // - 40 = 65. The enabled check below does not apply to this route.
    if (capture_ && capture_ != window) {
        WindowState* from = find(window);
        WindowState* to = find(capture_);
        if (from && to) {
            *x += from->x - to->x;
            *y += from->y - to->y;
        }
        return capture_;
    }
    WindowState* w = find(window);
    return w && w->enabled ? window : 0;
}

void HeadlessUi::InjectButton(HWND window, MouseButton button, bool down, int x, int y) {
    unsigned bit = button == kButtonLeft ? kMouseLeft : kMouseRight;
    // The mask changes before the lookup, so it follows the button even when no window takes the
    // event, and the handler sees the state after this press or release.
    buttons_ = down ? (buttons_ | bit) : (buttons_ & ~bit);
    HWND target = mouseTarget(window, &x, &y);
    WindowState* w = find(target);
    if (w && w->handler) w->handler->OnMouseButton(target, button, down, buttons_, x, y);
    Pump();
}

void HeadlessUi::InjectMove(HWND window, int x, int y) {
    HWND target = mouseTarget(window, &x, &y);
    WindowState* w = find(target);
    if (w && w->handler) w->handler->OnMouseMove(target, buttons_, x, y);
    Pump();
}

void HeadlessUi::InjectWheel(HWND window, int delta, int x, int y) {
    HWND target = mouseTarget(window, &x, &y);
    WindowState* w = find(target);
    if (w && w->handler) w->handler->OnMouseWheel(target, buttons_, delta, x, y);
    Pump();
}

void HeadlessUi::InjectKey(HWND window, int key, bool down) {
    WindowState* w = find(window);
    if (!w || !w->enabled) return;
    std::vector<int>& held = heldKeys_[window];
    auto it = std::find(held.begin(), held.end(), key);
    if (down) {
        if (it != held.end()) return;  // auto-repeat of a held key
        held.push_back(key);
    } else {
        if (it != held.end()) held.erase(it);
    }
    focus_ = window;
    if (keyFilter_) {
        // The filter sees the key before the window does; the handler gets it as well if the
        // window still exists.
        keyFilter_(keyFilterContext_, window, key, down);
        w = find(window);  // the filter may have closed it
    }
    if (w && w->handler) w->handler->OnKey(window, key, down);
    Pump();
}

bool HeadlessUi::GetClassName(HWND window, char* out, int size) {
    const WindowState* w = find(window);
    if (!w || !out || size <= 0) return false;
    CopyClassName(w->className.data(), w->className.size(), out, size);
    return true;
}

void HeadlessUi::InjectChar(HWND window, unsigned codepoint) {
    WindowState* w = find(window);
    if (w && w->enabled && w->handler) w->handler->OnChar(window, codepoint);
    Pump();
}

void HeadlessUi::InjectActivate(HWND window, bool active) {
    WindowState* w = find(window);
    if (w && active) focus_ = window;
    if (w && w->handler) w->handler->OnActivate(window, active);
    Pump();
}

bool HeadlessUi::InjectClose(HWND window) {
    WindowState* w = find(window);
    if (!w) return false;
    bool destroy = w->handler ? w->handler->OnCloseRequest(window) : true;
    // OnCloseRequest may have destroyed the window itself, hence the second look. A window without
    // a handler is destroyed without asking.
    if (destroy && IsWindow(window)) DestroyWindow(window);
    Pump();
    return !IsWindow(window);
}

// ---- timers ----

unsigned HeadlessUi::SetTimer(HWND window, unsigned id, unsigned ms) {
    // 0 is the failure result, so it cannot serve as a timer id.
    if (!find(window) || id == 0) return 0;
    unsigned period = std::max(ms, kMinTimerPeriod);
    // Setting an existing id again replaces that timer and starts its period anew.
    timers_[{window, id}] = Timer{period, now_ + period, nextOrder_++, nullptr, nullptr};
    return id;
}

unsigned HeadlessUi::SetCallbackTimer(unsigned ms, TimerProc proc, void* context) {
    if (!proc) return 0;
    unsigned id = nextTimerId_++;
    unsigned period = std::max(ms, kMinTimerPeriod);
    // Window 0 marks callback timers. Window ids start at 1, which keeps these keys apart from
    // those of SetTimer.
    timers_[{0, id}] = Timer{period, now_ + period, nextOrder_++, proc, context};
    return id;
}

bool HeadlessUi::KillTimer(HWND window, unsigned id) { return timers_.erase({window, id}) > 0; }

void HeadlessUi::Advance(DWORD ms) {
    const uint64_t end = now_ + ms;
    for (;;) {
        // Each round searches the whole map again, since the last handler may have changed it.
        // With a 30 ms timer set at 0, Advance(100) fires it at 30, 60 and 90, and the clock ends
        // at 100 with the next one due at 120.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due > end) continue;
            if (next == timers_.end() || it->second.due < next->second.due ||
                (it->second.due == next->second.due && it->second.order < next->second.order))
                next = it;
        }
        if (next == timers_.end()) break;
        auto key = next->first;
        Timer& t = next->second;
        now_ = t.due;
        // Rearmed before the call, because the handler may erase the timer and leave t dangling;
        // proc, context and key are copied for the same reason.
        t.due += t.period;
        // The fresh number puts this timer behind others already waiting for the same moment, so
        // timers with equal periods keep taking turns.
        t.order = nextOrder_++;
        TimerProc proc = t.proc;
        void* context = t.context;
        // The handler may kill or reset this timer, or destroy its window.
        if (proc) {
            proc(context, key.second);
        } else if (WindowState* w = find(key.first)) {
            if (w->handler) w->handler->OnTimer(key.first, key.second);
        }
        Pump();
    }
    now_ = end;
    Pump();
}

// ---- modal answers ----

void HeadlessUi::PushMessageBoxAnswer(int answer) { answers_.push_back(answer); }

LRESULT HeadlessUi::DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState* w = find(window);
    return w && w->handler ? w->handler->OnMessage(window, message, wParam, lParam) : 0;
}

std::vector<HWND> HeadlessUi::TopLevelWindows() {
    std::vector<HWND> out;
    for (const auto& entry : windows_) out.push_back(entry.first);
    return out;
}

int HeadlessUi::MessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    // Logged before an answer is looked up, so boxes without a scripted answer show in AskedBoxes
    // too.
    asked_.push_back(AskedBox{owner, text ? text : "", caption ? caption : "", type});
    if (answers_.empty()) return 0;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

}  // namespace plat::ui
