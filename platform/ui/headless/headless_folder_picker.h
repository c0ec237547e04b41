#pragma once
// The folder chooser without a desktop, for tests: each call is recorded and takes
// the next scripted answer; without one it counts as cancelled.
#include <deque>
#include <string>
#include <vector>

#include "platform/ui/folder_picker.h"

namespace plat::ui {

class HeadlessFolderPicker : public FolderPicker {
public:
    struct Asked {
        HWND owner;
        std::string title;
        std::string startFolder;
    };
    // The next choice: a host folder, or cancel.
    void PushChoice(const std::string& hostFolder) { answers_.push_back({true, hostFolder}); }
    void PushCancel() { answers_.push_back({false, std::string()}); }
    const std::vector<Asked>& AskedPickers() const { return asked_; }

    bool PickFolder(HWND owner, const std::string& title, const std::string& startFolder,
                    std::string* chosen) override;

private:
    struct Answer {
        bool chosen;
        std::string folder;
    };
    std::deque<Answer> answers_;
    std::vector<Asked> asked_;
};

}  // namespace plat::ui
