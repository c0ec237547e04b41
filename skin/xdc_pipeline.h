#pragma once
// The AGG objects behind an XDC, for the drawing code of the toolkit. Paths keep
// single-precision vertices; the rest is AGG's usual double arithmetic.
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_u.h>

using XdcRenderingBuffer = agg::row_ptr_cache<agg::int8u>;
using XdcPixelFormat = agg::pixfmt_alpha_blend_rgb<agg::blender_bgr24, XdcRenderingBuffer, 3>;
using XdcRendererBase = agg::renderer_base<XdcPixelFormat>;
using XdcRendererAa = agg::renderer_scanline_aa_solid<XdcRendererBase>;
using XdcRendererBin = agg::renderer_scanline_bin_solid<XdcRendererBase>;
using XdcPath = agg::path_base<agg::vertex_block_storage<float>>;
// Clipping in double precision: a vertex millions of pixels outside is clipped
// before it becomes a 24.8 fixed-point cell coordinate, which would overflow.
using XdcRasterizer = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

struct XDC_PIPELINE {
    XdcRenderingBuffer buffer;
    XdcPixelFormat* pixels = nullptr;
    XdcRendererBase* base = nullptr;
    XdcRendererAa* aa = nullptr;
    XdcRendererBin* bin = nullptr;
    XdcPath path;
    XdcPath left, right, top, bottom;  // the side paths of the shape painter
};

// Shared by every XDC; the rasterizer starts with an identity gamma.
XdcRasterizer& SharedRasterizer();
agg::scanline_u8& SharedScanlineAa();
agg::scanline_bin& SharedScanlineBin();
// Only for drawing the image copy buffer.
XdcRasterizer& ImageRasterizer();
