#pragma once
// The launcher program: keeps only the newest launcher running, ends every one with
// its "close" switch, and otherwise runs the hidden main object until it closes.
#include <string>
#include <vector>

namespace plat::ui {
class Ui;
class TrayIcons;
}  // namespace plat::ui

namespace tray {

// TOLLIVANE_UI=headless runs the launcher without a display (tests); the launcher
// also runs so, without a tray icon, when no display can be opened.
constexpr const char* kUiVariable = "TOLLIVANE_UI";

// The program's main chooses the window system (as the updater's does) and hands it in.
class CTollivane_TrayAppApp {
public:
    // Asks every older launcher to close and gives them the time to. args[0] is the
    // program. False when this launcher was started only to close them.
    bool CloseOlderLaunchers(const std::vector<std::string>& args);
    // Runs the hidden main object on `ui` until it closes: with `icons` in the tray,
    // or, headless (icons NULL), driven in real time by small steps. Returns the
    // process's exit code.
    int InitInstance(plat::ui::Ui* ui, plat::ui::TrayIcons* icons, bool headless);
};

}  // namespace tray
