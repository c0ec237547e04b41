/*
 * Shows a long pool of text rows through a small fixed set of row controls, with an optional
 * vertical bar and horizontal bar. The pool holds the rows, m_top is the first one on the page,
 * and Bind points the controls at their rows. Whatever changes the rows or m_top sets m_version,
 * since Bind does nothing without it. The selection is not a row index: it is the pressed control,
 * read together with m_top. Mouse input, autorepeat and the thumb end in the step and page
 * methods, which report to the owner through notify. The owner may destroy the list inside that
 * call, so a chain of stack marks tells each waiting caller whether to go on.
 */
#include "skin/ui_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/folders.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/view_registry.h"
#include "skin/xdc.h"

namespace {

// The top byte is the alpha: 0x00FFFFFF counts as no colour, so DrawCaption leaves the shadow out
// for it.
bool HasAlpha(COLORREF c) { return (c >> 24) != 0; }

// The right and bottom edges go down by one before the flush: a piece spanning 10 to 30 is flushed
// as 10 to 29.
void FlushPiece(const RECT& r) {
    RECT f{r.left, r.top, r.right - 1, r.bottom - 1};
    FlushScreenRect(&f);
}

// A bounded copy of a row text, never split inside a character.
char* CopyRowText(const char* text) {
    // The caller owns the copy and releases it with free; null means out of memory, which makeRow
    // reports as -2.
    char* copy = static_cast<char*>(malloc(kUilistRowTextSize));
    if (copy) CopyCaptionCut(copy, kUilistRowTextSize, text);
    return copy;
}

// Either flag is enough, so a row control that Bind disabled for lack of a row still counts while
// it is visible. Null counts as not shown.
bool Shown(const UIBTN* c) { return c && (c->HasFlag(UIBASE_VISIBLE) || c->HasFlag(UIBASE_ENABLED)); }

// A missing text or a column out of range reads as an empty string, so strcmp never gets null.
// With a bad column every pair compares equal.
const char* SortText(const UILIST_ROW* r, int column) {
    return column >= 0 && column < kUilistColumns && r->text[column] ? r->text[column] : "";
}

// The sort keeps compare(earlier, later) >= 0; the comparison reads the texts as
// unsigned bytes (strcmp does).
int g_sortColumn = 0;
// The pool's compare function takes no context argument, so the sort settings travel in these
// globals. Each public sort method sets the ones its comparison reads just before calling
// sortRows.
int g_sortDescending = 0;
UILIST_KEY_FIELD g_sortField = nullptr;
UILIST_COMPARE g_sortCompare = nullptr;

// The later row's text comes first in strcmp: for "a" before "b" the result is positive, which the
// sort accepts as being in order. Descending turns the sign round.
int CompareColumn(const void* a, const void* b) {
    const int c = strcmp(SortText(static_cast<const UILIST_ROW*>(b), g_sortColumn),
                         SortText(static_cast<const UILIST_ROW*>(a), g_sortColumn));
    return g_sortDescending ? -c : c;
}
// Two comparisons instead of y - x, which could overflow for distant values. Keys giving 3 and 7
// yield 1 - 0 = 1, so 3 stays first; descending yields -1.
int CompareKeyField(const void* a, const void* b) {
    const int x = g_sortField(static_cast<const UILIST_ROW*>(a)->key);
    const int y = g_sortField(static_cast<const UILIST_ROW*>(b)->key);
    const int c = (y > x) - (y < x);
    return g_sortDescending ? -c : c;
}
// The caller's function decides alone: g_sortDescending is not applied here, so it must itself
// return a value >= 0 for a pair already in order.
int CompareWith(const void* a, const void* b) {
    return g_sortCompare(static_cast<const UILIST_ROW*>(a), static_cast<const UILIST_ROW*>(b));
}

}  // namespace

// ---- row control ----

void UILISTITEM::DrawCaption(XDC* xdc, const RECT* rect, int state) {
    if (!m_row || !xdc || !rect) return;
    // The state indexes colour tables of four entries; the mask keeps it within 0 to 3.
    state &= 3;
    RECT r = *rect;
    xdc->SetTextColor(m_text[state]);
    int a = GetAlignment();
    // The margin is taken from the side the text leans on, so a right-aligned caption stays clear
    // of the right edge.
    if (a & XDC_TEXT_RIGHT) r.right -= m_margin;
    else r.left += m_margin;
    if (HasAlpha(m_shadowText[state])) {
        a |= XDC_TEXT_SHADOW;
        xdc->SetTextShadowColor(m_shadowText[state]);
    }
    const char* main = m_row->text[0] ? m_row->text[0] : "";
    // The first sub-line decides between the stacked and the single-line form: a row with only its
    // second sub-line filled is drawn as a single line. Once stacked, empty sub-lines are skipped
    // and leave no gap.
    if (m_row->subLine[0] && m_row->subLine[0][0]) {
        const char* lines[1 + kUilistSubLines] = {main};
        int n = 1;
        for (int i = 0; i < kUilistSubLines; ++i)
            if (m_row->subLine[i] && m_row->subLine[i][0]) lines[n++] = m_row->subLine[i];
        // The row is shared evenly between the lines. A 50 pixel row with a main text and two
        // sub-lines gives bands of 16, and the 2 pixels left over stay at the bottom.
        const int band = (r.bottom - r.top) / n;
        for (int i = 0; i < n; ++i) {
            RECT b{r.left, r.top + i * band, r.right, r.top + (i + 1) * band};
            if (i == 0) {
                xdc->SetFontSize(m_fontSize);
                xdc->DrawText(lines[0], -1, &b, a, 0);
            } else {
                xdc->SetFontSize(m_subFontSize);
                xdc->SetTextColor(m_subText[state]);
                xdc->DrawText(lines[i], -1, &b, a, 0);
            }
        }
        // The drawing context is shared with whatever is painted next, so the sub-line size must
        // not stay set.
        xdc->SetFontSize(m_fontSize);
        return;
    }
    if (m_flags & UIBASE_STUB) return;
    // A text containing "++" goes to drawLines rather than to one DrawText call; the stacked form
    // above returns before this test, so there the mark gets no such treatment.
    if (strstr(main, "++")) {
        drawLines(xdc, &r, m_lineGap, &a, state, m_outlineMode != 0);
        return;
    }
    xdc->DrawText(main, -1, &r, a, 0);
}

// ---- life ----

UILIST::UILIST() : m_rows(static_cast<int>(sizeof(UILIST_ROW)), 20) {}

// The marks are cleared first, so that each notify or step still on the stack learns that the list
// is gone and touches no member. ClearRows must come before the pieces and the pointer table go,
// because it ends in Bind, which writes to both.
UILIST::~UILIST() {
    killRepeat();
    for (AliveMark* m = m_alive; m; m = m->outer) m->alive = false;
    ClearRows();
    deletePieces();
    free(m_rowPtrs);
    m_rowPtrs = nullptr;
}

void UILIST::Init(UI_VW* owner, int id, int group, int pageSelect) {
    UICC::Init(owner, id, group);
    m_pageSelect = pageSelect;
}

// The list casts its controls to UILISTITEM without a check, so this factory must make nothing
// else. Only single items are supported; another count, or failed memory, gives null.
UIBTN* UILIST::NewItems(int n) { return n == 1 ? new (std::nothrow) UILISTITEM() : nullptr; }

// Takes down the controls, the bar pieces and the pointer table, but not the stored rows: m_rows
// keeps its content, and a later Create shows it again.
void UILIST::DestroyRows() {
    killRepeat();
    deletePieces();
    free(m_rowPtrs);
    m_rowPtrs = nullptr;
    m_visible = 0;
    UICC::DeleteAll();
    UICC::Destroy();
}

// Builds n row controls with consecutive ids from kUilistFirstRowId; the selection arithmetic
// depends on that order. A negative n counts as 0. The result is 0 only when the pointer table
// cannot be allocated. Stored rows survive, and the next Bind fills the new controls.
int UILIST::Create(int n, int left, int top, int width, int rowHeight, int /*ignored*/, int captionMargin) {
    killRepeat();
    UICC::DeleteAll();
    deletePieces();
    m_version = 1;
    if (n < 0) n = 0;
    if (n != m_visible || !m_rowPtrs) {
        free(m_rowPtrs);
        // Bind writes one entry beyond the page, the row that follows it, and StepDown reads that
        // entry to see whether it can scroll. With 8 controls, entries 0 to 7 are the page and 8
        // is the look-ahead. The zero fill makes it read as no row before the first Bind.
        m_rowPtrs = static_cast<UILIST_ROW**>(calloc(static_cast<size_t>(n) + 2, sizeof(UILIST_ROW*)));
        m_visible = 0;
        if (!m_rowPtrs) return 0;
        m_visible = n;
    }
    const int rowsLeft = left + m_padding[1];
    int right = left + width - m_padding[0];
    int rowsRight = right;
    // Only in mode 1 do the rows stop short of the bar: with right 240, gap 2 and bar width 18
    // they end at 220. In the other modes the bar lies over the rows, which is why PaintDirty
    // treats the modes differently.
    if (m_barMode == 1) rowsRight = right - m_barGap - m_barWidth;
    const int alignFlags = UIBASE_VISIBLE | UIBASE_ENABLED;
    for (int i = 0; i < n; ++i) {
        const int y = top + i * rowHeight;
        const int index = AddItemAt(kUilistFirstRowId + i, 0, alignFlags, rowsLeft, y, rowsRight - rowsLeft,
                                    rowHeight, nullptr, 2);
        if (UIBTN* c = GetItem(index)) {
            static const COLORREF kZero[4] = {0, 0, 0, 0};
            // New controls start with all-zero text colours, so the row styling methods have to be
            // called after each Create.
            c->SetTextColors(kZero, nullptr);
            c->SetCaptionLayout(0x24, captionMargin, 4);
        }
    }
    const int rowsBottom = top + n * rowHeight;
    // The right edge includes the bar, not just the rows: CreateSpaced places its bar by it, and
    // PaintDirty flushes rows and bar as one rectangle.
    m_rowsRect = RECT{rowsLeft, top, right, rowsBottom};

    // The bar keeps its fixed height whatever the rows' height.
    int barTop = top - 9, barBottom = top + 155, barRight = right;
    // The bar is inset from the rows' area here, and the right padding counts once more: with
    // width 300, left 0 and padding 10, right is 290 and the bar ends at 280.
    if (m_barMode == 2) {
        barRight = right - m_padding[0];
        barTop = top + m_padding[2];
        barBottom = rowsBottom - m_padding[3];
    }
    if (m_barWidth != 0) makeBar(barRight - m_barWidth, barTop, barRight, barBottom);
    // The strip sits directly under the rows. With rowsLeft 0, right 200 and bar width 20, the
    // left button takes 0 to 20, the thumb 20 to 160, the right button 160 to 180 and the corner
    // 180 to 200.
    if (m_horizontalBar && m_barWidth > 0) {
        const int bw = m_barWidth;
        const int y = rowsBottom;
        auto piece = [&](UIBTN* b, int id, int l, int r) {
            RECT rc{l, y, r, y + bw};
            b->Create(m_owner, id, alignFlags, &rc, m_pieceFontSize, 0, 0);
            b->SetContainer(this);
        };
        m_left = new (std::nothrow) UIBTN();
        m_corner = new (std::nothrow) UIBTN();
        m_right = new (std::nothrow) UIBTN();
        m_hthumb = new (std::nothrow) UILIST_SCROLL_POS(this, 1);
        if (m_left) piece(m_left, UI_SCROLL_LEFT_ID, rowsLeft, rowsLeft + bw);
        if (m_corner) {
            piece(m_corner, UI_SCROLL_CORNER_ID, right - bw, right);
            // The corner only fills the square beside the right button; OnLButtonDown does not
            // test it.
            m_corner->SetFlag(UIBASE_ENABLED, 0);
        }
        if (m_right) piece(m_right, UI_SCROLL_RIGHT_ID, right - 2 * bw, right - bw);
        if (m_hthumb) piece(m_hthumb, UI_SCROLL_HTHUMB_ID, rowsLeft + bw, right - 2 * bw);
    }
    // The controls and the indicator are new objects, so the paint callback and thumb width set
    // earlier are applied again from the saved values.
    if (m_rowPaint)
        for (int i = 0; i < m_count; ++i) m_items[i]->SetPaintCallback(m_rowPaint);
    if (m_indicator) m_indicator->SetThumbWidth(m_thumbWidthValue);
    return 1;
}

// Lets Create lay the rows edge to edge, then moves each to its spaced place. With top 10, height
// 30 and gap 4, rows start at 10, 44 and 78.
int UILIST::CreateSpaced(int n, int left, int top, int width, int rowHeight, int rowGap, int captionMargin,
                         int barInset) {
    if (!Create(n, left, top, width, rowHeight, 0, captionMargin)) return 0;
    for (int i = 0; i < m_count; ++i) {
        RECT r = m_items[i]->GetRect();
        const int y = top + i * (rowHeight + rowGap);
        r.bottom = y + rowHeight;
        r.top = y;
        m_items[i]->SetRect(r);
    }
    // No gap follows the last row: three rows of 30 with gap 4 from top 10 end at 10 + 3 * 34 - 4
    // = 108.
    const int bottom = n > 0 ? top + n * (rowHeight + rowGap) - rowGap : top;
    m_rowsRect.bottom = bottom;
    // Create sized its bar without knowing the gaps, so the bar is built again for the final
    // height, shortened by barInset at both ends.
    if (m_barWidth != 0) {
        const int right = m_rowsRect.right;
        deletePieces();
        makeBar(right - m_barWidth, top + barInset, right, bottom - barInset);
        if (m_indicator) m_indicator->SetThumbWidth(m_thumbWidthValue);
    }
    return 1;
}

// Puts the buttons at the two ends and gives the indicator what is left: from 100 to 300 with
// buttons of 20, it gets 120 to 280. A button with height 0, or one that could not be allocated,
// stays null and leaves its space to the indicator; users of these pointers check for null.
void UILIST::makeBar(int left, int top, int right, int bottom) {
    const int flags = UIBASE_VISIBLE | UIBASE_ENABLED;
    int indTop = top, indBottom = bottom;
    if (m_upHeight > 0 && (m_up = new (std::nothrow) UIBTN())) {
        RECT r{left, top, right, top + m_upHeight};
        m_up->Create(m_owner, UI_SCROLL_UP_ID, flags, &r, m_pieceFontSize, 0, 0);
        m_up->SetContainer(this);
        indTop = r.bottom;
    }
    if (m_downHeight > 0 && (m_down = new (std::nothrow) UIBTN())) {
        RECT r{left, bottom - m_downHeight, right, bottom};
        m_down->Create(m_owner, UI_SCROLL_DOWN_ID, flags, &r, m_pieceFontSize, 0, 0);
        m_down->SetContainer(this);
        indBottom = r.top;
    }
    if ((m_indicator = new (std::nothrow) UILIST_SCROLL_POS(this, 0))) {
        RECT r{left, indTop, right, indBottom};
        m_indicator->Create(m_owner, UI_SCROLL_POS_ID, flags, &r, m_pieceFontSize, 0, 0);
        m_indicator->SetContainer(this);
        const COLORREF black[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
        m_indicator->SetTextColors(black, nullptr);
        m_indicator->SetCaptionLayout(0x5, 0, 0);
    }
}

// ---- row styling ----

void UILIST::SetRowTextColors(const COLORREF* text, const COLORREF* shadow, int fontSize) {
    // Reaches only the controls that exist now. A font size of 0 or less keeps the present size.
    for (int i = 0; i < m_count; ++i) {
        m_items[i]->SetTextColors(text, shadow);
        if (fontSize > 0) m_items[i]->SetFontSize(fontSize, 0);
    }
}

void UILIST::SetRowSubTextColors(const COLORREF* colors, int fontSize) {
    for (int i = 0; i < m_count; ++i) {
        m_items[i]->SetSubTextColors(colors);
        // Slot 1 is the sub-line size; slot 0 is the main text, the size Bind measures with.
        if (fontSize > 0) m_items[i]->SetFontSize(fontSize, 1);
    }
}

void UILIST::SetRowCaptionOffset(int x, int y) {
    for (int i = 0; i < m_count; ++i) m_items[i]->SetCaptionOffset(x, y);
}

void UILIST::SetRowImages(XBMP* image, XBMP* pressed, int x, int y) {
    // One entry per button state: states 1 and 2 show the pressed image, 0 and 3 the plain one.
    UIBTN_STATE_ENTRY table[4] = {
        {image, 0, 0, 1, x, y}, {pressed, 0, 0, 1, x, y}, {pressed, 0, 0, 1, x, y}, {image, 0, 0, 1, x, y}};
    for (int i = 0; i < m_count; ++i) m_items[i]->SetStateTable(table);
}

namespace {

// Sides whose flag is set join a neighbour: width 0 (4 left, 1 top, 8 right, 2 bottom).
void ApplySides(UIBTN* c, int flags, int l, int t, int r, int b) {
    c->SetBorderWidths(flags & 4 ? 0 : l, flags & 1 ? 0 : t, flags & 8 ? 0 : r, flags & 2 ? 0 : b);
}

}  // namespace

// The three style methods together draw one frame round the rows: outer edges use outer(width),
// edges between rows the plain width. Without row separation, the first row drops its bottom edge,
// the middle rows both top and bottom, and the last row its top, so neighbours share no line.
void UILIST::StyleFirstRow(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width,
                           int shapeFlags) {
    UIBTN* c = GetItem(0);
    if (!c) return;
    const int e = outer(width);
    // With no bar, or with the bar beside the rows, the right edge takes the plain width; where
    // the bar lies over the rows it counts as an outer edge.
    const int r = (m_barMode == 1 || m_barWidth == 0) ? width : e;
    int sides = shapeFlags > 0 ? shapeFlags : 0;
    if (!m_rowSeparation) sides |= 0x2;
    // 0xD is 8 + 4 + 1: right, left and top vanish, leaving the bottom edge to the separation
    // setting.
    if (width <= 0) sides |= 0xD;
    c->SetStateColors(fill, border);
    if (radiusA || radiusB) c->SetCornerRadii(radiusA, radiusB, 0, 0);
    ApplySides(c, sides, e, e, r, width);
    if (shapeFlags > 0) c->SetShapeFlags(static_cast<uint8_t>(shapeFlags));
}

void UILIST::StyleMiddleRows(const COLORREF* fill, const COLORREF* border, int width, int shapeFlags) {
    const int e = outer(width);
    const int r = (m_barMode == 1 || m_barWidth == 0) ? width : e;
    int sides = shapeFlags > 0 ? shapeFlags : 0;
    if (!m_rowSeparation) sides |= 0x3;
    // Skips the first and last control, so a list of two rows or fewer has nothing to style here.
    for (int i = 1; i < m_count - 1; ++i) {
        UIBTN* c = m_items[i];
        c->SetStateColors(fill, border);
        ApplySides(c, sides, e, width, r, width);
        if (shapeFlags > 0) c->SetShapeFlags(static_cast<uint8_t>(shapeFlags));
    }
}

void UILIST::StyleLastRow(const COLORREF* fill, const COLORREF* border, int radiusA, int radiusB, int width,
                          int flags) {
    // With a single control this is the one StyleFirstRow styled, and whichever method runs later
    // wins.
    UIBTN* c = GetItem(m_count - 1);
    if (!c) return;
    const int e = outer(width);
    const int r = (m_barMode == 1 || m_barWidth == 0) ? width : e;
    // The horizontal strip continues below the last row, so its bottom edge is then not an outer
    // edge.
    const int b = m_horizontalBar ? width : e;
    int sides = flags > 0 ? flags : 0;
    if (!m_rowSeparation) sides |= 0x1;
    c->SetStateColors(fill, border);
    if (radiusA || radiusB) c->SetCornerRadii(0, 0, radiusB, radiusA);
    ApplySides(c, sides, e, width, r, b);
}

// ---- rows ----

UILIST_ROW* UILIST::rowAt(int index) const {
    // The bounds check behind the row getters and setters: they pass any index, including the -1
    // of an empty selection, and treat null as no such row.
    if (index < 0 || index >= m_rows.getCount()) return nullptr;
    return static_cast<UILIST_ROW*>(m_rows.itemAt(index));
}

const UILIST_ROW* UILIST::GetRow(int index) const { return rowAt(index); }

// The pointers are cleared as they are freed, so a second call on the same row does no harm.
void UILIST::freeRowTexts(UILIST_ROW* row) {
    for (char*& t : row->text) {
        free(t);
        t = nullptr;
    }
    for (char*& t : row->subLine) {
        free(t);
        t = nullptr;
    }
}

// Builds a row that owns copies of its texts. Returns 0, -1 when a required text is null, or -2
// when memory runs out; after a failure nothing stays allocated. In sub-line mode only texts[0] is
// required, and the ones after it become sub-lines.
int UILIST::makeRow(UILIST_ROW* row, intptr_t key, const char* const texts[6], int subLineMode) {
    // The zeroed row lets freeRowTexts clean up after a copy fails half way, because the texts not
    // yet copied are null.
    memset(row, 0, sizeof *row);
    row->key = key;
    if (subLineMode) {
        if (!texts[0]) return -1;
        if (!(row->text[0] = CopyRowText(texts[0]))) return -2;
        for (int i = 0; i < kUilistSubLines; ++i) {
            if (!texts[1 + i]) continue;
            if (!(row->subLine[i] = CopyRowText(texts[1 + i]))) {
                freeRowTexts(row);
                return -2;
            }
        }
        return 0;
    }
    // Checked for every column before the first copy, so a missing text leaves nothing to undo.
    // The array has six entries, so m_columns must not exceed 6.
    for (int i = 0; i < m_columns; ++i)
        if (!texts[i]) return -1;
    for (int i = 0; i < m_columns; ++i) {
        if (!(row->text[i] = CopyRowText(texts[i]))) {
            freeRowTexts(row);
            return -2;
        }
    }
    return 0;
}

// Returns the new row count, or a negative code: -1 and -2 from makeRow, -3 when the pool has no
// room. The controls do not change until the next Bind.
int UILIST::AddRow(intptr_t key, const char* t0, const char* t1, const char* t2, const char* t3, const char* t4,
                   const char* t5, int subLineMode) {
    const char* texts[6] = {t0, t1, t2, t3, t4, t5};
    UILIST_ROW row;
    const int made = makeRow(&row, key, texts, subLineMode);
    if (made < 0) return made;
    if (!m_rows.addTail(&row)) {
        freeRowTexts(&row);
        return -3;
    }
    m_version = 1;
    return m_rows.getCount();
}

int UILIST::InsertRow(int index, intptr_t key, const char* t0, const char* t1, const char* t2, const char* t3,
                      const char* t4, const char* t5) {
    const char* texts[6] = {t0, t1, t2, t3, t4, t5};
    // An index equal to the count is valid and appends. m_top stays put, so inserting above the
    // page shifts the visible rows down by one.
    if (index < 0 || index > m_rows.getCount()) return -1;
    UILIST_ROW row;
    const int made = makeRow(&row, key, texts, 0);
    if (made < 0) return made;
    PoolNode* node = nullptr;
    if (index < m_rows.getCount()) node = m_rows.newBefore(m_rows.nodeAt(index));
    else node = m_rows.newTail();   // at the end: appended, where the index points (not first)
    if (!node) {
        freeRowTexts(&row);
        return -3;
    }
    memcpy(node->item(), &row, sizeof row);
    m_version = 1;
    return m_rows.getCount();
}

// On a scrolled list the page may be left short and the pressed control keeps its
// place, so it then shows the row that moved up into it; no caller deletes rows, and
// the paging from such a short page (top 7 of 10) is what the lists are known to do.
int UILIST::DeleteRow(int index) {
    UILIST_ROW* row = rowAt(index);
    if (!row) return 0;
    // Read before the removal, because GetSelectedRow checks its result against the row count.
    const int selected = GetSelectedRow();
    // No control keeps pointing into the row that goes.
    for (int i = 0; i < m_count; ++i) {
        auto* item = static_cast<UILISTITEM*>(m_items[i]);
        if (item->GetRow() == row) {
            item->SetRow(nullptr);
            item->SetBorrowedCaption(nullptr);
        }
    }
    freeRowTexts(row);
    m_rows.removeItem(row);
    m_version = 1;
    // A row below the page changes nothing on it except perhaps the look-ahead entry, which Bind
    // refreshes; the selection needs no care.
    if (index >= m_top + m_visible) {
        Bind();
        return 1;
    }
    const int count = m_rows.getCount();
    // Removing the last row moves the page back by one to keep it full: with 10 rows, 4 visible
    // and top 6, deleting row 9 leaves top 5 showing rows 5 to 8.
    if (index >= count && m_top > 0) --m_top;
    if (count == 0) {
        clearPressed();
    } else if (selected >= count) {
        Bind();
        SelectRow(count - 1);
    }
    m_version = 1;
    Bind();
    return 1;
}

void UILIST::ClearRows() {
    for (PoolNode* n = m_rows.head(); n && n != m_rows.end(); n = n->getNext())
        freeRowTexts(static_cast<UILIST_ROW*>(n->item()));
    // The controls lose their borrowed captions before the texts go.
    for (int i = 0; i < m_count; ++i) {
        auto* item = static_cast<UILISTITEM*>(m_items[i]);
        item->SetRow(nullptr);
        item->SetBorrowedCaption(nullptr);
    }
    m_rows.removeAll();
    // A cleared list keeps no selection: after a refill the pressed control would
    // stand for a row nobody chose.
    clearPressed();
    // Binding at once over the empty pool sets the pointer table to null and disables the row
    // controls.
    m_version = 1;
    m_top = 0;
    Bind();
}

void UILIST::SetTotalCount(int n) {
    m_totalOverride = n;
    // Rounded up without adding first, so that a total near the int limit still fits.
    m_pageCount = m_visible > 0 && n > 0 ? n / m_visible + (n % m_visible != 0) : 0;
}

UILISTITEM* UILIST::GetRowItem(int visibleIndex) const {
    return static_cast<UILISTITEM*>(GetItem(visibleIndex));
}

UILISTITEM* UILIST::selectedItem() const { return static_cast<UILISTITEM*>(GetPressed()); }

// Works the row out from the pressed control: with m_top 12 and the third control pressed, 12 + 2
// = 14. Changing m_top alone therefore changes the selected row. Returns -1 when nothing is
// pressed or the control has no row under it.
int UILIST::GetSelectedRow() const {
    const UIBTN* p = GetPressed();
    if (!p) return -1;
    const int index = m_top + p->GetId() - kUilistFirstRowId;
    return index >= 0 && index < m_rows.getCount() ? index : -1;
}

intptr_t UILIST::GetSelectedRowKey() const { return GetRowKey(GetSelectedRow()); }

intptr_t UILIST::GetRowKey(int index) const {
    const UILIST_ROW* r = rowAt(index);
    // The answer for no row is -1, so a row stored with the key -1 cannot be told apart from it.
    return r ? r->key : -1;
}

int UILIST::GetSelectedRowText(char* buffer, int size) const {
    const UILIST_ROW* r = rowAt(GetSelectedRow());
    // On failure the buffer is left as it was, unlike in GetRowSubLine, which empties it before
    // looking for the row.
    if (!r || !buffer || size <= 0) return 0;
    CopyCaptionCut(buffer, size, r->text[0]);
    return 1;
}

int UILIST::GetSelectedRowSubLine(char* buffer, int size, int subLine) const {
    const int row = GetSelectedRow();
    if (row < 0) return 0;
    return GetRowSubLine(row, buffer, size, subLine);
}

int UILIST::GetRowSubLine(int row, char* buffer, int size, int subLine) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    const UILIST_ROW* r = rowAt(row);
    if (!r || subLine < 0 || subLine >= kUilistSubLines) return 0;
    CopyCaptionCut(buffer, size, r->subLine[subLine]);
    return 1;
}

// The order matters: the control borrows the text pointer, so it is moved to the new copy before
// the old text is freed. Copying first also keeps the old text when memory runs out.
int UILIST::SetSelectedRowText(const char* text) {
    UILIST_ROW* r = rowAt(GetSelectedRow());
    if (!r || !text) return 0;
    char* copy = CopyRowText(text);
    if (!copy) return 0;
    UILISTITEM* item = selectedItem();
    if (item && item->GetRow() == r) item->SetBorrowedCaption(copy);
    free(r->text[0]);
    r->text[0] = copy;
    return 1;
}

int UILIST::SetRowKey(int row, intptr_t key) {
    UILIST_ROW* r = rowAt(row);
    if (!r) return 0;
    r->key = key;
    return 1;
}

int UILIST::SetRowWord(int row, intptr_t value) {
    UILIST_ROW* r = rowAt(row);
    if (!r) return 0;
    r->word[0] = value;
    return 1;
}

int UILIST::FindRow(const char* text) const {
    if (!text) return -1;
    // A row keeps its text cut as AddRow cut it: the text looked for is cut the same way.
    char cut[kUilistRowTextSize];
    CopyCaptionCut(cut, sizeof cut, text);
    int i = 0;
    // Rows are searched from the top, so of several with equal texts the first is found. Rows
    // without a main text never match.
    for (PoolNode* n = m_rows.head(); n && n != m_rows.end(); n = n->getNext(), ++i) {
        const UILIST_ROW* r = static_cast<const UILIST_ROW*>(n->item());
        if (r->text[0] && strcmp(r->text[0], cut) == 0) return i;
    }
    return -1;
}

// Finds a row by its address, not its content, so equal rows are not confused. sortRows depends on
// this, and with it on the sort leaving each row at its address.
int UILIST::indexOfRow(const UILIST_ROW* row) const {
    int i = 0;
    for (PoolNode* n = m_rows.head(); row && n && n != m_rows.end(); n = n->getNext(), ++i)
        if (n->item() == row) return i;
    return -1;
}

void UILIST::pressControl(int id) {
    SelectById(id);
}

// Presses the control for row i, scrolling only if the row is off the page. A negative index
// clears the selection. In page mode m_top goes to the start of the page that holds the row;
// otherwise the row moves to the top, or the list to its end.
void UILIST::SelectRow(int i) {
    const int r = m_rows.getCount();
    if (r == 0) {
        if (i < 0) clearPressed();   // an empty list keeps no selection either
        return;
    }
    // Past the last row there is no row to press: a control left empty on a short page
    // would come up selected once a row is added under it.
    if (i >= r) {
        clearPressed();
        UpdateScrollPos();
        return;
    }
    const int v = m_visible;
    const int oldTop = m_top;
    if (m_pageSelect) {
        if (i < 0 || v == 0) {
            clearPressed();
            UpdateScrollPos();
            return;
        }
        // With 20 rows and 8 visible, row 10 gives top 8. Row 17 falls on the last page, whose top
        // is pulled back from 16 to 12 to fill it, and control 17 - 12 = 5 is pressed.
        m_top = v * (i / v);
        if (v * (i / v + 1) >= r) m_top = r - v;
        if (m_top < 0) m_top = 0;
        if (m_top != oldTop) m_version = 1;
        Bind();
        pressControl(kUilistFirstRowId + i - m_top);
        UpdateScrollPos();
        return;
    }
    if (i >= m_top && i < m_top + v) {
        pressControl(kUilistFirstRowId + i - m_top);
    } else if (i < 0) {
        clearPressed();
    } else if (i > r - v) {
        // A row too near the end to stand at the top: with 20 rows and 8 visible, row 15 gives top
        // 12 and control 3. The limit at 0 covers lists shorter than a page.
        m_top = r - v < 0 ? 0 : r - v;
        pressControl(kUilistFirstRowId + i - m_top);
    } else {
        m_top = i;
        pressControl(kUilistFirstRowId);
    }
    if (m_top != oldTop) {
        m_version = 1;
        Bind();
    }
    UpdateScrollPos();
}

void UILIST::SelectRowByText(const char* text) {
    const int i = FindRow(text);
    // An unknown text leaves the selection alone; passing -1 on to SelectRow would clear it.
    if (i >= 0 && i < m_rows.getCount()) SelectRow(i);
}

int UILIST::GetRowRect(int visibleIndex, RECT* out) const { return GetItemRect(visibleIndex, out); }

int UILIST::GetSelectedRowRect(RECT* out) const {
    const UIBTN* p = GetPressed();
    if (!p || !out) return 0;
    *out = p->GetRect();
    return 1;
}

void UILIST::SetRowPaintCallback(UIBTN_PAINT_CALLBACK callback) {
    // Kept as well as applied, so that Create can give it to the controls it makes later.
    m_rowPaint = callback;
    for (int i = 0; i < m_count; ++i) m_items[i]->SetPaintCallback(callback);
}

void UILIST::ShowScrollPos(int on) {
    if (m_indicator) m_indicator->SetShowText(on);
    // Hiding the position also drops the total set by SetTotalCount, so it has to be set again
    // after the text is shown.
    if (!on) m_totalOverride = 0;
}

void UILIST::UpdateScrollPos() {
    if (!m_indicator || !m_indicator->GetShowText()) return;
    const int selected = GetSelectedRow();
    // Shown counting from 1: the selected row, or the top row when none is selected. With row 4
    // selected and a total of 20 the text becomes "5++/++20".
    const int a = selected >= 0 ? selected + 1 : m_top + 1;
    char text[128];
    snprintf(text, sizeof text, "%d++/++%d", a, totalForPosition());
    const char* now = m_indicator->GetCaption();
    if (!now || strcmp(now, text) != 0) m_indicator->SetCaption(text);
}

// The rows move, the pressed control stays: the selection is taken again where its
// row went, so that it does not stand for the row that moved into its place.
void UILIST::sortRows(PoolCompareFn compare) {
    // The row's address is held across the sort, since its index is about to change. With nothing
    // selected, the new order waits for the next Bind.
    const UILIST_ROW* selected = rowAt(GetSelectedRow());
    m_rows.sort(compare);
    m_version = 1;
    if (selected) SelectRow(indexOfRow(selected));
}

void UILIST::SortByColumn(int descending, int column) {
    g_sortColumn = column;
    g_sortDescending = descending;
    sortRows(CompareColumn);
}

void UILIST::SortByKeyField(int descending, UILIST_KEY_FIELD field) {
    if (!field) return;
    g_sortField = field;
    g_sortDescending = descending;
    sortRows(CompareKeyField);
}

void UILIST::SortWith(UILIST_COMPARE compare) {
    if (!compare) return;
    g_sortCompare = compare;
    sortRows(CompareWith);
}

// ---- binding ----

void UILIST::Bind() {
    // The flag makes repeated calls cheap, so callers bind freely before painting or stepping. A
    // change to the rows or m_top that forgets to set it leaves the controls on the old rows.
    if (!m_version) return;
    m_version = 0;
    int widest = 0;
    CPoolListIter it(&m_rows);
    UILIST_ROW* row = static_cast<UILIST_ROW*>(it.first());
    // Walks the pool from its head to the top row. If m_top lies past the end, row becomes null
    // and the whole page is bound empty.
    for (int skip = 0; row && skip < m_top; ++skip) row = it.next() ? static_cast<UILIST_ROW*>(it.getItem()) : nullptr;
    int bound = 0;
    XDC* measure = m_horizontalBar ? GetScreenXDC() : nullptr;
    for (int i = 0; i < m_visible; ++i) {
        if (m_rowPtrs) m_rowPtrs[i] = row;
        auto* item = GetRowItem(i);
        if (item) {
            // The caption is set only when the row changes, so code that replaces the text of a
            // bound row must update the control itself, as SetSelectedRowText does.
            if (item->GetRow() != row) {
                item->SetRow(row);
                item->SetBorrowedCaption(row ? row->text[0] : nullptr);
            }
            item->SetFlag(UIBASE_ENABLED, row ? 1 : 0);
            if (row && measure && row->text[0]) {
                measure->SetFontSize(item->GetFontSize(0));
                const int w = measure->MeasureText(row->text[0]).width;
                if (w > widest) widest = w;
            }
        }
        if (row) ++bound;
        row = row && it.next() ? static_cast<UILIST_ROW*>(it.getItem()) : nullptr;
    }
    // The row after the page, or null at the end of the list.
    if (m_rowPtrs) m_rowPtrs[m_visible] = row;

    int position = -1;
    const int d = totalForPosition();
    const int n = m_visible;
    // Percent scrolled, -1 when everything fits. With 8 full controls, top 6 and a total of 20, it
    // is 6 * 100 / 12 = 50; at top 12 it is 100. The n < d test also keeps the divisor above zero.
    if (bound > 0 && n < d) position = (m_top + bound - 1 - n + 1) * 100 / (d - n);
    if (position != m_position) {
        m_position = position;
        if (m_indicator) m_indicator->SetFlag(UIBASE_DIRTY, 1);
    }
    if (m_horizontalBar) {
        const int width = m_rowsRect.right - m_rowsRect.left;
        // Negative when the widest text does not fit: 240 - 2 - 18 - 300 = -80 means 80 pixels are
        // hidden. Only the rows on the page are measured, so the value changes as the list
        // scrolls.
        const int overflow = width - m_barGap - m_barWidth - widest;
        m_horizontalOverflow = overflow < 0 ? overflow : 0;
        // Each real rebind puts the text back at its left edge, because the old offset may not
        // suit the new width.
        m_hOffset = m_hMax = m_hRightMargin = 0;
        if (m_hthumb) m_hthumb->SetFlag(UIBASE_DIRTY, 1);
    }
}

// ---- telling the owner ----

bool UILIST::notify(int code) {
    // Sends a code to the owner and returns whether the caller may go on. False means that the
    // list was destroyed, or that the owner died or closed during the call; the caller must then
    // return without touching a member. Without a live owner nothing is sent and the answer is
    // true.
    UI_VW* owner = m_owner;
    if (!owner || !UI_IsLiveView(owner)) return true;
    // The mark lives on the stack and links to the one outside it, so nested notifications each
    // have their own and the destructor can reach them all.
    AliveMark mark{true, m_alive};
    m_alive = &mark;
    // An owner that was not open before the call is not held to be lost for still being closed
    // after it.
    const bool wasOpen = owner->IsOpen();
    bool ownerAlive;
    {
        UI_ViewCallScope scope(owner);
        owner->OnCommand(m_id, code, this);
        ownerAlive = scope.Alive() && (!wasOpen || owner->IsOpen());
    }
    // Nothing is unlinked here: m_alive was part of the destroyed list.
    if (!mark.alive) return false;
    m_alive = mark.outer;
    return ownerAlive;
}

// Paints after a scroll and tells the owner, if it asked for that and the pressed control is
// shown. UI_NOTIFY_SCROLLED goes out before painting, so changes the owner makes to the rows are
// already in the picture; the direction code follows afterwards.
void UILIST::afterMove(int code) {
    if (m_invalidateAll) {
        InvalidateScreen(nullptr);
    } else {
        UILISTITEM* sel = selectedItem();
        if (m_notifyOnScroll && m_active && Shown(sel) && !notify(UI_NOTIFY_SCROLLED)) return;
        PaintDirty();
    }
    if (m_notifyOnScroll && m_active && Shown(selectedItem())) notify(code);
}

// ---- moves ----

// Nothing pressed yet: a step presses the first row, when it holds one.
int UILIST::pressFirstRow() {
    // No code is sent for this first press, though it returns 1 as a completed step does.
    UILISTITEM* first = GetRowItem(0);
    if (!first || !first->GetRow()) return 0;
    pressControl(first->GetId());
    return 1;
}

int UILIST::StepUp() {
    Bind();
    UIBTN* p = GetPressed();
    if (!p) return pressFirstRow();
    const int index = p->GetId() - kUilistFirstRowId;
    // At the first control the press stays where it is and the list moves under it, so the
    // selection still goes up one row. Elsewhere the press moves and the list stays.
    if (index == 0) {
        if (m_top == 0) {
            notify(UI_NOTIFY_TOP_REACHED);
            return 0;
        }
        --m_top;
        m_version = 1;
        // The owner already sees the new selection here, since GetSelectedRow uses m_top. On false
        // the list may be gone, so Bind must not run.
        if (!notify(UI_NOTIFY_STEPPED)) return 1;
        Bind();
        return 1;
    }
    pressControl(p->GetId() - 1);
    notify(UI_NOTIFY_STEPPED);
    return 1;
}

int UILIST::StepDown() {
    Bind();
    UIBTN* p = GetPressed();
    if (!p) return pressFirstRow();
    const int index = p->GetId() - kUilistFirstRowId;
    if (index == m_visible - 1) {
        Bind();
        // The look-ahead entry says whether a row follows the page; without one the owner hears
        // that the end is reached.
        if (m_rowPtrs && m_rowPtrs[m_visible]) {
            ++m_top;
            m_version = 1;
            if (!notify(UI_NOTIFY_STEPPED)) return 1;
            Bind();
            return 1;
        }
        notify(UI_NOTIFY_END_REACHED);
        return 0;
    }
    UILISTITEM* next = GetRowItem(index + 1);
    // On a page that is not full the next control may have no row; the step then stops without
    // telling the owner.
    if (next && next->GetRow()) {
        pressControl(next->GetId());
        notify(UI_NOTIFY_STEPPED);
        return 1;
    }
    return 0;
}

int UILIST::PageUp(int rebind) {
    const int old = m_top;
    // With overlap, 8 visible rows move by 7, so one row of the old page stays in sight.
    const int step = m_pageOverlap ? m_visible - 1 : m_visible;
    m_top -= step;
    if (m_top < 0) m_top = 0;
    if (m_top == old) return 0;
    m_version = 1;
    // With rebind 0 the controls keep their old rows while m_version stays set; thumbPage uses
    // this to cross many pages and bind once.
    if (rebind) Bind();
    if (!notify(UI_NOTIFY_PAGED)) return 1;
    UpdateScrollPos();
    return 1;
}

// Moves a page down, stopping where the last page is full: with 20 rows, 8 visible and top 8, the
// step to 16 is cut to 12 and counts as the end. UI_NOTIFY_END_REACHED is sent even if nothing
// moved, which gives the owner its chance to append rows.
int UILIST::PageDown(int rebind) {
    const int old = m_top;
    const int step = m_pageOverlap ? m_visible - 1 : m_visible;
    int count = m_rows.getCount();
    bool end = false;
    m_top += step;
    if (m_top >= count - m_visible) {
        m_top = count - m_visible;
        end = true;
    }
    // A list shorter than a page gives a negative top above.
    if (m_top < 0) m_top = 0;
    const bool changed = m_top != old;
    if (changed) {
        m_version = 1;
        if (rebind) Bind();
        if (!notify(UI_NOTIFY_PAGED)) return 1;
        UpdateScrollPos();
    }
    if (end) {
        if (!notify(UI_NOTIFY_END_REACHED)) return changed;
        UpdateScrollPos();
        count = m_rows.getCount();
        // The owner may have loaded more rows on hearing of the end.
        if (old + step < count) {
            int top = old + step;
            if (top > count - m_visible) top = count - m_visible;
            if (top < 0) top = 0;
            if (top != m_top) {
                m_top = top;
                m_version = 1;
                if (rebind) Bind();
                if (!notify(UI_NOTIFY_PAGED)) return 1;
                return 1;
            }
        }
    }
    return changed;
}

int UILIST::GetHorizontalPercent() const {
    if (m_hOffset == 0) return 0;
    // The overflow is negative, so this is a positive distance: overflow -80 with margin 0 gives
    // 80, and an offset of -40 reads as 50 percent. The result is cut at 100, since ScrollRight
    // can go past the overflow.
    const int range = m_hRightMargin - m_horizontalOverflow;
    if (range <= 0) return 0;
    const int p = (m_hOffset < 0 ? -m_hOffset : m_hOffset) * 100 / range;
    return p > 100 ? 100 : p;
}

int UILIST::ScrollLeft() {
    // Offsets fall below zero as the text moves left, so scrolling left adds the step and stops at
    // m_hMax.
    int offset = m_hOffset + m_hStep;
    if (offset > m_hMax) offset = m_hMax;
    const bool changed = offset != m_hOffset;
    m_hOffset = offset;
    if (m_hthumb) m_hthumb->SetFlag(UIBASE_DIRTY, 1);
    return changed;
}

int UILIST::ScrollRight() {
    // The limit is tested before the step: with overflow -80 and margin 0, a step is still taken
    // at -110 and refused below it.
    if (m_hOffset < m_horizontalOverflow - m_hRightMargin - 30) return 0;
    m_hOffset -= m_hStep;
    if (m_hthumb) m_hthumb->SetFlag(UIBASE_DIRTY, 1);
    return 1;
}

// ---- autorepeat ----

void UILIST::repeatTick(void* context, unsigned /*id*/) { static_cast<UILIST*>(context)->onRepeat(); }

void UILIST::killRepeat() {
    // Zero means no timer is running, so this may be called at any time.
    if (!m_repeatTimer) return;
    if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->KillTimer(0, m_repeatTimer);
    m_repeatTimer = 0;
}

void UILIST::startRepeat(unsigned ms) {
    killRepeat();
    // The timer holds a plain pointer to the list, so it must be killed before the list goes; the
    // destructor does this first.
    if (plat::ui::Ui* ui = plat::ui::GetUi()) m_repeatTimer = ui->SetCallbackTimer(ms, &UILIST::repeatTick, this);
}

void UILIST::onRepeat() {
    // The timer is stopped during the work and started again at the end, so a slow step cannot
    // pile up ticks.
    killRepeat();
    // A lost release, or a screen that is no longer in front: stop here.
    if (UICC_GetCaptureContainer() != this) return;
    if (m_owner && UI_GetActive() != m_owner) return;
    struct Piece {
        UIBTN* button;
        int kind;
    };
    const Piece pieces[] = {{m_down, 0}, {m_up, 1}, {m_horizontalBar ? m_left : nullptr, 2},
                            {m_horizontalBar ? m_right : nullptr, 3}};
    for (const Piece& piece : pieces) {
        if (!piece.button || !piece.button->HasFlag(UIBASE_PRESSED)) continue;
        PlayKeySound();
        // The step's result says only whether something moved, not whether the list survived its
        // notifications; this mark answers that.
        AliveMark mark{true, m_alive};
        m_alive = &mark;
        int changed = 0;
        switch (piece.kind) {
            case 0: changed = m_pagingMode ? PageDown() : StepDown(); break;
            case 1: changed = m_pagingMode ? PageUp() : StepUp(); break;
            case 2: changed = ScrollLeft(); break;
            default: changed = ScrollRight(); break;
        }
        if (!mark.alive) return;
        m_alive = mark.outer;
        // The owner may have taken the capture away during the step, which ends the repeat.
        if (UICC_GetCaptureContainer() != this) return;
        if (changed) {
            if (m_invalidateAll) InvalidateScreen(nullptr);
            else PaintDirty();
        }
        if (!notify(UI_NOTIFY_ROW_PRESSED)) return;
        if (UICC_GetCaptureContainer() != this) return;
    }
    startRepeat(kUilistRepeatNextMs);
}

// ---- input ----

int UILIST::OnLButtonDown(int x, int y) {
    // Forgets the earlier press, so that a press on the bar cannot later pass for a second click
    // on a row.
    m_previous = nullptr;
    if (!m_active) return 0;
    m_buttonHeld = 0;
    killRepeat();
    if (m_rows.getCount() == 0) return 0;
    // The bar pieces respond only when there are more rows than fit on the page; otherwise a press
    // goes straight to the rows.
    if (m_visible < m_rows.getCount()) {
        UIBTN* buttons[] = {m_up, m_down, m_left, m_right};
        UIBTN* opposite[] = {m_down, m_up, m_right, m_left};
        for (int i = 0; i < 4; ++i) {
            UIBTN* b = buttons[i];
            if (!b || !b->HasFlag(UIBASE_VISIBLE) || !b->Contains(x, y)) continue;
            if (i >= 2 && !m_horizontalBar) continue;
            b->SetFlag(UIBASE_PRESSED, 1);
            if (opposite[i]) opposite[i]->SetFlag(UIBASE_PRESSED, 0);
            UICC_SetCaptureContainer(this);
            m_mouseHeld = 1;
            // The press moves nothing itself. onRepeat steps while the button is held, after a
            // first delay of its own, and OnLButtonUp steps once more on release.
            startRepeat(kUilistRepeatFirstMs);
            PlayKeySound();
            return 1;
        }
        if (m_indicator && m_indicator->HasFlag(UIBASE_VISIBLE) && m_indicator->Contains(x, y)) {
            m_indicator->SetFlag(UIBASE_PRESSED, 1);
            if (m_up) m_up->SetFlag(UIBASE_PRESSED, 0);
            if (m_down) m_down->SetFlag(UIBASE_PRESSED, 0);
            m_dragX = x;
            m_dragY = y;
            m_dragging = 1;
            m_dragTop = m_top;
            UICC_SetCaptureContainer(this);
            m_mouseHeld = 1;
            return 1;
        }
        if (m_horizontalBar && m_hthumb && m_hthumb->Contains(x, y)) {
            m_hthumb->SetFlag(UIBASE_PRESSED, 1);
            if (m_left) m_left->SetFlag(UIBASE_PRESSED, 0);
            if (m_right) m_right->SetFlag(UIBASE_PRESSED, 0);
            UICC_SetCaptureContainer(this);
            m_mouseHeld = 1;
            return 1;
        }
    }
    UIBTN* c = ItemAt(x, y);
    if (!c) return 0;
    // Remembered so that OnLButtonUp can tell a click on the row already selected from a new
    // choice.
    m_previous = GetPressed();
    if (c != m_previous) pressControl(c->GetId());
    m_mouseHeld = 1;
    UICC_SetCaptureContainer(this);
    // Capture and m_mouseHeld are set before this call, because afterwards the list may no longer
    // exist.
    if (!notify(UI_NOTIFY_ROW_PRESSED)) return 1;
    UpdateScrollPos();
    PlayKeySound();
    return 1;
}

void UILIST::drawOverlay() {
    // Each successful prepare needs its ReleaseScreenDC; when it fails, nothing is drawn.
    if (!PrepareScreenDC(nullptr)) return;
    XDC* xdc = GetScreenXDC();
    const int w = GetWindowWidth(), h = GetWindowHeight();
    RECT r{w / 4, h / 4, w * 3 / 4, h * 3 / 4};
    xdc->SetFontSize(50);
    xdc->SetTextColor(0xC8FAFAFA);
    xdc->DrawText("Loading...", -1, &r, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
    RECT f{r.left, r.top, r.right - 1, r.bottom - 1};
    FlushScreenRect(&f);
    ReleaseScreenDC();
}

// Pages towards row t until it is on the page. With 100 rows, 10 visible, no overlap and t 35, the
// top goes 0, 10, 20, 30 and stops, as 35 is below 40. A target already on the page does nothing.
void UILIST::thumbPage(int t, int notifyCodes) {
    if (t >= m_top + m_visible) {
        // Page by page without binding; bind once at the end.
        for (;;) {
            const int before = m_top;
            AliveMark mark{true, m_alive};
            m_alive = &mark;
            PageDown(0);
            if (!mark.alive) return;
            m_alive = mark.outer;
            // At the end of the stored rows the owner has heard of it once; unless it
            // added rows meanwhile, another page would only tell it again.
            if (m_top == before || t < m_top + m_visible || m_top + m_visible >= m_rows.getCount()) break;
        }
        // Set again because the owner may have caused a Bind during the notifications.
        m_version = 1;
        Bind();
        if (notifyCodes) afterMove(UI_NOTIFY_SCROLLED_DOWN);
    } else if (t < m_top) {
        for (;;) {
            const int before = m_top;
            AliveMark mark{true, m_alive};
            m_alive = &mark;
            PageUp(0);
            if (!mark.alive) return;
            m_alive = mark.outer;
            // Stops at the top of the list, where PageUp no longer moves, or once the target is
            // not above the page.
            if (m_top == before || t >= m_top) break;
        }
        m_version = 1;
        Bind();
        if (notifyCodes) afterMove(UI_NOTIFY_SCROLLED_UP);
    }
}

int UILIST::OnLButtonUp(int x, int y) {
    UIBTN* p0 = m_previous;
    m_previous = nullptr;
    // Without the capture this release belongs to a press the list did not take, or one it has
    // since lost.
    if (UICC_GetCaptureContainer() != this) return 0;
    UICC_SetCaptureContainer(nullptr);
    killRepeat();
    m_mouseHeld = 0;

    // Which piece was pressed, and is the point still on it.
    UIBTN* pieces[] = {m_up, m_down, m_indicator, m_horizontalBar ? m_left : nullptr,
                       m_horizontalBar ? m_right : nullptr, m_horizontalBar ? m_hthumb : nullptr};
    // 0 means no piece was pressed, -1 that the release came off the pressed piece, which cancels
    // it, and 1 to 6 name the piece by its place in the array.
    int hit = 0;
    for (int i = 0; i < 6 && hit == 0; ++i) {
        UIBTN* b = pieces[i];
        if (!b || !b->HasFlag(UIBASE_PRESSED)) continue;
        b->SetFlag(UIBASE_PRESSED, 0);
        hit = b->Contains(x, y) ? i + 1 : -1;
    }
    m_dragging = 0;
    switch (hit) {
        case 1: {
            AliveMark mark{true, m_alive};
            m_alive = &mark;
            if (m_pagingMode) PageUp();
            else StepUp();
            if (!mark.alive) return 1;
            m_alive = mark.outer;
            afterMove(UI_NOTIFY_SCROLLED_UP);
            return 1;
        }
        case 2: {
            AliveMark mark{true, m_alive};
            m_alive = &mark;
            if (m_pagingMode) PageDown();
            else StepDown();
            if (!mark.alive) return 1;
            m_alive = mark.outer;
            afterMove(UI_NOTIFY_SCROLLED_DOWN);
            return 1;
        }
        case 3: {
            const RECT& r = m_indicator->GetRect();
            const int height = r.bottom - r.top;
            if (height <= 0) return 1;   // no thumb to page with
            // Turns the height within the bar into a row: 50 pixels down a bar of 200 with a total
            // of 80 gives row 20.
            const int t = static_cast<int>(static_cast<double>(y - r.top) / height * totalForPosition());
            // The total may be larger than the rows stored so far. The text goes up first, since
            // the owner may load rows while thumbPage runs.
            if (t > m_rows.getCount()) drawOverlay();
            thumbPage(t, 1);
            return 1;
        }
        case 4:
            ScrollLeft();
            // The offset applies to the text of all rows, so the whole screen is drawn again.
            InvalidateScreen(nullptr);
            return 1;
        case 5:
            ScrollRight();
            InvalidateScreen(nullptr);
            return 1;
        default:
            break;
    }
    if (hit == -1 || !m_active) return 0;
    UIBTN* p = GetPressed();
    if (!p) return 0;
    UIBTN* c = ItemAt(x, y);
    // The release must be on the row that was pressed; sliding off it cancels the click but leaves
    // the row selected.
    if (c != p) return 0;
    if (m_group) {
        if (m_radio) CheckRadio(c->GetId());
        else ToggleCheck(c->GetId());
    }
    // A click on the row that was already selected activates it; a click that selected it only
    // reports the choice.
    notify(p == p0 ? UI_NOTIFY_ACTIVATED : UI_NOTIFY_CHOSEN);
    return 1;
}

int UILIST::OnThumbMove(int x, int y) {
    // Follows the pointer only while the thumb is pressed and the point is still on it. The result
    // is 0 even when the list has moved.
    if (!m_indicator || !m_indicator->HasFlag(UIBASE_PRESSED) || !m_indicator->Contains(x, y)) return 0;
    if (m_visible >= m_rows.getCount()) return 0;
    const RECT& r = m_indicator->GetRect();
    const int height = r.bottom - r.top;
    if (height <= 0) return 0;
    const int t = static_cast<int>(static_cast<double>(y - r.top) / height * totalForPosition());
    // Without m_notifyOnScroll the rows are bound but afterMove is skipped, so nothing is painted
    // from here.
    thumbPage(t, m_notifyOnScroll);
    return 0;
}

int UILIST::ClickPressed() {
    if (GetSelectedRow() < 0) return 0;
    // Both codes are sent, the second only if the list and its owner outlived the first. The
    // result is 1 whenever a row was selected.
    if (!notify(UI_NOTIFY_ACTIVATED)) return 1;
    notify(UI_NOTIFY_CHOSEN);
    return 1;
}

void UILIST::SetActive(int on) { m_active = on ? 1 : 0; }

// ---- painting ----

void UILIST::PaintAll(XDC* xdc) {
    if (!m_active || m_count == 0 || !xdc) return;
    Bind();
    for (int i = 0; i < m_count; ++i)
        if (m_items[i]->HasFlag(UIBASE_VISIBLE)) m_items[i]->Paint(xdc);
    // The indicator is painted only on lists of more than two row controls; PaintDirty keeps to
    // the same limit.
    if (m_indicator && m_count > 2) m_indicator->Paint(xdc);
    if (m_up) m_up->Paint(xdc);
    if (m_down) m_down->Paint(xdc);
    if (m_horizontalBar) {
        UIBTN* pieces[] = {m_left, m_right, m_corner, m_hthumb};
        for (UIBTN* p : pieces)
            if (p) p->Paint(xdc);
    }
}

// Draws outside a regular paint, straight to the screen, and only if some row or piece is dirty.
// Returns 1 when something was painted.
int UILIST::PaintDirty() {
    if (!m_active || m_count == 0) return 0;
    Bind();
    UIBTN* pieces[] = {m_count > 2 ? m_indicator : nullptr, m_up, m_down,
                       m_horizontalBar ? m_left : nullptr, m_horizontalBar ? m_right : nullptr,
                       m_horizontalBar ? m_corner : nullptr, m_horizontalBar ? m_hthumb : nullptr};
    bool any = false;
    for (int i = 0; i < m_count && !any; ++i) any = m_items[i]->HasFlag(UIBASE_DIRTY);
    for (UIBTN* p : pieces) any = any || (p && p->HasFlag(UIBASE_DIRTY));
    // The screen is prepared last, so the early return never leaves it prepared without a release.
    if (!any || !PrepareScreenDC(nullptr)) return 0;
    XDC* xdc = GetScreenXDC();
    // With the bar beside the rows nothing overlaps, so each dirty piece is painted and flushed
    // alone. Otherwise painting a row would cover the bar, so the visible rows are drawn first and
    // the pieces over them.
    if (m_barMode == 1) {
        for (int i = 0; i < m_count; ++i) {
            UIBTN* c = m_items[i];
            if (!c->HasFlag(UIBASE_DIRTY)) continue;
            c->Paint(xdc);
            FlushPiece(c->GetRect());
        }
        for (UIBTN* p : pieces) {
            if (!p || !p->HasFlag(UIBASE_DIRTY)) continue;
            p->Paint(xdc);
            FlushPiece(p->GetRect());
        }
    } else {
        for (int i = 0; i < m_count; ++i)
            if (m_items[i]->HasFlag(UIBASE_VISIBLE)) m_items[i]->Paint(xdc);
        for (UIBTN* p : pieces)
            if (p) p->Paint(xdc);
        FlushPiece(m_rowsRect);
    }
    ReleaseScreenDC();
    return 1;
}
