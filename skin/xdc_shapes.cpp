#include <algorithm>
#include <cmath>
#include <vector>

#include <agg_arc.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_gamma_functions.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include "base/debug_log.h"
#include "skin/xdc.h"
#include "skin/xdc_paint.h"
#include "skin/xdc_stroke.h"

// Filled and outlined vector shapes of the XDC: rectangles, the rounded control face
// with its border modes and gradient fill, polygons and ellipses.

void PathLineToChecked(XdcPath& path, int x, int y) {
    if (x < -10000 || x > 10000 || y < -10000 || y > 10000) DebugTraceStub("over range x[%d] y[%d]", x, y);
    path.line_to(x, y);
}

void PathLineToCheckedF(XdcPath& path, double x, double y) {
    if (x < -10000 || x > 10000 || y < -10000 || y > 10000) DebugTraceStub("over range x[%.2f] y[%.2f]", x, y);
    path.line_to(x, y);
}

void BeginRaster(const XDC& xdc) {
    XdcRasterizer& ras = SharedRasterizer();
    ras.reset();
    // Geometry far outside the surface costs nothing: the rasterizer clips exactly,
    // one pixel beyond the surface on every side.
    const RECT& r = xdc.GetRect();
    ras.clip_box(-1, -1, r.right + 1, r.bottom + 1);
}

void EndRaster() {
    XdcRasterizer& ras = SharedRasterizer();
    ras.reset();
    ras.reset_clipping();
}

void RenderAa(XDC_PIPELINE* p, COLORREF color) {
    p->aa->color(ToRgba(color));
    agg::render_scanlines(SharedRasterizer(), SharedScanlineAa(), *p->aa);
}

void RenderBin(XDC_PIPELINE* p, COLORREF color) {
    p->bin->color(ToRgba(color));
    agg::render_scanlines(SharedRasterizer(), SharedScanlineBin(), *p->bin);
}

namespace {

struct Vertex {
    double x, y;
};

// A rounded rectangle as AGG builds it: four corner arcs, starting at the top end of
// the left side and running round the top-left corner, along the top, and so on
// clockwise on the screen. Arc k covers vertices [arcBegin[k], arcEnd[k]); the
// straight edges join the end of one arc to the start of the next.
struct RoundedOutline {
    std::vector<Vertex> v;
    size_t arcBegin[4];
    size_t arcEnd[4];
};

void BuildRoundedOutline(const RECT& rc, int rTL, int rTR, int rBR, int rBL, RoundedOutline* out) {
    double x1 = rc.left, y1 = rc.top, x2 = rc.right, y2 = rc.bottom;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    double r[4] = {std::fabs(double(rTL)), std::fabs(double(rTR)), std::fabs(double(rBR)), std::fabs(double(rBL))};
    // Radii that would overlap on a side all shrink together.
    const double w = x2 - x1, h = y2 - y1;
    double k = 1.0;
    auto limit = [&k](double length, double sum) {
        if (sum > 0 && length / sum < k) k = length / sum;
    };
    limit(w, r[0] + r[1]);
    limit(w, r[3] + r[2]);
    limit(h, r[0] + r[3]);
    limit(h, r[1] + r[2]);
    if (k < 1.0)
        for (double& v : r) v *= k;

    const double pi = agg::pi;
    const double centres[4][2] = {{x1 + r[0], y1 + r[0]}, {x2 - r[1], y1 + r[1]}, {x2 - r[2], y2 - r[2]},
                                  {x1 + r[3], y2 - r[3]}};
    const double angles[4][2] = {{pi, pi + pi * 0.5}, {pi + pi * 0.5, 0.0}, {0.0, pi * 0.5}, {pi * 0.5, pi}};
    out->v.clear();
    for (int c = 0; c < 4; ++c) {
        agg::arc a(centres[c][0], centres[c][1], r[c], r[c], angles[c][0], angles[c][1]);
        a.rewind(0);
        out->arcBegin[c] = out->v.size();
        double x, y;
        while (!agg::is_stop(a.vertex(&x, &y))) out->v.push_back(Vertex{x, y});
        out->arcEnd[c] = out->v.size();
    }
}

void AddOutlinePath(XdcPath& path, const RoundedOutline& o) {
    path.remove_all();
    if (o.v.empty()) return;
    path.move_to(o.v[0].x, o.v[0].y);
    for (size_t i = 1; i < o.v.size(); ++i) PathLineToCheckedF(path, o.v[i].x, o.v[i].y);
    path.close_polygon();
}

// On the line of a side: the coordinate, truncated, equals that side's (a hair of
// floating-point error below an integer does not move it off the line).
int Trunc(double v) { return static_cast<int>(std::trunc(v + 1e-7)); }

bool OnOpenSideLine(const Vertex& a, const Vertex& b, const RECT& rc, int flags) {
    if ((flags & XDC_SHAPE_OPEN_TOP) && Trunc(a.y) == rc.top && Trunc(b.y) == rc.top) return true;
    if ((flags & XDC_SHAPE_OPEN_BOTTOM) && Trunc(a.y) == rc.bottom && Trunc(b.y) == rc.bottom) return true;
    if ((flags & XDC_SHAPE_OPEN_LEFT) && Trunc(a.x) == rc.left && Trunc(b.x) == rc.left) return true;
    if ((flags & XDC_SHAPE_OPEN_RIGHT) && Trunc(a.x) == rc.right && Trunc(b.x) == rc.right) return true;
    return false;
}

// The border with some sides left open: straight edges on an open side are left
// out, the corner arcs stay.
void AddOpenSidePath(XdcPath& path, const RoundedOutline& o, const RECT& rc, int flags) {
    path.remove_all();
    const std::vector<Vertex>& v = o.v;
    if (v.empty()) return;
    auto straightInto = [&o](size_t i) { return i == o.arcBegin[1] || i == o.arcBegin[2] || i == o.arcBegin[3]; };
    bool broken = false;
    path.move_to(v[0].x, v[0].y);
    for (size_t i = 1; i < v.size(); ++i) {
        if (straightInto(i) && OnOpenSideLine(v[i - 1], v[i], rc, flags)) {
            path.move_to(v[i].x, v[i].y);
            broken = true;
        } else {
            PathLineToCheckedF(path, v[i].x, v[i].y);
        }
    }
    if (flags & XDC_SHAPE_OPEN_LEFT) return;
    if (broken) PathLineToCheckedF(path, v[0].x, v[0].y);
    else path.close_polygon();
}

// Colours of a gradient position: ramp[profile[v]].
struct GradientColors {
    agg::rgba8 c[256];
    static unsigned size() { return 256; }
    const agg::rgba8& operator[](unsigned i) const { return c[i]; }
};

// AGG's reflect adaptor over the y gradient, with a range end of at least one
// subpixel so that a shape above the surface or a zero range never divides by zero.
struct ReflectY {
    int calculate(int, int y, int d) const {
        if (d < 1) d = 1;
        const int d2 = d * 2;
        int r = y % d2;
        if (r < 0) r += d2;
        if (r >= d) r = d2 - r;
        return r;
    }
};

void FillGradient(XDC_PIPELINE* p, const RECT& rc) {
    const GRADIENT_STATE& g = GetGradientState();
    GradientColors colors;
    for (int i = 0; i < 256; ++i) colors.c[i] = ToRgba(g.ramp[g.profile[i]]);
    const double d1 = g.rangeStart == -1 ? rc.top : g.rangeStart;
    const double d2 = g.rangeEnd == -1 ? rc.bottom : g.rangeEnd;
    agg::trans_affine mtx(g.transform);
    using Interpolator = agg::span_interpolator_linear<>;
    Interpolator inter(mtx);
    ReflectY func;
    agg::span_gradient<agg::rgba8, Interpolator, ReflectY, GradientColors> span(inter, func, colors, d1, d2);
    agg::span_allocator<agg::rgba8> alloc;
    agg::render_scanlines_aa(SharedRasterizer(), SharedScanlineAa(), *p->base, alloc, span);
}

}  // namespace

void AddRoundedBoxPath(XdcPath& path, const RECT& rect, int radiusTL, int radiusTR, int radiusBR, int radiusBL) {
    RoundedOutline outline;
    BuildRoundedOutline(rect, radiusTL, radiusTR, radiusBR, radiusBL, &outline);
    AddOutlinePath(path, outline);
}

void XDC::FillRect(const RECT* rect, COLORREF color) {
    if (!rect || !HasSurface()) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(rect->left, rect->top);
    PathLineToChecked(path, rect->left, rect->bottom);
    PathLineToChecked(path, rect->right, rect->bottom);
    PathLineToChecked(path, rect->right, rect->top);
    path.close_polygon();
    BeginRaster(*this);
    SharedRasterizer().add_path(path);
    RenderAa(pipeline_, color);
    EndRaster();
}

int XDC::FillRectOk(const RECT* rect, COLORREF color) {
    FillRect(rect, color);
    return 1;
}

void XDC::FillRectXYWH(int x, int y, int width, int height, COLORREF color) {
    RECT r{x, y, x + width, y + height};
    FillRect(&r, color);
}

void XDC::DrawRect(int left, int top, int right, int bottom) {
    if (!HasSurface() || penWidth_ <= 0) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(left, top);
    PathLineToChecked(path, left, bottom);
    PathLineToChecked(path, right, bottom);
    PathLineToChecked(path, right, top);
    path.close_polygon();
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), path, StrokeStyle{penWidth_, 1.0, agg::miter_join, penWidth_ < 2});
    RenderBin(pipeline_, penColor_);
    EndRaster();
}

void XDC::DrawLine(int x1, int y1, int x2, int y2, int antialias) {
    if (!HasSurface() || penWidth_ <= 0) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(x1, y1);
    PathLineToChecked(path, x2, y2);
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), path, StrokeStyle{penWidth_, 4.0, agg::miter_join, penWidth_ < 2});
    if (antialias) RenderAa(pipeline_, penColor_);
    else RenderBin(pipeline_, penColor_);
    EndRaster();
}

void XDC::DrawPolygon(const POINT* points, int count, COLORREF fill, int outline) {
    if (!points || count < 1 || !HasSurface()) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) PathLineToChecked(path, points[i].x, points[i].y);
    path.close_polygon();
    BeginRaster(*this);
    SharedRasterizer().add_path(path);
    RenderAa(pipeline_, fill);
    if (outline && penWidth_ > 0) {
        SharedRasterizer().reset();
        AddStroke(SharedRasterizer(), path, StrokeStyle{penWidth_, 1.3, agg::miter_join, penWidth_ < 2});
        RenderAa(pipeline_, penColor_);
    }
    EndRaster();
}

void XDC::DrawPolygonD(const double* xy, int count, COLORREF fill, int outline) {
    if (!xy || count < 1 || !HasSurface()) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(xy[0], xy[1]);
    for (int i = 1; i < count; ++i) PathLineToCheckedF(path, xy[2 * i], xy[2 * i + 1]);
    path.close_polygon();
    BeginRaster(*this);
    SharedRasterizer().add_path(path);
    RenderAa(pipeline_, fill);
    if (outline && penWidth_ > 0) {
        SharedRasterizer().reset();
        AddStroke(SharedRasterizer(), path, StrokeStyle{penWidth_, 1.3, agg::miter_join, false});
        RenderAa(pipeline_, penColor_);
    }
    EndRaster();
}

void XDC::FillEllipseXY(int cx, int cy, int rx, int ry, int steps, COLORREF color) {
    if (!HasSurface()) return;
    agg::ellipse shape(cx, cy, rx, ry, steps > 0 ? static_cast<unsigned>(steps) : 0);
    DefinedVertices<agg::ellipse> e{shape};
    BeginRaster(*this);
    SharedRasterizer().add_path(e);
    RenderAa(pipeline_, color);
    EndRaster();
}

namespace {

// A huge ellipse is drawn with at most this many segments: at any int radius they stay
// within a fifth of a pixel of the curve (r (pi / n)^2 / 2).
constexpr int64_t kMaxBoxEllipseSteps = int64_t{1} << 18;

// The ellipse of a box: centre and radii by integer halves, rx + ry segments. In 64
// bits, as a box may reach the int limits; the halves themselves always fit an int.
struct BoxEllipse {
    int cx, cy, rx, ry, steps;
};

BoxEllipse EllipseOfBox(int left, int top, int right, int bottom) {
    const int64_t rx = (int64_t{right} - left) / 2, ry = (int64_t{bottom} - top) / 2;
    const int64_t steps = std::clamp<int64_t>(rx + ry, 0, kMaxBoxEllipseSteps);
    return BoxEllipse{static_cast<int>(left + rx), static_cast<int>(top + ry), static_cast<int>(rx),
                      static_cast<int>(ry), static_cast<int>(steps)};
}

}  // namespace

void XDC::FillEllipse(int left, int top, int right, int bottom, COLORREF color) {
    const BoxEllipse e = EllipseOfBox(left, top, right, bottom);
    FillEllipseXY(e.cx, e.cy, e.rx, e.ry, e.steps, color);
}

void XDC::FillEllipseRect(const RECT* rect, COLORREF color) {
    if (rect) FillEllipse(rect->left, rect->top, rect->right, rect->bottom, color);
}

void XDC::DrawEllipseXY(int cx, int cy, int rx, int ry, int steps, COLORREF fill, int outline) {
    if (!HasSurface()) return;
    FillEllipseXY(cx, cy, rx, ry, steps, fill);
    if (!outline || penWidth_ <= 0) return;
    agg::ellipse shape(cx, cy, rx, ry, steps > 0 ? static_cast<unsigned>(steps) : 0);
    DefinedVertices<agg::ellipse> e{shape};
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), e, StrokeStyle{penWidth_, 4.0, agg::miter_join, false});
    RenderAa(pipeline_, penColor_);
    EndRaster();
}

void XDC::DrawEllipse(int left, int top, int right, int bottom, COLORREF fill, COLORREF line, int width) {
    if (!HasSurface()) return;
    const BoxEllipse b = EllipseOfBox(left, top, right, bottom);
    FillEllipseXY(b.cx, b.cy, b.rx, b.ry, b.steps, fill);
    if (width <= 0) return;
    agg::ellipse shape(b.cx, b.cy, b.rx, b.ry, static_cast<unsigned>(b.steps));
    DefinedVertices<agg::ellipse> e{shape};
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), e, StrokeStyle{static_cast<double>(width), 4.0, agg::miter_join, false});
    RenderAa(pipeline_, line);
    EndRaster();
}

void XDC::DrawEllipseRect(const RECT* rect, COLORREF fill, COLORREF line, int width) {
    if (rect) DrawEllipse(rect->left, rect->top, rect->right, rect->bottom, fill, line, width);
}

void XDC::DrawShape(const RECT* rect, int flags, int radiusTL, int radiusTR, int radiusBR, int radiusBL, COLORREF fill,
                    int noFill, int gradient) {
    if (!rect || !HasSurface()) return;
    RoundedOutline outline;
    BuildRoundedOutline(*rect, radiusTL, radiusTR, radiusBR, radiusBL, &outline);
    XdcRasterizer& ras = SharedRasterizer();
    XdcPath& path = pipeline_->path;

    if ((fill >> 24) != 0 && !noFill) {
        AddOutlinePath(path, outline);
        BeginRaster(*this);
        ras.add_path(path);
        if (gradient) FillGradient(pipeline_, *rect);
        else RenderAa(pipeline_, fill);
        EndRaster();
    }

    if (flags & XDC_SHAPE_FILL_ONLY) return;
    BeginRaster(*this);
    if (flags == 0) {
        if (penWidth_ > 0) {
            AddOutlinePath(path, outline);
            // A shape round over its whole height gets blunt joins.
            const double miter = (rect->bottom - rect->top) / 2 - radiusTL < 1 ? 0.5 : 4.0;
            AddStroke(ras, path, StrokeStyle{penWidth_, miter, agg::miter_join, penWidth_ < 2 || penWidth_ == 3});
        }
    } else if (flags & XDC_SHAPE_SIDE_WIDTHS) {
        // One path per side; neighbours share the vertex where they meet.
        const std::vector<Vertex>& v = outline.v;
        struct Side {
            int openBit;
            int width;
            XdcPath* path;
            size_t from, to;  // vertices [from, to); `to` may wrap to vertex 0
        } sides[4] = {
            {XDC_SHAPE_OPEN_TOP, borderTop_, &pipeline_->top, 0, outline.arcEnd[1]},
            {XDC_SHAPE_OPEN_RIGHT, borderRight_, &pipeline_->right, outline.arcEnd[1] - 1, outline.arcEnd[2]},
            {XDC_SHAPE_OPEN_BOTTOM, borderBottom_, &pipeline_->bottom, outline.arcEnd[2] - 1, outline.arcEnd[3]},
            {XDC_SHAPE_OPEN_LEFT, borderLeft_, &pipeline_->left, outline.arcEnd[3] - 1, outline.arcEnd[3] + 1},
        };
        for (Side& s : sides) {
            s.path->remove_all();
            if ((flags & s.openBit) || v.empty()) continue;
            for (size_t i = s.from; i < s.to; ++i) {
                const Vertex& p = v[i % v.size()];
                if (i == s.from) s.path->move_to(p.x, p.y);
                else PathLineToCheckedF(*s.path, p.x, p.y);
            }
            if (s.width > 0)
                AddStroke(ras, *s.path, StrokeStyle{static_cast<double>(s.width), 4.0, agg::miter_join, s.width <= 1});
        }
    } else if (penWidth_ > 0) {
        AddOpenSidePath(path, outline, *rect, flags);
        AddStroke(ras, path, StrokeStyle{penWidth_, 4.0, agg::miter_join, penWidth_ < 2});
    }
    // All border strokes together, painted once: overlapping corners are not doubled.
    RenderAa(pipeline_, penColor_);
    EndRaster();
}
