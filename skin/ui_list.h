#pragma once
// UILIST: the scrolling skinned list (vehicle models, drives). A fixed number of row
// controls shows a window of the rows, which live in a pooled list and are bound to
// the controls from the top index; a scroll bar (UI_SCROLL) steps, pages, repeats
// while a button is held and pages with the thumb. Every move is told to the owning
// screen with the list's id and the list as param. UI thread only.
#include <cstdint>

#include "base/pool_list.h"
#include "skin/ui_container.h"
#include "skin/ui_scroll.h"
#include "skin/xbmp.h"

constexpr int kUilistColumns = 6;
constexpr int kUilistSubLines = 3;
constexpr int kUilistFirstRowId = 10000;
constexpr int kUilistRepeatTimerId = 12010;
constexpr unsigned kUilistRepeatFirstMs = 300;
constexpr unsigned kUilistRepeatNextMs = 100;
// Texts from outside are kept to this many bytes with the terminator, cut on a
// character boundary, so that every row stays drawable as one line.
constexpr int kUilistRowTextSize = 256;

// One row: owned copies of its texts, the caller's key, two further words.
struct UILIST_ROW {
    char* text[kUilistColumns];
    char* subLine[kUilistSubLines];
    intptr_t key;            // an int or the caller's record; not owned
    intptr_t word[2];        // 0 on insertion; word 0 has a setter
};

// One visible row control; its caption is column 0 of the bound row (borrowed).
class UILISTITEM : public UIBTN {
public:
    void DrawCaption(XDC* xdc, const RECT* rect, int state) override;
    UILIST_ROW* GetRow() const { return m_row; }
    void SetRow(UILIST_ROW* row) { m_row = row; }

private:
    UILIST_ROW* m_row = nullptr;
};

using UILIST_COMPARE = int (*)(const UILIST_ROW* a, const UILIST_ROW* b);
// The number a row's key stands for when sorting by the key's record.
using UILIST_KEY_FIELD = int (*)(intptr_t key);

class UILIST : public UICC, public UI_SCROLL {
public:
    UILIST();
    ~UILIST() override;

    // ---- building ----
    void Init(UI_VW* owner, int id, int group, int pageSelect);
    // n visible rows of the given height, top to bottom, and the bar beside them.
    int Create(int n, int left, int top, int width, int rowHeight, int ignored, int captionMargin);
    int CreateSpaced(int n, int left, int top, int width, int rowHeight, int rowGap, int captionMargin,
                     int barInset);
    void DestroyRows();

    // ---- row styling ----
    void SetRowTextColors(const COLORREF* text, const COLORREF* shadow, int fontSize);
    void SetRowSubTextColors(const COLORREF* colors, int fontSize);
    void SetRowCaptionOffset(int x, int y);
    void SetRowImages(XBMP* image, XBMP* pressed, int x, int y);
    void StyleFirstRow(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width,
                       int shapeFlags);
    void StyleMiddleRows(const COLORREF* fill, const COLORREF* border, int width, int shapeFlags);
    void StyleLastRow(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width, int flags);

    // ---- rows ----
    // The new row count, -1 (a needed column text missing), -2 (a copy failed) or
    // -3 (the pool refused the row).
    int AddRow(intptr_t key, const char* t0, const char* t1 = nullptr, const char* t2 = nullptr,
               const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr, int subLineMode = 0);
    int InsertRow(int index, intptr_t key, const char* t0, const char* t1 = nullptr, const char* t2 = nullptr,
                  const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr);
    int DeleteRow(int index);
    void ClearRows();
    int GetRowCount() const { return m_rows.getCount(); }
    int GetTotalCount() const { return m_rows.getCount(); }
    void SetTotalCount(int n);
    int GetTotalOverride() const { return m_totalOverride; }
    int GetPageCount() const { return m_pageCount; }
    void SetColumnCount(int n) { m_columns = n < 1 ? 1 : (n > kUilistColumns ? kUilistColumns : n); }

    int GetSelectedRow() const;
    intptr_t GetSelectedRowKey() const;
    intptr_t GetRowKey(int index) const;
    // Column 0 of the selected row, cut to the buffer: 1; 0 (buffer untouched) when no
    // row is selected.
    int GetSelectedRowText(char* buffer, int size) const;
    int GetSelectedRowSubLine(char* buffer, int size, int subLine) const;
    // 1 when the row exists (the buffer is emptied first), else 0.
    int GetRowSubLine(int row, char* buffer, int size, int subLine) const;
    int SetSelectedRowText(const char* text);
    int SetRowKey(int row, intptr_t key);
    int SetRowWord(int row, intptr_t value);
    const UILIST_ROW* GetRow(int index) const;
    int FindRow(const char* text) const;
    void SelectRow(int index);
    void SelectRowByText(const char* text);
    int GetTop() const { return m_top; }
    int GetVisibleRows() const { return m_visible; }
    int GetRowRect(int visibleIndex, RECT* out) const;
    int GetSelectedRowRect(RECT* out) const;
    void SetRowPaintCallback(UIBTN_PAINT_CALLBACK callback);

    void SetPageScroll(int on) { m_pagingMode = on ? 1 : 0; }
    void SetNotifyOnScroll(int on) { m_notifyOnScroll = on ? 1 : 0; }
    void ShowScrollPos(int on);
    void UpdateScrollPos();

    void SortByColumn(int descending, int column);
    void SortByKeyField(int descending, UILIST_KEY_FIELD field);
    void SortWith(UILIST_COMPARE compare);

    // ---- moves; each tells the owner ----
    int StepUp();
    int StepDown();
    int PageUp(int rebind = 1);
    int PageDown(int rebind = 1);
    int ScrollLeft();
    int ScrollRight();

    // ---- slots ----
    int ClickPressed() override;
    void SetActive(int on) override;
    void PaintAll(XDC* xdc) override;
    int PaintDirty() override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    UIBTN* NewItems(int n) override;
    int OnThumbMove(int x, int y) override;
    int GetHorizontalPercent() const override;

    // Binds the row controls when the rows changed.
    void Bind();
    UILISTITEM* GetRowItem(int visibleIndex) const;
    int IsRepeating() const { return m_repeatTimer != 0; }
    int GetHorizontalOffset() const { return m_hOffset; }

private:
    struct AliveMark {
        bool alive;
        AliveMark* outer;
    };
    static void repeatTick(void* context, unsigned id);
    void onRepeat();
    void killRepeat();
    void startRepeat(unsigned ms);
    // Tells the owner; false when the list is gone or its owner closed meanwhile.
    bool notify(int code);
    void afterMove(int code);
    void markRebind() { m_version = 1; }
    int totalForPosition() const { return m_totalOverride > 0 ? m_totalOverride : m_rows.getCount(); }
    UILIST_ROW* rowAt(int index) const;
    int indexOfRow(const UILIST_ROW* row) const;
    void sortRows(PoolCompareFn compare);
    void freeRowTexts(UILIST_ROW* row);
    int makeRow(UILIST_ROW* row, intptr_t key, const char* const texts[6], int subLineMode);
    void pressControl(int id);
    int pressFirstRow();
    UILISTITEM* selectedItem() const;
    void thumbPage(int t, int notifyCodes);
    void drawOverlay();
    void makeBar(int left, int top, int right, int bottom);

    UIBTN* m_previous = nullptr;
    int m_hOffset = 0;
    int m_hStep = 40;
    int m_hMax = 0;
    int m_hRightMargin = 0;
    XBMP m_image;
    int m_pageCount = 0;
    RECT m_rowsRect{0, 0, 0, 0};
    CPoolList m_rows;
    UILIST_ROW** m_rowPtrs = nullptr;
    int m_version = 1;
    int m_visible = 0;
    int m_columns = 1;
    int m_dragTop = 0;
    int m_top = 0;
    int m_totalOverride = 0;
    int m_pagingMode = 0;
    int m_pageOverlap = 0;     // no setter
    int m_rowSeparation = 1;
    int m_buttonHeld = 0;
    unsigned m_repeatTimer = 0;
    int m_pageSelect = 0;
    uint8_t m_invalidateAll = 0;   // no setter
    uint8_t m_notifyOnScroll = 0;
    UIBTN_PAINT_CALLBACK m_rowPaint = nullptr;
    AliveMark* m_alive = nullptr;
};
