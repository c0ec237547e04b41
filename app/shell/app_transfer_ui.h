#pragma once
// The updater's side of the transfer workers' UI seam (transfer/ui_seam.h): what a
// worker asks of the UI (a skinned or a standard box, the wait popup's close, a state
// for the vehicle information screen, the start button) is posted to the UI thread
// and carried out there.

// The workers' requests go to this UI from now on; unbinding hands them back to the
// seam's default.
void BindTransferUi();
void UnbindTransferUi();
