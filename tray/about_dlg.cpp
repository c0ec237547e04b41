/*
 * Joins the two about lines into one message box and returns kIdOk whatever the box reports.
 */
#include "tray/about_dlg.h"

#include <string>

namespace tray {

int CAboutDlg::DoModal(HWND owner) {
    if (!ui_) return 0;
    const std::string text = std::string(kAboutVersionLine) + "\n" + kAboutSecondLine;
    ui_->MessageBox(owner, text.c_str(), kAboutCaption, plat::ui::kMbOk);
    return plat::ui::kIdOk;
}

}  // namespace tray
