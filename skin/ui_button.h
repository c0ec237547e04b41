#pragma once
// UIBTN: the skinned button behind every button, label, tab, check box, list row and
// scroll-bar piece. A face (rounded shape with per-state colours, or per-state image
// cells), an optional background image, a caption with several layouts, up to five
// child controls and an optional painter of the owner's. Setters only mark the
// control dirty; its container repaints it. UI thread only.
#include <cstdint>

#include "skin/gdi.h"
#include "skin/ui_base.h"

class UICC;
class XBMP;
class XDC;
class UIBTN;

using UIBTN_PAINT_CALLBACK = void (*)(XDC* xdc, UIBTN* control);

// One state's entry of the face table: the image and its cell (image faces) or the
// fill colour (colour faces). A negative cell draws the image region under the
// control.
struct UIBTN_STATE_ENTRY {
    XBMP* image;
    COLORREF fill;
    int cell;
    int mode;
    int x;
    int y;
};

constexpr int kUibtnMaxChildren = 5;
constexpr int kUibtnCaptionBuffer = 128;   // the "++" and stub copies: 127 bytes used
constexpr int kUibtnTwoPartBuffer = 17;    // the two-part layout reads 16 bytes

// The global default border width (2), copied by every new button.
void SetDefaultBorderWidth(int width);
int GetDefaultBorderWidth();

class UIBTN : public UIBASE {
public:
    UIBTN();
    ~UIBTN() override;

    int SetFlag(int mask, int on) override;

    // ---- painting slots ----
    virtual void Paint(XDC* xdc);
    virtual void SetPaintCallback(UIBTN_PAINT_CALLBACK callback) { m_paintCallback = callback; }
    virtual void DrawBackground(XDC* xdc, const RECT* rect, int state, COLORREF fill);
    virtual void DrawStateBackground(XDC* xdc, const RECT* rect, int state);
    virtual int DrawStateImage(XDC* xdc, const RECT* rect, int state);
    virtual void DrawCaption(XDC* xdc, const RECT* rect, int state);
    // The colour face of the normal state, whatever the control's state.
    void DrawNormalBackground(XDC* xdc, const RECT* rect);
    // Like DrawStateImage for a single-cell image; a sliced image is laid over the
    // whole rectangle in the state's draw mode.
    int DrawStateImageFit(XDC* xdc, const RECT* rect, int state);
    // Face and container background; rect in: ignored, out: where face and caption go.
    void PaintFace(XDC* xdc, RECT* rect);

    // 0 normal, 1 checked (or pressed without the capture), 2 pressed while this
    // control's container holds the mouse capture, 3 disabled. The face rule of a
    // toggle gives checked ? 1 : 0, plus 4 when disabled or pressed (taken mod 4).
    int GetStateIndex(bool forImage) const;

    // ---- caption ----
    // A copy of the text (null clears); offsets are stored only when > 0.
    void SetCaption(const char* text, int x = 0, int y = 0);
    // Points at text the caller keeps alive (list rows); never freed here.
    void SetBorrowedCaption(const char* text);
    const char* GetCaption() const { return m_caption; }
    void SetCaptionLayout(int alignment, int margin, int lineGap);
    void SetCaptionOffset(int x, int y);
    void SetTextColors(const COLORREF* text, const COLORREF* shadow);
    void SetSubTextColors(const COLORREF* colors);
    void SetTextOutlineColors(const COLORREF* colors, int thickness);

    // ---- face ----
    void SetBackgroundImage(XBMP* image, int x, int y, int frame0, int frame1, int frame2, int frame3, int mode);
    XBMP* GetBackgroundImage() const { return m_bgImage; }
    void SetCornerRadii(int tl, int tr, int br, int bl);
    void SetShapeFlags(uint8_t flags);
    void SetBorderColors(const COLORREF* colors);
    void SetBorderWidths(int left, int top, int right, int bottom);
    void SetBorderSwitch(int on);
    void SetShadow(int on, int offset);
    void SetFillGradient(int on, COLORREF color, uint8_t rampEnd);
    void SetStateImage(XBMP* image, int frame0, int frame1, int frame2, int frame3, int mode, int centre);
    void SetImageAllStates(XBMP* image, int mode);
    void SetTwoStateImages(XBMP* image, XBMP* checkedImage);
    void SetStateImages(XBMP* image0, XBMP* image1, XBMP* image2, XBMP* image3, int mode);
    void SetImagePair(XBMP* image, XBMP* second, int mode);
    void SetStateTable(const UIBTN_STATE_ENTRY table[4]);
    void SetStateEntry(int state, XBMP* image, int cell, int mode, int x, int y);
    void SetStateColors(const COLORREF* fill, const COLORREF* border);

    // ---- children (owned) ----
    int AddChild(int id, int left, int top, int width, int height, int fontSize);
    UIBTN* FindChild(int id) const;
    UIBTN* GetChild(int index) const;
    int GetChildCount() const { return m_childCount; }
    int SetChildFlag(int id, int mask, int on);
    void SetChildColors(int index, const COLORREF* fill, const COLORREF* border, const COLORREF* text,
                        const COLORREF* shadow);
    void SetChildText(int index, const char* caption, int alignment, int margin, int lineGap);
    void SetChildCornerRadii(int index, int tl, int tr, int br, int bl);
    void SetChildGradient(int index, int on, COLORREF color, uint8_t rampEnd);
    void SetChildBackground(int index, XBMP* image, int x, int y, int frame0, int frame1, int frame2, int frame3,
                            int mode);
    void SetChildImage(int id, XBMP* image, int cell0, int cell1, int cell2, int cell3);
    void SetChildCaption(int id, const char* text, int highlight);
    void DeleteChildren();

    // ---- the container's links ----
    UICC* GetContainer() const { return m_container; }
    void SetContainer(UICC* container) { m_container = container; }
    void* GetUserPointer() const { return m_userPointer; }
    void SetUserPointer(void* p) { m_userPointer = p; }
    int GetShortcut() const { return m_shortcut; }
    void SetShortcut(int key) { m_shortcut = key; }
    int GetNeighbour(int direction) const { return direction >= 0 && direction < 4 ? m_neighbours[direction] : 0; }
    void SetNeighbour(int direction, int id) {
        if (direction >= 0 && direction < 4) m_neighbours[direction] = id < 0 ? 0 : id;
    }

    // What the painters read.
    const UIBTN_STATE_ENTRY& StateEntry(int state) const { return m_state[state & 3]; }
    COLORREF GetTextColor(int state) const { return m_text[state & 3]; }
    COLORREF GetBorderColor(int state) const { return m_border[state & 3]; }
    int GetBackgroundFrame(int state) const { return m_bgFrames[state & 3]; }
    int GetBorderWidth(int side) const { return m_sides[side & 3]; }
    int GetMargin() const { return m_margin; }
    int GetLineGap() const { return m_lineGap; }
    bool IsOutlineMode() const { return m_outlineMode != 0; }

protected:
    // The native window's client rectangle when one is set, else the control rect.
    RECT paintRect() const;
    // Multi-line layout of "++" captions; a gets 0x20 added.
    void drawLines(XDC* xdc, const RECT* rect, int lineGap, int* a, int state, bool outline);
    void drawTwoPart(XDC* xdc, const RECT* rect);
    void setFaceKind(int kind);
    void clearStateTable();
    void freeCaption();

    UICC* m_container = nullptr;
    void* m_userPointer = nullptr;
    char* m_caption = nullptr;
    bool m_ownsCaption = false;
    int m_margin = 2;
    int m_lineGap = 0;
    COLORREF m_text[4]{};
    COLORREF m_shadowText[4]{};
    COLORREF m_outline[4]{};
    int m_outlineThickness = 0;
    COLORREF m_border[4]{};
    COLORREF m_subText[4]{};
    uint8_t m_shapeFlags = 0;
    uint8_t m_radii[4]{};
    int m_sides[4]{};
    XBMP* m_bgImage = nullptr;
    int m_bgFrames[4]{-1, -1, -1, -1};
    int m_bgX = 0, m_bgY = 0;
    int m_captionX = 0, m_captionY = 0;
    int m_bgMode = 0;
    int m_borderSwitch = 1;
    UIBTN_STATE_ENTRY m_state[4]{};
    int m_shortcut = 0;
    int m_neighbours[4]{};
    int m_shadowOn = 0, m_shadowOffset = 0;
    UIBTN* m_children[kUibtnMaxChildren]{};
    int m_childCount = 0;
    int m_twoPart = 0;      // no setter: the two-part layout stays unused
    int m_outlineMode = 0;
    UIBTN_PAINT_CALLBACK m_paintCallback = nullptr;
    int m_gradientOn = 0;
    COLORREF m_gradientColor = 0;
    uint8_t m_gradientEnd = 0;
};

// Draws the text six times around its place in the outline colour and restores the
// text colour; the centre pass is the caller's.
void DrawOutlineText(XDC* xdc, const char* text, const RECT* rect, COLORREF outline, int alignment);
// Colour words: first argument in the lowest byte.
inline COLORREF PackColor(int a, int b, int c, int d) {
    return (COLORREF)((a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (uint32_t)(d & 0xFF) << 24);
}
inline COLORREF PackColorOpaque(int a, int b, int c) { return PackColor(a, b, c, 0xFF); }
// A UTF-8 text cut into a buffer of `size` bytes without splitting a character.
void CopyCaptionCut(char* out, int size, const char* text);
