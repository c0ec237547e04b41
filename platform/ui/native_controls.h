#pragma once
// Installs a backend's edit boxes, list views and web views for as long as the scope
// lives.
#include "platform/ui/edit_box.h"
#include "platform/ui/list_view.h"
#include "platform/ui/web_view.h"

namespace plat::ui {

class NativeControlsScope {
public:
    NativeControlsScope(EditBoxes* boxes, ListViews* views, WebViews* web = nullptr) {
        SetEditBoxes(boxes);
        SetListViews(views);
        SetWebViews(web);
    }
    ~NativeControlsScope() {
        SetEditBoxes(nullptr);
        SetListViews(nullptr);
        SetWebViews(nullptr);
    }
    NativeControlsScope(const NativeControlsScope&) = delete;
    NativeControlsScope& operator=(const NativeControlsScope&) = delete;
};

}  // namespace plat::ui
