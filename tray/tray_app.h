#pragma once
// The launcher program: keeps only the newest launcher running, ends every one with
// its "close" switch, and otherwise runs the hidden main object until it closes.
#include <string>
#include <vector>

namespace tray {

// TOLLIVANE_UI=headless runs the launcher without a display (tests); the launcher
// also runs so, without a tray icon, when no display can be opened.
constexpr const char* kUiVariable = "TOLLIVANE_UI";

class CTollivane_TrayAppApp {
public:
    // args[0] is the program. Returns the process's exit code.
    int InitInstance(const std::vector<std::string>& args);
};

}  // namespace tray
