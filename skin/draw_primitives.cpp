#include "skin/draw_primitives.h"

#include <agg_image_accessors.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rounded_rect.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgb.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/string_util.h"
#include "skin/gdi.h"
#include "skin/image_copy_buffer.h"
#include "skin/xdc.h"
#include "skin/xdc_pipeline.h"
#include "skin/xdc_stroke.h"
#include "skin/ximage.h"

namespace {

HGDIOBJ g_objects[5] = {};

inline void Put(uint8_t* p, COLORREF c) {
    p[0] = (c >> 16) & 0xFF;  // blue
    p[1] = (c >> 8) & 0xFF;
    p[2] = c & 0xFF;          // red
}

// A polygon edge of the scanline fill, in 64 bits: its ends may lie anywhere in the
// int range.
struct Edge {
    int64_t ymin, ymax;
    int64_t xAtYmin, x;
    float slope;
};

// v moved into [lo, hi]: what lies beyond the surface is clipped there by the writers.
int ClampToInt(int64_t v, int64_t lo, int64_t hi) { return static_cast<int>(std::clamp(v, lo, hi)); }

}  // namespace

// Context calls. The text, round rectangle and brush fill of the system's context are
// drawn through this context's own text and shape painters on its DIB.
int XDC::SetBkMode(int mode) { return dc_ ? ::SetBkMode(dc_, mode) : 0; }

void XDC::SelectStockObject(int id) {
    HGDIOBJ stock = GetStockObject(id);
    if (!dc_ || !stock) return;
    HGDIOBJ old = SelectObject(dc_, stock);
    if (old) DeleteObject(old);  // a stock object is not deleted
}

void XDC::ClearToBlack() {
    if (!rowTable_) return;
    for (int y = 0; y < rect_.bottom; ++y) std::memset(rowTable_[y], 0, 3 * static_cast<size_t>(rect_.right));
}

namespace {

// The colour of a solid brush, or false for a stock (hollow) one.
bool BrushColor(HGDIOBJ brush, COLORREF* color) {
    if (!brush || brush->kind != kGdiBrush || brush->stock) return false;
    *color = static_cast<const GdiBrush*>(brush)->color | 0xFF000000;  // brushes paint opaque
    return true;
}

}  // namespace

int XDC::DrawTextGdi(const wchar_t* text, int length, RECT* rect, unsigned format) {
    if (!text || !rect || !HasSurface()) return 0;
    const std::u16string units = WideToUtf16(text, length < 0 ? std::string::npos : static_cast<size_t>(length));
    // The text flags share their low bits with the system's: centre, right, middle,
    // bottom and word break (by character here); its measuring bit (0x400) is ours
    // too and then gives back the text's rectangle, as that call does.
    const unsigned kKnown = XDC_TEXT_CENTER | XDC_TEXT_RIGHT | XDC_TEXT_VCENTER | XDC_TEXT_BOTTOM | XDC_TEXT_WRAP;
    const bool measure = format & XDC_TEXT_LAYOUT;
    const int flags = static_cast<int>(format & kKnown) | (measure ? XDC_TEXT_LAYOUT : 0);
    int width = 0, height = 0;
    if (flags & XDC_TEXT_WRAP) {
        height = DrawTextWrappedW(&width, units.c_str(), -1, rect, flags, nullptr);
        width = std::min(width, static_cast<int>(rect->right - rect->left));
    } else {
        width = MeasureTextWidthW(units.c_str(), -1).width;
        DrawTextW(units.c_str(), -1, rect, flags, 0);
        height = static_cast<int>(fontSize_);
    }
    if (measure) {
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
    }
    return height;
}

int XDC::RoundRectGdi(const RECT* rect, int w, int h) {
    if (!rect || !HasSurface()) return 0;
    // Elliptic corners of w × h; the context's brush fills it (hollow as attached) and
    // its pen draws the outline.
    agg::rounded_rect shape(rect->left, rect->top, rect->right, rect->bottom, 0);
    shape.radius(std::abs(w) / 2.0, std::abs(h) / 2.0);
    shape.normalize_radius();
    COLORREF fill = 0;
    if (dc_ && BrushColor(dc_->brush, &fill)) {
        BeginRaster(*this);
        SharedRasterizer().add_path(shape);
        RenderAa(pipeline_, fill);
        EndRaster();
    }
    if (penWidth_ > 0) {
        BeginRaster(*this);
        AddStroke(SharedRasterizer(), shape, StrokeStyle{penWidth_, 4.0, agg::miter_join, penWidth_ < 2});
        RenderAa(pipeline_, penColor_);
        EndRaster();
    }
    return 1;
}

int XDC::FillRectGdi(const RECT* rect, HGDIOBJ brush) {
    COLORREF color = 0;
    if (!rect || !HasSurface() || !BrushColor(brush, &color)) return 0;
    FillRect(rect, color);
    return 1;
}

void XDC::DrawBevelFrame(const RECT* r, COLORREF a, COLORREF b) {
    if (!r) return;
    SetPen(0, 1, a);
    DrawLineDib(r->left, r->bottom, r->left, r->top, a);
    DrawLineDib(r->left, r->top, r->right, r->top, a);
    SetPen(0, 1, b);
    DrawLineDib(r->left, r->bottom, r->right, r->bottom, b);
    DrawLineDib(r->right, r->bottom, r->right, r->top, b);
}

void XDC::FillSpan(int x1, int x2, int y, COLORREF color) {
    if (!rowTable_) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y < 0 || y >= rect_.bottom) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, rect_.right - 1);
    if (x1 > x2) return;
    uint8_t* p = rowTable_[y] + 3 * static_cast<size_t>(x1);
    for (int x = x1; x <= x2; ++x, p += 3) Put(p, color);
}

void XDC::PutPixel(int x, int y, COLORREF color) {
    if (!rowTable_ || x < 0 || y < 0 || x >= rect_.right || y >= rect_.bottom) return;
    Put(rowTable_[y] + 3 * static_cast<size_t>(x), color);
}

namespace {

// A line's ends on its longer axis (a) and the other one (b), smaller a first, in 64
// bits: the walk and the thick line start from the same end.
struct LineAxes {
    bool alongX;
    int64_t a1, b1, a2, b2;
};

LineAxes AlongLongerAxis(int x1, int y1, int x2, int y2) {
    const bool alongX = std::llabs(int64_t{x2} - x1) >= std::llabs(int64_t{y2} - y1);
    LineAxes l{alongX, alongX ? x1 : y1, alongX ? y1 : x1, alongX ? x2 : y2, alongX ? y2 : x2};
    if (l.a1 > l.a2) {
        std::swap(l.a1, l.a2);
        std::swap(l.b1, l.b2);
    }
    return l;
}

// The Bresenham walk along the longer axis, smaller end first, over the points whose
// coordinate along that axis lies within `margin` of the surface (width × height):
// in 64 bits, and started where the walk from the first end would stand, so that a
// line reaching far outside neither overflows nor steps through what lies there.
template <typename Plot>
void Walk(int x1, int y1, int x2, int y2, int64_t width, int64_t height, int64_t margin, Plot plot) {
    const LineAxes ends = AlongLongerAxis(x1, y1, x2, y2);
    const bool alongX = ends.alongX;
    const int64_t a1 = ends.a1, b1 = ends.b1, a2 = ends.a2, b2 = ends.b2;
    const int64_t major = a2 - a1, minor = std::llabs(b2 - b1);
    const int64_t step = b2 > b1 ? 1 : -1;
    int64_t first, end;
    StepsInside(a1 + margin, major + 1, (alongX ? width : height) + 2 * margin, &first, &end);
    if (first >= end) return;
    // After k steps the walk has moved s = floor((2 minor k + major) / (2 major)) along
    // the other axis, and its error term is 2 minor k - 2 major s. The product may pass
    // 64 bits for a line across the whole int range.
    int64_t b = b1, e = 0;
    if (major > 0) {
        const unsigned __int128 num = static_cast<unsigned __int128>(2 * minor) * static_cast<uint64_t>(first) +
                                      static_cast<uint64_t>(major);
        const unsigned __int128 den = 2 * static_cast<unsigned __int128>(major);
        b += step * static_cast<int64_t>(num / den);
        e = static_cast<int64_t>(num % den) - major;
    }
    for (int64_t k = first; k < end; ++k) {
        const int64_t a = a1 + k;
        // Both lie between the line's ends: they fit an int.
        plot(static_cast<int>(alongX ? a : b), static_cast<int>(alongX ? b : a));
        if (e + 2 * minor >= major) {
            b += step;
            e -= 2 * major;
        }
        e += 2 * minor;
    }
}

// The midpoint circle of radius r, as its walk visits it: y at each step x = 0 .. last.
// While the walk is more than a step from the diagonal, y is the largest with
// 4x² + (2y − 1)² < 4r² (its decision term is (x + 1)² + (y − ½)² − r² − ¼); the
// last step or two near the diagonal are walked.
class MidpointCircle {
public:
    explicit MidpointCircle(int64_t r) : r_(r) {
        // The last x whose y lies at least two above it: up to the step after it the
        // closed form holds.
        int64_t lo = -1, hi = r;
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (closedY(mid) - mid >= 2) lo = mid;
            else hi = mid - 1;
        }
        int64_t x = lo + 1, y = lo < 0 ? r : closedY(x);
        formEnd_ = x;
        // The walk's decision term at (x, y): (x + 1)² + y² − y − r².
        int64_t d = ((x + 1) * (x + 1) - r * r) + (y * y - y);
        while (x < y) {
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * x + 5 - 2 * y;
                --y;
            }
            ++x;
            tail_.push_back(y);
        }
        last_ = x;
    }
    int64_t last() const { return last_; }
    int64_t y(int64_t x) const {
        if (x == 0) return r_;
        return x <= formEnd_ ? closedY(x) : tail_[static_cast<size_t>(x - formEnd_ - 1)];
    }
    // The last step whose y is at least `value` (0 when none is).
    int64_t lastWithYAtLeast(int64_t value) const {
        int64_t lo = 0, hi = last_;
        if (value >= 1 && value <= r_) {
            // Where the closed form holds, y(x) >= value exactly when 4x² + (2 value − 1)² < 4r²
            // (4r² < 2^64 for any int radius).
            const uint64_t odd = static_cast<uint64_t>(2 * value - 1);
            const int64_t x = static_cast<int64_t>(FloorSqrt(4 * static_cast<uint64_t>(r_ * r_) - odd * odd - 1) / 2);
            if (x < formEnd_) return x;
            lo = formEnd_;
        }
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo + 1) / 2;
            if (y(mid) >= value) lo = mid;
            else hi = mid - 1;
        }
        return lo;
    }

private:
    int64_t closedY(int64_t x) const {
        if (x >= r_) return 0;
        // 4r² < 2^64 for any int radius.
        const uint64_t room = 4 * static_cast<uint64_t>(r_ * r_ - x * x);
        // The largest t with t² < room; then 2y − 1 is the largest odd number up to t.
        const uint64_t t = FloorSqrt(room - 1);
        return static_cast<int64_t>((t + 1) / 2);
    }
    // The largest t with t² <= v.
    static uint64_t FloorSqrt(uint64_t v) {
        uint64_t t = static_cast<uint64_t>(std::sqrt(static_cast<long double>(v)));
        auto sq = [](uint64_t u) { return static_cast<unsigned __int128>(u) * u; };
        while (t > 0 && sq(t) > v) --t;
        while (sq(t + 1) <= v) ++t;
        return t;
    }

    int64_t r_;
    int64_t formEnd_ = 0;   // the closed form holds for x up to here
    int64_t last_ = 0;
    std::vector<int64_t> tail_;
};

}  // namespace

void XDC::DrawLineDib(int x1, int y1, int x2, int y2, COLORREF color) {
    if (y1 == y2) {
        FillSpan(x1, x2, y1, color);
        return;
    }
    if (!rowTable_) return;
    Walk(x1, y1, x2, y2, rect_.right, rect_.bottom, 0, [&](int x, int y) { PutPixel(x, y, color); });
}

// Every point and span is the same colour, so what the walk paints is the union of its
// steps' pixels: only the steps that can reach the surface are painted, which for a
// circle far larger than the surface are a few per row and column of it. The spans at
// the rows cy ± y grow with x while y stays: the widest of each row stands for them.
void XDC::DrawCircleDib(int cx, int cy, int r, COLORREF color, int fill) {
    if (r < 0 || !rowTable_) return;
    const int64_t w = rect_.right, h = rect_.bottom, X = cx, Y = cy;
    auto put = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h) PutPixel(static_cast<int>(x), static_cast<int>(y), color);
    };
    auto span = [&](int64_t x1, int64_t x2, int64_t y) {
        if (y >= 0 && y < h) FillSpan(ClampToInt(x1, -1, w), ClampToInt(x2, -1, w), static_cast<int>(y), color);
    };
    put(X, Y + r);
    put(X, Y - r);
    put(X + r, Y);
    put(X - r, Y);
    if (fill) span(X - r + 1, X + r - 1, Y);

    const MidpointCircle circle(r);
    const int64_t last = circle.last();
    std::vector<int64_t> steps;
    // The steps in [from, to] that also lie in 1 .. last.
    auto take = [&](int64_t from, int64_t to) {
        for (int64_t x = std::max<int64_t>(from, 1); x <= std::min(to, last); ++x) steps.push_back(x);
    };
    take(-Y, h - 1 - Y);   // rows cy ± x on the surface
    take(Y - h + 1, Y);
    take(-X, w - 1 - X);   // columns cx ± x on the surface
    take(X - w + 1, X);
    if (fill) {
        for (int64_t row = 0; row < h; ++row) {
            const int64_t dy = std::llabs(row - Y);
            const int64_t x = circle.lastWithYAtLeast(dy);
            if (x >= 1 && circle.y(x) == dy) steps.push_back(x);
        }
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    for (const int64_t x : steps) {
        const int64_t y = circle.y(x);
        const int64_t pts[8][2] = {{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}};
        for (const auto& p : pts) put(X + p[0], Y + p[1]);
        if (fill) {
            span(X - x, X + x, Y + y);
            span(X - x, X + x, Y - y);
            span(X - y, X + y, Y + x);
            span(X - y, X + y, Y - x);
        }
    }
}

namespace {

uint64_t g_thickLineProbes = 0;

// The rows of a filled disc of DrawCircleDib, radius 1 or more: row d from the centre
// runs from −halfWidth(d) to +halfWidth(d). Every pixel (x, d) of it has
// x² + d² < (r + ½)².
class DiscRows {
public:
    explicit DiscRows(int64_t r) : r_(r), circle_(r) {}
    int64_t radius() const { return r_; }
    int64_t halfWidth(int64_t d) const {
        d = std::llabs(d);
        if (d > r_) return -1;
        // The middle row's span and ends, the top and bottom points, then the rows
        // cy ± x (spans to ± y) and cy ± y (spans to ± x) of the walk's steps.
        int64_t half = d == 0 ? r_ : (d == r_ ? 0 : -1);
        if (d >= 1 && d <= circle_.last()) half = std::max(half, circle_.y(d));
        const int64_t x = circle_.lastWithYAtLeast(d);
        if (x >= 1 && circle_.y(x) == d) half = std::max(half, x);
        return half;
    }

private:
    int64_t r_;
    MidpointCircle circle_;
};

__int128 FloorDiv(__int128 n, __int128 d) {
    __int128 q = n / d;
    if (n % d != 0 && n < 0) --q;
    return q;
}

// The largest end(j) + halfWidth(j − q) over the line's rows j = lo .. hi: how far right
// the discs of those rows reach on the row q. end(j) is the row's last point, which
// grows with j and stays at or below bound0 + slope j. A reach up to `low` reads as
// low and one from `high` on as high: only the surface matters.
//
// Towards q both terms grow, so of the rows before q only the nearest counts. Past q
// the reach is bounded by bound0 + slope j + sqrt((r + ½)² − d²), which rises to its
// top at d = slope ρ / sqrt(1 + slope²) and falls on either side of it: the rows are
// weighed outwards from there until the bound is below the best reach found.
template <typename End>
int64_t Farthest(const DiscRows& disc, int64_t q, int64_t lo, int64_t hi, End end, long double bound0,
                 long double slope, int64_t low, int64_t high) {
    if (lo > hi) return low;
    int64_t best = low;
    auto weigh = [&](int64_t j) {
        ++g_thickLineProbes;
        best = std::max(best, end(j) + disc.halfWidth(j - q));
    };
    if (lo <= q) {
        weigh(std::min(q, hi));
        // A line along the row's axis: the rows past q reach no farther.
        if (hi <= q || slope == 0) return std::min(best, high);
    } else if (slope == 0) {
        weigh(lo);
        return std::min(best, high);
    }
    const int64_t d0 = std::max<int64_t>(lo - q, 0), d1 = hi - q;
    const long double rho = static_cast<long double>(disc.radius()) + 0.5L;
    const long double top = slope * rho / std::sqrt(1 + slope * slope);
    const int64_t dc = std::clamp(static_cast<int64_t>(std::floor(top)), d0, d1);
    // Whether a row from d outwards may still reach past the best (with room for the
    // rounding of the bound).
    auto mayReach = [&](int64_t d) {
        const long double dd = static_cast<long double>(d);
        const long double bound = bound0 + slope * static_cast<long double>(q + d) + std::sqrt(rho * rho - dd * dd);
        return bound + 0.25L >= static_cast<long double>(best) + 1;
    };
    for (int64_t d = dc; d >= d0 && best < high && mayReach(d); --d) weigh(q + d);
    for (int64_t d = dc + 1; d <= d1 && best < high && mayReach(d); ++d) weigh(q + d);
    return std::min(best, high);
}

// What the discs of the line's rows lo .. hi cover on the row q, clipped to sLo .. sHi:
// one span, as the discs of neighbouring points overlap or touch. Row j's points run
// from start(j) to end(j); start(j) >= startBound0 + slope j and end(j) <= endBound0 +
// slope j.
template <typename Start, typename End>
bool CoveredSpan(const DiscRows& disc, int64_t q, int64_t lo, int64_t hi, Start start, End end, long double startBound0,
                 long double endBound0, long double slope, int64_t sLo, int64_t sHi, int64_t* left, int64_t* right) {
    if (lo > hi) return false;
    const int64_t r = Farthest(disc, q, lo, hi, end, endBound0, slope, sLo - 1, sHi);
    if (r < sLo) return false;
    // The left end is the right one of the line mirrored.
    auto mirrored = [&](int64_t j) { return -start(-j); };
    const int64_t l = -Farthest(disc, -q, -hi, -lo, mirrored, -startBound0, slope, -(sHi + 1), -sLo);
    if (l > sHi) return false;
    *left = std::max(l, sLo);
    *right = r;
    return true;
}

}  // namespace

uint64_t ThickLineProbes() { return g_thickLineProbes; }

// The union of the dots along the line's walk, a surface row at a time: each row's
// span comes from the few line rows whose dots end it, so the work grows with the
// surface, not with the dots' size.
void XDC::DrawThickLineDib(int x1, int y1, int x2, int y2, int width, COLORREF color) {
    const int r = width / 2;
    if (!rowTable_ || r < 0) return;
    const int64_t w = rect_.right, h = rect_.bottom;
    if (r == 0) {
        // A dot of radius 0 is three pixels of its row (its middle span runs from
        // cx + 1 to cx − 1, either way round).
        Walk(x1, y1, x2, y2, w, h, 1, [&](int x, int y) { DrawCircleDib(x, y, 0, color, 1); });
        return;
    }
    const LineAxes ends = AlongLongerAxis(x1, y1, x2, y2);
    const bool alongX = ends.alongX;
    const int64_t a1 = ends.a1, b1 = ends.b1, a2 = ends.a2, b2 = ends.b2;
    // The walk from (a1, b1): after k steps it stands at b1 + sign floor((2 minor k +
    // major) / (2 major)).
    const int64_t major = a2 - a1, minor = std::llabs(b2 - b1), sign = b2 >= b1 ? 1 : -1;
    const __int128 M2 = 2 * static_cast<__int128>(major), m2 = 2 * static_cast<__int128>(minor);
    const DiscRows disc(r);
    for (int64_t y = 0; y < h; ++y) {
        int64_t left = 0, right = 0;
        bool covered = false;
        if (alongX) {
            // The line's rows j = 0 .. minor, counted the way it goes; row j holds the
            // steps k with 2 major j − major <= 2 minor k < 2 major j + major.
            const int64_t q = sign * (y - b1);
            const int64_t lo = std::max<int64_t>(0, q - r), hi = std::min<int64_t>(minor, q + r);
            if (minor == 0) {
                covered = CoveredSpan(
                    disc, q, lo, hi, [&](int64_t) { return a1; }, [&](int64_t) { return a2; }, a1, a2, 0, 0, w - 1,
                    &left, &right);
            } else {
                auto start = [&](int64_t j) {
                    return a1 + std::max<int64_t>(0, static_cast<int64_t>(-FloorDiv(-(M2 * j - major), m2)));
                };
                auto end = [&](int64_t j) {
                    return a1 + std::min<int64_t>(major, static_cast<int64_t>(-FloorDiv(-(M2 * j + major), m2)) - 1);
                };
                const long double half = static_cast<long double>(major) / static_cast<long double>(m2);
                const long double slope = static_cast<long double>(major) / static_cast<long double>(minor);
                covered =
                    CoveredSpan(disc, q, lo, hi, start, end, a1 - half, a1 + half, slope, 0, w - 1, &left, &right);
            }
        } else {
            // One point a row; mirrored when the line runs left, so that it grows.
            const int64_t q = y - a1;
            const int64_t lo = std::max<int64_t>(0, q - r), hi = std::min<int64_t>(major, q + r);
            auto at = [&](int64_t k) { return sign * b1 + static_cast<int64_t>((m2 * k + major) / M2); };
            const long double slope = static_cast<long double>(minor) / static_cast<long double>(major);
            const long double b = static_cast<long double>(sign * b1);
            const int64_t sLo = sign > 0 ? 0 : -(w - 1), sHi = sign > 0 ? w - 1 : 0;
            covered = CoveredSpan(disc, q, lo, hi, at, at, b - 0.5L, b + 0.5L, slope, sLo, sHi, &left, &right);
            if (sign < 0) {
                std::swap(left, right);
                left = -left;
                right = -right;
            }
        }
        if (covered) FillSpan(static_cast<int>(left), static_cast<int>(right), static_cast<int>(y), color);
    }
}

namespace {

// Where an edge crosses row y: the float slope of the fill, the step beyond the int
// range held off (such an x lies far outside the surface either way).
int64_t EdgeX(const Edge& e, int64_t y) {
    const float along = std::clamp(e.slope * static_cast<float>(y - e.ymin), -0x1p62f, 0x1p62f);
    return e.xAtYmin + static_cast<int64_t>(along);
}

// Scanline fill: covers a polygon's top row, not its bottom row. Only the rows 0 ..
// height − 1 are walked: the fill starts on its first row on the surface with the
// edges that cross it, and ends at the surface's bottom.
template <typename Span>
void ScanFill(const POINT* pts, int count, int64_t height, std::vector<Edge>& pending, std::vector<Edge>& active,
              Span span) {
    for (int i = 0; i < count; ++i) {
        const POINT& a = pts[i];
        const POINT& b = pts[(i + 1) % count];
        if (a.y == b.y) continue;
        const POINT& lo = a.y < b.y ? a : b;
        const POINT& hi = a.y < b.y ? b : a;
        pending.push_back(Edge{lo.y, hi.y, lo.x, lo.x,
                               static_cast<float>(int64_t{hi.x} - lo.x) / static_cast<float>(int64_t{hi.y} - lo.y)});
    }
    if (pending.empty()) return;
    std::sort(pending.begin(), pending.end(), [](const Edge& p, const Edge& q) {
        if (p.ymin != q.ymin) return p.ymin < q.ymin;
        if (p.xAtYmin != q.xAtYmin) return p.xAtYmin < q.xAtYmin;
        return p.ymax < q.ymax;
    });
    // The edges that start on the top row must pair up, or nothing is drawn.
    const int64_t top = pending[0].ymin;
    size_t onTop = 0;
    while (onTop < pending.size() && pending[onTop].ymin == top) ++onTop;
    if (onTop % 2 != 0) return;
    int64_t y = std::max<int64_t>(top, 0);
    size_t next = 0;
    for (; next < pending.size() && pending[next].ymin <= y; ++next) {
        Edge e = pending[next];
        if (e.ymax <= y) continue;
        e.x = EdgeX(e, y);
        active.push_back(e);
    }
    auto byX = [](const Edge& p, const Edge& q) { return p.x < q.x; };
    std::sort(active.begin(), active.end(), byX);
    while (!active.empty() && y < height) {
        for (size_t i = 0; i + 1 < active.size(); i += 2) span(active[i].x, active[i + 1].x, y);
        ++y;
        active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge& e) { return y >= e.ymax; }),
                     active.end());
        for (Edge& e : active) e.x = EdgeX(e, y);
        while (next < pending.size() && pending[next].ymin == y) {
            Edge e = pending[next++];
            active.push_back(e);
        }
        std::sort(active.begin(), active.end(), byX);
        // The walk ends with the last active edge. One closed outline has no rows
        // without an edge, so nothing of it is left pending then.
    }
}

}  // namespace

int XDC::FillPolygonScan(const POINT* points, int count, COLORREF color) {
    if (count > 512) return 0;
    return FillPolygonScanHeap(points, count, color);
}

int XDC::FillPolygonScanHeap(const POINT* points, int count, COLORREF color) {
    if (!points || count < 3) return 0;
    if ((color >> 24) == 0) color = defaultFillColor_;
    std::vector<Edge> pending, active;
    pending.reserve(static_cast<size_t>(count));
    active.reserve(static_cast<size_t>(count));
    const int64_t w = rect_.right;
    ScanFill(points, count, rect_.bottom, pending, active, [&](int64_t a, int64_t b, int64_t y) {
        FillSpan(ClampToInt(a, -1, w), ClampToInt(b, -1, w), static_cast<int>(y), color);
    });
    return 1;
}

int XDC::BlendMaskedBlit(int x, int y, int w, int h, XDC* source, int sourceX, int sourceY, COLORREF key,
                         int masked) {
    if (!rowTable_ || !source || !source->rowTable_) return 1;
    const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
    for (int j = 0; j < h; ++j) {
        const int ty = y + j, sy = sourceY + j;
        if (ty < 0 || ty >= rect_.bottom || sy < 0 || sy >= source->rect_.bottom) continue;
        for (int i = 0; i < w; ++i) {
            const int tx = x + i, sx = sourceX + i;
            if (tx < 0 || tx >= rect_.right || sx < 0 || sx >= source->rect_.right) continue;
            const uint8_t* s = source->rowTable_[sy] + 3 * static_cast<size_t>(sx);
            // Key-coloured source pixels leave this surface as it is.
            if (masked && s[2] == kr && s[1] == kg && s[0] == kb) continue;
            uint8_t* d = rowTable_[ty] + 3 * static_cast<size_t>(tx);
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] / 2 + s[c] / 2);
        }
    }
    return 1;
}

namespace {

// Paints a path of the XDC through an image span generator.
template <typename PixFmt, typename Filter, typename Path>
void PaintImage(XDC* xdc, XdcRasterizer& ras, PixFmt& pixf, Path& path, agg::trans_affine toImage) {
    using Interpolator = agg::span_interpolator_linear<>;
    using Source = agg::image_accessor_clip<PixFmt>;
    Source source(pixf, typename PixFmt::color_type(0, 0, 0, 0));
    Interpolator interpolator(toImage);
    Filter filter(source, interpolator);
    agg::span_allocator<agg::rgba8> alloc;
    ras.reset();
    // Clipped to the surface like every shape (the rasterizer clips before it rounds).
    const RECT& r = xdc->GetRect();
    ras.clip_box(-1, -1, r.right + 1, r.bottom + 1);
    ras.add_path(path);
    agg::render_scanlines_aa(ras, SharedScanlineAa(), *xdc->GetPipeline()->base, alloc, filter);
    ras.reset();
    ras.reset_clipping();
}

agg::trans_affine ImageTransform(int w, int h, double angle, double sx, double sy, POINT position) {
    agg::trans_affine m;
    if (angle != 0 || sx != 1 || sy != 1) {
        m *= agg::trans_affine_translation(-w / 2.0, -h / 2.0);
        m *= agg::trans_affine_rotation(-angle);
        m *= agg::trans_affine_translation(w / 2.0, h / 2.0);
        m *= agg::trans_affine_scaling(sx, sy);
    }
    m *= agg::trans_affine_translation(position.x, position.y);
    m.invert();  // the interpolator maps screen points back into the image
    return m;
}

struct RectPath {
    explicit RectPath(const RECT& r) {
        path.move_to(r.left, r.top);
        path.line_to(r.left, r.bottom);
        path.line_to(r.right, r.bottom);
        path.line_to(r.right, r.top);
        path.close_polygon();
    }
    agg::path_storage path;
};

bool Drawable(const XDC* xdc, const uint8_t* rows, int w, int h) {
    return xdc->HasSurface() && xdc->GetPipeline()->base && rows && w > 0 && h > 0;
}

}  // namespace

void XDC::DrawImageBuffer(POINT position, int width, int height, int radius) {
    IMAGE_COPY_BUFFER& buf = GetImageCopyBuffer();
    if (!buf.pixels || !Drawable(this, buf.pixels, buf.width, buf.height)) return;
    const int stride = CalcRowBytes(buf.width, 24);
    // A negative stride takes the block's start and makes its last row row 0.
    agg::rendering_buffer rb(buf.pixels, buf.width, buf.height, -stride);
    agg::pixfmt_bgr24 pixf(rb);
    // Square top corners, rounded bottom ones.
    agg::rounded_rect shape(position.x, position.y, position.x + width, position.y + height, 0);
    shape.radius(0, 0, 0, 0, radius, radius, radius, radius);
    shape.normalize_radius();
    agg::trans_affine toImage = agg::trans_affine_translation(position.x, position.y);
    toImage.invert();
    PaintImage<agg::pixfmt_bgr24,
               agg::span_image_filter_rgb_nn<agg::image_accessor_clip<agg::pixfmt_bgr24>, agg::span_interpolator_linear<>>>(
        this, ImageRasterizer(), pixf, shape, toImage);
}

void XDC::DrawImageTransformed(const uint8_t* block, int height, int width, int format, const RECT* dest,
                               POINT position, double angle, double sx, double sy, int rowsGiven) {
    if (!block || height <= 0 || width <= 0) return;
    // The rows follow the table of height row pointers, unless they are given; for
    // both formats, since an RGBA block has its table in front as well (read as
    // pixels, the pointers would be drawn).
    const uint8_t* rows = rowsGiven == 7 ? block : block + sizeof(uint8_t*) * static_cast<size_t>(height);
    if (format == XIMAGE_FORMAT_RGB)
        DrawImageTransformedC(rows, height, width, CalcRowBytes(width, 24), dest, position, angle, sx, sy);
    else if (format == XIMAGE_FORMAT_RGBA)
        DrawImageTransformedA(rows, height, width, CalcRowBytes(width, 32), dest, position, angle, sx, sy);
}

void XDC::DrawImageTransformedA(const uint8_t* rows, int height, int width, int stride, const RECT* dest,
                                POINT position, double angle, double sx, double sy) {
    if (!dest || !Drawable(this, rows, width, height)) return;
    agg::rendering_buffer rb(const_cast<uint8_t*>(rows), width, height, stride);
    agg::pixfmt_rgba32 pixf(rb);
    RectPath shape(*dest);
    PaintImage<agg::pixfmt_rgba32, agg::span_image_filter_rgba_bilinear<agg::image_accessor_clip<agg::pixfmt_rgba32>,
                                                                          agg::span_interpolator_linear<>>>(
        this, SharedRasterizer(), pixf, shape.path, ImageTransform(width, height, angle, sx, sy, position));
}

void XDC::DrawImageTransformedB(const uint8_t* rows, int height, int width, int stride, const RECT* dest,
                                POINT position, double angle, double sx, double sy) {
    DrawImageTransformedA(rows, height, width, stride, dest, position, angle, sx, sy);
}

void XDC::DrawImageTransformedC(const uint8_t* rows, int height, int width, int stride, const RECT* dest,
                                POINT position, double angle, double sx, double sy) {
    if (!dest || !Drawable(this, rows, width, height)) return;
    agg::rendering_buffer rb(const_cast<uint8_t*>(rows), width, height, stride);
    agg::pixfmt_rgb24 pixf(rb);
    RectPath shape(*dest);
    PaintImage<agg::pixfmt_rgb24, agg::span_image_filter_rgb_bilinear<agg::image_accessor_clip<agg::pixfmt_rgb24>,
                                                                        agg::span_interpolator_linear<>>>(
        this, SharedRasterizer(), pixf, shape.path, ImageTransform(width, height, angle, sx, sy, position));
}

HBITMAP CreateDibCopy(HDC* outDC, HDC source, int x, int y, int w, int h, void** bits, HGDIOBJ* replaced,
                      int sourceW, int sourceH) {
    if (outDC) *outDC = nullptr;
    if (!outDC || !source || w <= 0 || h <= 0) return nullptr;
    HDC dc = CreateCompatibleDC(source);
    if (!dc) return nullptr;
    uint8_t* pixels = nullptr;
    HBITMAP dib = CreateDibSection24(w, h, &pixels);
    if (!dib) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, dib);
    if (replaced) *replaced = old;
    if (bits) *bits = pixels;
    if (!sourceW) sourceW = w;
    if (!sourceH) sourceH = h;
    if (source->bitmap) {
        if (sourceW == w && sourceH == h) BitBlt(dc, 0, 0, w, h, source, x, y);
        else StretchBlt(dc, 0, 0, w, h, source, x, y, sourceW, sourceH);
    }
    *outDC = dc;
    return dib;
}

void CopyToImageBuffer(const void* pixels, int height, int width, int stride) {
    IMAGE_COPY_BUFFER& buf = GetImageCopyBuffer();
    if (!pixels || width <= 0 || height <= 0 || std::abs(stride) < 3 * width) return;
    const size_t rowLen = static_cast<size_t>(CalcRowBytes(width, 24));
    if (!buf.pixels || buf.width != width || buf.height != height) {
        FreeImageCopyBuffer();
        buf.pixels = static_cast<uint8_t*>(MemAlloc(rowLen * static_cast<size_t>(height)));
        if (!buf.pixels) return;
        buf.width = width;
        buf.height = height;
    }
    const auto* src = static_cast<const uint8_t*>(pixels);
    for (int k = 0; k < height; ++k) {
        // Row k from the top on both sides; the buffer keeps its rows bottom-up.
        const uint8_t* from = stride > 0 ? src + static_cast<size_t>(k) * stride
                                         : src + static_cast<size_t>(height - 1 - k) * static_cast<size_t>(-stride);
        std::memcpy(buf.pixels + static_cast<size_t>(height - 1 - k) * rowLen, from, 3 * static_cast<size_t>(width));
    }
}

void DrawRoundRectToBuffer(uint8_t* buffer, int width, int height, int stride, COLORREF color) {
    if (!buffer || width <= 0 || height <= 0 || stride < 3 * width) return;
    agg::rendering_buffer rb(buffer, static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
    agg::pixfmt_bgr24 pixf(rb);
    agg::renderer_base<agg::pixfmt_bgr24> base(pixf);
    agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_bgr24>> solid(base);
    solid.color(agg::rgba8(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, (color >> 24) & 0xFF));
    agg::rounded_rect shape(0, 0, kRoundRectBufferWidth, kRoundRectBufferHeight, kRoundRectBufferRadius);
    shape.normalize_radius();
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.add_path(shape);
    agg::render_scanlines(ras, sl, solid);
}

namespace {

struct DotMasks {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ replaced = nullptr;
};
DotMasks g_dots;

}  // namespace

void CreateDotMasks(HDC reference) {
    ReleaseDotMasks();
    HBITMAP mask = CreateMonoBitmap(kDotMaskWidth, kDotMaskHeight);
    HDC dc = mask ? CreateCompatibleDC(reference) : nullptr;
    if (!dc) {
        DeleteObject(mask);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, 0x000000);
    SetTextColor(dc, 0xFFFFFF);
    g_dots.replaced = SelectObject(dc, mask);
    g_dots.bitmap = mask;
    g_dots.dc = dc;
    // Dot d (1 ... 23 pixels across) fills the cell from x = 24 (d - 1): white where a
    // pixel's centre lies inside the circle of its box (x, 0) .. (x + d, d).
    for (int d = 1; d < kDotMaskHeight; ++d) {
        const int x0 = kDotMaskHeight * (d - 1);
        const double r = d / 2.0;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) {
                const double dx = i + 0.5 - r, dy = j + 0.5 - r;
                if (dx * dx + dy * dy <= r * r) std::memset(mask->rows[j] + 3 * static_cast<size_t>(x0 + i), 0xFF, 3);
            }
    }
}

void ReleaseDotMasks() {
    if (!g_dots.bitmap) return;
    SelectObject(g_dots.dc, g_dots.replaced);
    DeleteDC(g_dots.dc);
    DeleteObject(g_dots.bitmap);
    g_dots = DotMasks{};
}

HDC GetDotMaskDC() { return g_dots.dc; }
HBITMAP GetDotMaskBitmap() { return g_dots.bitmap; }

void ReleaseGdiObjects() {
    for (HGDIOBJ& o : g_objects) {
        if (o) DeleteObject(o);
        o = nullptr;
    }
}

void SwapInts(int* a, int* b) {
    if (a && b) std::swap(*a, *b);
}
