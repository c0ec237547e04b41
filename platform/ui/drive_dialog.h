#pragma once
// The drive dialog: a small native modal dialog with a group of explanatory lines, a
// list of drives, one check box and an OK button, used to pick the memory-card drive.
// What the controls mean belongs to the owner: the backend only shows them, tells the
// owner what the user did, and tells it when a volume arrives or goes away while the
// dialog is open. Esc ends the dialog without OK; the window manager's close does
// nothing. The screens' timers keep running meanwhile. UI thread only.
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/volumes.h"

using HWND = uint32_t;

namespace plat::ui {

struct DriveDialogTexts {
    std::string caption;
    std::string groupTitle;
    std::vector<std::string> groupLines;
    std::string checkText;
    std::string okText;
    std::string cancelText;   // the Cancel button exists but stays hidden and disabled
};

struct DriveDialogRow {
    std::string text;
    int data = 0;   // the owner's value of the row; 0 reads as "no data"
};

// Device-change events handed to the owner, in the numbering it is written against.
enum DriveDialogDeviceEvent : unsigned {
    kDeviceArrival = 0x8000,
    kDeviceRemoveComplete = 0x8004,
};

// The open dialog, as its owner sees it.
class DriveDialog {
public:
    // Replaces the rows; afterwards no row is selected.
    virtual void SetRows(const std::vector<DriveDialogRow>& rows) = 0;
    // The data of the selected row; 0 when none is selected.
    virtual int SelectedData() = 0;
    virtual bool IsChecked() = 0;
    // Draws the dialog again (after a message box above it went away).
    virtual void Redraw() = 0;

protected:
    ~DriveDialog() = default;
};

// The owner's side. Each call may show message boxes of its own above the dialog.
class DriveDialogOwner {
public:
    // The dialog is about to show: fill the list.
    virtual void OnInitDialog(DriveDialog* dialog) = 0;
    // The user clicked the check box (IsChecked tells the new state).
    virtual void OnCheckClicked(DriveDialog* dialog) = 0;
    // The user pressed OK: true ends the dialog with OK, false keeps it open.
    virtual bool OnOk(DriveDialog* dialog) = 0;
    // A volume arrived or went away while the dialog is open.
    virtual void OnDeviceChange(DriveDialog* dialog, unsigned event) = 0;

protected:
    ~DriveDialogOwner() = default;
};

class DriveDialogs {
public:
    virtual ~DriveDialogs() = default;
    // Runs the dialog modally over `owner` (0: centred on the screen). Returns kIdOk
    // when OnOk accepted, kIdCancel on Esc, kModalAborted when it ended otherwise.
    virtual int RunDriveDialog(HWND owner, const DriveDialogTexts& texts, DriveDialogOwner* handler) = 0;
};

// The backend in use; set once at start (null clears it).
void SetDriveDialogs(DriveDialogs* dialogs);
DriveDialogs* GetDriveDialogs();

// For the backends: while alive, polls the volume table on a timer of the window
// system and tells the owner of arrivals and removals. The first poll only takes
// the snapshot.
class DriveDialogDeviceWatch {
public:
    static constexpr unsigned kPollMs = 500;
    DriveDialogDeviceWatch(DriveDialog* dialog, DriveDialogOwner* owner);
    ~DriveDialogDeviceWatch();
    DriveDialogDeviceWatch(const DriveDialogDeviceWatch&) = delete;
    DriveDialogDeviceWatch& operator=(const DriveDialogDeviceWatch&) = delete;
    // One poll now; true when something changed.
    bool Poll();

private:
    static void Tick(void* context, unsigned id);
    DriveDialog* dialog_;
    DriveDialogOwner* owner_;
    unsigned timer_ = 0;
    VolumeSnapshot snapshot_;
};

}  // namespace plat::ui
