#pragma once
// The window system of the program: GTK 3 windows on the GLib main loop. Each window
// is undecorated, keeps its client picture in a 32-bit surface of its own and shows
// it from there; posting, timers and modal loops go through the main context.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace plat::ui {

class GtkUi : public Ui {
public:
    // Opens the display and makes this the backend in use; null without a display.
    static std::unique_ptr<GtkUi> Create();
    ~GtkUi() override;
    GtkUi(const GtkUi&) = delete;
    GtkUi& operator=(const GtkUi&) = delete;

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
    HWND GetCapture() override;
    unsigned SetTimer(HWND window, unsigned id, unsigned ms) override;
    unsigned SetCallbackTimer(unsigned ms, TimerProc proc, void* context) override;
    bool KillTimer(HWND window, unsigned id) override;
    int MessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;
    LRESULT DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    std::vector<HWND> TopLevelWindows() override;
    HWND GetFocus() override;
    bool GetClassName(HWND window, char* out, int size) override;
    void SetKeyFilter(KeyFilter filter, void* context) override;

    // What the display itself reports, for tests: the window's size and class as the
    // X server has them, pixels read back from the screen (0x00RRGGBB, row by row),
    // and input sent through the server as if from the real mouse.
    bool QueryDisplayGeometry(HWND window, int* width, int* height);
    bool QueryDisplayClass(HWND window, std::string* name, std::string* cls);
    bool GrabDisplayPixels(HWND window, const RECT& rect, std::vector<uint32_t>* out);
    bool SendDisplayClick(HWND window, MouseButton button, int x, int y);
    // A key (an X keysym such as 0xFF0D for Return) going down or up.
    bool SendDisplayKey(HWND window, unsigned keysym, bool down);

    // The GtkWindow behind a window (as a GtkWidget*), for the dialogs that sit above
    // it; null for an unknown window.
    void* GetNativeWindow(HWND window);

    struct Impl;

private:
    GtkUi();
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::ui
