/*
 * Holds the main window's drawing surfaces in one global record and shows them on the window.
 * CreateBackBuffer makes the pixels and the row table, PrepareScreenDC opens contexts on them and
 * attaches both XDCs, the flush calls copy rectangles out, and ReleaseScreenDC undoes the bracket.
 * A flush copies first to a window-size surface, stretching there in scaled mode, and then to the
 * window. Outside a bracket a flush copies nothing, though it still counts.
 */
#include "skin/screen_buffer.h"

#include <cstring>
#include <new>

#include "base/memory.h"
#include "base/system.h"
#include "skin/ximage.h"

namespace {

SCREEN_STATE g_screen{};
// True from a successful PrepareScreenDC until ReleaseScreenDC; the flushes, the nesting test and
// DestroyBackBuffer rely on it.
bool g_inBracket = false;

// One object serves every bracket, so a pointer from GetScreenXDC stays valid between them; only
// what is attached to it changes.
XDC& ScreenXdc() {
    static XDC xdc;
    return xdc;
}
XDC& WindowXdc() {
    static XDC xdc;
    return xdc;
}

// Without scaling the surface takes the window's size, whatever buffer size was passed: window
// 800, buffer 1024 and scale 0 give 800.
int SurfaceWidth() { return g_screen.scaled ? g_screen.bufferWidth : g_screen.windowWidth; }
int SurfaceHeight() { return g_screen.scaled ? g_screen.bufferHeight : g_screen.windowHeight; }

// COLORREF keeps red in the low byte and blue in the third; the result has red on top. Pure red
// 0x0000FF becomes 0xF800, pure blue 0xFF0000 becomes 0x001F.
uint16_t To565(COLORREF c) {
    return static_cast<uint16_t>(((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c & 0xF80000) >> 19));
}

void Flush(RECT* r) {
    SCREEN_STATE& s = g_screen;
    // Counted before any early return; FlushScreenRectQuiet depends on this when it takes one off
    // again.
    ++s.flushCount;
    const int limitW = s.scaled ? s.bufferWidth : s.windowWidth;
    const int limitH = s.scaled ? s.bufferHeight : s.windowHeight;
    if (r->left < 0) r->left = 0;
    if (r->top < 0) r->top = 0;
    if (r->right > limitW) r->right = limitW;
    if (r->bottom > limitH) r->bottom = limitH;
    // Equal edges still mean one pixel. A rectangle wholly outside ends up reversed by the
    // clamping: left 900 and right 950 on a width of 800 become 900 and 800.
    if (r->right < r->left || r->bottom < r->top) return;
    if (!g_inBracket || !s.backDC || !s.windowSizeDC || !s.windowDC) return;
    // Both edges belong to the rectangle, so left 10 and right 19 give a width of 10.
    const int w = r->right - r->left + 1;
    const int h = r->bottom - r->top + 1;
    // The copies clip to both surfaces, so the inclusive edge never reads or writes
    // past them.
    if (!s.scaled) {
        BitBlt(s.windowSizeDC, r->left, r->top, w, h, s.backDC, r->left, r->top);
        BitBlt(s.windowDC, r->left, r->top, w, h, s.windowSizeDC, r->left, r->top);
        return;
    }
    // 64-bit products cannot overflow here, and scaled mode guarantees divisors above zero. With
    // buffer width 1600 and window width 800, left 100 lands at 50 and a width of 200 shrinks to
    // 100.
    const int64_t ww = s.windowWidth, wh = s.windowHeight, bw = s.bufferWidth, bh = s.bufferHeight;
    StretchBlt(s.windowSizeDC, static_cast<int>(r->left * ww / bw), static_cast<int>(r->top * wh / bh),
               static_cast<int>(w * ww / bw), static_cast<int>(h * wh / bh), s.backDC, r->left, r->top, w, h);
    // The whole window is copied, however small r was; the window-size surface still holds what
    // earlier flushes stretched into it.
    BitBlt(s.windowDC, 0, 0, s.windowWidth, s.windowHeight, s.windowSizeDC, 0, 0);
}

}  // namespace

const SCREEN_STATE& GetScreenState() { return g_screen; }

void SetMainWnd(HWND window) { g_screen.mainWnd = window; }
HWND GetMainWnd() { return g_screen.mainWnd; }

XDC* GetScreenXDC() { return &ScreenXdc(); }
XDC* GetWindowXDC() { return &WindowXdc(); }
HBITMAP GetBackBufferBitmap() { return g_screen.backBuffer; }

void CreateBackBuffer(int windowWidth, int windowHeight, int bufferWidth, int bufferHeight, int scale) {
    SCREEN_STATE& s = g_screen;
    // A second call replaces the buffer instead of leaking it.
    if (s.backBuffer || s.windowBitmap || s.rowTable) DestroyBackBuffer();
    if (windowWidth <= 0 || windowHeight <= 0) {
        // A window without a picture gets no buffer: it would take the scaled path and
        // every flush would copy nothing. Nothing is painted until a real size comes.
        s.windowWidth = s.windowHeight = s.bufferWidth = s.bufferHeight = 0;
        s.scaled = 0;
        return;
    }
    s.windowWidth = windowWidth;
    s.windowHeight = windowHeight;
    s.bufferWidth = bufferWidth;
    s.bufferHeight = bufferHeight;
    s.scaled = (scale && windowWidth != bufferWidth && bufferWidth > 0 && bufferHeight > 0) ? 1 : 0;
    // Read only after the sizes and the scaled flag are set, because both helpers depend on them.
    const int w = SurfaceWidth(), h = SurfaceHeight();

    HDC windowDC = GetDC(s.mainWnd);
    s.backBuffer = CreateDibSection24(w, h, &s.pixels);
    s.windowBitmap = CreateCompatibleBitmap(windowDC, windowWidth, windowHeight);
    if (windowDC) ReleaseDC(s.mainWnd, windowDC);

    // Leaving early keeps rowTable null, and PrepareScreenDC then refuses to open a bracket.
    if (!s.pixels || h <= 0) return;
    s.rowTable = static_cast<uint8_t**>(MemAlloc(sizeof(uint8_t*) * static_cast<size_t>(h)));
    if (!s.rowTable) return;
    const size_t stride = static_cast<size_t>(CalcRowBytes(w, 24));
    // The DIB stores its bottom row first: with h = 600, entry 0 points at stored row 599 and
    // entry 599 at stored row 0.
    for (int y = 0; y < h; ++y) s.rowTable[y] = s.pixels + static_cast<size_t>(h - 1 - y) * stride;
}

void DestroyBackBuffer() {
    SCREEN_STATE& s = g_screen;
    // An open bracket has both bitmaps selected into its contexts, so it must close before they
    // are deleted.
    if (g_inBracket) ReleaseScreenDC();
    MemFree(s.rowTable);
    s.rowTable = nullptr;
    DeleteObject(s.backBuffer);
    DeleteObject(s.windowBitmap);
    s.backBuffer = nullptr;
    s.windowBitmap = nullptr;
    s.pixels = nullptr;
    // The screen XDC kept the buffer's addresses from the last bracket.
    ScreenXdc().AttachDib(nullptr, nullptr, nullptr, 0, 0);
}

int PrepareScreenDC(HDC dc) {
    SCREEN_STATE& s = g_screen;
    if (!s.pixels || !s.rowTable || !s.backBuffer) return 0;
    if (g_inBracket) return 0;  // a nested bracket would lose the open one's contexts
    if (!dc) {
        dc = GetDC(s.mainWnd);
        if (!dc) return 0;
        // Remembers who owns the context: only one fetched here is released here, on failure as
        // well as in ReleaseScreenDC.
        s.obtainedHere = 1;
    } else {
        s.obtainedHere = 0;
    }
    s.windowDC = dc;
    s.backDC = CreateCompatibleDC(dc);
    s.windowSizeDC = CreateCompatibleDC(dc);
    if (!s.backDC || !s.windowSizeDC) {
        DeleteDC(s.backDC);
        DeleteDC(s.windowSizeDC);
        s.backDC = s.windowSizeDC = nullptr;
        if (s.obtainedHere) ReleaseDC(s.mainWnd, dc);
        s.windowDC = nullptr;
        s.obtainedHere = 0;
        return 0;
    }
    // The bitmaps selected before are kept so that ReleaseScreenDC can put them back before it
    // deletes the contexts.
    s.backDCPrevious = SelectObject(s.backDC, s.backBuffer);
    s.windowSizeDCPrevious = s.windowBitmap ? SelectObject(s.windowSizeDC, s.windowBitmap) : nullptr;
    RECT whole{0, 0, s.windowWidth, s.windowHeight};
    WindowXdc().AttachDC(s.windowDC, &whole);
    ScreenXdc().AttachDib(s.backDC, s.pixels, s.rowTable, SurfaceWidth(), SurfaceHeight());
    g_inBracket = true;
    return 1;
}

void ReleaseScreenDC() {
    SCREEN_STATE& s = g_screen;
    if (!g_inBracket) return;
    g_inBracket = false;
    WindowXdc().Detach();
    ScreenXdc().Detach();
    // Neither XDC keeps the contexts deleted below.
    WindowXdc().AttachDC(nullptr, nullptr);
    ScreenXdc().AttachDib(nullptr, nullptr, nullptr, 0, 0);
    if (s.obtainedHere) ReleaseDC(s.mainWnd, s.windowDC);
    s.windowDC = nullptr;
    s.obtainedHere = 0;
    // Selecting the old bitmap back frees the back buffer from the context, so it outlives the
    // context and serves the next bracket.
    if (s.backDCPrevious) SelectObject(s.backDC, s.backDCPrevious);
    s.backDCPrevious = nullptr;
    DeleteDC(s.backDC);
    s.backDC = nullptr;
    if (s.windowSizeDCPrevious) SelectObject(s.windowSizeDC, s.windowSizeDCPrevious);
    s.windowSizeDCPrevious = nullptr;
    DeleteDC(s.windowSizeDC);
    s.windowSizeDC = nullptr;
}

void FlushScreenRect(RECT* r) {
    if (r) Flush(r);
}

void FlushScreenRectQuiet(RECT* r) {
    if (!r) return;
    Flush(r);
    // Takes back the one that Flush added, leaving the count as it was even when nothing was
    // copied.
    --g_screen.flushCount;
}

void FlushScreen() {
    ++g_screen.flushCount;
    RECT r = g_screen.scaled ? RECT{0, 0, g_screen.bufferWidth, g_screen.bufferHeight}
                             : RECT{0, 0, g_screen.windowWidth, g_screen.windowHeight};
    Flush(&r);
}

// Copies one to one from the back buffer, without the window-size surface, stretching or counting.
BOOL BlitBackBuffer() {
    SCREEN_STATE& s = g_screen;
    if (!g_inBracket) return FALSE;
    return BitBlt(s.windowDC, 0, 0, s.windowWidth, s.windowHeight, s.backDC, 0, 0);
}

// Reading also resets, so each call reports the flushes counted since the previous one.
int TakeFlushCount() {
    int n = g_screen.flushCount;
    g_screen.flushCount = 0;
    return n;
}

void InvalidateScreen(const RECT* rect) {
    if (IsQuitRequested()) return;
    if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->Invalidate(g_screen.mainWnd, rect);
}

// TRUE says only that the window existed and was asked to update.
BOOL UpdateScreen() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui || !ui->IsWindow(g_screen.mainWnd)) return FALSE;
    ui->UpdateWindow(g_screen.mainWnd);
    return TRUE;
}

int GetWindowWidth() { return g_screen.windowWidth; }
int GetWindowHeight() { return g_screen.windowHeight; }
int GetBufferWidth() { return g_screen.bufferWidth; }
int GetBufferHeight() { return g_screen.bufferHeight; }
int IsScreenScaled() { return g_screen.scaled; }

void SetColorKeys565(COLORREF a, COLORREF b) {
    g_screen.colorKeys565[0] = To565(a);
    g_screen.colorKeys565[1] = To565(b);
    g_screen.colorKeyFlag = 1;
}
