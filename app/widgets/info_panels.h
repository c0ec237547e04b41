#pragma once
// Information panels: rectangular parts of a screen with a control container of their
// own that paint themselves into the screen drawing context. The drive panel lists the
// download path, the model, the drive and its capacity; the version panel the
// installed versions. Screens attach (Attach), place (SetRect), lay out (Layout), then
// paint and pass the mouse on from their own slots. UI thread only.
#include "skin/gdi.h"
#include "skin/ui_container.h"

class UI_VW;
class XDC;

// The panel colours, named once: the colour-table words of the dark header band.
COLORREF GetPanelPenColor();    // the band's lines
COLORREF GetPanelBackColor();   // the band
COLORREF GetPanelValueColor();  // values on the band

class UI_CTRL_BASE {
public:
    UI_CTRL_BASE() = default;
    virtual ~UI_CTRL_BASE();
    UI_CTRL_BASE(const UI_CTRL_BASE&) = delete;
    UI_CTRL_BASE& operator=(const UI_CTRL_BASE&) = delete;

    virtual UICC* GetContainer() { return &m_buttons; }
    virtual void GetRect(RECT* out) const;
    virtual UI_VW* GetOwner() const { return m_owner; }
    virtual void SetOwner(UI_VW* owner) { m_owner = owner; }
    virtual void SetRect(int left, int top, int right, int bottom, int spare0 = 0, int spare1 = 0, int spare2 = 0,
                         int spare3 = 0);
    virtual void Delete() { delete this; }
    // Drops the container's controls and gives it the default skin background.
    virtual void Layout();
    virtual int Attach(UI_VW* screen);
    virtual void Close() {}
    // Null: the screen drawing context.
    virtual void Paint(XDC* xdc);
    virtual void PaintDirty();
    // 1 when the container took the press (and was repainted).
    virtual int OnLButtonDown(int x, int y);
    // 1 when the container took the release; otherwise it is repainted.
    virtual int OnLButtonUp(int x, int y);
    virtual void Show(bool show);
    virtual int IsShown() const { return m_shown; }
    virtual void EnableAll(bool enable) { m_buttons.EnableAll(enable ? 1 : 0); }

    const RECT& Rect() const { return m_rect; }

protected:
    int m_shown = 1;
    UICC m_buttons;
    RECT m_rect{0, 0, 0, 0};
    UI_VW* m_owner = nullptr;
    int m_spare[4]{};
};

// One label/value row of the drive panel.
struct DRIVE_INFO_ROW {
    RECT labelRect;
    RECT valueRect;
    char label[32];
    char value[128];
};

constexpr int kDriveInfoRows = 5;
enum DRIVE_INFO_ROW_TYPE : int { DRIVE_ROW_PLAIN = 0, DRIVE_ROW_PATH = 1, DRIVE_ROW_CAPACITY = 2 };

class UI_CTRL_DRIVE_INFO : public UI_CTRL_BASE {
public:
    UI_CTRL_DRIVE_INFO();

    void Layout() override;
    int Attach(UI_VW* screen) override;
    void Paint(XDC* xdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;

    void SetBorderWidths(int left, int top, int right, int bottom);
    void SetBackColors(const COLORREF colors[4]);
    // Copies the label (cut to 31 bytes, never inside a character) and returns the text
    // right after the given one, for lists of labels one after another.
    const char* SetRowLabel(int row, const char* text);
    // type 1 marks the path row, 2 the capacity row.
    void SetRowValue(int row, const char* text, int type);
    // "free/total" of the path row's drive into the capacity row; a missing path or
    // drive leaves it as it was.
    void UpdateCapacity();

    const DRIVE_INFO_ROW& Row(int row) const { return m_rows[row]; }
    int GetFontSize() const { return m_fontSize; }
    int GetPathRow() const { return m_pathRow; }
    int GetCapacityRow() const { return m_capacityRow; }
    const COLORREF* BackColors() const { return m_colors; }

private:
    DRIVE_INFO_ROW m_rows[kDriveInfoRows]{};
    int m_borders[4]{};
    COLORREF m_colors[4]{};
    int m_fontSize = 0;
    int m_pathRow = 0;
    int m_capacityRow = 2;
};

class UI_CTRL_VERSIONINFO : public UI_CTRL_BASE {
public:
    UI_CTRL_VERSIONINFO();

    void Layout() override;
    void Paint(XDC* xdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;

    void SetCornerFlags(int left, int top, int right, int bottom);
    void SetBackColors(const COLORREF colors[4]);

    // 0 the title, 1..4 the labels, 5..8 the values of the four rows.
    const RECT& Part(int i) const { return m_rects[i]; }
    const int* FontSizes() const { return m_fontSizes; }

private:
    RECT m_rects[9]{};
    int m_fontSizes[3]{25, 20, 17};
    int m_borders[4]{};
    COLORREF m_colors[4]{};
};
