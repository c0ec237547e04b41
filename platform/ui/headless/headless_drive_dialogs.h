#pragma once
// The drive dialog without a display, for tests: each dialog runs the next script the
// test pushed, which acts as the user (select a row, click the check box, OK, Esc),
// may step the headless clock, and looks at what the dialog shows. A dialog whose
// script ends with the dialog still open ends without OK; it never hangs.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/drive_dialog.h"

namespace plat::ui {

class HeadlessDriveDialogs : public DriveDialogs {
public:
    // One open dialog.
    class Session : public DriveDialog {
    public:
        Session(DriveDialogOwner* owner, HWND ownerWindow, const DriveDialogTexts& texts);

        // What it shows.
        const DriveDialogTexts& Texts() const { return texts_; }
        HWND OwnerWindow() const { return ownerWindow_; }
        const std::vector<DriveDialogRow>& Rows() const { return rows_; }
        std::vector<std::string> RowTexts() const;
        int SelectedRow() const { return selected_; }
        int RedrawCount() const { return redraws_; }
        bool IsOpen() const { return result_ == 0; }
        int Result() const { return result_; }

        // What the user does. Select: false when no row holds that data.
        bool SelectData(int data);
        void SelectNone() { selected_ = -1; }
        void ClickCheck();
        // True when the dialog ended with OK.
        bool PressOk();
        void PressEscape();
        // The window manager's close: the dialog stays.
        void RequestClose() {}
        // Polls the volume table now, as the dialog's timer does every half second.
        bool PollDevices();

        // DriveDialog
        void SetRows(const std::vector<DriveDialogRow>& rows) override;
        int SelectedData() override;
        bool IsChecked() override { return checked_; }
        void Redraw() override { ++redraws_; }

        DriveDialogDeviceWatch* watch = nullptr;

    private:
        DriveDialogOwner* owner_;
        HWND ownerWindow_;
        DriveDialogTexts texts_;
        std::vector<DriveDialogRow> rows_;
        int selected_ = -1;
        bool checked_ = false;
        int redraws_ = 0;
        int result_ = 0;   // 0 while open
    };
    using Script = std::function<void(Session&)>;

    // Scripts for the coming dialogs, in order. A dialog without one ends at once.
    void PushScript(Script script) { scripts_.push_back(std::move(script)); }
    int RunCount() const { return runs_; }
    // The texts the last dialog was shown with.
    const DriveDialogTexts& LastTexts() const { return lastTexts_; }

    int RunDriveDialog(HWND owner, const DriveDialogTexts& texts, DriveDialogOwner* handler) override;

private:
    std::deque<Script> scripts_;
    int runs_ = 0;
    DriveDialogTexts lastTexts_;
};

}  // namespace plat::ui
