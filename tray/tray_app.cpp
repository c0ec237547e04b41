#include "tray/tray_app.h"

#include <cstdio>
#include <memory>

#include "platform/named_objects.h"
#include "platform/process.h"
#include "platform/time.h"
#include "platform/ui/gtk/gtk_tray_icons.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/headless/headless_ui.h"
#include "tray/launcher_rules.h"
#include "tray/tray_app_dlg.h"

namespace tray {

namespace {

// Without a display the loop is driven in real time by small steps.
constexpr DWORD kHeadlessStepMs = 50;

int RunHeadless(ProgramStarter* starter) {
    plat::ui::HeadlessUi ui;
    CTollivane_TrayAppDlg dlg(&ui, nullptr, starter);
    dlg.OnInitDialog();
    while (!dlg.IsClosed()) {
        plat::Sleep(kHeadlessStepMs);
        ui.RunFor(kHeadlessStepMs);
    }
    return 0;
}

}  // namespace

int CTollivane_TrayAppApp::InitInstance(const std::vector<std::string>& args) {
    bool close = HasCloseSwitch(args);
    // Older launchers close on this; the wait lets them go before this one goes on.
    plat::SendToListeners(kTrayMessageName, kTrayCloseValue);
    plat::Sleep(kTrayCloseWaitMs);
    if (close) return 0;

    ProcessStarter starter;
    if (plat::GetEnv(kUiVariable) == "headless") return RunHeadless(&starter);
    std::unique_ptr<plat::ui::GtkUi> ui = plat::ui::GtkUi::Create();
    if (!ui) {
        fprintf(stderr, "TrayApp: no display; watching drives without a tray icon\n");
        return RunHeadless(&starter);
    }
    int code = 0;
    {
        plat::ui::GtkTrayIcons icons;
        CTollivane_TrayAppDlg dlg(ui.get(), &icons, &starter);
        dlg.OnInitDialog();
        code = ui->Run();
    }
    return code == IDCANCEL ? 0 : code;
}

}  // namespace tray
