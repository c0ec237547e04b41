/*
 * Runs a modal GTK folder chooser over the owner's window and reports whether a folder was
 * accepted, writing its path to the caller's string only in that case.
 */
#include "platform/ui/gtk/gtk_folder_picker.h"

#include <gtk/gtk.h>

#include "platform/ui/gtk/gtk_ui.h"

namespace plat::ui {

bool GtkFolderPicker::PickFolder(HWND owner, const std::string& title, const std::string& startFolder,
                                 std::string* chosen) {
    GtkWindow* parent = nullptr;
    // An owner without a native window leaves the parent null, and the dialog opens on its own.
    if (ui_ && owner) parent = GTK_WINDOW(ui_->GetNativeWindow(owner));
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    "취소", GTK_RESPONSE_CANCEL, "선택", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Folders of this machine only: nothing behind a network location.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    // A start folder that no longer exists is skipped, and GTK chooses where to begin.
    if (!startFolder.empty() && g_file_test(startFolder.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, startFolder.c_str());
    bool picked = false;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // The name is a fresh allocation, freed below; without one, even an accepted dialog counts
        // as not picked.
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            if (chosen) *chosen = name;
            picked = true;
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    return picked;
}

}  // namespace plat::ui
