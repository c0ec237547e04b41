#pragma once
// The folder chooser of the program: a GtkFileChooserDialog that picks folders.
#include "platform/ui/folder_picker.h"

namespace plat::ui {

class GtkUi;

class GtkFolderPicker : public FolderPicker {
public:
    // Owners are looked up in `ui`, which outlives the picker.
    explicit GtkFolderPicker(GtkUi* ui) : ui_(ui) {}
    bool PickFolder(HWND owner, const std::string& title, const std::string& startFolder,
                    std::string* chosen) override;

private:
    GtkUi* ui_;
};

}  // namespace plat::ui
