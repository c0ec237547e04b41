/*
 * Logs each request, then uses up one scripted answer from the front of the queue; chosen is
 * written only when that answer is a folder.
 */
#include "platform/ui/headless/headless_folder_picker.h"

namespace plat::ui {

bool HeadlessFolderPicker::PickFolder(HWND owner, const std::string& title, const std::string& startFolder,
                                      std::string* chosen) {
    asked_.push_back({owner, title, startFolder});
    if (answers_.empty()) return false;
    Answer a = answers_.front();
    answers_.pop_front();
    if (!a.chosen) return false;
    if (chosen) *chosen = a.folder;
    return true;
}

}  // namespace plat::ui
