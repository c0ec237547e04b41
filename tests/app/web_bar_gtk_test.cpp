// The web bar on WebKitGTK over the main window on a virtual X display: the page of
// its type and a page of the update server load in its control, which becomes
// document-ready at the panel's place and shows no scroll bar.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/widgets/web_bar.h"
#include "app/window/main_window.h"
#include "platform/ui/native_controls.h"
#include "platform/ui/webkit/gtk_web_views.h"
#include "tests/support/app_folder.h"
#include "tests/support/display_pixels.h"
#include "tests/support/web_engine_home.h"
#include "tools/update-server/update_server.h"

// Fontconfig and the script engine keep a few allocations to the end of the process:
// not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}

namespace {

constexpr uint32_t kPage = 0x3366CC;
constexpr int kLoadMs = 60000;   // bounds a wait for the engine; the test never sleeps
constexpr RECT kPanel{60, 59, 840, 268};

// Taller and wider than the panel, in one colour from edge to edge.
const char kTallPage[] =
    "<!doctype html><html><head><style>html, body { margin: 0; background: #3366cc; }</style></head>"
    "<body><div style='height: 3000px; width: 2000px'></div></body></html>";

class WebBarGtkTest : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        tdtest::KeepWebEngineIn(home);
        tdtest::WriteHostFile(content.sub("manifest.json"), "{}");
        tdtest::MakeHostDirs(content.sub("web"));
        tdtest::WriteHostFile(content.sub("web/tall.html"), kTallPage);
        upd::ServerOptions o;
        o.contentDir = content.path();
        server = std::make_unique<upd::UpdateServer>(o);
        ASSERT_EQ(server->Start(), 1) << server->error();
        ResetAppDataForTesting();
        GetAppData()->m_webHost = server->hostPort();
        SetSslEnabled(false);

        ui = plat::ui::GtkUi::Create();
        ASSERT_NE(ui, nullptr) << "no display";
        native = std::make_unique<plat::ui::NativeControlsScope>(nullptr, nullptr, &views);
        ASSERT_TRUE(window.Create(ui.get()));
        ui->ShowWindow(window.GetHwnd(), plat::ui::kShow);
    }
    void TearDown() override {
        bar.reset();   // the control goes before the window
        window.DestroyWindow();
        native.reset();
        SetSslEnabled(true);
        ResetAppDataForTesting();
        ui.reset();
        AppFolder::TearDown();
    }
    template <class F>
    bool waitFor(F done, int ms = kLoadMs) {
        return tdtest::WaitForPumping(done, ms, [this] { ui->RunFor(20); });
    }

    tdtest::TempDir home, content;
    std::unique_ptr<upd::UpdateServer> server;
    std::unique_ptr<plat::ui::GtkUi> ui;
    plat::ui::GtkWebViews views;
    std::unique_ptr<plat::ui::NativeControlsScope> native;
    CMainWindow window;
    std::unique_ptr<UI_CTRL_WEBBAR> bar = std::make_unique<UI_CTRL_WEBBAR>();
};

}  // namespace

TEST_F(WebBarGtkTest, APageOfTheServerBecomesDocumentReadyAtThePanelWithoutScrollBars) {
    bar->Attach(nullptr);
    bar->SetRect(kPanel.left, kPanel.top, kPanel.right, kPanel.bottom);
    bar->Layout();
    ASSERT_EQ(GetWebBar(), bar.get());
    ASSERT_TRUE(bar->Browser().IsWindow()) << "the control was made";
    auto* widget = static_cast<GtkWidget*>(plat::ui::GtkWebViews::NativeView(bar->Browser().GetView()));
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(gtk_widget_get_name(widget), "MarbeckU");
    EXPECT_EQ(bar->Browser().GetDlgCtrlID(), 1010);
    EXPECT_EQ(gtk_drag_dest_get_target_list(widget), nullptr) << "no drop target";

    // The page of its type: asked of the web host, and ready once it has arrived.
    bar->NavigateTo(3);
    ASSERT_TRUE(waitFor([&] { return bar->IsDocumentReady() == 1; })) << "document ready";
    ASSERT_FALSE(server->Requests().empty());
    EXPECT_EQ(server->Requests()[0].path, "/05_cs/quillmarsh/new_marbecku.asp");
    EXPECT_EQ(bar->Browser().GetReadyState(), plat::ui::kWebComplete);
    EXPECT_TRUE(bar->Browser().GetVisible());

    // A page of the server larger than the panel fills it, with no scroll bar.
    const std::string page = server->baseUrl() + "/web/tall.html";
    ASSERT_TRUE(bar->Browser().Navigate(page.c_str()));
    ASSERT_TRUE(waitFor([&] {
        return bar->Browser().GetLocationURL() == page && bar->Browser().GetReadyState() == plat::ui::kWebComplete;
    }));
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    EXPECT_EQ(a.x, kPanel.left);
    EXPECT_EQ(a.y, kPanel.top);
    EXPECT_EQ(a.width, kPanel.right - kPanel.left);
    EXPECT_EQ(a.height, kPanel.bottom - kPanel.top);
    EXPECT_TRUE(tdtest::WaitForDisplayColour(ui.get(), window.GetHwnd(), kPanel, kPage, kLoadMs))
        << "the whole panel shows the page: no scroll bar along either edge";

    // The window's full repaint keeps it so; hidden and shown again it comes back.
    RedrawAll();
    EXPECT_TRUE(tdtest::WaitForDisplayColour(ui.get(), window.GetHwnd(), kPanel, kPage, kLoadMs));
    ShowWebBar(false);
    EXPECT_FALSE(bar->Browser().GetVisible());
    EXPECT_TRUE(tdtest::WaitForDisplayColour(ui.get(), window.GetHwnd(), kPanel, kPage, kLoadMs, false));
    ShowWebBar(true);
    EXPECT_TRUE(tdtest::WaitForDisplayColour(ui.get(), window.GetHwnd(), kPanel, kPage, kLoadMs));

    bar->Close();
    EXPECT_EQ(GetWebBar(), nullptr);
    EXPECT_FALSE(bar->Browser().IsWindow());
}
