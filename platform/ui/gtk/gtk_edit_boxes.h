#pragma once
// Edit boxes on GTK 3: a GtkEntry over the window's picture. Make the GtkUi first:
// the boxes live on its windows and loop.
#include "platform/ui/edit_box.h"

namespace plat::ui {

class GtkEditBoxes : public EditBoxes {
public:
    std::unique_ptr<EditBox> CreateEditBox(const EditBoxSpec& desc) override;
};

}  // namespace plat::ui
