#pragma once
// What the web-account screens share of their look. UI thread only.
#include "skin/gdi.h"

class XDC;

// The top strip, the dark header with the title, the light body and the footer.
void PaintAccountBackground(XDC* xdc, const char* title);
// The same colour for the four states of a control.
void SetAllStates(COLORREF (&out)[4], COLORREF color);
