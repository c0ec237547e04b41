#include "skin/xdc.h"

// Polyline strokes. Without a surface there is nothing to draw on; the stroking
// itself comes with the vector shapes.
void XDC::DrawPolyline(const POINT*, int) {}
void XDC::DrawPolylineOffset(const double*, int, float, int) {}
void XDC::StrokePolyline(const POINT*, int) {}
