#pragma once
// Installs a backend's edit boxes and list views for as long as the scope lives.
#include "platform/ui/edit_box.h"
#include "platform/ui/list_view.h"

namespace plat::ui {

class NativeControlsScope {
public:
    NativeControlsScope(EditBoxes* boxes, ListViews* views) {
        SetEditBoxes(boxes);
        SetListViews(views);
    }
    ~NativeControlsScope() {
        SetEditBoxes(nullptr);
        SetListViews(nullptr);
    }
    NativeControlsScope(const NativeControlsScope&) = delete;
    NativeControlsScope& operator=(const NativeControlsScope&) = delete;
};

}  // namespace plat::ui
