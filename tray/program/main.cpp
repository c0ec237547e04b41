// TollivaneDunmere_TrayApp: the notification-area launcher of the updater.
#include <string>
#include <vector>

#include "tray/tray_app.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tray::CTollivane_TrayAppApp app;
    return app.InitInstance(args);
}
