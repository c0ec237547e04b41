// TollivaneDunmere_TrayApp: the notification-area launcher of the updater.
#include <string>
#include <vector>

#include "tray/tray_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    tray::CTollivane_TrayAppApp app;
    return app.InitInstance(args);
}
