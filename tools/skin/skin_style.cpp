/*
 * Draws text, shapes and whole button faces through the XDC of the canvas it is given. Face is the
 * top level: it fills the ground, paints the body with the rounded-rectangle painters, measures
 * the label and places glyph and label by that width. Slanted and curved shapes are worked out
 * here as corner points and handed over as filled polygons. Font size, text colour, pen and
 * gradient are settings on the shared XDC, so a painter sets what it needs right before it draws.
 */
#include "tools/skin/skin_style.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace skintool {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void Text(Canvas& c, const char* text, int left, int top, int right, int bottom, int size, COLORREF color,
          int flags, bool bold) {
    XDC& x = c.xdc();
    x.SetFontSize(size);
    x.SetTextColor(color);
    RECT r{left, top, right, bottom};
    if (bold) x.DrawTextBold(text, -1, &r, flags, 0, 0);
    else x.DrawText(text, -1, &r, flags, 0);
}

// Sets the font size before measuring, since the width depends on it; the size stays set on the
// XDC afterwards.
int TextWidth(Canvas& c, const char* text, int size) {
    c.xdc().SetFontSize(size);
    return c.xdc().MeasureText(text).width;
}

void RoundRect(Canvas& c, int left, int top, int right, int bottom, int radius, COLORREF fill, COLORREF line,
               int lineWidth) {
    XDC& x = c.xdc();
    RECT r{left, top, right, bottom};
    x.SetPenInt(0, lineWidth, line);
    x.DrawShape(&r, lineWidth > 0 ? 0 : XDC_SHAPE_FILL_ONLY, radius, radius, radius, radius, fill, 0, 0);
}

void GradientRoundRect(Canvas& c, int left, int top, int right, int bottom, int radius, COLORREF topColor,
                       COLORREF bottomColor) {
    XDC& x = c.xdc();
    RECT r{left, top, right, bottom};
    x.SetGradient(1, 1, 0, topColor, bottomColor, 0, 255);
    // The range is the shape's own top and bottom, so the colours follow the button and not the
    // canvas.
    x.SetGradientRange(top, bottom);
    x.SetPenInt(0, 0, 0);
    x.DrawShape(&r, XDC_SHAPE_FILL_ONLY, radius, radius, radius, radius, topColor, 0, 1);
}

void Fill(Canvas& c, int left, int top, int right, int bottom, COLORREF color) {
    RECT r{left, top, right, bottom};
    c.xdc().FillRect(&r, color);
}

void Line(Canvas& c, double x1, double y1, double x2, double y2, double width, COLORREF color) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A line without length has no direction, and the next step divides by len.
    if (len <= 0) return;
    // (nx, ny) is half the width at right angles to the line. From (0, 0) to (10, 0) with width 2
    // it is (0, 1), which gives the corners (0, 1), (10, 1), (10, -1) and (0, -1).
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const double xy[8] = {x1 + nx, y1 + ny, x2 + nx, y2 + ny, x2 - nx, y2 - ny, x1 - nx, y1 - ny};
    c.xdc().DrawPolygonD(xy, 4, color, 0);
}

void Arc(Canvas& c, double cx, double cy, double radius, double width, double a0, double a1, COLORREF color) {
    std::vector<double> xy;
    // One step per 4 degrees, at least 8: a full circle takes 90 steps, so 91 points on each edge
    // and 182 in the polygon.
    const int steps = std::max(8, static_cast<int>(std::fabs(a1 - a0) / 4));
    const double ro = radius + width / 2, ri = radius - width / 2;
    for (int i = 0; i <= steps; ++i) {
        const double a = (a0 + (a1 - a0) * i / steps) * kPi / 180;
        // Sine for x and minus cosine for y put 0 degrees at the top and turn clockwise, as y
        // grows downwards.
        xy.push_back(cx + ro * std::sin(a));
        xy.push_back(cy - ro * std::cos(a));
    }
    // The inner edge runs backwards so that the outline closes around the band instead of crossing
    // itself.
    for (int i = steps; i >= 0; --i) {
        const double a = (a0 + (a1 - a0) * i / steps) * kPi / 180;
        xy.push_back(cx + ri * std::sin(a));
        xy.push_back(cy - ri * std::cos(a));
    }
    c.xdc().DrawPolygonD(xy.data(), static_cast<int>(xy.size() / 2), color, 0);
}

void Disc(Canvas& c, double cx, double cy, double radius, COLORREF color) {
    std::vector<double> xy;
    // A radius of 10 gives 30 sides; small dots keep 16 so that they still look round.
    const int steps = std::max(16, static_cast<int>(radius * 3));
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * kPi * i / steps;
        xy.push_back(cx + radius * std::cos(a));
        xy.push_back(cy + radius * std::sin(a));
    }
    c.xdc().DrawPolygonD(xy.data(), steps, color, 0);
}

// Glyphs sit in a size × size square whose top-left corner is (x, y).
void DrawGlyph(Canvas& c, Glyph glyph, double x, double y, double s, COLORREF color) {
    // Strokes grow with the glyph, but below a size of 12.8 they stay 1.6 wide.
    const double w = std::max(1.6, s / 8);
    switch (glyph) {
    case kGlyphNone:
        break;
    case kGlyphBack:
        Line(c, x + s * 0.62, y + s * 0.18, x + s * 0.3, y + s * 0.5, w, color);
        Line(c, x + s * 0.3, y + s * 0.5, x + s * 0.62, y + s * 0.82, w, color);
        // The strokes have square ends that leave a notch where they meet; a disc as wide as the
        // stroke fills the tip.
        Disc(c, x + s * 0.3, y + s * 0.5, w / 2, color);
        break;
    case kGlyphNext:
        Line(c, x + s * 0.38, y + s * 0.18, x + s * 0.7, y + s * 0.5, w, color);
        Line(c, x + s * 0.7, y + s * 0.5, x + s * 0.38, y + s * 0.82, w, color);
        Disc(c, x + s * 0.7, y + s * 0.5, w / 2, color);
        break;
    case kGlyphPlay: {
        const double xy[6] = {x + s * 0.25, y + s * 0.12, x + s * 0.88, y + s * 0.5, x + s * 0.25, y + s * 0.88};
        c.xdc().DrawPolygonD(xy, 3, color, 0);
        break;
    }
    case kGlyphPause:
        // Fill takes whole pixels, so the edges are cut down: at x = 0 and s = 20 the bars span 4
        // to 8 and 11 to 15.
        Fill(c, static_cast<int>(x + s * 0.22), static_cast<int>(y + s * 0.14), static_cast<int>(x + s * 0.42),
             static_cast<int>(y + s * 0.86), color);
        Fill(c, static_cast<int>(x + s * 0.58), static_cast<int>(y + s * 0.14), static_cast<int>(x + s * 0.78),
             static_cast<int>(y + s * 0.86), color);
        break;
    case kGlyphFolder: {
        const double xy[12] = {x + s * 0.06, y + s * 0.2,  x + s * 0.4,  y + s * 0.2, x + s * 0.5,  y + s * 0.32,
                               x + s * 0.94, y + s * 0.32, x + s * 0.94, y + s * 0.84, x + s * 0.06, y + s * 0.84};
        c.xdc().DrawPolygonD(xy, 6, color, 0);
        break;
    }
    case kGlyphLink:
        Arc(c, x + s * 0.5, y + s * 0.5, s * 0.38, w, 0, 360, color);
        Line(c, x + s * 0.12, y + s * 0.5, x + s * 0.88, y + s * 0.5, w * 0.8, color);
        Line(c, x + s * 0.5, y + s * 0.12, x + s * 0.5, y + s * 0.88, w * 0.8, color);
        break;
    case kGlyphCheck:
        Line(c, x + s * 0.14, y + s * 0.52, x + s * 0.4, y + s * 0.78, w * 1.1, color);
        Line(c, x + s * 0.4, y + s * 0.78, x + s * 0.88, y + s * 0.24, w * 1.1, color);
        break;
    }
}

void Face(Canvas& c, int x, int cellWidth, int cellHeight, FaceKind kind, FaceState state, const char* label,
          Glyph glyph, int fontSize) {
    const COLORREF ground = kind == kFaceFooter ? kFooter : kind == kFaceDialog ? kChrome : kBody;
    // The whole cell is painted first, because the inset and the rounded corners of the face leave
    // the ground visible.
    Fill(c, x, 0, x + cellWidth, cellHeight, ground);
    if (kind == kFaceFooter) Fill(c, x, 0, x + cellWidth, 1, kFooterLine);  // the footer's top rule
    const int insetX = 4;
    // A footer face is 36 high and centred: a cell of 60 gives an inset of 12 and a face from 12
    // to 48.
    const int insetY = kind == kFaceFooter ? (cellHeight - 36) / 2 : 4;
    const int l = x + insetX, t = insetY, r = x + cellWidth - insetX, b = cellHeight - insetY;
    const int radius = 6;
    COLORREF text = kChromeText;
    switch (kind) {
    case kFacePrimary:
    case kFaceDialog:
        if (state == kStateNormal) GradientRoundRect(c, l, t, r, b, radius, kPrimaryTop, kPrimaryBottom);
        else if (state == kStatePressed) RoundRect(c, l, t, r, b, radius, kPrimaryPressed, 0, 0);
        else RoundRect(c, l, t, r, b, radius, kind == kFaceDialog ? kChromeLine : Rgb(0xC9, 0xCF, 0xD7), 0, 0);
        // The highlight stops one radius short of each side to keep clear of the rounded corners.
        if (state == kStateNormal) Fill(c, l + radius, t + 1, r - radius, t + 2, Rgb(255, 255, 255, 60));
        text = state == kStateLocked ? Rgb(0xF2, 0xF4, 0xF6) : kChromeText;
        break;
    case kFaceSecondary:
    case kFaceFooter: {
        const COLORREF fill = state == kStatePressed ? Rgb(0xE4, 0xE9, 0xF0) : state == kStateLocked ? kLockedFill : kCard;
        const COLORREF line = state == kStateLocked ? Rgb(0xDA, 0xDE, 0xE3) : kBorder;
        RoundRect(c, l, t, r, b, radius, fill, line, 1);
        text = state == kStateLocked ? kLockedText : kNavy;
        break;
    }
    }
    // Glyph and label centred as one group.
    const int glyphSize = glyph == kGlyphNone ? 0 : fontSize;
    // The gap counts only between a glyph and a label, so that either one alone is centred
    // exactly.
    const int gap = glyph != kGlyphNone && label && *label ? 8 : 0;
    const int labelWidth = label && *label ? TextWidth(c, label, fontSize) : 0;
    const int group = glyphSize + gap + labelWidth;
    // With a glyph of 20, a gap of 8 and a label of 72 the group is 100 wide; in a cell of 200 it
    // starts 50 from the cell's left edge.
    const int gx = x + (cellWidth - group) / 2;
    const int cy = cellHeight / 2;
    const int dy = state == kStatePressed ? 1 : 0;
    if (glyph != kGlyphNone) DrawGlyph(c, glyph, gx, cy - glyphSize / 2.0 + dy, glyphSize, text);
    // The text box is inset equally at top and bottom, so its vertical centre matches the glyph's;
    // both move down by dy when pressed.
    if (labelWidth > 0)
        Text(c, label, gx + glyphSize + gap, t + dy, x + cellWidth, b + dy, fontSize, text, XDC_TEXT_VCENTER);
}

}  // namespace skintool
