#pragma once
// The desktop's folder chooser. A backend (GTK, or headless for tests) is installed
// once at start; without one every choice counts as cancelled. UI thread only.
#include <string>

#include "platform/ui/ui.h"

namespace plat::ui {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Modal above `owner` (0: none), opened in `startFolder` (a host folder; "" or a
    // folder that is not there leaves the choice to the backend). True with the chosen
    // host folder in *chosen; false when the user cancelled.
    virtual bool PickFolder(HWND owner, const std::string& title, const std::string& startFolder,
                            std::string* chosen) = 0;
};

// The backend in use (null: none; the caller keeps it alive).
void SetFolderPicker(FolderPicker* picker);
FolderPicker* GetFolderPicker();

}  // namespace plat::ui
