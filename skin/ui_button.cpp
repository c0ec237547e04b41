/*
 * Draws a skinned control and keeps the settings it is drawn from. The setters fill tables with
 * one entry for each of four states; Paint later turns the control's flags into a state index and
 * draws the face, the background image, the caption and then the children. PaintFace hands back
 * the rectangle it used, so the caption follows a face that has shifted. Font size, text colour
 * and width scale live in the shared XDC, so code that changes the font for a caption puts it back
 * afterwards.
 */
#include "skin/ui_button.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/codepage.h"
#include "base/hangul.h"
#include "base/text_bounds.h"
#include "base/line_tokenizer.h"
#include "base/string_util.h"
#include "skin/ui_container.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"

namespace {

// Used in two ways: the constructor copies it into the side widths, and DrawBackground reads it
// afresh as the pen width. A later change therefore reaches the pen of existing buttons but not
// their side widths.
int g_defaultBorderWidth = 2;

constexpr COLORREF kGreyBox = 0xFF808080;
constexpr COLORREF kBlack = 0xFF000000;
constexpr COLORREF kHighlight = 0xFF00D6FF;
constexpr COLORREF kFaceShadow = 0x26000000;

// Zero alpha means "not set": the colour arrays start zeroed, so borders and text shadows stay off
// until a setter gives them a colour with some alpha.
bool HasAlpha(COLORREF c) { return (c >> 24) != 0; }

// The client rectangle of a native window: its own size from (0, 0).
bool WindowClientRect(HWND window, RECT* out) {
    plat::ui::Ui* ui = plat::ui::GetUi();
    RECT w;
    if (!ui || !ui->GetWindowRect(window, &w)) return false;
    *out = RECT{0, 0, w.right - w.left, w.bottom - w.top};
    return true;
}

bool IsThreeSlice(const XBMP* image) {
    const int cw = image->GetCellWidth();
    // A 90x20 picture with 30x20 cells qualifies. The test for a positive cell width also keeps a
    // zero step out of the tiling loop in DrawStateImage.
    return cw > 0 && image->GetWidth() == 3 * cw && image->GetCellHeight() == image->GetHeight();
}

// Splits in place at '+' and line breaks; empty parts are skipped. Returns the count.
int SplitCaption(char* text, char** parts, int maxParts) {
    int n = 0;
    char* p = text;
    // The parts point into text itself, so they live as long as that buffer. With room for three,
    // "a+b+c+d" gives a, b and c, and d is dropped.
    while (*p && n < maxParts) {
        while (*p == '+' || *p == '\n' || *p == '\r') *p++ = 0;
        if (!*p) break;
        parts[n++] = p;
        while (*p && *p != '+' && *p != '\n' && *p != '\r') ++p;
    }
    *p = 0;   // the last part ends where the next would begin
    return n;
}

}  // namespace

void SetDefaultBorderWidth(int width) { g_defaultBorderWidth = width; }
int GetDefaultBorderWidth() { return g_defaultBorderWidth; }

void CopyCaptionCut(char* out, int size, const char* text) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!text) return;
    // Never end inside a UTF-8 sequence.
    CopyUtf8Bounded(out, text, static_cast<size_t>(size - 1));
}

void DrawOutlineText(XDC* xdc, const char* text, const RECT* rect, COLORREF outline, int alignment) {
    if (!xdc || !text || !rect) return;
    static const POINT kOffsets[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, 0}, {1, 0}};
    const COLORREF previous = xdc->SetTextColor(outline);
    for (const POINT& o : kOffsets) {
        RECT r{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y};
        xdc->DrawText(text, -1, &r, alignment, 0);
    }
    xdc->SetTextColor(previous);
}

// ---- life ----

UIBTN::UIBTN() {
    for (int& s : m_sides) s = g_defaultBorderWidth;
}

UIBTN::~UIBTN() {
    DeleteChildren();
    freeCaption();
}

void UIBTN::freeCaption() {
    // Text copied by SetCaption is freed; borrowed text is just let go.
    if (m_ownsCaption) free(m_caption);
    m_caption = nullptr;
    m_ownsCaption = false;
}

// Passes the change down the whole tree of children, so a dirty mark set on the parent reaches
// them too. The result tells about this control alone.
int UIBTN::SetFlag(int mask, int on) {
    const int changed = UIBASE::SetFlag(mask, on);
    for (int i = 0; i < m_childCount; ++i) m_children[i]->SetFlag(mask, on);
    return changed;
}

// ---- state ----

int UIBTN::GetStateIndex(bool forImage) const {
    const bool disabled = !(m_flags & UIBASE_ENABLED);
    const bool checked = (m_flags & UIBASE_CHECKED) != 0;
    const bool pressed = (m_flags & UIBASE_PRESSED) != 0;
    if (!forImage && (m_flags & UIBASE_TOGGLE)) {
        // Disabled and pressed toggles land on their normal index again (mod 4).
        int v = checked ? 1 : 0;
        // A checked, disabled toggle gives 5, which PaintFace folds to 1, so its face still looks
        // checked. Its caption and background image go by the image rule and use 3.
        if (disabled || pressed) v += 4;
        return v;
    }
    // The order decides when several flags are set: disabled beats checked, and checked beats
    // pressed.
    if (disabled) return 3;
    if (checked) return 1;
    if (pressed) return m_container && UICC_GetCaptureContainer() == m_container ? 2 : 1;
    return 0;
}

// ---- painting ----

void UIBTN::Paint(XDC* xdc) {
    // Cleared before anything else, so a hidden control loses its mark too, while a setter called
    // from the paint callback leaves a fresh one for the next pass.
    SetFlag(UIBASE_DIRTY, 0);
    if (!(m_flags & UIBASE_VISIBLE) || !xdc) return;
    if (m_paintCallback) {
        m_paintCallback(xdc, this);
        return;
    }
    RECT r;
    PaintFace(xdc, &r);
    const int index = GetStateIndex(true);
    // A frame of -1, the initial value, means no background image in that state. The position
    // comes from m_rect rather than r, so this image does not move with a pressed face.
    if (m_bgImage && m_bgFrames[index] >= 0)
        m_bgImage->Draw(xdc, m_rect.left + m_bgX, m_rect.top + m_bgY, m_bgFrames[index], 0, m_bgMode, 0, 0, 0, 0);
    if (m_caption && m_caption[0]) {
        // Style 1 goes round DrawCaption: black centred text, with no offsets, margins or state
        // colours.
        if (m_style == 1) {
            xdc->SetTextColor(kBlack);
            xdc->DrawText(m_caption, -1, &r, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
        } else {
            // Only the near edges move, so a centred caption shifts by half the offset: in 0..100
            // an offset of 10 moves the centre from 50 to 55.
            if (m_captionX > 0) r.left += m_captionX;
            if (m_captionY > 0) r.top += m_captionY;
            DrawCaption(xdc, &r, index);
        }
    }
    for (int i = 0; i < m_childCount; ++i) m_children[i]->Paint(xdc);
}

RECT UIBTN::paintRect() const {
    RECT client;
    return m_window && WindowClientRect(m_window, &client) ? client : m_rect;
}

void UIBTN::PaintFace(XDC* xdc, RECT* rect) {
    xdc->SetFontSize(m_fontSize);
    const int face = GetStateIndex(false) % 4;
    RECT r = paintRect();
    if ((m_flags & UIBASE_PRESS_OFFSET) && (m_flags & UIBASE_PRESSED) && m_container && m_container->IsMouseHeld()) {
        r.left += 1;
        r.right += 1;
        r.top += 1;
        r.bottom += 1;
    }
    // Lays the container's picture under the control first. The source position follows r, so the
    // patch lines up with the picture around it, and a shadow enlarges the patch by its offset.
    if (m_container && m_container->GetBackgroundImage()) {
        const int grow = m_shadowOn ? m_shadowOffset : 0;
        m_container->GetBackgroundImage()->DrawRegion(
            xdc, r.left, r.top, r.right - r.left + grow, r.bottom - r.top + grow, XBMP_DRAW_COPY,
            m_container->GetBackgroundX() + r.left, m_container->GetBackgroundY() + r.top);
    }
    switch (GetFaceKind()) {
        case UIBASE_FACE_COLORS:
            if (m_style != 1) DrawStateBackground(xdc, &r, face);
            break;
        case UIBASE_FACE_IMAGES:
            DrawStateImage(xdc, &r, face);
            break;
        default:
            if (HasAlpha(m_border[face])) DrawBackground(xdc, &r, face, 0);
            break;
    }
    if (rect) *rect = r;
}

void UIBTN::DrawBackground(XDC* xdc, const RECT* rect, int state, COLORREF fill) {
    if (!xdc || !rect) return;
    state &= 3;
    xdc->SetPenInt(0, g_defaultBorderWidth, m_border[state]);
    int gradient = 0;
    // The gradient belongs to the normal state; the other three get a flat fill. Its range is this
    // rectangle's top and bottom, so it is set again on each call.
    if (m_gradientOn && state == 0) {
        xdc->SetGradient(1.0f, 1.0f, 0.0f, m_gradientColor, fill, 0, m_gradientEnd);
        xdc->SetGradientRange(rect->top, rect->bottom);
        gradient = 1;
    }
    if (m_shadowOn) {
        RECT s{rect->left + m_shadowOffset, rect->top + m_shadowOffset, rect->right + m_shadowOffset,
               rect->bottom + m_shadowOffset};
        xdc->DrawShape(&s, XDC_SHAPE_FILL_ONLY, m_radii[0], m_radii[1], m_radii[2], m_radii[3], kFaceShadow, 0, 0);
    }
    xdc->SetBorderWidths(m_sides[0], m_sides[1], m_sides[2], m_sides[3]);
    xdc->DrawShape(rect, m_shapeFlags | (m_borderSwitch > 0 ? XDC_SHAPE_SIDE_WIDTHS : 0), m_radii[0], m_radii[1],
                   m_radii[2], m_radii[3], fill, 0, gradient);
}

void UIBTN::DrawStateBackground(XDC* xdc, const RECT* rect, int state) {
    state &= 3;
    DrawBackground(xdc, rect, state, m_state[state].fill);
}

int UIBTN::DrawStateImage(XDC* xdc, const RECT* rect, int state) {
    const int s = state & 3;
    const UIBTN_STATE_ENTRY& e = m_state[s];
    if (!e.image || !xdc || !rect) return 0;
    const int x = rect->left + e.x;
    const int y = rect->top + e.y;
    if (e.cell < 0) {
        // The control shows its own part of a full-screen picture.
        e.image->DrawRegion(xdc, x, y, rect->right - rect->left + 1, rect->bottom - rect->top + 1, e.mode, e.x, e.y);
    } else {
        if (!e.image->IsLoaded()) e.image->Load(0);
        // Three cells span a wider control; on a control one cell wide they are the
        // faces of its states: a strip of three state faces has the shape of a
        // three-slice picture, and slicing it there would show its third face in
        // every state.
        if (IsThreeSlice(e.image) && rect->right - rect->left > e.image->GetCellWidth() + 1) {
            const int w = e.image->GetCellWidth();
            e.image->Draw(xdc, x, y, 0, 0, e.mode, 0, 0, 0, 0);
            // With 30-wide cells on a control from 0 to 100, the middle cell is drawn at 30 and 60
            // and the right cell at 70, last, over the overrun of the middle ones. The entry's own
            // cell number plays no part here.
            for (int px = x + w; px < rect->right - w; px += w) e.image->Draw(xdc, px, y, 1, 0, e.mode, 0, 0, 0, 0);
            e.image->Draw(xdc, rect->right - w, y, 2, 0, e.mode, 0, 0, 0, 0);
        } else {
            e.image->Draw(xdc, x, y, e.cell, 0, e.mode, 0, 0, 0, 0);
        }
    }
    if (HasAlpha(m_border[s])) DrawBackground(xdc, rect, s, 0);
    return 1;
}

void UIBTN::DrawNormalBackground(XDC* xdc, const RECT* rect) { DrawStateBackground(xdc, rect, 0); }

int UIBTN::DrawStateImageFit(XDC* xdc, const RECT* rect, int state) {
    const int s = state & 3;
    const UIBTN_STATE_ENTRY& e = m_state[s];
    if (!e.image || !xdc || !rect) return 0;
    if (!e.image->IsLoaded()) e.image->Load(0);
    // A picture counts as single when one cell covers it both ways. The nine-slice path below
    // ignores the entry's cell and offset and draws no border.
    const bool singleCell = e.image->GetCellWidth() >= e.image->GetWidth() &&
                            e.image->GetCellHeight() >= e.image->GetHeight();
    if (singleCell) return DrawStateImage(xdc, rect, state);
    // A sliced image is laid over the whole rectangle.
    e.image->DrawNineSlice(xdc, rect, e.mode);
    return 1;
}

// The first matching mode wins, in this order: stub, fit, "++" lines, outline, plain. A fitted
// caption therefore gets neither line splitting nor an outline.
void UIBTN::DrawCaption(XDC* xdc, const RECT* rect, int state) {
    if (!xdc || !rect || !m_caption || !m_caption[0]) return;
    state &= 3;
    RECT r = *rect;
    xdc->SetTextColor(m_text[state]);
    int a = GetAlignment();
    if (a & XDC_TEXT_RIGHT) r.right -= m_margin;
    else if (!(a & XDC_TEXT_CENTER)) r.left += m_margin;
    if ((a & XDC_TEXT_BOTTOM) && (a & 0x20)) r.bottom -= m_margin;
    else if (!(a & XDC_TEXT_VCENTER) && !(a & 0x20)) r.top += m_margin;

    if (m_flags & UIBASE_GREY_BOX) {
        const XDC_EXTENT ext = xdc->MeasureText(m_caption);
        // The box is centred in r whatever the alignment and reaches 2 pixels past the text on
        // each side: text 40 wide in 0..100 gives 28 to 72.
        const int left = (r.left + r.right - ext.width) / 2 - 2;
        const int top = (r.top + r.bottom - ext.height) / 2;
        RECT box{left, top, left + ext.width + 4, top + ext.height};
        xdc->FillRect(&box, kGreyBox);
    }
    if (HasAlpha(m_shadowText[state])) {
        a |= XDC_TEXT_SHADOW;
        xdc->SetTextShadowColor(m_shadowText[state]);
    }

    if (m_flags & UIBASE_STUB) {
        // Splits a copy and draws nothing.
        char copy[kUibtnCaptionBuffer];
        CopyCaptionCut(copy, sizeof copy, m_caption);
        char* parts[3];
        SplitCaption(copy, parts, 3);
        return;
    }
    if (m_flags & UIBASE_FIT) {
        xdc->SetFontSize(m_fontSize);
        const XDC_EXTENT ext = xdc->MeasureText(m_caption);
        if (ext.width > 0) {
            // m_lineGap serves as the gap at both sides here. A control 100 wide with a gap of 5
            // and text 120 wide gives 90 / 120 = 0.75; text that already fits is not stretched.
            const double ratio = static_cast<double>(r.right - r.left - 2 * m_lineGap) / ext.width;
            // The line gaps leave no room: a caption of any width would spill out.
            if (ratio <= 0.0) return;
            if (ratio < 1.0) {
                xdc->SetFontWidthScale(ratio);
                xdc->SetFontSize(m_fontSize);
            }
        }
        xdc->DrawText(m_caption, -1, &r, a, 0);
        // The scale must go back to 1.0, or the next text drawn through this XDC would be squeezed
        // too.
        xdc->SetFontWidthScale(1.0);
        xdc->SetFontSize(m_fontSize);
        return;
    }
    // Two plus signs in a row switch on line splitting, after which a single one splits as well:
    // "1+2++3" becomes three lines, while "1+2" stays whole.
    if (strstr(m_caption, "++")) {
        if (m_twoPart) drawTwoPart(xdc, &r);
        else drawLines(xdc, &r, m_lineGap, &a, state, m_outlineMode != 0);
        return;
    }
    if (m_outlineMode) {
        xdc->DrawTextOutline(m_caption, -1, &r, m_outline[state], a, m_outlineThickness);
        return;
    }
    xdc->DrawText(m_caption, -1, &r, a, 0);
}

void UIBTN::drawLines(XDC* xdc, const RECT* rect, int lineGap, int* a, int state, bool outline) {
    char copy[kUibtnCaptionBuffer];
    CopyCaptionCut(copy, sizeof copy, m_caption);
    char* lines[3];
    const int n = SplitCaption(copy, lines, 3);
    if (n == 0) return;
    const int h = xdc->MeasureText(lines[0]).height;
    // The last line needs no gap below it, hence the extra lineGap. Two lines of 16 with a gap of
    // 4 in 60 pixels leave 60 + 4 - 2 * 20 = 24, so middle alignment starts 12 down.
    const int slack = (rect->bottom - rect->top) + lineGap - n * (lineGap + h);
    int top = rect->top;
    // Middle wins over bottom, as in every text flag: with both (0xC) adding half the
    // slack and then all of it would push the lines half a slack below the control.
    if (*a & XDC_TEXT_VCENTER) top += slack / 2;
    else if (*a & XDC_TEXT_BOTTOM) top += slack;
    RECT line{rect->left, top, rect->right, top + lineGap + h};
    *a |= 0x20;
    const int flags = *a;
    // A second line opening with a bracket is set smaller and placed one font size below the
    // first, instead of by measured height and gap.
    if (n == 2 && lines[1][0] == '(') {
        // In outline mode too both lines go without outline.
        xdc->DrawText(lines[0], -1, &line, flags, 0);
        const int size = static_cast<int>(xdc->GetFontSize());
        line.top += size;
        line.bottom += size;
        // An m_fontSize of 4 or less is passed over for the size the XDC holds now. A base of 20
        // becomes 18, and 24 becomes 20.
        const int base = m_fontSize > 4 ? m_fontSize : size;
        xdc->SetFontSize(base <= 20 ? base - 2 : base - 4);
        if (outline) xdc->SetTextColor(kBlack);
        xdc->DrawText(lines[1], -1, &line, flags, 0);
        const int step = lineGap + h;
        line.top += step;
        line.bottom += step;
        xdc->SetFontSize(m_fontSize);
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (outline) xdc->DrawTextOutline(lines[i], -1, &line, m_outline[state], flags, m_outlineThickness);
        else xdc->DrawText(lines[i], -1, &line, flags, 0);
        const int step = xdc->MeasureText(lines[i]).height + lineGap;
        line.top += step;
        line.bottom += step;
    }
}

void UIBTN::drawTwoPart(XDC* xdc, const RECT* rect) {
    char copy[kUibtnTwoPartBuffer];
    CopyCaptionCut(copy, sizeof copy, m_caption);
    CLineTokenizer tokens("+ ", "", "");
    const int n = tokens.split(copy, 8);
    if (n <= 0) return;
    const char* main = tokens.getField(0);
    const char* second = tokens.getField(n - 1);
    if (!main) return;
    xdc->SetTextColor(kBlack);
    // The initial-consonant test reads CP949.
    std::u16string units = Utf8ToUtf16(main);
    // 16 UTF-8 bytes make at most 16 UTF-16 units, each at most two bytes in CP949, so 32 bytes
    // and the terminator fit in these 34.
    char cp949[kUibtnTwoPartBuffer * 2];
    Utf16ToCp949(cp949, units.c_str(), sizeof cp949);
    const int mid = (rect->left + rect->right) / 2;
    const int half = (rect->bottom - rect->top) / 2;
    RECT left{rect->left, rect->top, mid, rect->bottom};
    RECT right{mid, rect->top, rect->right, rect->bottom};
    int mainFlags, secondFlags;
    // With a nonzero type the parts sit diagonally: in a 100 by 60 control, main takes the upper
    // left 50 by 30 and second the lower right. Otherwise they stand side by side.
    if (GetChosungType(cp949) != 0) {
        left.bottom = rect->top + half;
        right.top = rect->top + half;
        mainFlags = 0x2A;
        secondFlags = 0x21;
    } else {
        left.top += 4;
        left.bottom -= 4;
        right.top += 4;
        right.bottom -= 4;
        mainFlags = 0x21;
        secondFlags = 0x29;
    }
    xdc->SetFontSize(36);
    xdc->DrawText(main, -1, &left, mainFlags, 0);
    if (second) {
        xdc->SetFontSize(26);
        xdc->DrawText(second, -1, &right, secondFlags, 0);
    }
    xdc->SetFontSize(m_fontSize);
}

// ---- caption setters ----

void UIBTN::SetCaption(const char* text, int x, int y) {
    // Copied before the old caption is freed: the text may be the caption itself.
    char* copy = nullptr;
    // If the allocation fails, the old caption is still dropped and the control has no text.
    if (text) {
        const size_t n = strlen(text);
        copy = static_cast<char*>(malloc(n + 1));
        if (copy) memcpy(copy, text, n + 1);
    }
    freeCaption();
    if (copy) {
        m_caption = copy;
        m_ownsCaption = true;
    }
    // An offset of 0 keeps the former one; SetCaptionOffset is the way to reset it.
    if (x > 0) m_captionX = x;
    if (y > 0) m_captionY = y;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetBorrowedCaption(const char* text) {
    // The text must not be this control's own copied caption, since that is freed here before the
    // new pointer is stored.
    freeCaption();
    m_caption = const_cast<char*>(text);
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetCaptionLayout(int alignment, int margin, int lineGap) {
    // Alignment shares m_flags with the state bits, and just its low byte is kept. Writing past
    // SetFlag means that children keep their own alignment and no dirty mark is left.
    m_flags = (m_flags & ~kUibaseAlignMask) | ((alignment & 0xFF) << kUibaseAlignShift);
    m_margin = margin;
    m_lineGap = lineGap;
}

void UIBTN::SetCaptionOffset(int x, int y) {
    m_captionX = x;
    m_captionY = y;
}

void UIBTN::SetTextColors(const COLORREF* text, const COLORREF* shadow) {
    // Each array must hold four colours, in the order normal, checked, pressed, disabled; null
    // keeps the present ones.
    if (text) memcpy(m_text, text, sizeof m_text);
    if (shadow) memcpy(m_shadowText, shadow, sizeof m_shadowText);
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetSubTextColors(const COLORREF* colors) {
    if (colors) memcpy(m_subText, colors, sizeof m_subText);
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetTextOutlineColors(const COLORREF* colors, int thickness) {
    if (colors) {
        memcpy(m_outline, colors, sizeof m_outline);
        // Giving colours turns outline mode on, and no setter here turns it off again. Passing
        // null changes just the thickness.
        m_outlineMode = 1;
    }
    m_outlineThickness = thickness;
    SetFlag(UIBASE_DIRTY, 1);
}

// ---- face setters ----

void UIBTN::SetBackgroundImage(XBMP* image, int x, int y, int frame0, int frame1, int frame2, int frame3, int mode) {
    m_bgImage = image;
    m_bgX = x;
    m_bgY = y;
    m_bgFrames[0] = frame0;
    m_bgFrames[1] = frame1;
    m_bgFrames[2] = frame2;
    m_bgFrames[3] = frame3;
    m_bgMode = mode;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetCornerRadii(int tl, int tr, int br, int bl) {
    // Values wrap at 256: 300 is stored as 44.
    m_radii[0] = static_cast<uint8_t>(tl);
    m_radii[1] = static_cast<uint8_t>(tr);
    m_radii[2] = static_cast<uint8_t>(br);
    m_radii[3] = static_cast<uint8_t>(bl);
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetShapeFlags(uint8_t flags) {
    m_shapeFlags = flags;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetBorderColors(const COLORREF* colors) {
    if (colors) memcpy(m_border, colors, sizeof m_border);
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetBorderWidths(int left, int top, int right, int bottom) {
    // No dirty mark is set here, nor in SetShadow and SetFillGradient, so the new values wait for
    // the next repaint.
    m_sides[0] = left;
    m_sides[1] = top;
    m_sides[2] = right;
    m_sides[3] = bottom;
}

void UIBTN::SetBorderSwitch(int on) {
    m_borderSwitch = on;
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetShadow(int on, int offset) {
    m_shadowOn = on;
    m_shadowOffset = offset;
}

void UIBTN::SetFillGradient(int on, COLORREF color, uint8_t rampEnd) {
    m_gradientOn = on;
    m_gradientColor = color;
    m_gradientEnd = rampEnd;
}

// Wipes images and fills alike, since both live in the same entries: choosing an image face loses
// the colours, and the reverse.
void UIBTN::clearStateTable() { memset(m_state, 0, sizeof m_state); }

void UIBTN::setFaceKind(int kind) {
    m_flags = (m_flags & ~kUibaseKindMask) | ((kind & 0xF) << kUibaseKindShift);
    SetFlag(UIBASE_DIRTY, 1);
}

void UIBTN::SetStateImage(XBMP* image, int frame0, int frame1, int frame2, int frame3, int mode, int centre) {
    clearStateTable();
    const int frames[4] = {frame0, frame1, frame2, frame3};
    int x = 0, y = 0;
    if (image && (centre & 0x5)) {
        if (!image->IsLoaded()) image->Load(0);
        // Bit 1 centres across and bit 4 down, from the control's size at this moment: 100 wide
        // with a 30-wide cell gives x = 35. A later resize does not update it.
        if (centre & 1) x = (m_rect.right - m_rect.left - image->GetCellWidth()) / 2;
        if (centre & 4) y = (m_rect.bottom - m_rect.top - image->GetCellHeight()) / 2;
    }
    for (int s = 0; s < 4; ++s) m_state[s] = UIBTN_STATE_ENTRY{image, 0, frames[s], mode, x, y};
    setFaceKind(UIBASE_FACE_IMAGES);
}

void UIBTN::SetImageAllStates(XBMP* image, int mode) {
    clearStateTable();
    for (int s = 0; s < 4; ++s) m_state[s] = UIBTN_STATE_ENTRY{image, 0, s, mode, 0, 0};
    setFaceKind(UIBASE_FACE_IMAGES);
}

void UIBTN::SetTwoStateImages(XBMP* image, XBMP* checkedImage) {
    clearStateTable();
    // Each state still draws its own cell, so the checked image is asked for cell 1, not cell 0.
    for (int s = 0; s < 4; ++s) m_state[s] = UIBTN_STATE_ENTRY{s == 1 ? checkedImage : image, 0, s, 1, 0, 0};
    setFaceKind(UIBASE_FACE_IMAGES);
}

void UIBTN::SetStateImages(XBMP* image0, XBMP* image1, XBMP* image2, XBMP* image3, int mode) {
    clearStateTable();
    // Without a pressed image the checked one stands in; the other slots have no fallback and draw
    // nothing when null.
    XBMP* images[4] = {image0, image1, image2 ? image2 : image1, image3};
    for (int s = 0; s < 4; ++s) m_state[s] = UIBTN_STATE_ENTRY{images[s], 0, 0, mode, 0, 0};
    setFaceKind(UIBASE_FACE_IMAGES);
}

void UIBTN::SetImagePair(XBMP* image, XBMP* second, int mode) {
    SetStateImages(image, second, second, image, mode);
}

void UIBTN::SetStateTable(const UIBTN_STATE_ENTRY table[4]) {
    if (table) memcpy(m_state, table, sizeof m_state);
    setFaceKind(UIBASE_FACE_IMAGES);
}

void UIBTN::SetStateEntry(int state, XBMP* image, int cell, int mode, int x, int y) {
    if (state < 0 || state > 3) return;
    // Changes one state and keeps its fill and the other three entries.
    m_state[state].image = image;
    m_state[state].cell = cell;
    m_state[state].mode = mode;
    m_state[state].x = x;
    m_state[state].y = y;
    setFaceKind(UIBASE_FACE_IMAGES);
}

void UIBTN::SetStateColors(const COLORREF* fill, const COLORREF* border) {
    clearStateTable();
    if (fill)
        for (int s = 0; s < 4; ++s) m_state[s].fill = fill[s];
    if (border) memcpy(m_border, border, sizeof m_border);
    setFaceKind(UIBASE_FACE_COLORS);
}

// ---- children ----

int UIBTN::AddChild(int id, int left, int top, int width, int height, int fontSize) {
    if (m_childCount >= kUibtnMaxChildren) return -1;
    UIBTN* child = new (std::nothrow) UIBTN();
    if (!child) return -1;
    RECT r{left, top, left + width, top + height};
    // The child starts with a copy of the parent's flags, and its rectangle is passed on as given,
    // with no parent position added.
    child->Create(m_owner, id, m_flags, &r, fontSize, 0, 0);
    // Copied once: a later SetContainer on the parent does not reach the children, so attach the
    // parent first.
    child->m_container = m_container;
    m_children[m_childCount] = child;
    return m_childCount++;
}

UIBTN* UIBTN::FindChild(int id) const {
    for (int i = 0; i < m_childCount; ++i)
        if (m_children[i]->GetId() == id) return m_children[i];
    return nullptr;
}

UIBTN* UIBTN::GetChild(int index) const { return index >= 0 && index < m_childCount ? m_children[index] : nullptr; }

int UIBTN::SetChildFlag(int id, int mask, int on) {
    UIBTN* c = FindChild(id);
    return c ? c->SetFlag(mask, on) : 0;
}

// The index is the position AddChild returned, as in the text, radii, gradient and background
// setters. The flag, image and caption setters take an id instead.
void UIBTN::SetChildColors(int index, const COLORREF* fill, const COLORREF* border, const COLORREF* text,
                           const COLORREF* shadow) {
    UIBTN* c = GetChild(index);
    if (!c) return;
    // Fill and border are taken as a pair; with one missing the face stays as it was.
    if (fill && border) c->SetStateColors(fill, border);
    c->SetTextColors(text, shadow);
}

void UIBTN::SetChildText(int index, const char* caption, int alignment, int margin, int lineGap) {
    UIBTN* c = GetChild(index);
    if (!c) return;
    c->SetCaption(caption);
    c->SetCaptionLayout(alignment, margin, lineGap);
}

void UIBTN::SetChildCornerRadii(int index, int tl, int tr, int br, int bl) {
    if (UIBTN* c = GetChild(index)) c->SetCornerRadii(tl, tr, br, bl);
}

void UIBTN::SetChildGradient(int index, int on, COLORREF color, uint8_t rampEnd) {
    if (UIBTN* c = GetChild(index)) c->SetFillGradient(on, color, rampEnd);
}

void UIBTN::SetChildBackground(int index, XBMP* image, int x, int y, int frame0, int frame1, int frame2, int frame3,
                               int mode) {
    if (UIBTN* c = GetChild(index)) c->SetBackgroundImage(image, x, y, frame0, frame1, frame2, frame3, mode);
}

void UIBTN::SetChildImage(int id, XBMP* image, int cell0, int cell1, int cell2, int cell3) {
    if (UIBTN* c = FindChild(id)) c->SetBackgroundImage(image, 0, 0, cell0, cell1, cell2, cell3, c->m_bgMode);
}

void UIBTN::SetChildCaption(int id, const char* text, int highlight) {
    UIBTN* c = FindChild(id);
    if (!c) return;
    // Without highlight the colours are left alone, so an earlier highlight stays until
    // SetTextColors replaces it.
    if (highlight) {
        const COLORREF h[4] = {kHighlight, kHighlight, kHighlight, kHighlight};
        c->SetTextColors(h, nullptr);
    }
    c->SetCaption(text);
}

void UIBTN::DeleteChildren() {
    for (int i = 0; i < m_childCount; ++i) {
        // Pointers got from GetChild or FindChild die here, and the next AddChild starts again at
        // index 0.
        delete m_children[i];
        m_children[i] = nullptr;
    }
    m_childCount = 0;
}
