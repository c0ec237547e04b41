#pragma once
// The back buffer of the main window: one 24-bit bottom-up DIB that every screen
// draws into through the screen XDC, copied to the window by rectangles ("flushes").
// Every paint is one bracket: PrepareScreenDC, draw into GetScreenXDC(),
// FlushScreenRect or FlushScreen, ReleaseScreenDC. UI thread only.
#include "skin/gdi.h"
#include "skin/image_copy_buffer.h"
#include "skin/xdc.h"

struct SCREEN_STATE {
    HWND mainWnd;
    int windowWidth, windowHeight;
    int bufferWidth, bufferHeight;
    int scaled;                    // the buffer has the buffer size and is stretched
    HBITMAP backBuffer;
    uint8_t* pixels;
    uint8_t** rowTable;            // entry y (0 = top) → pixels + (h − 1 − y) × stride
    HBITMAP windowBitmap;          // window-size surface every flush passes through
    HDC backDC;
    HGDIOBJ backDCPrevious;
    HDC windowSizeDC;
    HGDIOBJ windowSizeDCPrevious;
    HDC windowDC;
    int obtainedHere;              // PrepareScreenDC fetched windowDC itself
    int flushCount;
    uint16_t colorKeys565[2];
    int colorKeyFlag;
};
const SCREEN_STATE& GetScreenState();

void SetMainWnd(HWND window);
HWND GetMainWnd();

// Builds the back buffer (a second call replaces the first).
void CreateBackBuffer(int windowWidth, int windowHeight, int bufferWidth, int bufferHeight, int scale);
// Frees it; nothing is left pointing at its pixels.
void DestroyBackBuffer();

// Opens the paint bracket on the given context, or on one fetched from the main window
// when null. 0 without a back buffer, or when a bracket is already open.
int PrepareScreenDC(HDC dc);
void ReleaseScreenDC();

XDC* GetScreenXDC();
XDC* GetWindowXDC();
HBITMAP GetBackBufferBitmap();

// Copies r (right and bottom inclusive) to the window; r is clamped in place.
void FlushScreenRect(RECT* r);
void FlushScreen();
void FlushScreenRectQuiet(RECT* r);
BOOL BlitBackBuffer();
int TakeFlushCount();

// Asks for a repaint of rect (exclusive; null: everything) unless the program quits.
void InvalidateScreen(const RECT* rect);
BOOL UpdateScreen();

int GetWindowWidth();
int GetWindowHeight();
int GetBufferWidth();
int GetBufferHeight();
int IsScreenScaled();

void SetColorKeys565(COLORREF a, COLORREF b);
