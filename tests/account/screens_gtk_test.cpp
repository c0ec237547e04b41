// The sign-in screen and the copy-progress dialog on a real GTK window under a virtual
// X server, with their native edit boxes and list view; each is kept as a picture in
// the output folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/copy_dialog.h"
#include "account/copy_list.h"
#include "account/legacy_lists.h"
#include "account/login_screen.h"
#include "app/shell/app_startup.h"
#include "app/state/app_data.h"
#include "app/window/main_window.h"
#include "base/system_settings.h"
#include "platform/paths.h"
#include "platform/ui/gtk/gtk_edit_boxes.h"
#include "platform/ui/gtk/gtk_list_views.h"
#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/native_controls.h"
#include "skin/font_engine.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "tests/support/app_folder.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/program_state.h"
#include "tests/support/skin_fixture.h"
#include "tests/support/wait.h"
#include "transfer/transfer_control.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/support/gtk_on_display.h"

// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class AccountGtkTest : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        // The window of the earlier case left the program quitting: its timer ticks nothing.
        tdtest::ResetProgramState();
        ResetMainWindowStateForTesting();
        ResetFontsForTesting();
        ResetAppDataForTesting();
        ResetLegacyListsForTesting();
        ui = plat::ui::GtkUi::Create();
        ASSERT_NE(ui, nullptr) << "no display";
        LoadTestSkin(dir_.path(), home_);
        if (HasFatalFailure()) return;
        native = std::make_unique<plat::ui::NativeControlsScope>(&edits, &lists);
        CreateSystemSettings();
        ASSERT_TRUE(window.Create(ui.get()));
        ui->ShowWindow(window.GetHwnd(), plat::ui::kShow);
        ui->BringToFront(window.GetHwnd());
        StartUiTimer(0);
        // The keys the cases send go where the window is on the display.
        ASSERT_TRUE(waitFor([&] {
            return tdtest::ViewableOnDisplay(static_cast<GtkWidget*>(ui->GetNativeWindow(window.GetHwnd())));
        }));
    }
    void TearDown() override {
        if (GetLoginScreen()) CloseLoginScreen();
        if (DLG_COPY* d = GetCopyDialog()) {
            d->Close();
            UI_DestroyView(d);
        }
        UI_SetActive(nullptr);
        window.DestroyWindow();
        UI_ResetViewsForTesting();
        ResetStartupForTesting();
        FreeSystemSettings();
        native.reset();
        FreeSkin();
        ResetLegacyListsForTesting();
        ResetCopyPathsForTesting();
        ui.reset();
        ResetFontsForTesting();
        ResetMainWindowStateForTesting();
        tdtest::ResetProgramState();
        AppFolder::TearDown();
        ResetAppDataForTesting();
    }
    template <class F>
    bool waitFor(F done, int ms = tdtest::kEventWaitMs) {
        return tdtest::WaitForPumping(done, ms, [this] { ui->RunFor(20); });
    }
    void type(unsigned keysym) {
        ASSERT_TRUE(ui->SendDisplayKey(window.GetHwnd(), keysym, true));
        ASSERT_TRUE(ui->SendDisplayKey(window.GetHwnd(), keysym, false));
        ui->RunFor(60);
    }
    bool shoot(const char* name) {
        std::vector<uint32_t> pixels;
        if (!ui->GrabDisplayPixels(window.GetHwnd(), RECT{0, 0, 900, 600}, &pixels) || pixels.size() != 900u * 600u)
            return false;
        std::vector<uint8_t> rgba;
        for (uint32_t p : pixels) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
        return tdtest::WriteRgbaPng(tdtest::OutputPath(name), 900, 600, rgba);
    }

    std::unique_ptr<plat::ui::GtkUi> ui;
    plat::ui::GtkEditBoxes edits;
    plat::ui::GtkListViews lists;
    std::unique_ptr<plat::ui::NativeControlsScope> native;
    CMainWindow window;
};

}  // namespace

TEST_F(AccountGtkTest, TheSignInScreenTakesTypingInItsBoxesAndTabAndEnterReachIt) {
    snprintf(GetAppData()->m_setting.userName, sizeof GetAppData()->m_setting.userName, "%s", "hong");
    ShowLoginScreen();
    UI_LOGIN* s = GetLoginScreen();
    ASSERT_NE(s, nullptr);
    RedrawAll();
    ASSERT_NE(s->IdEdit(), nullptr);
    ASSERT_TRUE(waitFor([&] { return s->IdEdit()->HasFocus(); }));
    for (unsigned k : {0x31u, 0x32u}) type(k);   // "12" after the saved name
    type(0xFF09);                               // Tab: the screen moves the focus
    ASSERT_TRUE(waitFor([&] { return s->PasswordEdit()->HasFocus(); }));
    for (unsigned k : {0x61u, 0x62u, 0x63u}) type(k);
    // The keys are taken as the display delivers them: the boxes' texts, once typed.
    char id[32], password[32];
    auto read = [&] {
        s->IdEdit()->GetText(id, sizeof id);
        s->PasswordEdit()->GetText(password, sizeof password);
        return std::string(id) == "hong12" && std::string(password) == "abc";
    };
    EXPECT_TRUE(waitFor(read));
    EXPECT_STREQ(id, "hong12");
    EXPECT_STREQ(password, "abc");
    ui->RunFor(200);
    EXPECT_TRUE(shoot("login_screen_gtk.png"));
    type(0xFF0D);   // Enter signs in; the next tick closes the screen
    ASSERT_TRUE(waitFor([&] { return GetLoginScreen() == nullptr; }));
}

TEST_F(AccountGtkTest, TheCopyDialogListsTheFilesInItsListView) {
    const std::string set = dir_.sub("set");
    tdtest::MakeHostDirs(set + "/NAVI/MAP");
    for (int i = 0; i < 12; ++i)
        tdtest::WriteHostFile(set + "/NAVI/MAP/PART" + std::to_string(i) + ".DAT", std::string(1000 + 700 * i, 'x'));
    std::string windows;
    ASSERT_TRUE(plat::ToWindowsPath(set, &windows));
    snprintf(GetCopyPaths()->installPath, sizeof GetCopyPaths()->installPath, "%s", windows.c_str());
    snprintf(GetCopyPaths()->cardFolder, sizeof GetCopyPaths()->cardFolder, "%s", "NAVI");
    ASSERT_EQ(LoadScanList(0, (windows + "\\NAVI").c_str()), 1);
    ShowCopyDialog(UI_GetActive());
    DLG_COPY* d = GetCopyDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->List(), nullptr);
    EXPECT_EQ(d->List()->GetRowCount(), 12);
    EXPECT_TRUE(d->List()->IsVisible());
    d->OnInstallEvent(INSTALL_EVENT_FILE_BEGIN, 0, "NAVI\\MAP\\PART3.DAT");
    ui->RunFor(300);
    EXPECT_TRUE(shoot("copy_dialog_gtk.png"));
}
