#pragma once
// The drive dialog on GTK 3: a GtkDialog with a framed group of lines, a one-column
// list (GtkTreeView), a check box and OK, run in a nested loop of its own while the
// other windows' timers go on. Make the GtkUi first: the dialog lives on its display.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/drive_dialog.h"
#include "platform/ui/geometry.h"

namespace plat::ui {

class GtkDriveDialogs : public DriveDialogs {
public:
    GtkDriveDialogs();
    ~GtkDriveDialogs() override;
    GtkDriveDialogs(const GtkDriveDialogs&) = delete;
    GtkDriveDialogs& operator=(const GtkDriveDialogs&) = delete;

    int RunDriveDialog(HWND owner, const DriveDialogTexts& texts, DriveDialogOwner* handler) override;

    // For tests, while a dialog is open (false otherwise): where it is on the screen
    // and what it lists, and input through the display as if from the real mouse and
    // keyboard.
    bool IsOpen() const;
    bool DialogScreenRect(RECT* out) const;
    std::vector<std::string> RowTexts() const;
    int SelectedRow() const;
    bool IsCancelShown() const;
    bool ClickRow(int row);
    bool ClickCheck();
    bool ClickOk();
    // The window manager's close, as a close button would ask for it.
    bool RequestClose();
    // A key by its X keysym (0xFF1B for Escape), pressed and released.
    bool PressKey(unsigned keysym);
    // What the screen shows in a rectangle of the screen (null: the dialog's), as
    // 0x00RRGGBB row by row: the dialog and whatever stands above it.
    bool GrabScreenPixels(const RECT* rect, std::vector<uint32_t>* out, int* width, int* height) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::ui
