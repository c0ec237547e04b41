/*
 * Turns fixed or computed geometry into AGG paths, gathers their coverage in the shared rasterizer
 * and paints it in one solid colour or through a repeating colour ramp. The progress bars are
 * stacked from FillRect and DrawRect, while the other painters open their own pass with
 * BeginRaster, add outlines, render and close with EndRaster. A pass has to be closed before
 * another painter is called, because they all use the same rasterizer, and most also rebuild the
 * same pipeline path. Painters that draw return early without a surface, and later layers cover
 * earlier ones, so call order is part of the picture.
 */
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_ellipse.h>
#include <agg_rounded_rect.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "skin/screen_buffer.h"
#include "skin/xdc.h"
#include "skin/xdc_paint.h"
#include "skin/xdc_stroke.h"

// The ready-made decorative painters of the XDC: progress bars, the pulse marker,
// dashed lines, needles and arrows, the speech balloon, the tool tip and the gradient
// rows. Nothing here keeps state between calls.

namespace {

// AGG's own conversion of a colour given as fractions.
COLORREF AggColor(double r, double g, double b, double a) {
    // Red lands in the low byte and alpha in the high one, the order ToRgba unpacks: (1, 0, 0, 1)
    // gives 0xFF0000FF, and an alpha of 0.8 becomes 204.
    const agg::rgba8 c(agg::rgba(r, g, b, a));
    return COLORREF{c.r} | COLORREF{c.g} << 8 | COLORREF{c.b} << 16 | COLORREF{c.a} << 24;
}

// The filled share of `length` for value / total: 64 bits, empty for a total of 0,
// never beyond the length. Large totals are divided by 4 first, as the bars always did,
// and the value with them: the marquee too divides its position, or a quarter of the
// period would already pin its head at the right end.
int BarLength(int length, unsigned total, unsigned value) {
    if (length <= 0 || total == 0) return 0;
    uint64_t t = total, v = value;
    if (t > 5000000) {
        t /= 4;
        v /= 4;
    }
    // Rounds down: a length of 98 with 50 of 200 gives 4900 / 200 = 24.
    const uint64_t n = static_cast<uint64_t>(length) * v / t;
    // A value beyond the total is cut to the length while still in 64 bits, before the narrowing
    // to int.
    return static_cast<int>(std::min<uint64_t>(n, static_cast<uint64_t>(length)));
}

COLORREF WithAlpha(COLORREF c, unsigned alpha) { return (c & 0x00FFFFFF) | (alpha & 0xFF) << 24; }

// The rasterizer reads the vertices during add_path, so the adaptor may be a local. The source
// itself keeps its untransformed coordinates and can be used again with the same matrix.
template <class Source>
void AddTransformed(XdcRasterizer& ras, Source& source, agg::trans_affine mtx) {
    agg::conv_transform<Source> moved(source, mtx);
    ras.add_path(moved);
}

// A closed polygon of `count` points through a transform, filled in `color`.
void FillShape(XDC* xdc, const double* xy, int count, agg::trans_affine mtx, COLORREF color) {
    // The untransformed polygon stays in the pipeline path after the call; DrawArrowMarker strokes
    // it from there. `xy` holds x, y pairs and needs at least one point.
    XdcPath& path = xdc->GetPipeline()->path;
    path.remove_all();
    path.move_to(xy[0], xy[1]);
    for (int i = 1; i < count; ++i) path.line_to(xy[2 * i], xy[2 * i + 1]);
    path.close_polygon();
    BeginRaster(*xdc);
    AddTransformed(SharedRasterizer(), path, mtx);
    RenderAa(xdc->GetPipeline(), color);
    EndRaster();
}

// The colours of the gradient rows: the first K entries run from the first colour to
// the second, the profile maps position i to entry i below K and to entry 0 above.
struct RowGradient {
    agg::rgba8 c[256];
    static unsigned size() { return 256; }
    const agg::rgba8& operator[](unsigned i) const { return c[i]; }
};

// Reads bytes 0 to 2 as the first colour and 4 to 6 as the second; bytes 3 and 7 are ignored, as
// every ramp entry gets the fixed alpha 0xCC.
void BuildRowGradient(const uint8_t* colors, RowGradient* out) {
    int diff[3];
    // K is the largest channel difference, so that channel moves by one per entry. Starting at 1
    // keeps the division below valid when both colours are equal.
    int k = 1;
    for (int ch = 0; ch < 3; ++ch) {
        diff[ch] = colors[4 + ch] - colors[ch];
        k = std::max(k, std::abs(diff[ch]));
    }
    agg::rgba8 table[256];
    for (agg::rgba8& c : table) c = agg::rgba8(0, 0, 0, 0);
    for (int i = 0; i < k && i < 256; ++i) {
        int v[3];
        // With a channel going from 10 to 110 and K = 100, entry 50 is 60 and the last ramp entry,
        // 99, is 109: the second colour itself is approached but not stored.
        for (int ch = 0; ch < 3; ++ch) v[ch] = colors[ch] + static_cast<int>(static_cast<double>(i) * diff[ch] / k);
        table[i] = agg::rgba8(v[0], v[1], v[2], 0xCC);
    }
    // K is at most 255, so at least the last entry falls back to the first colour.
    for (int i = 0; i < 256; ++i) out->c[i] = table[i < k ? i : 0];
}

// Paints what the shared rasterizer holds with the gradient of the rows.
void RenderRowGradient(XDC* xdc, const uint8_t* colors, double stretch, double x, double y, bool vertical) {
    RowGradient table;
    BuildRowGradient(colors, &table);
    // The matrix is built from ramp to surface: stretch along x, turn x to point down for a
    // vertical ramp, then move to the start point.
    agg::trans_affine mtx = agg::trans_affine_scaling(stretch, 1.0);
    if (vertical) mtx *= agg::trans_affine_rotation(agg::pi / 2);
    mtx *= agg::trans_affine_translation(x, y);
    // The interpolator walks surface pixels and needs their ramp position, hence the inverse.
    mtx.invert();
    using Interpolator = agg::span_interpolator_linear<>;
    Interpolator inter(mtx);
    agg::gradient_reflect_adaptor<agg::gradient_x> func{agg::gradient_x()};
    // Ramp positions 0 to 150 spread over the 256 entries, then run backwards. With a stretch of
    // 2, a pixel 150 to the right of the start is at position 75 and takes entry 128; the ramp
    // turns round at 300 pixels.
    agg::span_gradient<agg::rgba8, Interpolator, agg::gradient_reflect_adaptor<agg::gradient_x>, RowGradient> span(
        inter, func, table, 0, 150);
    agg::span_allocator<agg::rgba8> alloc;
    agg::render_scanlines_aa(SharedRasterizer(), SharedScanlineAa(), *xdc->GetPipeline()->base, alloc, span);
}

}  // namespace

// ---- progress ----

void XDC::DrawProgressBar(const RECT* r, unsigned total, unsigned value, COLORREF back, COLORREF bar) {
    if (!r || !HasSurface()) return;
    FillRect(r, back);
    DrawRect(r->left, r->top, r->right, r->bottom);
    // One pixel is kept free at the left and right: a bar 100 wide has 98 to fill, so half the
    // total gives 49, from left + 1 to left + 50.
    const int width = BarLength(r->right - r->left - 2, total, value);
    if (width <= 0) return;
    RECT b{r->left + 1, r->top + 1, r->left + 1 + width, r->bottom};
    FillRect(&b, bar);
}

void XDC::DrawProgressBarV(const RECT* r, unsigned total, unsigned value, COLORREF back, COLORREF bar) {
    if (!r || !HasSurface()) return;
    FillRect(r, back);
    DrawRect(r->left, r->top, r->right, r->bottom);
    // Measured up from the bottom edge, with one pixel kept at the top. A height of 101 at a
    // quarter of the total fills the lowest 25 rows.
    const int height = BarLength(r->bottom - r->top - 1, total, value);
    if (height <= 0) return;
    RECT b{r->left + 1, r->bottom - height, r->right, r->bottom};
    FillRect(&b, bar);
}

void XDC::DrawProgressMarquee(const RECT* r, unsigned period, unsigned pos, COLORREF back, COLORREF block) {
    if (!r || !HasSurface()) return;
    FillRect(r, back);
    DrawRect(r->left, r->top, r->right, r->bottom);
    if (period == 0) return;
    // Wrapping keeps the position below the period, so callers may simply count upwards.
    pos %= period;
    // The signed 64-bit divisor keeps a negative width negative; dividing by the unsigned period
    // would turn it into a huge one. A period longer than the width gives 0, and only the frame is
    // drawn.
    const int blockWidth = static_cast<int>((r->right - r->left) / static_cast<int64_t>(period));
    if (blockWidth <= 0) return;
    // Width 200, period 10, position 13: the position wraps to 3, blocks are 20 wide and the head
    // starts at left + 1 + 59. The trailing blocks start at left + 40 and left + 20.
    const int head = r->left + 1 + BarLength(r->right - r->left - 2, period, pos);
    const unsigned alpha = block >> 24;
    // The head, then two fading blocks behind it while they start inside.
    const struct {
        int x;
        unsigned alpha;
    } blocks[3] = {{head, alpha}, {head - blockWidth, alpha / 2}, {head - 2 * blockWidth, alpha / 3}};
    for (const auto& b : blocks) {
        if (b.x < r->left) continue;
        // Cut at r.right: with a period of 1 the head starts one pixel in and is as wide
        // as the whole bar, so it would paint over the right outline.
        RECT box{b.x, r->top + 1, std::min(b.x + blockWidth, static_cast<int>(r->right)), r->bottom};
        FillRect(&box, WithAlpha(block, b.alpha));
    }
}

void XDC::DrawPulse(int x, int y, int step, int unit) {
    if (!HasSurface()) return;
    const int bw = GetBufferWidth(), bh = GetBufferHeight();
    const int m = bw == 480 && (bh == 640 || bh == 800) ? 2 : 1;
    FillEllipseXY(x, y, 2 * unit * m, 2 * unit * m, 10 * unit * m, AggColor(1, 0, 0, 1));
    // The ring fades as it grows: with unit 2, step 5 gives radius 10 and alpha 2/3, and from step
    // 15 on the alpha is 0.
    const double alpha = std::max(0.0, 1.0 - step / 15.0);
    const double radius = static_cast<double>(step) * unit;
    const int steps = 30 * unit * m;
    // A step count of 0 makes AGG choose the number of segments from the radii.
    agg::ellipse shape(x, y, radius, radius, steps > 0 ? static_cast<unsigned>(steps) : 0);
    DefinedVertices<agg::ellipse> ring{shape};
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), ring, StrokeStyle{9.0, 4.0, agg::miter_join, false});
    RenderAa(pipeline_, AggColor(1, 0, 0, alpha));
    EndRaster();
}

// ---- lines ----

void XDC::DrawDashLine(const RECT* line, double dash, double gap) {
    DrawDashLine3(line, dash, gap, 0, 0, 0, 0);
}

void XDC::DrawDashLine3(const RECT* line, double dash1, double gap1, double dash2, double gap2, double dash3,
                        double gap3) {
    if (!line || !HasSurface() || penWidth_ <= 0) return;
    XdcPath& path = pipeline_->path;
    path.remove_all();
    path.move_to(line->left, line->top);
    PathLineToChecked(path, line->right, line->bottom);
    agg::conv_dash<XdcPath> dashed(path);
    const double pairs[3][2] = {{dash1, gap1}, {dash2, gap2}, {dash3, gap3}};
    bool any = false;
    for (const auto& p : pairs) {
        // An unused pair is left out instead of adding an empty dash. Pairs 4/2, 0/0 and 3/1 give
        // a pattern of 4 on, 2 off, 3 on, 1 off, repeating every 10 pixels.
        if (p[0] + p[1] <= 0) continue;
        dashed.add_dash(p[0], p[1]);
        any = true;
    }
    if (!any) return;   // an all-zero pattern would never advance
    dashed.dash_start(0);
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), dashed, StrokeStyle{penWidth_, 4.0, agg::miter_join, false});
    RenderAa(pipeline_, penColor_);
    EndRaster();
}

// ---- needles and markers ----

void XDC::DrawCompassNeedle(int x, int y, double angle, int size) {
    if (!HasSurface()) return;
    // The needle is drawn in a 14 by 30 box. Its centre goes to the origin first, so that scaling
    // and turning pivot on it, and only then to (x, y).
    agg::trans_affine mtx = agg::trans_affine_translation(-7, -15);
    if (size > 1) mtx *= agg::trans_affine_scaling(1.5);
    // The angle is in radians. An angle of pi / 2 takes the tip from (0, -15) to (-15, 0), that
    // is, to the left.
    mtx *= agg::trans_affine_rotation(2 * agg::pi - angle);
    mtx *= agg::trans_affine_translation(x, y);
    static const double kDiamond[] = {0, 15, 7, 0, 14, 15, 7, 30};
    static const double kNorth[] = {2, 15, 7, 4, 12, 15};
    static const double kSouth[] = {2, 15, 12, 15, 7, 26};
    // The translucent diamond comes first, as a rim that the smaller red and blue halves are
    // painted over.
    FillShape(this, kDiamond, 4, mtx, AggColor(1, 1, 1, 0.8));
    FillShape(this, kNorth, 3, mtx, AggColor(1, 0, 0, 1));
    FillShape(this, kSouth, 3, mtx, AggColor(0, 0, 1, 1));
}

void XDC::DrawGaugeNeedle(int left, int top, int right, int bottom, double angle) {
    if (!HasSurface()) return;
    agg::trans_affine mtx = agg::trans_affine_translation(-7, -15);
    // The needle is 30 units long, so it spans the box's height exactly: a height of 60 scales by
    // 2. The width only affects where the centre lies.
    mtx *= agg::trans_affine_scaling((bottom - top) / 30.0);
    mtx *= agg::trans_affine_rotation(2 * agg::pi - angle);
    mtx *= agg::trans_affine_translation((left + right) / 2, (top + bottom) / 2);
    static const double kUpper[] = {0, 15, 7, 0, 14, 15};
    static const double kLower[] = {0, 15, 14, 15, 7, 30};
    FillShape(this, kUpper, 3, mtx, AggColor(1, 0, 0, 1));
    FillShape(this, kLower, 3, mtx, AggColor(0, 0, 1, 1));
}

void XDC::DrawArrowMarker(int x, int y, double angle, int lineWidth, COLORREF fill, COLORREF line) {
    if (!HasSurface()) return;
    agg::trans_affine mtx = agg::trans_affine_translation(-3, -3);
    // Angle 0 turns the arrow, drawn pointing up, to the right; pi / 2 leaves it pointing up.
    mtx *= agg::trans_affine_rotation(agg::pi / 2 - angle);
    mtx *= agg::trans_affine_scaling(5.0);
    mtx *= agg::trans_affine_translation(x, y);
    static const double kArrow[] = {0, 6, 3, 0, 6, 6, 3, 4};
    FillShape(this, kArrow, 4, mtx, fill);
    if (lineWidth <= 0) return;
    XdcPath& path = pipeline_->path;   // still the arrow
    // The path is transformed before it is stroked, so the line width is in pixels and not
    // multiplied by the scale of 5.
    agg::conv_transform<XdcPath> moved(path, mtx);
    BeginRaster(*this);
    AddStroke(SharedRasterizer(), moved, StrokeStyle{static_cast<double>(lineWidth), 4.0, agg::miter_join, false});
    // The line's own alpha is overridden: the outline is always opaque.
    RenderAa(pipeline_, line | 0xFF000000);
    EndRaster();
}

void XDC::DrawBalloon(const RECT* rect, int flags, int radiusTL, int radiusTR, int radiusBR, int radiusBL,
                      COLORREF fill, int tailX, int tailY) {
    if (!rect || !HasSurface()) return;
    if ((fill >> 24) != 0) {
        XdcPath& path = pipeline_->path;
        path.remove_all();
        // From the tip a curve runs to the box's top edge 19 pixels left of the tip, then a
        // straight base leads to 5 pixels right of it.
        path.move_to(tailX, tailY);
        path.curve4(tailX + 5, tailY + 5, tailX - 6, rect->top - 5, tailX - 19, rect->top);
        path.line_to(tailX + 5, rect->top);
        path.close_polygon();
        // The rasterizer takes straight segments, so the curve has to be flattened on the way in.
        agg::conv_curve<XdcPath> tail(path);
        BeginRaster(*this);
        SharedRasterizer().add_path(tail);
        XdcPath& box = pipeline_->top;
        AddRoundedBoxPath(box, *rect, radiusTL, radiusTR, radiusBR, radiusBL);
        SharedRasterizer().add_path(box);
        RenderAa(pipeline_, fill);
        EndRaster();
    }
    // Here flags of 0 mean no border, although DrawShape would stroke a full outline for them. Its
    // noFill argument is 1, so the body is not blended twice. Only the box is bordered, not the
    // tail.
    if (flags != 0) DrawShape(rect, flags, radiusTL, radiusTR, radiusBR, radiusBL, fill, 1, 0);
}

// ---- tool tip ----

void XDC::DrawToolTip(int x, int y, const char* text, int unit) {
    if (!text || !HasSurface()) return;
    const XDC_EXTENT ext = MeasureText(text);
    const int u = unit;
    const int d = std::max(ext.width + 10 * u, 60 * u);
    const int g = std::max(ext.height + 4 * u, 20 * u);
    // The right edge is the left plus the full width, so an odd width loses no pixel to the
    // halving. At unit 1, text of 80 by 16 gives a box of 90 by 20, its lower edge 20 above the
    // point.
    RECT box{x - d / 2, y - 2 * g, x - d / 2 + d, y - g};
    if (box.left < 10 * u) {
        box.left = 10 * u;
        box.right = box.left + d;
    }
    // Tested after the left margin, so the right margin wins when the box is too wide for both.
    if (box.right > rect_.right - 10 * u) {
        box.right = rect_.right - 10 * u;
        box.left = box.right - d;
    }
    // No room above the point: the box goes below it.
    if (box.top < 30 * u || box.bottom > rect_.bottom - 30 * u) {
        box.top = y + g;
        box.bottom = y + 2 * g;
    }
    const double centre = (box.left + box.right) / 2;
    agg::rounded_rect round(box.left, box.top, box.right, box.bottom, 15.0 * u);
    // Shrinks radii that do not fit: a box 20 units high cannot hold two of 15, so they become 10.
    round.normalize_radius();
    DefinedVertices<agg::rounded_rect> outline{round};
    XdcPath& pointer = pipeline_->path;
    pointer.remove_all();
    pointer.move_to(centre + 5 * u, box.bottom);
    pointer.line_to(x, y);
    pointer.line_to(centre + 20 * u, box.bottom);
    pointer.close_polygon();
    BeginRaster(*this);
    SharedRasterizer().add_path(outline);
    SharedRasterizer().add_path(pointer);
    RenderAa(pipeline_, AggColor(0.3, 0.3, 0.3, 0.7));
    EndRaster();
    // The text goes last, over the translucent box.
    DrawText(text, -1, &box, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
}

// ---- gradient rows ----

void XDC::DrawGradientDots(const POINT* start, int count, int rx, int ry, int gap, const uint8_t* colors,
                           double stretch) {
    if (!start || !colors || count <= 0 || !HasSurface()) return;
    BeginRaster(*this);
    for (int i = 0; i < count; ++i) {
        // Centres are one diameter plus the gap apart: rx 5 and gap 4 put them every 14 pixels.
        agg::ellipse shape(start->x + i * (2 * rx + gap), start->y, rx, ry, 30);
        DefinedVertices<agg::ellipse> e{shape};
        SharedRasterizer().add_path(e);
    }
    // Rendering once after the loop lets one ramp run across the whole row. It starts at the first
    // dot's centre; the half to its left mirrors the ramp.
    RenderRowGradient(this, colors, stretch, start->x, start->y, false);
    EndRaster();
}

void XDC::DrawGradientSquares(const POINT* start, int count, int width, int height, const uint8_t* colors,
                              double stretch, double radius) {
    if (!start || !colors || count <= 0 || !HasSurface()) return;
    BeginRaster(*this);
    for (int i = 0; i < count; ++i) {
        // The space between squares equals their width: at width 10 they start at 0, 20 and 40.
        const double left = start->x + 2.0 * width * i;
        agg::rounded_rect box(left, start->y, left + width, start->y + height, radius);
        box.normalize_radius();
        DefinedVertices<agg::rounded_rect> b{box};
        SharedRasterizer().add_path(b);
    }
    RenderRowGradient(this, colors, stretch, start->x, start->y, false);
    EndRaster();
}

void XDC::DrawGradientBox(const POINT* origin, int width, int height, const uint8_t* colors, double stretch,
                          int vertical, double radius) {
    if (!origin || !colors || !HasSurface()) return;
    agg::rounded_rect box(origin->x, origin->y, origin->x + width, origin->y + height, radius);
    box.normalize_radius();
    DefinedVertices<agg::rounded_rect> b{box};
    BeginRaster(*this);
    SharedRasterizer().add_path(b);
    // The vertical flag turns only the ramp, not the box.
    RenderRowGradient(this, colors, stretch, origin->x, origin->y, vertical != 0);
    EndRaster();
}
