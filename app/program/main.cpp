// TollivaneDunmere: the updater.
#include <cstdio>
#include <memory>
#include <string>

#include "app/shell/app_startup.h"
#include "app/shell/screen_doors.h"
#include "platform/named_objects.h"
#include "platform/process.h"
#include "platform/ui/gtk/gtk_drive_dialogs.h"
#include "platform/ui/gtk/gtk_edit_boxes.h"
#include "platform/ui/gtk/gtk_folder_picker.h"
#include "platform/ui/gtk/gtk_list_views.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/headless/headless_drive_dialogs.h"
#include "platform/ui/headless/headless_edit_boxes.h"
#include "platform/ui/headless/headless_folder_picker.h"
#include "platform/ui/headless/headless_list_views.h"
#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/headless_web_views.h"
#include "platform/ui/native_controls.h"
#include "platform/ui/webkit/gtk_web_views.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

// The dialogs of one window system, in use while the program runs.
int RunWith(plat::ui::Ui* ui, bool headless, plat::ui::FolderPicker* picker, plat::ui::DriveDialogs* dialogs) {
    plat::ui::SetFolderPicker(picker);
    plat::ui::SetDriveDialogs(dialogs);
    const int code = RunApplication(ui, headless);
    plat::ui::SetDriveDialogs(nullptr);
    plat::ui::SetFolderPicker(nullptr);
    return code;
}
// Why the window cannot open, and what a user can do about it.
void SayNoDisplay() {
    std::string display = plat::GetEnv("DISPLAY");
    if (display.empty()) display = plat::GetEnv("WAYLAND_DISPLAY");
    if (display.empty()) {
        fprintf(stderr,
                "TollivaneDunmere: no display: DISPLAY is not set. Start it from a desktop session, or on a "
                "virtual display with xvfb-run -a (where nobody sees its window).\n");
    } else {
        fprintf(stderr,
                "TollivaneDunmere: the display \"%s\" is set but cannot be opened: is its server running, and "
                "may this user use it? Without a desktop: xvfb-run -a (where nobody sees the window).\n",
                display.c_str());
    }
}

}  // namespace

int main() {
#ifdef TD_TEST_HOOKS
    // Tests stand a folder of their own in for /tmp.
    const std::string tempRoot = plat::GetEnv("TOLLIVANE_TEST_TEMP_ROOT");
    if (!tempRoot.empty()) plat::SetNamedObjectTempRootForTesting(tempRoot);
#endif
    // Before anything else: a second updater brings the first forward and leaves. A
    // private folder that cannot be had is no sign of another updater: the start-up
    // reports it instead.
    if (!plat::NamedObjectFolder(nullptr).empty() && !AcquireSingleInstance()) return 0;
    InstallProgramScreenDoors();
    if (plat::GetEnv("TOLLIVANE_UI") == "headless") {
        // Without a script every dialog ends at once without a choice.
        plat::ui::HeadlessUi ui;
        plat::ui::HeadlessFolderPicker picker;
        plat::ui::HeadlessDriveDialogs dialogs;
        plat::ui::HeadlessEditBoxes edits;
        plat::ui::HeadlessListViews lists;
        plat::ui::HeadlessWebViews web;
        plat::ui::NativeControlsScope native(&edits, &lists, &web);
        return RunWith(&ui, true, &picker, &dialogs);
    }
    std::unique_ptr<plat::ui::GtkUi> ui = plat::ui::GtkUi::Create();
    if (!ui) {
        SayNoDisplay();
        ReleaseSingleInstance();
        return 1;
    }
    plat::ui::GtkFolderPicker picker(ui.get());
    plat::ui::GtkDriveDialogs dialogs;
    plat::ui::GtkEditBoxes edits;
    plat::ui::GtkListViews lists;
    plat::ui::GtkWebViews web;
    plat::ui::NativeControlsScope native(&edits, &lists, &web);
    return RunWith(ui.get(), false, &picker, &dialogs);
}
