/*
 * Shows rows of text in a GtkTreeView inside a scrolled window on the parent's child layer. The
 * rows live in a GtkListStore that the tree view displays, so cell reads and writes go to the
 * store and the view follows by itself. This object owns a reference to both the store and the
 * scrolled window: after the window has destroyed its children the rows can still be read, while
 * calls that need a widget test the destroyed flag first. Columns are added to the view one at a
 * time, each showing the store column of the same number.
 */
#include "platform/ui/gtk/gtk_list_views.h"

#include <gtk/gtk.h>

#include <cstring>

#include "platform/ui/gtk/gtk_child_layer.h"

namespace plat::ui {

namespace {

// The store holds every possible column's text and, last, the owner's number.
constexpr int kDataColumn = kListMaxColumns;

class GtkListView : public ListView {
public:
    GtkListView(GtkWidget* layer, const ListViewSpec& desc) : id_(desc.id) {
        // A store's column types are fixed when it is made, so room for the greatest number of
        // columns is set aside now, however few are added later.
        GType types[kListMaxColumns + 1];
        for (int i = 0; i < kListMaxColumns; ++i) types[i] = G_TYPE_STRING;
        types[kDataColumn] = G_TYPE_INT64;
        store_ = gtk_list_store_newv(kListMaxColumns + 1, types);
        frame_ = gtk_scrolled_window_new(nullptr, nullptr);
        // Keeps the frame's pointer valid after the window destroys it. The tree view inside has
        // no such reference and must not be used once destroyed_ is set.
        g_object_ref_sink(frame_);
        g_signal_connect(frame_, "destroy", G_CALLBACK(OnDestroyed), this);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame_), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame_), desc.border ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
        view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view_)),
                                    desc.singleSelection ? GTK_SELECTION_SINGLE : GTK_SELECTION_MULTIPLE);
        gtk_container_add(GTK_CONTAINER(frame_), view_);
        gtk_widget_show(view_);
        PutChild(layer, frame_, desc.rect);
        if (desc.visible) gtk_widget_show(frame_);
    }
    ~GtkListView() override {
        // The destroy signal must not reach this object while it is going away.
        g_signal_handlers_disconnect_by_data(frame_, this);
        if (!destroyed_) gtk_widget_destroy(frame_);
        g_object_unref(frame_);
        g_object_unref(store_);
    }

    int GetId() const override { return id_; }

    // Returns the new column's index, or -1 when the store has no column left for it or the widget
    // is gone.
    int AddColumn(const char* title, ListAlign align, int width) override {
        if (columns_ >= kListMaxColumns || destroyed_) return -1;
        // GTK places text by a fraction of the free width: 0 is left, 0.5 the centre and 1 right.
        // The cells and the title share it.
        const float x = align == kListAlignRight ? 1.0f : align == kListAlignCenter ? 0.5f : 0.0f;
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        g_object_set(renderer, "xalign", x, nullptr);
        GtkTreeViewColumn* column =
            gtk_tree_view_column_new_with_attributes(title ? title : "", renderer, "text", columns_, nullptr);
        gtk_tree_view_column_set_alignment(column, x);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        // GTK wants a fixed width of at least 1, so 0 or less becomes 1.
        gtk_tree_view_column_set_fixed_width(column, width > 0 ? width : 1);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view_), column);
        return columns_++;
    }
    int GetColumnCount() const override { return columns_; }

    // Fills the first cell and the owner's number; the other cells stay null and read as empty
    // strings. The new row is last, so its index is the count less one.
    int AppendRow(const char* text, intptr_t data) override {
        GtkTreeIter it;
        gtk_list_store_append(store_, &it);
        gtk_list_store_set(store_, &it, 0, text ? text : "", kDataColumn, static_cast<gint64>(data), -1);
        return GetRowCount() - 1;
    }
    // Column 0 can be set even before a column is added, since AppendRow fills it too. Others must
    // exist: with two columns, 0 and 1 are accepted and 2 is refused.
    bool SetCell(int row, int column, const char* text) override {
        GtkTreeIter it;
        if (column < 0 || column >= kListMaxColumns || (column > 0 && column >= columns_) || !iter(row, &it))
            return false;
        gtk_list_store_set(store_, &it, column, text ? text : "", -1);
        return true;
    }
    std::string GetCell(int row, int column) const override {
        GtkTreeIter it;
        if (column < 0 || column >= kListMaxColumns || !iter(row, &it)) return std::string();
        gchar* text = nullptr;
        // The model hands out a copy of the string, which is freed after it has been taken over.
        gtk_tree_model_get(GTK_TREE_MODEL(store_), &it, column, &text, -1);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    // A row that does not exist gives 0, which is also a number an owner may have stored.
    intptr_t GetRowData(int row) const override {
        GtkTreeIter it;
        if (!iter(row, &it)) return 0;
        gint64 data = 0;
        gtk_tree_model_get(GTK_TREE_MODEL(store_), &it, kDataColumn, &data, -1);
        return static_cast<intptr_t>(data);
    }
    int GetRowCount() const override { return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store_), nullptr); }
    // Compares the whole text of the first column, case included, and returns the first match from
    // the top.
    int FindRow(const char* text) const override {
        if (!text) return -1;
        const int n = GetRowCount();
        for (int i = 0; i < n; ++i)
            if (GetCell(i, 0) == text) return i;
        return -1;
    }
    void EnsureVisible(int row) override {
        if (destroyed_ || row < 0 || row >= GetRowCount()) return;
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(view_), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    void DeleteAllRows() override { gtk_list_store_clear(store_); }
    void Show(bool show) override {
        if (!destroyed_) gtk_widget_set_visible(frame_, show ? TRUE : FALSE);
    }
    bool IsVisible() const override { return !destroyed_ && gtk_widget_get_visible(frame_); }
    void Invalidate() override {
        if (!destroyed_) gtk_widget_queue_draw(frame_);
    }

private:
    static void OnDestroyed(GtkWidget*, gpointer data) { static_cast<GtkListView*>(data)->destroyed_ = true; }

    // Fills the iterator for a row and rejects rows below 0 or past the end; the cell calls rely
    // on it for their range check.
    bool iter(int row, GtkTreeIter* it) const {
        return row >= 0 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store_), it, nullptr, row);
    }

    int id_;
    int columns_ = 0;
    GtkListStore* store_ = nullptr;
    GtkWidget* frame_ = nullptr;
    GtkWidget* view_ = nullptr;
    bool destroyed_ = false;
};

}  // namespace

// Null when the rectangle is empty or the parent has no child layer.
std::unique_ptr<ListView> GtkListViews::CreateListView(const ListViewSpec& desc) {
    if (IsRectEmpty(desc.rect)) return nullptr;
    GtkWidget* layer = GetChildLayer(desc.parent);
    if (!layer) return nullptr;
    return std::make_unique<GtkListView>(layer, desc);
}

}  // namespace plat::ui
