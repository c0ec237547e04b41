#pragma once
// The look of the skin in one place: the palette (taken from the application's
// colour table where it names one) and the painters that the pictures are built
// from. Where the pictures meet the screens (the window's pieces, the places and
// sizes of the controls) they take the screens' own layout (app/layout/).
#include "app/layout/window_layout.h"
#include "tools/skin/canvas.h"

namespace skintool {

// Palette.
constexpr COLORREF kChrome = Rgb(0x23, 0x29, 0x38);      // top bar and header (colour word 95)
constexpr COLORREF kChromeLine = Rgb(0x3A, 0x44, 0x59);
constexpr COLORREF kChromeText = Rgb(0xFF, 0xFF, 0xFF);
constexpr COLORREF kChromeMuted = Rgb(0xA9, 0xB2, 0xC0);
constexpr COLORREF kChromeDim = Rgb(0x5C, 0x66, 0x79);
constexpr COLORREF kBody = Rgb(0xF3, 0xF3, 0xF3);        // colour word 1
constexpr COLORREF kCard = Rgb(0xFF, 0xFF, 0xFF);        // colour word 2
constexpr COLORREF kCardLine = Rgb(0xE0, 0xE3, 0xE8);
constexpr COLORREF kFooter = Rgb(0xE5, 0xE7, 0xEB);
constexpr COLORREF kFooterLine = Rgb(0xD2, 0xD7, 0xDE);
constexpr COLORREF kNavy = Rgb(0x00, 0x10, 0x5D);        // label text of the screens
constexpr COLORREF kValue = Rgb(0x2D, 0x96, 0xCD);       // value text of the screens
constexpr COLORREF kSky = Rgb(0x72, 0xC7, 0xFF);         // total bar
constexpr COLORREF kText = Rgb(0x4A, 0x52, 0x60);
constexpr COLORREF kMuted = Rgb(0x8A, 0x92, 0x9E);
constexpr COLORREF kRule = Rgb(0xE5, 0xE5, 0xE5);        // colour word 3
constexpr COLORREF kBorder = Rgb(0xC5, 0xCB, 0xD3);
constexpr COLORREF kPrimaryTop = Rgb(0x33, 0x93, 0xD3);
constexpr COLORREF kPrimaryBottom = Rgb(0x23, 0x78, 0xB6);
constexpr COLORREF kPrimaryPressed = Rgb(0x1C, 0x63, 0x99);
constexpr COLORREF kLockedFill = Rgb(0xE4, 0xE7, 0xEB);
constexpr COLORREF kLockedText = Rgb(0xA8, 0xAF, 0xB9);
constexpr COLORREF kTint = Rgb(0xE4, 0xF1, 0xFA);

// The dark header of the band ends here; the band's rest is body.
constexpr int kHeaderBottom = 118;

enum FaceKind { kFacePrimary, kFaceSecondary, kFaceFooter, kFaceDialog };
enum FaceState { kStateNormal = 0, kStatePressed = 1, kStateLocked = 2 };
enum Glyph { kGlyphNone, kGlyphBack, kGlyphPlay, kGlyphPause, kGlyphFolder, kGlyphLink, kGlyphCheck, kGlyphNext };

// Text in a rectangle; flags as XDC_TEXT_FLAGS.
void Text(Canvas& c, const char* text, int left, int top, int right, int bottom, int size, COLORREF color,
          int flags, bool bold = false);
int TextWidth(Canvas& c, const char* text, int size);
void RoundRect(Canvas& c, int left, int top, int right, int bottom, int radius, COLORREF fill, COLORREF line,
               int lineWidth);
void GradientRoundRect(Canvas& c, int left, int top, int right, int bottom, int radius, COLORREF topColor,
                       COLORREF bottomColor);
void Fill(Canvas& c, int left, int top, int right, int bottom, COLORREF color);
void Line(Canvas& c, double x1, double y1, double x2, double y2, double width, COLORREF color);
// An arc band around (cx, cy) from angle a0 to a1 (degrees, clockwise from the top).
void Arc(Canvas& c, double cx, double cy, double radius, double width, double a0, double a1, COLORREF color);
void Disc(Canvas& c, double cx, double cy, double radius, COLORREF color);
void DrawGlyph(Canvas& c, Glyph glyph, double x, double y, double size, COLORREF color);

// One button face cell at (x, 0) of the canvas: the face inset in its cell over the
// ground it sits on, a glyph and a label centred together.
void Face(Canvas& c, int x, int cellWidth, int cellHeight, FaceKind kind, FaceState state, const char* label,
          Glyph glyph, int fontSize);

}  // namespace skintool
