/*
 * Binds a drawing context to a surface and keeps the state its painters read: pen, text colours,
 * border widths, clip and gradient. The constructor builds one AGG pipeline, and each later bind
 * only points its buffer at other pixels. AttachDib binds caller-owned rows, CreateOwnDib makes a
 * DIB and binds it the same way, and AttachDC leaves the pipeline on a tiny placeholder. Detach
 * hands back the context's original objects and must run while that context still exists.
 * Gradient, rasterizers and scanlines are process-wide, so what one XDC sets there holds for the
 * next one too.
 */
#include "skin/xdc.h"

#include <cmath>
#include <new>

#include <agg_trans_affine.h>

#include "skin/xdc_pipeline.h"
#include "skin/ximage.h"

namespace {

GRADIENT_STATE g_gradient{};

// Where a pipeline points when no surface is bound: never at someone's freed pixels.
uint8_t g_noSurface[4];

// Lowest byte first: 0xFF000000 gives 0, 0, 0, 255, opaque black in R, G, B, A order.
void ColorBytes(COLORREF c, uint8_t out[4]) {
    out[0] = c & 0xFF;
    out[1] = (c >> 8) & 0xFF;
    out[2] = (c >> 16) & 0xFF;
    out[3] = (c >> 24) & 0xFF;
}

}  // namespace

XdcRasterizer& SharedRasterizer() {
    static XdcRasterizer r;  // AGG's default gamma is the identity
    return r;
}
agg::scanline_u8& SharedScanlineAa() {
    static agg::scanline_u8 s;
    return s;
}
agg::scanline_bin& SharedScanlineBin() {
    static agg::scanline_bin s;
    return s;
}
// A separate instance, so image drawing does not disturb the path or clip held in
// SharedRasterizer.
XdcRasterizer& ImageRasterizer() {
    static XdcRasterizer r;
    return r;
}

const GRADIENT_STATE& GetGradientState() { return g_gradient; }
COLORREF GetDefaultPenColor() { return 0xFF000000; }

// Each stage keeps a reference to the one before it, hence the build order. It is all or nothing:
// if any stage fails, the rest are freed and pipeline_ stays null, which is why the other methods
// test only that pointer.
XDC::XDC() {
    XDC_PIPELINE* p = new (std::nothrow) XDC_PIPELINE;
    if (!p) return;  // only context-level operations then
    p->buffer.attach(g_noSurface, 1, 1, -4);
    p->pixels = new (std::nothrow) XdcPixelFormat(p->buffer);
    p->base = p->pixels ? new (std::nothrow) XdcRendererBase(*p->pixels) : nullptr;
    p->aa = p->base ? new (std::nothrow) XdcRendererAa(*p->base) : nullptr;
    p->bin = p->base ? new (std::nothrow) XdcRendererBin(*p->base) : nullptr;
    if (!p->aa || !p->bin) {
        delete p->bin;
        delete p->aa;
        delete p->base;
        delete p->pixels;
        delete p;
        return;
    }
    pipeline_ = p;
}

XDC::~XDC() {
    // An own DIB goes with the XDC; detaching alone would leak it and its context.
    if (ownDib_) DestroyOwnDib();
    if (pipeline_) {
        delete pipeline_->bin;
        delete pipeline_->aa;
        delete pipeline_->base;
        delete pipeline_->pixels;
        delete pipeline_;
    }
}

void XDC::selectDefaults() {
    if (!dc_) return;
    ::SetBkMode(dc_, TRANSPARENT);
    // The replaced object is kept for Detach to put back. The stock fallback keeps the field
    // non-null, so Detach still swaps when nothing was selected before.
    savedPen_ = ::SelectObject(dc_, ::GetStockObject(BLACK_PEN));
    if (!savedPen_) savedPen_ = ::GetStockObject(NULL_PEN);
    savedBrush_ = ::SelectObject(dc_, ::GetStockObject(NULL_BRUSH));
    if (!savedBrush_) savedBrush_ = ::GetStockObject(NULL_BRUSH);
}

void XDC::unbindPipeline() {
    if (!pipeline_) return;
    pipeline_->buffer.attach(g_noSurface, 1, 1, -4);
    // The renderer stores its clip box apart from the buffer. Without this reset the old surface's
    // box would let drawing run past the four placeholder bytes.
    pipeline_->base->reset_clipping(true);
}

void XDC::AttachDC(HDC dc, const RECT* rect) {
    dc_ = dc;
    rect_ = rect ? *rect : RECT{0, 0, 0, 0};
    penWidth_ = 0;
    clipRegion_ = nullptr;
    savedPen_ = nullptr;
    savedBrush_ = nullptr;
    flags_ = 0;
    ownDib_ = nullptr;
    replacedBitmap_ = nullptr;
    pixelMemory_ = nullptr;
    rowTable_ = nullptr;
    penColor_ = 0xFF000000;
    unbindPipeline();
    selectDefaults();
    SetFontSize(2);
}

void XDC::AttachDib(HDC dc, uint8_t* bits, uint8_t** rows, int width, int height) {
    // Must come first: DestroyOwnDib clears dc_, the rows and the rectangle, and would wipe the
    // new binding if it ran later.
    if (ownDib_) DestroyOwnDib();
    const int stride = CalcRowBytes(width, 24);
    const bool usable = bits && rows && width > 0 && height > 0 && stride > 0;
    if (pipeline_) {
        if (usable) {
            // Negative stride: AGG's row 0 is the top row of the bottom-up DIB.
            pipeline_->buffer.attach(bits, static_cast<unsigned>(width), static_cast<unsigned>(height), -stride);
            pipeline_->base->reset_clipping(true);
            // AGG's box has inclusive corners, so a width of 100 gives columns 0 to 99.
            pipeline_->base->clip_box(0, 0, width - 1, height - 1);
        } else {
            unbindPipeline();
        }
    }
    dc_ = dc;
    rect_ = usable ? RECT{0, 0, width, height} : RECT{0, 0, 0, 0};
    penWidth_ = 0;
    rowStride_ = usable ? stride : 0;
    clipRegion_ = nullptr;
    savedPen_ = nullptr;
    flags_ = 0;
    replacedBitmap_ = nullptr;
    rowTable_ = usable ? rows : nullptr;
    pixelMemory_ = usable ? bits : nullptr;
    selectDefaults();
    SetFontSize(2);
}

// Leaves dc_ and the saved objects set, since DestroyOwnDib still needs the context. On a repeated
// call the saved pen or brush itself comes out, and the inequality test keeps it from being
// deleted.
void XDC::Detach() {
    if (!dc_) return;
    if (savedPen_) {
        HGDIOBJ out = ::SelectObject(dc_, savedPen_);
        if (out && out != savedPen_) ::DeleteObject(out);
    }
    if (savedBrush_) {
        HGDIOBJ out = ::SelectObject(dc_, savedBrush_);
        if (out && out != savedBrush_) ::DeleteObject(out);
    }
    ::SelectObject(dc_, ::GetStockObject(SYSTEM_FONT));
    if (clipRegion_) {
        ::SelectClipRgn(dc_, nullptr);
        ::DeleteObject(clipRegion_);
        clipRegion_ = nullptr;
    }
}

int XDC::CreateOwnDib(HDC reference, int width, int height) {
    // The former DIB goes before the new one exists, so after a failure below the XDC has no
    // surface instead of its old one.
    if (ownDib_) DestroyOwnDib();
    HDC mem = ::CreateCompatibleDC(reference);
    if (!mem) return 0;
    uint8_t* bits = nullptr;
    HBITMAP dib = ::CreateDibSection24(width, height, &bits);
    if (!dib) {
        ::DeleteDC(mem);
        return 0;
    }
    HGDIOBJ replaced = ::SelectObject(mem, dib);
    // Bound fully, rows and AGG buffer included, so that every drawing call works on it.
    AttachDib(mem, bits, dib->rows.data(), width, height);
    // Set only after AttachDib, which would destroy a DIB already recorded here and which clears
    // replacedBitmap_.
    ownDib_ = dib;
    replacedBitmap_ = replaced;
    return 1;
}

BOOL XDC::DestroyOwnDib() {
    if (!ownDib_) return FALSE;
    // Pen, brush and region are put back while the context is alive; then the bitmap is swapped
    // out, so that it is deleted when no longer selected, and the context goes last.
    Detach();
    HDC mem = dc_;
    if (mem) {
        HGDIOBJ out = replacedBitmap_ ? ::SelectObject(mem, replacedBitmap_) : nullptr;
        if (!out) {
            // Nothing was selected before: take the DIB out by deleting the context.
            ::DeleteDC(mem);
            mem = nullptr;
        }
    }
    ::DeleteObject(ownDib_);
    if (mem) ::DeleteDC(mem);
    ownDib_ = nullptr;
    replacedBitmap_ = nullptr;
    dc_ = nullptr;
    pixelMemory_ = nullptr;
    rowTable_ = nullptr;
    rect_ = RECT{0, 0, 0, 0};
    unbindPipeline();
    return TRUE;
}

void XDC::SetPen(int, double width, COLORREF color) {
    penWidth_ = static_cast<float>(width);
    penColor_ = color;
    flags_ &= ~1u;
}

void XDC::SetPenInt(int, int width, COLORREF color) {
    penWidth_ = static_cast<float>(width);
    penColor_ = color;
    flags_ &= ~1u;
}

COLORREF XDC::SetTextColor(COLORREF color) {
    COLORREF old = textColor_;
    textColor_ = color;
    return old;
}

COLORREF XDC::SetTextShadowColor(COLORREF color) {
    COLORREF old = textShadowColor_;
    textShadowColor_ = color;
    return old;
}

void XDC::SetBorderWidths(int left, int top, int right, int bottom) {
    borderLeft_ = left;
    borderRight_ = right;
    borderTop_ = top;
    borderBottom_ = bottom;
}

// Fills the shared gradient: colour ramp, position profile and inverse transform. It also resets
// the range to the shape's own edges, so SetGradientRange has to be called afterwards.
void XDC::SetGradient(float sx, float sy, float angle, COLORREF a, COLORREF b, uint8_t start, uint8_t end) {
    GRADIENT_STATE& g = g_gradient;
    g.rangeStart = -1;
    g.rangeEnd = -1;
    ColorBytes(a, g.colorA);
    ColorBytes(b, g.colorB);
    for (int i = 0; i < 256; ++i) {
        COLORREF entry = 0;
        for (int c = 0; c < 4; ++c) {
            int delta = (static_cast<int>(g.colorB[c]) - static_cast<int>(g.colorA[c])) * i;
            // Arithmetic shift: rounds towards minus infinity for a falling channel.
            int v = g.colorA[c] + (delta >> 8);
            entry |= static_cast<COLORREF>(v & 0xFF) << (8 * c);
        }
        g.ramp[i] = entry;
    }
    // With start 64 and end 192, position 128 maps to 127. Equal ends avoid the division by zero
    // and give a hard step just above start; an end below start gives a step at start, as the two
    // outer cases then cover every i.
    const double k = end == start ? 1.0 : 255.0 / (static_cast<int>(end) - static_cast<int>(start));
    for (int i = 0; i < 256; ++i) {
        if (i < start) g.profile[i] = 0;
        else if (i > end) g.profile[i] = 255;
        else g.profile[i] = static_cast<uint8_t>(static_cast<int>(k * (i - start)));
    }
    // Scaling applies first, then rotation. The inverse is stored because a painter goes from a
    // surface pixel back to its place in the gradient.
    agg::trans_affine m;
    m *= agg::trans_affine_scaling(sx, sy);
    m *= agg::trans_affine_rotation(angle);
    // A zero scale has no inverse; the gradient then runs untransformed.
    if (std::fabs(m.determinant()) < 1e-12 || !std::isfinite(m.determinant())) m.reset();
    else m.invert();
    m.store_to(g.transform);
}

void XDC::SetGradientRange(int start, int end) {
    g_gradient.rangeStart = start;
    g_gradient.rangeEnd = end;
}

// Right and bottom count as inside: {0, 0, 9, 9} lets 10 by 10 pixels through. When nothing is
// left AGG keeps an empty box, so drawing through this renderer shows nothing until the clip is
// set again or a surface is bound.
bool XDC::SetClipRect(const RECT* rect) {
    if (!pipeline_) return false;
    // No rectangle: the whole surface again.
    if (!rect) {
        pipeline_->base->reset_clipping(true);
        return true;
    }
    return pipeline_->base->clip_box(rect->left, rect->top, rect->right, rect->bottom);
}

uint8_t* XDC::GetRenderTarget() const {
    // The pixelMemory_ test keeps the placeholder's address from being handed out as a surface.
    // The result is the start of the pixel block, which is the bottom row of the picture.
    if (!pipeline_ || !pixelMemory_) return nullptr;
    return pipeline_->buffer.buf();
}
