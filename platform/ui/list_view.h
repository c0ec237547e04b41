#pragma once
// Native list views: a report list with column headings that the window system
// draws and scrolls over a window's skinned picture. Rows are texts per column with
// an optional number of the owner's. One backend is installed at start (GTK for the
// program, headless for tests) and reached through GetListViews(). UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ui.h"

namespace plat::ui {

enum ListAlign : int { kListAlignLeft = 0, kListAlignRight = 1, kListAlignCenter = 2 };
constexpr int kListMaxColumns = 8;

struct ListViewSpec {
    HWND parent = 0;          // the window the list lies over
    RECT rect{0, 0, 0, 0};    // client pixels of the parent, right and bottom excluded
    int id = 0;
    bool border = true;
    bool singleSelection = true;
    bool visible = true;
};

class ListView {
public:
    // Destroys the native list.
    virtual ~ListView() = default;
    virtual int GetId() const = 0;
    // Columns go left to right; the new column's index, or -1 past kListMaxColumns.
    virtual int AddColumn(const char* title, ListAlign align, int width) = 0;
    virtual int GetColumnCount() const = 0;
    // Appends a row with the text of column 0 and the owner's number; its index.
    virtual int AppendRow(const char* text, intptr_t data) = 0;
    // False for a row or column that is not there.
    virtual bool SetCell(int row, int column, const char* text) = 0;
    virtual std::string GetCell(int row, int column) const = 0;
    virtual intptr_t GetRowData(int row) const = 0;
    virtual int GetRowCount() const = 0;
    // The first row whose column-0 text is exactly text, or -1.
    virtual int FindRow(const char* text) const = 0;
    // Scrolls the row into view.
    virtual void EnsureVisible(int row) = 0;
    virtual void DeleteAllRows() = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    // The list paints itself again over what the parent drew.
    virtual void Invalidate() = 0;
};

class ListViews {
public:
    virtual ~ListViews() = default;
    // Null when the parent is not a window of the window system or the rectangle is
    // empty.
    virtual std::unique_ptr<ListView> CreateListView(const ListViewSpec& desc) = 0;
};

// The backend in use (null: none, no list can be made).
void SetListViews(ListViews* views);
ListViews* GetListViews();

}  // namespace plat::ui
