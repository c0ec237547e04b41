#pragma once
// UICC: the controls of one screen (or one group on it). It owns them, routes the
// mouse and shortcut keys to them, keeps the pressed mark and the check or radio
// state, and repaints only the controls that changed. UI thread only.
#include "skin/ui_button.h"

class UI_VW;
class XBMP;
class XDC;
class UICC;

// The container that took the last mouse press, until its release.
UICC* UICC_GetCaptureContainer();
void UICC_SetCaptureContainer(UICC* container);

class UICC {
public:
    UICC() = default;
    virtual ~UICC();
    UICC(const UICC&) = delete;
    UICC& operator=(const UICC&) = delete;

    // group 0: plain buttons; 1: check boxes; any other value: a radio group.
    void Init(UI_VW* owner, int id, int group);
    void SetKeepPressed(int on) { m_keepPressed = on ? 1 : 0; }
    void SetBackgroundImage(XBMP* image, int x, int y);
    // The link ends when either container is destroyed.
    void SetLinked(UICC* twin, int mode);
    UICC* GetLinked() const { return m_linked; }
    void Destroy();

    // ---- slots ----
    // Index of the new control, or -1 (nothing changed).
    virtual int AddItem(int id, int shortcut, int flags, const RECT* rect, void* user, int fontSize);
    virtual int AddItemAt(int id, int shortcut, int flags, int left, int top, int width, int height, void* user,
                          int fontSize);
    virtual void DeleteAll();
    virtual int ClickPressed();
    virtual void SetActive(int on) { m_active = on ? 1 : 0; }
    virtual void PaintAll(XDC* xdc);
    // Paints the dirty controls and flushes each one's rectangle; nonzero when a
    // linked twin was painted too.
    virtual int PaintDirty();
    virtual int OnLButtonDown(int x, int y);
    // 1 only when a click went out.
    virtual int OnLButtonUp(int x, int y);
    virtual int OnKeyDown(int key);
    virtual int OnKeyUp(int key);
    // Makes the control object AddItem fills in (lists make their rows).
    virtual UIBTN* NewItems(int n);
    virtual int GetKindConstant() const { return 52; }

    // ---- lookups ----
    int GetId() const { return m_id; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    UI_VW* GetOwner() const { return m_owner; }
    UIBTN* GetItem(int index) const;
    int GetIdAt(int index) const;
    UIBTN* FindById(int id) const;
    UIBTN* FindByShortcut(int key) const;
    int IdOfShortcut(int key) const;
    // First control whose id (byId) or shortcut key equals value; -1 when none.
    int IndexOf(int value, int byId) const;
    // First visible and enabled control holding the point.
    UIBTN* ItemAt(int x, int y) const;
    UIBTN* GetPressed() const;
    int GetPressedIndex() const;   // 0 also when none is pressed
    int GetPressedId() const;
    UIBTN* GetChecked() const;
    int GetCheckedIndex() const;
    int IsChecked(int id) const;
    int HasItemFlag(int id, int mask) const;
    void* GetItemUser(int id) const;
    const char* GetItemCaption(int id) const;
    int GetItemBackgroundFrame(int id) const;
    int GetItemRect(int index, RECT* out) const;
    bool IsActive() const { return m_active != 0; }
    bool IsMouseHeld() const { return m_mouseHeld != 0; }
    bool IsGroup() const { return m_group != 0; }
    bool IsRadio() const { return m_radio != 0; }
    XBMP* GetBackgroundImage() const { return m_bgImage; }
    int GetBackgroundX() const { return m_bgX; }
    int GetBackgroundY() const { return m_bgY; }

    // ---- selection and checks ----
    int SelectIndex(int index);
    int SelectById(int id);
    int SelectByShortcut(int key);
    int ToggleCheck(int id);
    int Check(int id);
    int CheckRadio(int id);
    void EnableAll(int on) { SetFlagAll(UIBASE_ENABLED, on); }
    void SetFlagAll(int mask, int on);
    int SetItemFlag(int id, int mask, int on);
    // Moves the pressed mark (mode bits: 1 search when no neighbour is set, 2 same
    // row or column only, 4 wrap).
    int MoveLeft(int mode) { return move(0, mode); }
    int MoveRight(int mode) { return move(1, mode); }
    int MoveUp(int mode) { return move(2, mode); }
    int MoveDown(int mode) { return move(3, mode); }

    // ---- per-control setters by index: the index, or -1 ----
    int SetItemText(int index, const char* caption, const COLORREF* text, int alignment, int margin, int lineGap);
    int SetItemColors(int index, const COLORREF* fill, const COLORREF* border);
    int SetItemStateImage(int index, XBMP* image, int cell0, int cell1, int cell2, int cell3, int mode);
    int SetItemBackground(int index, XBMP* image, int x, int y, int cell0, int cell1, int cell2, int cell3, int mode);
    int SetItemCornerRadii(int index, int tl, int tr, int br, int bl);
    int SetItemBorderWidths(int index, int left, int top, int right, int bottom);
    int SetItemGradient(int index, int on, COLORREF color, uint8_t rampEnd);
    int SetItemTextColors(int index, const COLORREF* text, const COLORREF* shadow);
    int SetItemSubTextColors(int index, const COLORREF* colors);
    int SetItemOutlineColors(int index, const COLORREF* colors, int thickness);
    int SetItemStateTable(int index, const UIBTN_STATE_ENTRY table[4]);
    int SetItemImageAllStates(int index, XBMP* image, int mode);
    int SetItemStateImages(int index, XBMP* image0, XBMP* image1, XBMP* image2, XBMP* image3, int mode);
    int SetItemImagePair(int index, XBMP* image, XBMP* second, int mode);
    int SetItemStateEntry(int index, int state, XBMP* image, int cell, int mode, int x, int y);
    int SetItemShapeFlags(int index, uint8_t flags);
    int SetItemBorderColors(int index, const COLORREF* colors);
    int SetItemBorderSwitch(int index, int on);
    int SetItemShadow(int index, int on, int offset);
    int SetItemNeighbours(int index, int left, int right, int up, int down);
    // ---- by id: 1, or 0 for an unknown id ----
    // Replaces the caption only when the text differs; 1 also for an unknown id.
    int SetItemCaption(int id, const char* text);
    int SetItemId(int id, int newId);
    int SetItemUser(int id, void* user);
    int SetItemBackgroundById(int id, XBMP* image, int x, int y, int cell0, int cell1, int cell2, int cell3,
                              int mode);
    int SetItemNeighbour(int id, int direction, int neighbourId);
    UIBTN* AddItemChild(int index, int id, int left, int top, int width, int height, int fontSize);

protected:
    void clearPressed();
    int move(int direction, int mode);
    // The linked container's control painted with the one at index.
    UIBTN* twinOf(int index) const;
    // Drops this container's link to its twin.
    void unlink();
    // The control the held press pressed, while it is still here and marked.
    UIBTN* pressedByThePress() const;

    int m_id = 0;
    int m_count = 0;
    int m_capacity = 0;
    UIBTN** m_items = nullptr;
    UI_VW* m_owner = nullptr;
    int m_keepPressed = 1;
    UICC* m_linked = nullptr;
    int m_linkMode = 0;
    // The containers linked to this one, as a chain through their m_nextLinker.
    UICC* m_firstLinker = nullptr;
    UICC* m_nextLinker = nullptr;
    // The control that the held mouse press pressed, until its release.
    UIBTN* m_pressItem = nullptr;
    XBMP* m_bgImage = nullptr;
    int m_bgX = 0, m_bgY = 0;
    uint8_t m_active = 1;
    uint8_t m_mouseHeld = 0;
    uint8_t m_group = 0;
    uint8_t m_radio = 1;
};
