#pragma once
// The window system without a display. Tests inject input, step a virtual clock that
// drives every timer, script the answers of modal things and read every window's
// pixels. Nothing happens behind the test's back: paints and posted work run when
// the test pumps, advances the clock or a modal loop runs.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/ui/window_surface.h"

namespace plat::ui {

class HeadlessUi : public Ui {
public:
    // Becomes the backend in use, message pump included.
    explicit HeadlessUi(int screenWidth = 1920, int screenHeight = 1080);
    ~HeadlessUi() override;
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // What a test can see of a window.
    struct WindowState {
        std::string className;
        std::string title;
        int x = 0, y = 0;
        HWND owner = 0;
        bool visible = false;
        bool minimized = false;
        bool enabled = true;
        int frontCount = 0;      // BringToFront calls
        int moveDragCount = 0;   // BeginMoveDrag calls
        int paintCount = 0;      // OnPaint runs
        WindowSurface surface;
        std::vector<RECT> copies;  // destination rectangles of CopyToWindow, clipped
        WindowHandler* handler = nullptr;
    };
    const WindowState* State(HWND window) const;
    // Returns the copies logged since the last call and clears the log.
    std::vector<RECT> TakeCopies(HWND window);

    // Virtual clock (ms). Advance fires due timers in time order, with posted work and
    // paints run after each; then the clock stands at now + ms.
    uint64_t Now() const { return now_; }
    void Advance(DWORD ms);
    // Posted work, then the paints of shown windows with an update region.
    void Pump();

    // Input, as if the user did it. Mouse events go to the captured window when there
    // is one (coordinates moved into its client area).
    void InjectButton(HWND window, MouseButton button, bool down, int x, int y);
    void InjectMove(HWND window, int x, int y);
    void InjectWheel(HWND window, int delta, int x, int y);
    void InjectKey(HWND window, int key, bool down);   // a second down while held is a repeat: dropped
    void InjectChar(HWND window, unsigned codepoint);
    void InjectActivate(HWND window, bool active);
    // The close button; true when the window was destroyed.
    bool InjectClose(HWND window);

    // Windows of this class cannot be made from now on ("" makes them again): a
    // window system that refuses one.
    void RefuseWindowClass(const std::string& className) { refusedClass_ = className; }

    // Scripted answers. Message boxes take answers in order; without one they return 0.
    void PushMessageBoxAnswer(int answer);
    struct AskedBox {
        HWND owner;
        std::string text;
        std::string caption;
        unsigned type;
    };
    const std::vector<AskedBox>& AskedBoxes() const { return asked_; }
    // Runs once inside every RunModal, after pending work: it may inject input or step
    // the clock. A loop still open afterwards ends with kModalAborted, never hangs.
    void SetModalScript(std::function<void(HWND window)> script) { modalScript_ = std::move(script); }

    // Ui
    bool IsUiThread() override;
    int Run() override;
    void Quit(int code) override;
    void DispatchPending() override;
    void RunFor(DWORD ms) override;
    void Post(std::function<void()> work) override;
    int RunModal(HWND window) override;
    void EndModal(HWND window, int result) override;
    HWND CreateWindow(const WindowSpec& desc) override;
    void DestroyWindow(HWND window) override;
    bool IsWindow(HWND window) override;
    HWND FindWindow(const char* className, const char* title) override;
    void ShowWindow(HWND window, ShowState state) override;
    void BringToFront(HWND window) override;
    void EnableWindow(HWND window, bool enable) override;
    bool IsWindowEnabled(HWND window) override;
    bool GetWindowRect(HWND window, RECT* out) override;
    void MoveWindow(HWND window, int x, int y) override;
    void BeginMoveDrag(HWND window) override;
    void GetScreenSize(int* width, int* height) override;
    void CopyToWindow(HWND window, const uint8_t* const* rows, int srcWidth, int srcHeight,
                      const RECT& src, int dstX, int dstY) override;
    bool ReadWindowPixel(HWND window, int x, int y, uint32_t* rgb) override;
    void Invalidate(HWND window, const RECT* rect) override;
    void UpdateWindow(HWND window) override;
    bool GetUpdateRect(HWND window, RECT* out) override;
    void SetCapture(HWND window) override;
    void ReleaseCapture() override;
    HWND GetCapture() override { return capture_; }
    unsigned SetTimer(HWND window, unsigned id, unsigned ms) override;
    unsigned SetCallbackTimer(unsigned ms, TimerProc proc, void* context) override;
    bool KillTimer(HWND window, unsigned id) override;
    int MessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;
    LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<HWND> TopLevelWindows() override;
    // The focus is the window the last key went to or that was last activated.
    HWND GetFocus() override { return focus_; }
    bool GetClassName(HWND window, char* out, int size) override;
    void SetKeyFilter(KeyFilter filter, void* context) override {
        keyFilter_ = filter;
        keyFilterContext_ = context;
    }

private:
    struct Timer {
        unsigned period;
        uint64_t due;
        uint64_t order;   // equal due times fire in the order they were set
        TimerProc proc;
        void* context;
    };
    struct Modal {
        HWND window;
        bool ended;
        int result;
    };
    WindowState* find(HWND window);
    HWND mouseTarget(HWND window, int* x, int* y);
    void runPosted();
    void paintAll();

    std::thread::id uiThread_;
    int screenWidth_, screenHeight_;
    std::map<HWND, WindowState> windows_;
    HWND nextWindow_ = 1;
    HWND capture_ = 0;
    unsigned buttons_ = 0;            // MouseFlags held
    std::map<HWND, std::vector<int>> heldKeys_;
    std::map<std::pair<HWND, unsigned>, Timer> timers_;
    unsigned nextTimerId_ = 1;
    uint64_t nextOrder_ = 0;
    uint64_t now_ = 0;
    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    std::vector<Modal> modals_;
    bool quit_ = false;
    int quitCode_ = 0;
    std::deque<int> answers_;
    std::vector<AskedBox> asked_;
    std::function<void(HWND)> modalScript_;
    HWND focus_ = 0;
    std::string refusedClass_;
    KeyFilter keyFilter_ = nullptr;
    void* keyFilterContext_ = nullptr;
};

}  // namespace plat::ui
