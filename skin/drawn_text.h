#pragma once
// Tests: each text a painter draws, with its place and look, is told to an observer
// (null: nobody). A painter that draws through another (outline, bold, the UTF-8
// forms) tells once; measuring (XDC_TEXT_LAYOUT) draws nothing and tells nothing.
// UI thread only, as all drawing.
#include <string>

#include "skin/gdi.h"

class XDC;

struct XDC_DRAWN_TEXT {
    const XDC* xdc = nullptr;   // the context it was drawn through
    std::string text;           // UTF-8
    RECT rect{0, 0, 0, 0};      // the rectangle given to the painter
    COLORREF color = 0;         // the text colour
    int fontSize = 0;           // pixels
    int flags = 0;              // XDC_TEXT_FLAGS
};

using XdcTextObserver = void (*)(const XDC_DRAWN_TEXT& drawn);
void SetXdcTextObserverForTesting(XdcTextObserver observer);
