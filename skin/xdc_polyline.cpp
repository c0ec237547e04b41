/*
 * Builds an open path in the pipeline's shared path, strokes it with the current pen width and
 * paints it in the pen colour. The strokes differ in painter, miter limit and coordinate type.
 * Each call rebuilds the path and closes its raster pass before returning.
 */
#include <agg_gamma_functions.h>

#include "skin/xdc.h"
#include "skin/xdc_stroke.h"

// The polyline strokes of the XDC, open paths through the given points in the pen.

namespace {
// Needs at least one point; the callers check that before the first is read.
XdcPath& PolylinePath(XdcPath& path, const POINT* points, int count) {
    path.remove_all();
    path.move_to(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) PathLineToChecked(path, points[i].x, points[i].y);
    return path;
}
}  // namespace

void XDC::DrawPolyline(const POINT* points, int count) {
    if (!points || count < 1 || !HasSurface() || penWidth_ <= 0) return;
    XdcPath& path = PolylinePath(pipeline_->path, points, count);
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), path, StrokeStyle{penWidth_, 4.0, agg::miter_join, penWidth_ < 2});
    // Painted without anti-aliasing, unlike the other two strokes.
    RenderBin(pipeline_, penColor_);
    EndRaster();
}

void XDC::StrokePolyline(const POINT* points, int count) {
    if (!points || count < 1 || !HasSurface() || penWidth_ <= 0) return;
    XdcPath& path = PolylinePath(pipeline_->path, points, count);
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), path, StrokeStyle{penWidth_, 1.3, agg::miter_join, penWidth_ < 2});
    RenderAa(pipeline_, penColor_);
    EndRaster();
}

// A gamma above 0 replaces the shared rasterizer's gamma table, and it stays so for
// all later anti-aliased drawing.
void XDC::DrawPolylineOffset(const double* xy, int count, float gamma, int offset) {
    // `xy` holds count x, y pairs; the offset shifts both coordinates.
    if (!xy || count < 1 || !HasSurface() || penWidth_ <= 0) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(xy[0] + offset, xy[1] + offset);
    for (int i = 1; i < count; ++i) PathLineToCheckedF(path, xy[2 * i] + offset, xy[2 * i + 1] + offset);
    BeginRaster(*this);
    XdcRasterizer& ras = SharedRasterizer();
    // The power acts on coverage: a gamma of 2 turns half coverage into a quarter, thinning soft
    // edges.
    if (gamma > 0) ras.gamma(agg::gamma_power(gamma));
    const agg::line_join_e join = penWidth_ > 4 ? agg::round_join : agg::miter_join;
    AddStroke(ras, path, StrokeStyle{penWidth_, 0.6, join, penWidth_ < 2});
    RenderAa(pipeline_, penColor_);
    EndRaster();
}
