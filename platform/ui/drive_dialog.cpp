/*
 * Holds the installed dialog backend in an atomic pointer and watches the volume table for an open
 * dialog. The watch takes its snapshot first and then starts a timer, whose Tick leads to Poll,
 * which compares, updates and notifies the owner.
 */
#include "platform/ui/drive_dialog.h"

#include <atomic>

#include "platform/ui/ui.h"

namespace plat::ui {

namespace {
std::atomic<DriveDialogs*> g_dialogs{nullptr};
}  // namespace

void SetDriveDialogs(DriveDialogs* dialogs) { g_dialogs.store(dialogs); }
DriveDialogs* GetDriveDialogs() { return g_dialogs.load(); }

DriveDialogDeviceWatch::DriveDialogDeviceWatch(DriveDialog* dialog, DriveDialogOwner* owner)
    : dialog_(dialog), owner_(owner) {
    PollVolumeChanges(&snapshot_, nullptr, nullptr);
    if (Ui* ui = GetUi()) timer_ = ui->SetCallbackTimer(kPollMs, Tick, this);
}

DriveDialogDeviceWatch::~DriveDialogDeviceWatch() {
    if (timer_)
        if (Ui* ui = GetUi()) ui->KillTimer(0, timer_);
}

bool DriveDialogDeviceWatch::Poll() {
    std::vector<char> arrived, removed;
    if (!PollVolumeChanges(&snapshot_, &arrived, &removed)) return false;
    if (!owner_) return true;
    // When one poll finds both, the owner hears of the arrival before the removal.
    if (!arrived.empty()) owner_->OnDeviceChange(dialog_, kDeviceArrival);
    if (!removed.empty()) owner_->OnDeviceChange(dialog_, kDeviceRemoveComplete);
    return true;
}

void DriveDialogDeviceWatch::Tick(void* context, unsigned) { static_cast<DriveDialogDeviceWatch*>(context)->Poll(); }

}  // namespace plat::ui
