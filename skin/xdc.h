#pragma once
// The drawing context every screen, control and image draws through. Bound to a
// 24-bit bottom-up DIB (vector shapes, text and pixel copies through AGG), or to a
// plain context where only the context-level operations apply. All drawing is on the
// UI thread: the rasterizers and the gradient settings are shared by every XDC.
#include <cstdint>

#include "skin/gdi.h"

struct XDC_PIPELINE;
struct XdcTextBox;
struct XdcRunBounds;

// The gradient the shape painter fills with; one for the whole process.
struct GRADIENT_STATE {
    uint8_t colorA[4];       // R, G, B, A as in memory
    uint8_t colorB[4];
    COLORREF ramp[256];      // entry i = A moved towards B by i/256
    uint8_t profile[256];    // gradient position 0..255 → ramp index
    int rangeStart;          // pixels along the gradient; −1 = the shape's top
    int rangeEnd;            // −1 = the shape's bottom
    double transform[6];     // affine sx, shy, shx, sy, tx, ty: inverse of scale · rotation
};
const GRADIENT_STATE& GetGradientState();

COLORREF GetDefaultPenColor();

// Flags of the text painters.
enum XDC_TEXT_FLAGS : int {
    XDC_TEXT_CENTER = 0x1,    // wins over right
    XDC_TEXT_RIGHT = 0x2,
    XDC_TEXT_VCENTER = 0x4,   // wins over bottom
    XDC_TEXT_BOTTOM = 0x8,
    XDC_TEXT_WRAP = 0x10,     // per character at the right edge; line feeds break
    XDC_TEXT_LAYOUT = 0x400,  // paints nothing: measuring
    XDC_TEXT_SHADOW = 0x800,
};

// Flags of the shape painter.
enum XDC_SHAPE_FLAGS : int {
    XDC_SHAPE_OPEN_TOP = 0x1,
    XDC_SHAPE_OPEN_BOTTOM = 0x2,
    XDC_SHAPE_OPEN_LEFT = 0x4,
    XDC_SHAPE_OPEN_RIGHT = 0x8,
    XDC_SHAPE_FILL_ONLY = 0x10,
    XDC_SHAPE_SIDE_WIDTHS = 0x20,  // the XDC's border widths, one per side
};

// The widest the glyphs are drawn: this many times their natural width.
constexpr double kMaxFontWidthScale = 16.0;

struct XDC_EXTENT {
    int width;
    int height;
};

class XDC {
public:
    XDC();
    ~XDC();
    XDC(const XDC&) = delete;
    XDC& operator=(const XDC&) = delete;

    // Binding.
    void AttachDC(HDC dc, const RECT* rect);
    void AttachDib(HDC dc, uint8_t* bits, uint8_t** rows, int width, int height);
    void Detach();
    // A memory context with a 24-bit DIB of the XDC's own, bound like AttachDib.
    int CreateOwnDib(HDC reference, int width, int height);
    BOOL DestroyOwnDib();

    virtual void SetPen(int style, double width, COLORREF color);
    virtual void SetPenInt(int style, int width, COLORREF color);
    virtual void DrawPolyline(const POINT* points, int count);
    virtual void DrawPolylineOffset(const double* xy, int count, float gamma, int offset);
    virtual void StrokePolyline(const POINT* points, int count);

    // Drawing state. The width scale narrows (or widens) the glyphs from the next
    // SetFontSize; a scale that is no positive number is refused, one above
    // kMaxFontWidthScale is taken as that.
    void SetFontWidthScale(double scale);
    void SetFontSize(int size);
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF SetTextShadowColor(COLORREF color);
    COLORREF GetTextShadowColor() const { return textShadowColor_; }
    void SetBorderWidths(int left, int top, int right, int bottom);
    void SetGradient(float sx, float sy, float angle, COLORREF a, COLORREF b, uint8_t start, uint8_t end);
    void SetGradientRange(int start, int end);
    // Inclusive corners, clipped to the surface; false when nothing of it is left.
    bool SetClipRect(const RECT* rect);
    uint8_t* GetRenderTarget() const;
    COLORREF* DefaultFillColorRef() { return &defaultFillColor_; }
    uint8_t*** RowTableRef() { return &rowTable_; }

    // Vector shapes; right and bottom are exclusive pixel edges.
    void FillRect(const RECT* rect, COLORREF color);
    int FillRectOk(const RECT* rect, COLORREF color);
    void FillRectXYWH(int x, int y, int width, int height, COLORREF color);
    void DrawRect(int left, int top, int right, int bottom);
    void DrawLine(int x1, int y1, int x2, int y2, int antialias);
    void DrawPolygon(const POINT* points, int count, COLORREF fill, int outline);
    void DrawPolygonD(const double* xy, int count, COLORREF fill, int outline);
    void FillEllipse(int left, int top, int right, int bottom, COLORREF color);
    void FillEllipseRect(const RECT* rect, COLORREF color);
    void FillEllipseXY(int cx, int cy, int rx, int ry, int steps, COLORREF color);
    void DrawEllipseXY(int cx, int cy, int rx, int ry, int steps, COLORREF fill, int outline);
    void DrawEllipse(int left, int top, int right, int bottom, COLORREF fill, COLORREF line, int width);
    void DrawEllipseRect(const RECT* rect, COLORREF fill, COLORREF line, int width);
    // The face of a control: a rounded rectangle (radii top-left, top-right,
    // bottom-right, bottom-left), filled solid or with the shared gradient, with its
    // border as the flags say (XDC_SHAPE_FLAGS).
    void DrawShape(const RECT* rect, int flags, int radiusTL, int radiusTR, int radiusBR, int radiusBL, COLORREF fill,
                   int noFill, int gradient);

    // Decorative painters (xdc_decor.cpp). Bars and the marquee compute in 64 bits, draw
    // an empty bar for a total (or period) of 0 and never leave the rectangle.
    void DrawProgressBar(const RECT* r, unsigned total, unsigned value, COLORREF back, COLORREF bar);
    void DrawProgressBarV(const RECT* r, unsigned total, unsigned value, COLORREF back, COLORREF bar);
    void DrawProgressMarquee(const RECT* r, unsigned period, unsigned pos, COLORREF back, COLORREF block);
    void DrawPulse(int x, int y, int step, int unit);
    void DrawDashLine(const RECT* line, double dash, double gap);
    void DrawDashLine3(const RECT* line, double dash1, double gap1, double dash2, double gap2, double dash3,
                       double gap3);
    void DrawCompassNeedle(int x, int y, double angle, int size);
    void DrawGaugeNeedle(int left, int top, int right, int bottom, double angle);
    void DrawArrowMarker(int x, int y, double angle, int lineWidth, COLORREF fill, COLORREF line);
    void DrawBalloon(const RECT* rect, int flags, int radiusTL, int radiusTR, int radiusBR, int radiusBL,
                     COLORREF fill, int tailX, int tailY);
    // A rounded grey box with a pointer at (x, y), kept inside the surface.
    void DrawToolTip(int x, int y, const char* text, int unit);
    void DrawToolTipAt(int x, int y, const char* text, int unit) { DrawToolTip(x, y, text, unit); }
    // colours: two R, G, B triples at bytes 0-2 and 4-6.
    void DrawGradientDots(const POINT* start, int count, int rx, int ry, int gap, const uint8_t* colors,
                          double stretch);
    void DrawGradientSquares(const POINT* start, int count, int width, int height, const uint8_t* colors,
                             double stretch, double radius);
    void DrawGradientBox(const POINT* origin, int width, int height, const uint8_t* colors, double stretch,
                         int vertical, double radius);

    // Text. UTF-8 texts are converted to UTF-16; the single-line forms take at most
    // 255 units (a longer text counts as empty). A unit the font lacks is skipped.
    XDC_EXTENT MeasureText(const char* text, int ignored = 0);
    XDC_EXTENT MeasureTextW(const char16_t* text, int* maxDescent, int count);
    XDC_EXTENT MeasureTextWidthW(const char16_t* text, int count);
    int DrawText(const char* text, int len, RECT* rect, int flags, int margin);
    int DrawTextW(const char16_t* text, int len, RECT* rect, int flags, int margin);
    // Multi-line painter and measurer: the first glyph goes *xio pixels right of the
    // start; returns the block height and leaves the text's width in *xio. With
    // resume, a page ends at the first line that would start below the rectangle and
    // *resume holds the unit where the next page starts, or 0 when the paging is over:
    // the text is done, or not one glyph of the page fitted (a box narrower than the
    // glyph). To page: *resume = 0; then, for each page, *xio = 0 (the call left the
    // width there, not a cursor) and call with the same resume until it comes back 0.
    int DrawTextWrapped(int* xio, const char* text, int len, RECT* rect, int flags, int* resume);
    int DrawTextWrappedW(int* xio, const char16_t* text, int count, RECT* rect, int flags, int* resume);
    int DrawTextAt(int* xio, const char* text, int count, RECT* rect, int flags, int dx, int dy, int* resume);
    int DrawTextAtW(int* xio, const char16_t* text, int count, RECT* rect, int flags, int dx, int dy, int* resume);
    int DrawTextOutline(const char* text, int len, RECT* rect, COLORREF outline, int flags, int thick);
    int DrawTextBold(const char* text, int len, const RECT* rect, int flags, int bothSides, int margin);
    void DrawTextBaseline(int x, int y, const char* text);
    // Cuts the text (whole characters) until it fits, ending it in dots.
    void FitTextWithEllipsis(char* text, int maxWidth);

    // What the painters read.
    HDC GetHdc() const { return dc_; }
    const RECT& GetRect() const { return rect_; }
    uint32_t GetFlags() const { return flags_; }
    XDC_PIPELINE* GetPipeline() const { return pipeline_; }
    int GetRowStride() const { return rowStride_; }
    float GetFontWidthScale() const { return fontWidthScale_; }
    float GetFontSize() const { return fontSize_; }
    float GetPenWidth() const { return penWidth_; }
    COLORREF GetPenColor() const { return penColor_; }
    uint8_t* GetPixelMemory() const { return pixelMemory_; }
    uint8_t** GetRowTable() const { return rowTable_; }
    HBITMAP GetOwnDib() const { return ownDib_; }
    int GetBorderLeft() const { return borderLeft_; }
    int GetBorderRight() const { return borderRight_; }
    int GetBorderTop() const { return borderTop_; }
    int GetBorderBottom() const { return borderBottom_; }
    // True when vector and pixel operations have a surface to work on.
    bool HasSurface() const { return pipeline_ && pixelMemory_ && rowTable_; }

    // Lower-level primitives (draw_primitives.cpp): context calls, direct pixel
    // writers on the DIB (row 0 = top), the masked half blend and image painters.
    int SetBkMode(int mode);
    void SelectStockObject(int id);
    void ClearToBlack();
    int DrawTextGdi(const wchar_t* text, int length, RECT* rect, unsigned format);
    int RoundRectGdi(const RECT* rect, int w, int h);
    int FillRectGdi(const RECT* rect, HGDIOBJ brush);
    void DrawBevelFrame(const RECT* rect, COLORREF a, COLORREF b);
    void FillSpan(int x1, int x2, int y, COLORREF color);
    void PutPixel(int x, int y, COLORREF color);
    void DrawLineDib(int x1, int y1, int x2, int y2, COLORREF color);
    void DrawCircleDib(int cx, int cy, int r, COLORREF color, int fill);
    void DrawThickLineDib(int x1, int y1, int x2, int y2, int width, COLORREF color);
    int FillPolygonScan(const POINT* points, int count, COLORREF color);
    int FillPolygonScanHeap(const POINT* points, int count, COLORREF color);
    int BlendMaskedBlit(int x, int y, int w, int h, XDC* source, int sourceX, int sourceY, COLORREF key,
                        int masked);
    void DrawImageBuffer(POINT position, int width, int height, int radius);
    // A decoded image's row block (format 0 RGB or 1 RGBA) painted into the
    // destination rectangle, rotated about its centre and scaled, at the position.
    void DrawImageTransformed(const uint8_t* block, int height, int width, int format, const RECT* dest,
                              POINT position, double angle, double sx, double sy, int rowsGiven);
    void DrawImageTransformedA(const uint8_t* rows, int height, int width, int stride, const RECT* dest,
                               POINT position, double angle, double sx, double sy);
    void DrawImageTransformedB(const uint8_t* rows, int height, int width, int stride, const RECT* dest,
                               POINT position, double angle, double sx, double sy);
    void DrawImageTransformedC(const uint8_t* rows, int height, int width, int stride, const RECT* dest,
                               POINT position, double angle, double sx, double sy);

private:
    void selectDefaults();
    void unbindPipeline();
    int drawTextUnits(const char16_t* text, int len, const XdcTextBox& box, int flags, int margin);
    int drawTextLaidOut(int* xio, const char16_t* text, int count, const XdcTextBox& box, int flags, int64_t x,
                        int64_t y, int* resume);
    int renderRun(const char16_t* text, int count, float x, float y, const XdcRunBounds& bounds, int flags,
                  COLORREF color);
    int renderRunCursor(const char16_t* text, int count, int* xio, float x, float y, const XdcRunBounds& bounds,
                        int flags, COLORREF color);
    int renderRunPaged(const char16_t* text, int count, int* xio, int* resume, float x, float y,
                       const XdcRunBounds& bounds, int flags, COLORREF color);

    HDC dc_ = nullptr;
    RECT rect_{0, 0, 0, 0};
    uint32_t flags_ = 0;
    XDC_PIPELINE* pipeline_ = nullptr;
    int rowStride_ = 0;
    COLORREF textShadowColor_ = 0;
    float fontWidthScale_ = 1.0f;
    float fontSize_ = 10.0f;
    COLORREF textColor_ = 0;
    float penWidth_ = 0;
    COLORREF penColor_ = 0xFF000000;
    COLORREF defaultFillColor_ = 0;
    HGDIOBJ savedPen_ = nullptr;
    HGDIOBJ savedBrush_ = nullptr;
    HRGN clipRegion_ = nullptr;
    HBITMAP ownDib_ = nullptr;
    HGDIOBJ replacedBitmap_ = nullptr;
    uint8_t* pixelMemory_ = nullptr;
    uint8_t** rowTable_ = nullptr;
    int borderLeft_ = 0;
    int borderRight_ = 0;
    int borderTop_ = 0;
    int borderBottom_ = 0;
};
