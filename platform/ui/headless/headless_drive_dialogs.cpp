/*
 * Plays a drive dialog as plain calls on one stack-held session. The handler's init call comes
 * first, then the next queued script acts on the session; check clicks and OK call back into the
 * handler. A nonzero result marks the end, after which clicks, OK, Escape and polls do nothing.
 */
#include "platform/ui/headless/headless_drive_dialogs.h"

#include "platform/ui/ui.h"

namespace plat::ui {

HeadlessDriveDialogs::Session::Session(DriveDialogOwner* owner, HWND ownerWindow, const DriveDialogTexts& texts)
    : owner_(owner), ownerWindow_(ownerWindow), texts_(texts) {}

std::vector<std::string> HeadlessDriveDialogs::Session::RowTexts() const {
    std::vector<std::string> out;
    for (const DriveDialogRow& r : rows_) out.push_back(r.text);
    return out;
}

bool HeadlessDriveDialogs::Session::SelectData(int data) {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].data == data) {
            selected_ = static_cast<int>(i);
            return true;
        }
    return false;
}

void HeadlessDriveDialogs::Session::ClickCheck() {
    if (!IsOpen()) return;
    // Flipped before the callback, so a handler that asks IsChecked() sees the new state.
    checked_ = !checked_;
    if (owner_) owner_->OnCheckClicked(this);
}

bool HeadlessDriveDialogs::Session::PressOk() {
    if (!IsOpen()) return false;
    // A handler that returns false keeps the dialog open, and so does a null handler.
    if (owner_ && owner_->OnOk(this)) result_ = kIdOk;
    return result_ == kIdOk;
}

void HeadlessDriveDialogs::Session::PressEscape() {
    if (IsOpen()) result_ = kIdCancel;
}

bool HeadlessDriveDialogs::Session::PollDevices() { return IsOpen() && watch && watch->Poll(); }

void HeadlessDriveDialogs::Session::SetRows(const std::vector<DriveDialogRow>& rows) {
    rows_ = rows;
    // The old index could name a different row now; SelectedData() gives 0 until a new selection.
    selected_ = -1;
}

int HeadlessDriveDialogs::Session::SelectedData() {
    return selected_ >= 0 && selected_ < static_cast<int>(rows_.size()) ? rows_[selected_].data : 0;
}

int HeadlessDriveDialogs::RunDriveDialog(HWND owner, const DriveDialogTexts& texts, DriveDialogOwner* handler) {
    ++runs_;
    lastTexts_ = texts;
    Session session(handler, owner, texts);
    // Its timer fires when the script steps the headless clock.
    DriveDialogDeviceWatch watch(&session, handler);
    session.watch = &watch;
    if (handler) handler->OnInitDialog(&session);
    if (!scripts_.empty()) {
        // Taken off the queue before it runs, so a dialog opened inside it gets the next script.
        Script script = std::move(scripts_.front());
        scripts_.pop_front();
        script(session);
    }
    session.watch = nullptr;
    return session.IsOpen() ? kModalAborted : session.Result();
}

}  // namespace plat::ui
