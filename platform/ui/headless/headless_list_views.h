#pragma once
// List views without a display, for tests: each list keeps its columns and rows and
// notes what was asked of it (the row last scrolled into view, repaints).
#include <string>
#include <vector>

#include "platform/ui/list_view.h"

namespace plat::ui {

class HeadlessListViews;

class HeadlessListView : public ListView {
public:
    struct Column {
        std::string title;
        ListAlign align;
        int width;
    };

    HeadlessListView(HeadlessListViews* owner, const ListViewSpec& desc);
    ~HeadlessListView() override;

    int GetId() const override { return desc_.id; }
    int AddColumn(const char* title, ListAlign align, int width) override;
    int GetColumnCount() const override { return static_cast<int>(columns_.size()); }
    int AppendRow(const char* text, intptr_t data) override;
    bool SetCell(int row, int column, const char* text) override;
    std::string GetCell(int row, int column) const override;
    intptr_t GetRowData(int row) const override;
    int GetRowCount() const override { return static_cast<int>(rows_.size()); }
    int FindRow(const char* text) const override;
    void EnsureVisible(int row) override { shownRow_ = row; }
    void DeleteAllRows() override { rows_.clear(); }
    void Show(bool show) override { visible_ = show; }
    bool IsVisible() const override { return visible_; }
    void Invalidate() override { ++invalidations_; }

    // What a test can see.
    const ListViewSpec& Desc() const { return desc_; }
    const std::vector<Column>& Columns() const { return columns_; }
    int ShownRow() const { return shownRow_; }   // -1 until EnsureVisible
    int Invalidations() const { return invalidations_; }

private:
    friend class HeadlessListViews;
    struct Row {
        std::vector<std::string> cells;
        intptr_t data;
    };
    bool has(int row, int column) const;
    HeadlessListViews* owner_;
    ListViewSpec desc_;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    bool visible_;
    int shownRow_ = -1;
    int invalidations_ = 0;
};

class HeadlessListViews : public ListViews {
public:
    HeadlessListViews() = default;
    ~HeadlessListViews() override;
    HeadlessListViews(const HeadlessListViews&) = delete;
    HeadlessListViews& operator=(const HeadlessListViews&) = delete;

    std::unique_ptr<ListView> CreateListView(const ListViewSpec& desc) override;

    // The live list with that id (the newest when several have it), or null.
    HeadlessListView* Find(int id) const;
    int LiveCount() const { return static_cast<int>(lists_.size()); }

private:
    friend class HeadlessListView;
    std::vector<HeadlessListView*> lists_;
};

}  // namespace plat::ui
