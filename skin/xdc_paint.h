#pragma once
// Small pieces the shape, line and text painters of the XDC share.
#include <agg_color_rgba.h>

#include "skin/xdc.h"
#include "skin/xdc_pipeline.h"

// XDC colours lie in memory as R, G, B, A: AGG's 8-bit colour.
inline agg::rgba8 ToRgba(COLORREF c) {
    return agg::rgba8(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, (c >> 24) & 0xFF);
}

// Line-to that reports a vertex far outside any surface to the trace sink; the
// vertex is stored all the same.
void PathLineToChecked(XdcPath& path, int x, int y);
void PathLineToCheckedF(XdcPath& path, double x, double y);

// The rounded rectangle of the shape painter (radii top-left, top-right, bottom-right,
// bottom-left) as one closed polygon in `path`.
void AddRoundedBoxPath(XdcPath& path, const RECT& rect, int radiusTL, int radiusTR, int radiusBR, int radiusBL);
