/*
 * Keeps one process-wide pointer to the installed folder chooser, without any locking.
 */
#include "platform/ui/folder_picker.h"

namespace plat::ui {

namespace {
FolderPicker* g_picker = nullptr;
}  // namespace

void SetFolderPicker(FolderPicker* picker) { g_picker = picker; }

FolderPicker* GetFolderPicker() { return g_picker; }

}  // namespace plat::ui
