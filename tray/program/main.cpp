// TollivaneDunmere_TrayApp: the notification-area launcher of the updater.
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/ui/gtk/gtk_tray_icons.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/headless/headless_ui.h"
#include "tray/launcher_log.h"
#include "tray/tray_app.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tray::UseLauncherLog();
    tray::CTollivane_TrayAppApp app;
    if (!app.CloseOlderLaunchers(args)) return 0;
    if (plat::GetEnv(tray::kUiVariable) != "headless") {
        std::unique_ptr<plat::ui::GtkUi> ui = plat::ui::GtkUi::Create();
        if (ui) {
            plat::ui::GtkTrayIcons icons;
            return app.InitInstance(ui.get(), &icons, false);
        }
        // Without a display the launcher runs headless, and says once that it has no icon.
    }
    plat::ui::HeadlessUi ui;
    return app.InitInstance(&ui, nullptr, true);
}
