#include "tray/tray_app.h"

#include "platform/named_objects.h"
#include "platform/time.h"
#include "platform/ui/ui.h"
#include "tray/launcher_rules.h"
#include "tray/tray_app_dlg.h"

namespace tray {

namespace {

// Without a display the loop is driven in real time by small steps.
constexpr DWORD kHeadlessStepMs = 50;

}  // namespace

bool CTollivane_TrayAppApp::CloseOlderLaunchers(const std::vector<std::string>& args) {
    bool close = HasCloseSwitch(args);
    // Older launchers close on this; the wait lets them go before this one goes on.
    plat::SendToListeners(kTrayMessageName, kTrayCloseValue);
    plat::Sleep(kTrayCloseWaitMs);
    return !close;
}

int CTollivane_TrayAppApp::InitInstance(plat::ui::Ui* ui, plat::ui::TrayIcons* icons, bool headless) {
    if (!ui) return 1;
    ProcessStarter starter;
    CTollivane_TrayAppDlg dlg(ui, icons, &starter);
    dlg.OnInitDialog();
    if (headless) {
        while (!dlg.IsClosed()) {
            plat::Sleep(kHeadlessStepMs);
            ui->RunFor(kHeadlessStepMs);
        }
        return 0;
    }
    int code = ui->Run();
    return code == IDCANCEL ? 0 : code;
}

}  // namespace tray
