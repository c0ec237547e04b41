// The GTK notification area on a virtual X server, which has no tray: icons can be
// added yet are never embedded, and the launcher says so and keeps watching drives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "platform/ui/gtk/gtk_tray_icons.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "tests/support/gtk_window.h"
#include "tests/support/processes.h"
#include "tests/support/saved_env.h"
#include "tests/support/temp_dir.h"
#include "tray/launcher_log.h"
#include "tray/tray_ctrl.h"
#include "tray/tray_icon_image.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/support/gtk_on_display.h"

// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

TEST(TrayGtk, IconsWithoutANotificationArea) {
    auto ui = plat::ui::GtkUi::Create();
    ASSERT_NE(ui, nullptr) << "no display";
    {
        plat::ui::GtkTrayIcons icons;
        tray::CTrayCtrl ctrl(&icons);
        EXPECT_TRUE(ctrl.SetIcon(&tray::LoadTrayIcon(), "TollivaneDunmere"));
        ui->RunFor(200);
        EXPECT_FALSE(icons.IsIconEmbedded(tray::IDR_TRAY));
        EXPECT_TRUE(ctrl.SetIcon(&tray::LoadTrayIcon(), "again"));
        plat::ui::TrayImage bad;
        plat::ui::TrayIconSpec desc;
        desc.id = 7;
        desc.image = &bad;
        EXPECT_FALSE(icons.AddIcon(desc));
        EXPECT_FALSE(icons.ModifyIcon(desc));
        EXPECT_FALSE(icons.DeleteIcon(7));
        EXPECT_TRUE(ctrl.SetIcon(nullptr, nullptr));
        EXPECT_FALSE(ctrl.shown());
    }
    ui->RunFor(50);
}

// The pop-up menu of the program on the display, or null: the window that holds a
// menu and that the X server shows.
GtkWidget* ShownMenu() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
        if (child && GTK_IS_MENU(child) && tdtest::ViewableOnDisplay(GTK_WIDGET(l->data))) found = child;
    }
    g_list_free(all);
    return found;
}

// The pop-up menu, driven from the keyboard through the X server.
TEST(TrayGtk, TheMenuSendsTheChosenCommand) {
    struct Clicks : plat::ui::WindowHandler {
        int ups = 0;
        void OnMouseButton(HWND, plat::ui::MouseButton, bool down, unsigned, int, int) override { ups += !down; }
    } handler;
    tdtest::GtkWindow window;
    ASSERT_TRUE(window.create(&handler, 300, 300)) << "no display";
    window.show();
    auto& ui = window.ui;
    HWND wnd = window.wnd;
    ASSERT_TRUE(window.waitFor([&] { return tdtest::ViewableOnDisplay(GTK_WIDGET(ui->GetNativeWindow(wnd))); }));
    // The pointer goes there; the click is taken before the menu's grab could take it.
    ASSERT_TRUE(ui->SendDisplayClick(wnd, plat::ui::kButtonLeft, 40, 40));
    ASSERT_TRUE(window.waitFor([&] { return handler.ups > 0; }));

    plat::ui::GtkTrayIcons icons;
    std::vector<unsigned> chosen;
    auto menu = *tray::LoadTrayMenu(tray::IDR_TRAY);
    ASSERT_TRUE(icons.PopupMenu(menu, 0, [&](unsigned command) { chosen.push_back(command); }));
    ASSERT_TRUE(window.waitFor([&] { return ShownMenu() != nullptr; })) << "the menu came up";
    const unsigned kDown = 0xFF54, kReturn = 0xFF0D, kEscape = 0xFF1B;
    for (unsigned key : {kDown, kDown, kReturn}) {
        ui->SendDisplayKey(wnd, key, true);
        ui->SendDisplayKey(wnd, key, false);
    }
    ASSERT_TRUE(window.waitFor([&] { return !chosen.empty(); })) << "nothing chosen";
    EXPECT_EQ(chosen, std::vector<unsigned>{tray::ID_TRAY_CLOSE});

    // A dismissed menu sends nothing: once it has gone, nothing more was chosen.
    ASSERT_TRUE(window.waitFor([&] { return ShownMenu() == nullptr; }));
    ASSERT_TRUE(icons.PopupMenu(menu, 0, [&](unsigned command) { chosen.push_back(command); }));
    ASSERT_TRUE(window.waitFor([&] { return ShownMenu() != nullptr; })) << "the menu came up again";
    ui->SendDisplayKey(wnd, kEscape, true);
    ui->SendDisplayKey(wnd, kEscape, false);
    ASSERT_TRUE(window.waitFor([&] { return ShownMenu() == nullptr; })) << "Esc closed the menu";
    EXPECT_EQ(chosen.size(), 1u);
    ui->DestroyWindow(wnd);
}

TEST(TrayGtk, TheLauncherRunsWithoutATrayAndReactsToACard) {
    tdtest::SavedEnv env{"TOLLIVANE_VOLUMES", "TOLLIVANE_UI"};
    tdtest::TempDir dir;
    tdtest::ChildProcesses children;
    std::string table = dir.sub("volumes.txt"), prog = dir.sub("prog"), marker = dir.sub("started.txt");
    setenv("TOLLIVANE_VOLUMES", table.c_str(), 1);
    unsetenv("TOLLIVANE_UI");
    tdtest::WriteHostFile(table, "");
    tdtest::MakeHostDirs(prog);
    std::filesystem::copy_file(TD_TRAY_APP, prog + "/TollivaneDunmere_TrayApp");
    tdtest::WriteHostFile(prog + "/TollivaneDunmere", "#!/bin/sh\necho started >> \"" + marker + "\"\n");
    chmod((prog + "/TollivaneDunmere").c_str(), 0755);

    int pid = children.start({prog + "/TollivaneDunmere_TrayApp"});
    ASSERT_GT(pid, 0);
    auto waitFor = [](auto done, int ms) { return tdtest::WaitForProcess(done, ms); };
    bool up = waitFor([&] { return tdtest::IsListening("TollivaneDunmere", pid); }, tdtest::kEventWaitMs);
    if (up) {
        tdtest::MakeHostDirs(dir.sub("card/swversion"));
        tdtest::WriteHostFile(dir.sub("card/swversion/swversion.info"), "BRASKEN.1.0");
        tdtest::WriteHostFile(table, "E: type=removable fs=FAT32 root=" + dir.sub("card") + "\n");
        // Bounds a loaded machine never reaches: the test waits for the events.
        EXPECT_TRUE(waitFor([&] { return tdtest::HostExists(marker); }, 60000));
        // It said once, in its own log, that it goes on without an icon: the file is
        // there a moment before its line is.
        std::string log = prog + "/" + tray::kLauncherLogName;
        EXPECT_TRUE(waitFor([&] { return tdtest::ReadHostFile(log).find("no notification area") != std::string::npos; }, 60000));
        std::string text = tdtest::ReadHostFile(log);
        size_t at = text.find("no notification area");
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("no notification area", at + 1), std::string::npos) << text;
        // "close" ends it.
        int closer = children.start({prog + "/TollivaneDunmere_TrayApp", "close"});
        EXPECT_TRUE(plat::WaitProcess(closer, 60000, nullptr));
    }
    EXPECT_TRUE(up) << "the launcher did not come up";
    if (!plat::WaitProcess(pid, 60000, nullptr)) ADD_FAILURE() << "the launcher did not close";
}

}  // namespace
