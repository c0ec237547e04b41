/*
 * Stores list contents as rows of strings and checks positions before reading or writing a cell: a
 * bad one gives an empty string, 0 or false. The creator owns a list through the returned pointer
 * and the backend holds raw pointers, so a dying list removes itself and a dying backend clears
 * the owner pointers. Find walks that vector backwards and so depends on its creation order.
 */
#include "platform/ui/headless/headless_list_views.h"

#include <algorithm>

namespace plat::ui {

HeadlessListView::HeadlessListView(HeadlessListViews* owner, const ListViewSpec& desc)
    : owner_(owner), desc_(desc), visible_(desc.visible) {}

HeadlessListView::~HeadlessListView() {
    if (!owner_) return;
    auto& lists = owner_->lists_;
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

// Column 0 is accepted even before a column is added, because AppendRow fills it regardless; with
// no columns, cell (0, 1) is refused.
bool HeadlessListView::has(int row, int column) const {
    return row >= 0 && row < GetRowCount() && column >= 0 && column < kListMaxColumns &&
           (column == 0 || column < GetColumnCount());
}

int HeadlessListView::AddColumn(const char* title, ListAlign align, int width) {
    if (GetColumnCount() >= kListMaxColumns) return -1;
    columns_.push_back(Column{title ? title : "", align, width});
    return GetColumnCount() - 1;
}

int HeadlessListView::AppendRow(const char* text, intptr_t data) {
    // The row gets its full set of cells at once, so a column added later needs no resizing of
    // existing rows.
    Row row{std::vector<std::string>(kListMaxColumns), data};
    row.cells[0] = text ? text : "";
    rows_.push_back(std::move(row));
    return GetRowCount() - 1;
}

bool HeadlessListView::SetCell(int row, int column, const char* text) {
    if (!has(row, column)) return false;
    rows_[row].cells[column] = text ? text : "";
    return true;
}

std::string HeadlessListView::GetCell(int row, int column) const {
    return has(row, column) ? rows_[row].cells[column] : std::string();
}

intptr_t HeadlessListView::GetRowData(int row) const { return has(row, 0) ? rows_[row].data : 0; }

int HeadlessListView::FindRow(const char* text) const {
    if (!text) return -1;
    for (int i = 0; i < GetRowCount(); ++i)
        if (rows_[i].cells[0] == text) return i;
    return -1;
}

HeadlessListViews::~HeadlessListViews() {
    for (HeadlessListView* list : lists_) list->owner_ = nullptr;
}

std::unique_ptr<ListView> HeadlessListViews::CreateListView(const ListViewSpec& desc) {
    if (!desc.parent || IsRectEmpty(desc.rect)) return nullptr;
    Ui* ui = GetUi();
    // Without a registered Ui there is nothing to ask, so the parent only has to be non-null.
    if (ui && !ui->IsWindow(desc.parent)) return nullptr;
    auto list = std::make_unique<HeadlessListView>(this, desc);
    lists_.push_back(list.get());
    return list;
}

HeadlessListView* HeadlessListViews::Find(int id) const {
    for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
        if ((*it)->GetId() == id) return *it;
    return nullptr;
}

}  // namespace plat::ui
