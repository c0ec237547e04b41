#pragma once
// The launcher's about box: its caption, two lines of text and an OK button, shown as
// the system's standard message box. Reached only through the hidden main object's
// system menu, which nobody sees.
#include "platform/ui/ui.h"

namespace tray {

constexpr const char* kAboutCaption = "About TollivaneDunmere_TrayApp";
constexpr const char* kAboutVersionLine = "TollivaneDunmere_TrayApp, Version 1.0";
constexpr const char* kAboutSecondLine = "Copyright (C) 2022";

class CAboutDlg {
public:
    explicit CAboutDlg(plat::ui::Ui* ui) : ui_(ui) {}
    // Modal; IDOK once the user closes it, 0 without a window system.
    int DoModal(HWND owner = 0);

private:
    plat::ui::Ui* ui_;
};

}  // namespace tray
