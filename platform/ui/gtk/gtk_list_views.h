#pragma once
// List views on GTK 3: a GtkTreeView in a scrolled frame over the window's picture.
// Make the GtkUi first: the lists live on its windows and loop.
#include "platform/ui/list_view.h"

namespace plat::ui {

class GtkListViews : public ListViews {
public:
    std::unique_ptr<ListView> CreateListView(const ListViewSpec& desc) override;
};

}  // namespace plat::ui
