#pragma once
// Stroking and painting through the shared rasterizer, for the shape and line code.
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_trans_affine.h>

#include "skin/xdc_paint.h"

struct StrokeStyle {
    double width;
    double miterLimit;
    agg::line_join_e join;
    // Thin lines land on pixel centres: the stroke outline moves by half a pixel.
    bool thin;
};

// A vertex source whose end-of-polygon commands leave defined coordinates (AGG's
// ellipse leaves them as they were, which the compiler rightly questions).
template <class VertexSource>
struct DefinedVertices {
    VertexSource& source;
    void rewind(unsigned id) { source.rewind(id); }
    unsigned vertex(double* x, double* y) {
        *x = 0;
        *y = 0;
        return source.vertex(x, y);
    }
};

// Adds the stroke of `source` (butt caps) to the rasterizer.
template <class VertexSource>
void AddStroke(XdcRasterizer& ras, VertexSource& source, const StrokeStyle& style) {
    agg::conv_stroke<VertexSource> stroke(source);
    stroke.width(style.width);
    stroke.line_cap(agg::butt_cap);
    stroke.line_join(style.join);
    stroke.miter_limit(style.miterLimit);
    if (style.thin) {
        agg::trans_affine_translation half(0.5, 0.5);
        agg::conv_transform<agg::conv_stroke<VertexSource>> moved(stroke, half);
        ras.add_path(moved);
    } else {
        ras.add_path(stroke);
    }
}

// Every operation starts and ends with an empty shared rasterizer.
void BeginRaster(const XDC& xdc);
void EndRaster();
// Paints what the shared rasterizer holds: anti-aliased or aliased (binary).
void RenderAa(XDC_PIPELINE* p, COLORREF color);
void RenderBin(XDC_PIPELINE* p, COLORREF color);
