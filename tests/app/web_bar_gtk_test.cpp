// The web bar on WebKitGTK over the main window on a virtual X display: the page of
// its type and a page of the update server load in its control, which becomes
// document-ready at the panel's place and shows no scroll bar.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/widgets/web_bar.h"
#include "app/window/main_window.h"
#include "platform/paths.h"
#include "platform/ui/native_controls.h"
#include "platform/ui/webkit/gtk_web_views.h"
#include "tests/support/app_folder.h"
#include "tests/support/display_pixels.h"
#include "tests/support/web_engine_home.h"
#include "tests/support/web_page_picture.h"
#include "tools/update-server/update_server.h"

// Last: the X headers' macros (None, Bool, ...) would trip the ones above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

// Fontconfig and the script engine keep a few allocations to the end of the process:
// not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}

namespace {

constexpr uint32_t kPage = 0x3366CC;
constexpr int kLoadMs = 60000;   // bounds a wait for the engine; the test never sleeps
constexpr RECT kPanel{60, 59, 840, 268};

// Two small pages with titles; the top half of the first is a link to the second.
const char kPageA[] =
    "<!doctype html><html><head><title>A page</title></head><body style='margin: 0'>"
    "<a href='/web/b.html' style='position: fixed; left: 0; top: 0; width: 100%; height: 50%; "
    "background: #3366cc'></a><p style='margin-top: 150px'>some words to select</p></body></html>";
const char kPageB[] = "<!doctype html><html><head><title>B page</title></head><body>b</body></html>";

// Taller and wider than the panel, in one colour from edge to edge.
const char kTallPage[] =
    "<!doctype html><html><head><style>html, body { margin: 0; background: #3366cc; }</style></head>"
    "<body><div style='height: 3000px; width: 2000px'></div></body></html>";

// The navigations the engine asks a view about (links, moves in the history), seen
// before any handler answers.
struct NavigationAsks {
    std::vector<std::string> uris;
    gulong hook = 0;

    static gboolean Asked(GSignalInvocationHint*, guint n, const GValue* values, gpointer self) {
        if (n < 3 || g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
        auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
        WebKitURIRequest* request =
            webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(decision));
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        static_cast<NavigationAsks*>(self)->uris.push_back(uri ? uri : "");
        return TRUE;
    }
    void watch() {
        hook = g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0, Asked, this,
                                          nullptr);
    }
    void stop() {
        if (hook) g_signal_remove_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), hook);
        hook = 0;
    }
    ~NavigationAsks() { stop(); }
};

class WebBarGtkTest : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        tdtest::KeepWebEngineIn(home);
        tdtest::WriteHostFile(content.sub("manifest.json"), "{}");
        tdtest::MakeHostDirs(content.sub("web"));
        tdtest::WriteHostFile(content.sub("web/tall.html"), kTallPage);
        tdtest::WriteHostFile(content.sub("web/a.html"), kPageA);
        tdtest::WriteHostFile(content.sub("web/b.html"), kPageB);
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
        if (silent_ >= 0) close(silent_);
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
    std::string url(const std::string& path) const { return server->baseUrl() + path; }
    // Once the control's own picture of its page shows the colour over `r` (the view's
    // coordinates): the page is laid out and drawn there, and the mouse there meets it,
    // whatever the display shows meanwhile.
    bool pageShows(CWebBrowser2& b, const RECT& r, uint32_t colour) {
        return tdtest::WaitForPageColour(WEBKIT_WEB_VIEW(plat::ui::GtkWebViews::NativeView(b.GetView())), r, colour,
                                         kLoadMs, [this] { ui->RunFor(20); });
    }
    // A control over the panel whose loads are counted.
    bool make(CWebBrowser2& b) {
        return b.Create("MarbeckU", kWsChild | kWsVisible, kPanel, window.GetHwnd(), 1010, [this](bool) { ++loads; });
    }
    // The title of the server's page at that path ("" for a page without one).
    static std::string titleOf(const std::string& path) {
        return path == "/web/a.html" ? "A page" : path == "/web/b.html" ? "B page" : "";
    }
    // Once a load that ends after this call (after the count `since`, when given) shows
    // the page of that path, complete and with its title: the end of the load, the
    // address and the title each come on a signal of their own.
    testing::AssertionResult waitShown(CWebBrowser2& b, const std::string& path, int since = -1) {
        const int before = since < 0 ? loads : since;
        const std::string title = titleOf(path);
        auto shown = [&] {
            return loads > before && b.GetLocationURL() == url(path) && b.GetReadyState() == plat::ui::kWebComplete &&
                   b.GetView()->GetTitle() == title;
        };
        if (waitFor(shown)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "not shown: " << path << " (\"" << title << "\"); loads " << loads
                                           << " (before " << before << "), address " << b.GetLocationURL()
                                           << ", state " << b.GetReadyState() << ", title \"" << b.GetView()->GetTitle()
                                           << "\"";
    }
    // Once the history has a page before the current one (`back`) and one after it
    // (`forward`), as the engine tells it apart from the loads.
    testing::AssertionResult waitHistory(CWebBrowser2& b, bool back, bool forward) {
        if (waitFor([&] { return b.GetView()->CanGoBack() == back && b.GetView()->CanGoForward() == forward; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "history: back " << b.GetView()->CanGoBack() << ", forward "
                                           << b.GetView()->CanGoForward();
    }
    // The view's place on the window, as the layout gives it.
    testing::AssertionResult waitPlaced(GtkWidget* widget, const RECT& r) {
        GtkAllocation a{};
        if (waitFor([&] {
                gtk_widget_get_allocation(widget, &a);
                return a.x == r.left && a.y == r.top && a.width == r.right - r.left && a.height == r.bottom - r.top;
            }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "placed at " << a.x << "," << a.y << " " << a.width << "x" << a.height;
    }
    // A server that takes the connection and never answers: a load to it stays under way.
    int silentPort() {
        silent_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (silent_ < 0 || bind(silent_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(silent_, 8) != 0 ||
            getsockname(silent_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return 0;
        return ntohs(a.sin_port);
    }
    size_t requestsFor(const std::string& path) {
        size_t n = 0;
        for (const auto& r : server->Requests())
            if (r.path == path) ++n;
        return n;
    }
    // The pointer to (x, y) of the main window, through the display as the real mouse.
    bool pointerTo(int x, int y) {
        GtkWidget* top = static_cast<GtkWidget*>(ui->GetNativeWindow(window.GetHwnd()));
        GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
        if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
        int ox = 0, oy = 0;
        gdk_window_get_origin(gw, &ox, &oy);
        Display* xd = GDK_WINDOW_XDISPLAY(gw);
        if (!XTestFakeMotionEvent(xd, -1, ox + x, oy + y, CurrentTime)) return false;
        XFlush(xd);
        return true;
    }
    // The text the page has selected now, as its own script sees it.
    std::string selectedText(CWebBrowser2& b) {
        auto* view = WEBKIT_WEB_VIEW(plat::ui::GtkWebViews::NativeView(b.GetView()));
        struct Answer {
            bool done = false;
            std::string text;
        } answer;
        webkit_web_view_evaluate_javascript(
            view, "window.getSelection().toString()", -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* a = static_cast<Answer*>(data);
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                if (value) {
                    char* text = jsc_value_to_string(value);
                    a->text = text ? text : "";
                    g_free(text);
                    g_object_unref(value);
                }
                a->done = true;
            },
            &answer);
        EXPECT_TRUE(waitFor([&] { return answer.done; })) << "the page answered";
        return answer.text;
    }

    tdtest::TempDir home, content;
    std::unique_ptr<upd::UpdateServer> server;
    std::unique_ptr<plat::ui::GtkUi> ui;
    plat::ui::GtkWebViews views;
    std::unique_ptr<plat::ui::NativeControlsScope> native;
    CMainWindow window;
    std::unique_ptr<UI_CTRL_WEBBAR> bar = std::make_unique<UI_CTRL_WEBBAR>();
    int loads = 0;
    int silent_ = -1;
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
    EXPECT_TRUE(waitPlaced(widget, kPanel));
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

// The control's members on the real view: the pages it moves through, what it tells
// of the page, the commands it carries out and those it refuses.
TEST_F(WebBarGtkTest, TheControlMovesThroughItsPagesAndTellsOfThem) {
    CWebBrowser2 b;
    ASSERT_TRUE(make(b));
    // Nothing shown yet: nothing to go to, nothing to tell.
    EXPECT_FALSE(b.GoBack());
    EXPECT_FALSE(b.GoForward());
    EXPECT_FALSE(b.GoHome());
    EXPECT_FALSE(b.GoSearch());
    EXPECT_FALSE(b.Refresh());
    EXPECT_FALSE(b.GetBusy());
    EXPECT_EQ(b.GetDocument(), nullptr);
    EXPECT_EQ(b.GetLocationName(), "");
    EXPECT_EQ(b.GetType(), "");
    EXPECT_EQ(b.QueryStatusWB(kCmdRefresh), kCmdSupported);

    // Busy while a page is on its way, until it is stopped.
    const int port = silentPort();
    ASSERT_NE(port, 0);
    const std::string never = "http://127.0.0.1:" + std::to_string(port) + "/never";
    ASSERT_TRUE(b.Navigate(never.c_str()));
    ASSERT_TRUE(waitFor([&] { return b.GetBusy(); })) << "on its way";
    EXPECT_EQ(b.QueryStatusWB(kCmdStop), kCmdSupported | kCmdEnabled);
    EXPECT_EQ(b.GetDocument(), nullptr) << "nothing arrived";
    const int stopped = loads;
    EXPECT_TRUE(b.ExecWB(kCmdStop));
    ASSERT_TRUE(waitFor([&] { return loads > stopped && !b.GetBusy(); }));

    ASSERT_TRUE(b.Navigate(url("/web/a.html").c_str()));
    ASSERT_TRUE(waitShown(b, "/web/a.html"));
    EXPECT_FALSE(b.GetBusy());
    EXPECT_EQ(b.GetDocument(), b.GetView());
    EXPECT_EQ(b.GetLocationName(), "A page");
    EXPECT_EQ(b.GetType(), "text/html");
    EXPECT_EQ(b.QueryStatusWB(kCmdRefresh), kCmdSupported | kCmdEnabled);
    EXPECT_EQ(b.QueryStatusWB(kCmdSelectAll), kCmdSupported | kCmdEnabled);
    EXPECT_EQ(b.QueryStatusWB(kCmdStop), kCmdSupported) << "nothing to stop";
    EXPECT_EQ(b.QueryStatusWB(kCmdPrint), 0u) << "no printing here";

    // Navigate2 goes on in this frame only, without a body or headers of its own.
    EXPECT_FALSE(b.Navigate2(url("/web/b.html").c_str(), kNavOpenInNewWindow));
    EXPECT_FALSE(b.Navigate2(url("/web/b.html").c_str(), 0, "_blank"));
    EXPECT_FALSE(b.Navigate2(url("/web/b.html").c_str(), 0, nullptr, "a=1"));
    EXPECT_FALSE(b.Navigate2(url("/web/b.html").c_str(), 0, nullptr, nullptr, "X-A: 1"));
    EXPECT_FALSE(b.Navigate2("file:///etc/passwd"));
    ASSERT_TRUE(b.Navigate2(url("/web/b.html").c_str(), 0, "_self"));
    ASSERT_TRUE(waitShown(b, "/web/b.html"));
    EXPECT_EQ(b.GetLocationName(), "B page");

    // Back and forward through the pages that arrived.
    ASSERT_TRUE(b.GoBack());
    ASSERT_TRUE(waitShown(b, "/web/a.html"));
    ASSERT_TRUE(waitHistory(b, false, true));
    EXPECT_FALSE(b.GoBack()) << "nothing before the first";
    ASSERT_TRUE(b.GoForward());
    ASSERT_TRUE(waitShown(b, "/web/b.html"));
    ASSERT_TRUE(waitHistory(b, true, false));
    EXPECT_FALSE(b.GoForward());
    // Home is the first address this window was sent to: the silent one.
    ASSERT_TRUE(b.GoHome());
    ASSERT_TRUE(waitFor([&] { return b.GetBusy() && b.GetLocationURL() == never; }));
    b.Stop();
    ASSERT_TRUE(b.Navigate(url("/web/a.html").c_str()));
    ASSERT_TRUE(waitShown(b, "/web/a.html"));

    // Refresh asks the server again; completely, as well.
    const size_t before = requestsFor("/web/a.html");
    int since = loads;
    ASSERT_TRUE(b.Refresh());
    ASSERT_TRUE(waitShown(b, "/web/a.html", since));
    EXPECT_GT(requestsFor("/web/a.html"), before);
    const size_t again = requestsFor("/web/a.html");
    since = loads;
    ASSERT_TRUE(b.Refresh2(kRefreshCompletely));
    ASSERT_TRUE(waitShown(b, "/web/a.html", since));
    EXPECT_GT(requestsFor("/web/a.html"), again);
    since = loads;
    ASSERT_TRUE(b.ExecWB(kCmdRefresh));
    ASSERT_TRUE(waitShown(b, "/web/a.html", since));

    // The commands: select all, stop; no printing.
    EXPECT_EQ(selectedText(b), "") << "nothing selected yet";
    EXPECT_TRUE(b.ExecWB(kCmdSelectAll));
    EXPECT_NE(selectedText(b).find("some words to select"), std::string::npos) << "the page's text is selected";
    EXPECT_TRUE(b.ExecWB(kCmdStop));
    EXPECT_FALSE(b.ExecWB(kCmdPrint));
    EXPECT_EQ(b.GetLocationURL(), url("/web/a.html"));
}

// Offline the control loads nothing: its own navigations fail and the page's are
// refused; online again it loads as before.
TEST_F(WebBarGtkTest, OfflineTheControlLoadsNothing) {
    CWebBrowser2 b;
    ASSERT_TRUE(make(b));
    ASSERT_TRUE(b.Navigate(url("/web/b.html").c_str()));
    ASSERT_TRUE(waitShown(b, "/web/b.html"));
    ASSERT_TRUE(b.Navigate(url("/web/a.html").c_str()));
    ASSERT_TRUE(waitShown(b, "/web/a.html"));
    ASSERT_TRUE(pageShows(b, RECT{95, 15, 105, 25}, kPage));   // where the click goes

    b.PutOffline(true);
    EXPECT_TRUE(b.GetOffline());
    EXPECT_FALSE(b.Navigate(url("/web/tall.html").c_str()));
    EXPECT_FALSE(b.Refresh());
    const size_t before = server->Requests().size();
    // Every navigation the engine asks the view about, before the view answers.
    NavigationAsks asks;
    asks.watch();
    ASSERT_TRUE(ui->SendDisplayClick(window.GetHwnd(), plat::ui::kButtonLeft, kPanel.left + 100, kPanel.top + 20));
    ASSERT_TRUE(waitFor([&] { return asks.uris.size() >= 1; })) << "the click reached the link";
    EXPECT_EQ(asks.uris[0], url("/web/b.html"));
    EXPECT_TRUE(b.GoBack()) << "asked, and refused by the view";
    ASSERT_TRUE(waitFor([&] { return asks.uris.size() >= 2; })) << "the move back was asked about";
    asks.stop();
    // Notices go through the loop in order: once this one has run, any earlier one has.
    bool marker = false;
    ui->Post([&] { marker = true; });
    ASSERT_TRUE(waitFor([&] { return marker; }));
    EXPECT_EQ(server->Requests().size(), before) << "nothing asked of the server";
    EXPECT_EQ(b.GetLocationURL(), url("/web/a.html"));

    b.PutOffline(false);
    ASSERT_TRUE(b.Navigate(url("/web/tall.html").c_str()));
    ASSERT_TRUE(waitShown(b, "/web/tall.html"));
    // A window made while offline is offline from the start.
    b.PutOffline(true);
    ASSERT_TRUE(b.Create("MarbeckU", kWsChild | kWsVisible, kPanel, window.GetHwnd(), 1010, nullptr));
    EXPECT_TRUE(b.GetView()->IsOffline());
    EXPECT_FALSE(b.Navigate(url("/web/a.html").c_str()));
}

// The control's place and size follow its four properties; the link under the mouse
// is its status text; the rest of its settings are kept and answered.
TEST_F(WebBarGtkTest, PlaceStatusTextAndSettingsOfTheControl) {
    CWebBrowser2 b;
    ASSERT_TRUE(make(b));
    auto* widget = static_cast<GtkWidget*>(plat::ui::GtkWebViews::NativeView(b.GetView()));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(b.GetLeft(), kPanel.left);
    EXPECT_EQ(b.GetTop(), kPanel.top);
    EXPECT_EQ(b.GetWidth(), kPanel.right - kPanel.left);
    EXPECT_EQ(b.GetHeight(), kPanel.bottom - kPanel.top);
    b.PutLeft(100);
    b.PutTop(120);
    b.PutWidth(400);
    b.PutHeight(300);
    EXPECT_EQ(b.GetLeft(), 100);
    EXPECT_EQ(b.GetWidth(), 400);
    ASSERT_TRUE(waitFor([&] {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        return a.x == 100 && a.y == 120 && a.width == 400 && a.height == 300;
    })) << "the view lies where its properties say";
    b.PutWidth(-5);
    EXPECT_EQ(b.GetWidth(), 400) << "no size below nothing";

    ASSERT_TRUE(b.Navigate(url("/web/a.html").c_str()));
    ASSERT_TRUE(waitShown(b, "/web/a.html"));
    ASSERT_TRUE(pageShows(b, RECT{95, 25, 105, 35}, kPage));   // where the pointer goes
    b.PutStatusText("ready");
    EXPECT_EQ(b.GetStatusText(), "ready");
    ASSERT_TRUE(pointerTo(200, 150));   // over the link
    ASSERT_TRUE(waitFor([&] { return b.GetStatusText() == url("/web/b.html"); })) << b.GetStatusText();
    ASSERT_TRUE(pointerTo(200, 400));   // below it
    ASSERT_TRUE(waitFor([&] { return b.GetStatusText().empty(); })) << b.GetStatusText();

    // What the control says of itself and the objects around it.
    EXPECT_EQ(b.GetName(), "MarbeckU");
    EXPECT_EQ(b.GetHWND(), window.GetHwnd());
    EXPECT_EQ(b.GetParent(), window.GetHwnd());
    EXPECT_EQ(b.GetApplication(), &b);
    EXPECT_EQ(b.GetContainer(), nullptr);
    EXPECT_TRUE(b.GetTopLevelContainer());
    const std::string full = b.GetFullName(), path = b.GetPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '\\');
    EXPECT_EQ(full.compare(0, path.size(), path), 0) << full;
    std::string program;
    ASSERT_TRUE(plat::GetModuleFileName(&program));
    EXPECT_EQ(full, program);
    int w = 400, h = 300;
    EXPECT_TRUE(b.ClientToWindow(&w, &h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_FALSE(b.ShowBrowserBar("{EFA24E61-B078-11D0-89E4-00C04FC9E26E}", true));
    b.PutProperty("page", "a");
    EXPECT_EQ(b.GetProperty("page"), "a");
    b.PutProperty("page", nullptr);
    EXPECT_EQ(b.GetProperty("page"), "");

    // The settings of a browser window: kept and answered, the view as it was.
    b.PutSilent(true);
    b.PutStatusBar(true);
    b.PutToolBar(1);
    b.PutMenuBar(true);
    b.PutFullScreen(true);
    b.PutTheaterMode(true);
    b.PutAddressBar(true);
    b.PutResizable(true);
    b.PutRegisterAsBrowser(true);
    EXPECT_TRUE(b.GetSilent() && b.GetStatusBar() && b.GetMenuBar() && b.GetFullScreen() && b.GetTheaterMode() &&
                b.GetAddressBar() && b.GetResizable() && b.GetRegisterAsBrowser());
    EXPECT_EQ(b.GetToolBar(), 1);
    EXPECT_FALSE(b.PutRegisterAsDropTarget(true)) << "made without one, it takes none later";
    EXPECT_EQ(gtk_drag_dest_get_target_list(widget), nullptr);
    b.Quit();
    EXPECT_TRUE(b.IsWindow()) << "an embedded control has nothing to quit";
    EXPECT_EQ(b.GetLeft(), 100);
    b.PutVisible(false);
    EXPECT_FALSE(b.GetVisible());
}
