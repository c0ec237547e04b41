// Web views of WebKitGTK over a window on a virtual X display, loading pages from the
// update server on 127.0.0.1.
//
// The web engine runs its page in a web process of its own. The API generation used
// here (webkit2gtk-4.1) starts that process without its bubblewrap sandbox unless the
// program turns the sandbox on, which ours does not; so the tests need no switch to run
// as root under Xvfb (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is not set anywhere).
// The accessibility bridge stays off (NO_AT_BRIDGE, as for every display test): the
// display has no session bus for it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/webkit/gtk_web_views.h"
#include "tests/support/display_pixels.h"
#include "tests/support/gtk_window.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/web_engine_home.h"
#include "tests/support/web_page_picture.h"
#include "tools/update-server/update_server.h"

using namespace plat::ui;

// Fontconfig and the script engine keep a few allocations to the end of the process:
// not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\n";
}

namespace {

constexpr uint32_t kGrey = 0xC0C0C0;
constexpr uint32_t kPage = 0x3366CC;
constexpr uint32_t kOtherPage = 0x33CC66;
constexpr RECT kRect{100, 80, 700, 480};
constexpr int kLoadMs = 60000;   // bounds a wait for the engine; the tests never sleep

// A page taller than the view, in one colour from edge to edge.
const char kTallPage[] =
    "<!doctype html><html><head><style>html, body { margin: 0; background: #3366cc; }</style></head>"
    "<body><div style='height: 3000px'></div></body></html>";
// The same in another colour: the display shows it whole only once it is drawn.
const char kOtherTallPage[] =
    "<!doctype html><html><head><style>html, body { margin: 0; background: #33cc66; }</style></head>"
    "<body><div style='height: 3000px'></div></body></html>";
// Goes where its fragment says once it is loaded ("?then": and on to a page of the
// server right after).
const char kGoPage[] =
    "<!doctype html><html><body style='margin: 0; background: #3366cc'><script>"
    "window.onload = function () {"
    "  location.href = decodeURIComponent(location.hash.slice(1));"
    "  if (location.search == '?then') setTimeout(function () { location.href = '/web/tall.html?after'; }, 0);"
    "};"
    "</script></body></html>";
// Left half: a link into a new window; right half: a script that opens one.
const char kOpenPage[] =
    "<!doctype html><html><body style='margin: 0'>"
    "<a href='/web/tall.html' target='_blank' style='position: fixed; left: 0; top: 0; width: 50%; height: 100%; "
    "background: #3366cc'></a>"
    "<div onclick=\"window.open('/web/tall.html?opened')\" style='position: fixed; right: 0; top: 0; width: 50%; "
    "height: 100%; background: #33cc66'></div></body></html>";
// The whole page is a link that downloads a file.
const char kDownloadPage[] =
    "<!doctype html><html><body style='margin: 0'>"
    "<a href='/content/file.bin' download style='position: fixed; left: 0; top: 0; width: 100%; height: 100%; "
    "background: #3366cc'></a></body></html>";

// Every window a page may ask for, one after the other: printing, the three script
// dialogs (the title then tells what they gave back), and a question before it is
// left once somebody used it (a click leaves it).
const char kDialogPage[] =
    "<!doctype html><html><body style='margin: 0; background: #3366cc; height: 100vh' "
    "onclick=\"location.href = '/web/tall.html?left'\"><script>"
    "window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };"
    "window.onload = function () {"
    "  window.print();"
    "  alert('alert');"
    "  var c = confirm('confirm');"
    "  var p = prompt('prompt', 'default');"
    "  document.title = 'answered ' + c + ' ' + p;"
    "};"
    "</script></body></html>";
// The whole page is a file field.
const char kFilePage[] =
    "<!doctype html><html><body style='margin: 0'>"
    "<input type='file' style='position: fixed; left: 0; top: 0; width: 100%; height: 100%; "
    "background: #3366cc'></body></html>";
// The whole page is a colour field.
const char kColourPage[] =
    "<!doctype html><html><body style='margin: 0; background: #3366cc'>"
    "<input type='color' style='position: fixed; left: 0; top: 0; width: 100%; height: 100%; "
    "border: 0; padding: 0; opacity: 0'></body></html>";

// What the view was asked for, seen as the engine asks (before any handler), and
// what reached a handler connected after the view's own: such a request would have
// gone on to the engine's own window. The late handlers answer it themselves, so
// that a view that lets one through fails the test instead of holding it.
struct WindowAsks {
    std::map<std::string, int> asked, passedOn;
    std::vector<gulong> hooks;

    static gboolean Asked(GSignalInvocationHint* hint, guint n, const GValue* values, gpointer self) {
        auto* me = static_cast<WindowAsks*>(self);
        std::string what = g_signal_name(hint->signal_id);
        if (what == "script-dialog" && n > 1) {
            auto* dialog = static_cast<WebKitScriptDialog*>(g_value_get_boxed(&values[1]));
            what += std::to_string((int)webkit_script_dialog_get_dialog_type(dialog));
        }
        ++me->asked[what];
        return TRUE;
    }
    static gboolean LatePrint(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
        ++static_cast<WindowAsks*>(self)->passedOn["print"];
        return TRUE;
    }
    static gboolean LateDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
        ++static_cast<WindowAsks*>(self)->passedOn["script-dialog"];
        auto type = webkit_script_dialog_get_dialog_type(dialog);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    static gboolean LateAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
        ++static_cast<WindowAsks*>(self)->passedOn["authenticate"];
        webkit_authentication_request_cancel(request);
        return TRUE;
    }
    static gboolean LateFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
        ++static_cast<WindowAsks*>(self)->passedOn["run-file-chooser"];
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    static gboolean LateColourChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer self) {
        ++static_cast<WindowAsks*>(self)->passedOn["run-color-chooser"];
        webkit_color_chooser_request_cancel(request);
        return TRUE;
    }
    void watch(GtkWidget* view) {
        for (const char* name : {"print", "script-dialog", "authenticate", "run-file-chooser", "run-color-chooser"})
            hooks.push_back(g_signal_add_emission_hook(g_signal_lookup(name, WEBKIT_TYPE_WEB_VIEW), 0, Asked, this,
                                                       nullptr));
        g_signal_connect(view, "print", G_CALLBACK(LatePrint), this);
        g_signal_connect(view, "script-dialog", G_CALLBACK(LateDialog), this);
        g_signal_connect(view, "authenticate", G_CALLBACK(LateAuthenticate), this);
        g_signal_connect(view, "run-file-chooser", G_CALLBACK(LateFileChooser), this);
        g_signal_connect(view, "run-color-chooser", G_CALLBACK(LateColourChooser), this);
    }
    void stop(GtkWidget* view) {
        const char* names[] = {"print", "script-dialog", "authenticate", "run-file-chooser", "run-color-chooser"};
        for (size_t i = 0; i < hooks.size(); ++i)
            g_signal_remove_emission_hook(g_signal_lookup(names[i], WEBKIT_TYPE_WEB_VIEW), hooks[i]);
        hooks.clear();
        if (view) g_signal_handlers_disconnect_by_data(view, this);
    }
};

// The toplevel windows a page could have opened. GTK's tooltip window, a toplevel too,
// is left out: GTK makes it when it first sees the pointer over the view, at a moment of
// its own, before or after the count.
unsigned TopLevelWindows() {
    GList* all = gtk_window_list_toplevels();
    unsigned n = 0;
    for (GList* l = all; l; l = l->next) n += std::strcmp(G_OBJECT_TYPE_NAME(l->data), "GtkTooltipWindow") != 0;
    g_list_free(all);
    return n;
}

struct Recorder : WindowHandler {
    int paints = 0;
    void OnPaint(HWND) override { ++paints; }
};

// Grey rows for the window's picture.
struct Grey {
    Grey() : bytes(900 * 600 * 3, 0xC0) {
        for (int y = 0; y < 600; ++y) rows.push_back(bytes.data() + y * 900 * 3);
    }
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;
};

class WebGtkTest : public ::testing::Test, public tdtest::GtkWindow {
protected:
    void SetUp() override {
        tdtest::KeepWebEngineIn(home);

        tdtest::WriteHostFile(content.sub("manifest.json"), "{}");
        tdtest::MakeHostDirs(content.sub("web"));
        tdtest::WriteHostFile(content.sub("web/tall.html"), kTallPage);
        tdtest::WriteHostFile(content.sub("web/other-tall.html"), kOtherTallPage);
        tdtest::WriteHostFile(content.sub("web/go.html"), kGoPage);
        tdtest::WriteHostFile(content.sub("web/open.html"), kOpenPage);
        tdtest::WriteHostFile(content.sub("web/download.html"), kDownloadPage);
        tdtest::WriteHostFile(content.sub("web/dialogs.html"), kDialogPage);
        tdtest::WriteHostFile(content.sub("web/file.html"), kFilePage);
        tdtest::WriteHostFile(content.sub("web/colour.html"), kColourPage);
        tdtest::WriteHostFile(content.sub("file.bin"), "file bytes that must not land anywhere");
        upd::ServerOptions o;
        o.contentDir = content.path();
        server = std::make_unique<upd::UpdateServer>(o);
        ASSERT_EQ(server->Start(), 1) << server->error();

        ASSERT_TRUE(create(&rec)) << "no display";
        show();
        ui->CopyToWindow(wnd, grey.rows.data(), 900, 600, RECT{0, 0, 900, 600}, 0, 0);
        ASSERT_TRUE(waitFor([&] { return rec.paints > 0; }));
    }
    void TearDown() override {
        // The view goes before the window, as the web bar closes it.
        view.reset();
    }

    WebViewDesc desc() {
        WebViewDesc s;
        s.parent = wnd;
        s.rect = kRect;
        s.id = 1010;
        s.name = "MarbeckU";
        s.onLoadFinished = [this](bool loaded) { loads.push_back(loaded); };
        s.onRefused = [this](const std::string& url) { refused.push_back(url); };
        return s;
    }
    std::string url(const std::string& path) const { return server->baseUrl() + path; }
    // Loads a page of the server and waits for the end of its load.
    bool load(const std::string& path) {
        const size_t before = loads.size();
        if (!view->Navigate(url(path).c_str())) return false;
        return waitFor([&] { return loads.size() > before; }, kLoadMs) && loads.back();
    }
    // Once the view's own picture of its page shows the colour around (x, y) (the
    // window's coordinates): the page is laid out and drawn there, and a click there
    // meets it, whatever the display shows meanwhile (the page before, nothing yet).
    bool pageShows(int x, int y, uint32_t colour) {
        const RECT around{x - kRect.left - 5, y - kRect.top - 5, x - kRect.left + 5, y - kRect.top + 5};
        return tdtest::WaitForPageColour(WEBKIT_WEB_VIEW(GtkWebViews::NativeView(view.get())), around, colour, kLoadMs,
                                         [this] { ui->RunFor(20); });
    }
    std::vector<uint32_t> grab(const RECT& r) { return tdtest::GrabDisplay(ui.get(), wnd, r); }
    // True once every pixel of the rectangle on the display has the colour.
    bool waitForColour(const RECT& r, uint32_t colour) {
        return tdtest::WaitForDisplayColour(ui.get(), wnd, r, colour, kLoadMs);
    }
    void clickAt(int x, int y) { ASSERT_TRUE(ui->SendDisplayClick(wnd, kButtonLeft, x, y)); }
    void shot(const char* name) {
        std::vector<uint32_t> px = grab(RECT{0, 0, 900, 600});
        std::vector<uint8_t> rgba;
        for (uint32_t p : px) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
        tdtest::WriteRgbaPng(tdtest::OutputPath(name), 900, 600, rgba);
    }

    tdtest::TempDir home, content;
    std::unique_ptr<upd::UpdateServer> server;
    Recorder rec;
    Grey grey;
    GtkWebViews views;
    std::unique_ptr<WebView> view;
    std::vector<bool> loads;
    std::vector<std::string> refused;
};

}  // namespace

TEST_F(WebGtkTest, LoadsAPageOfTheServerAtItsPlaceAndShowsItWithoutScrollBars) {
    view = views.CreateWebView(desc());
    ASSERT_NE(view, nullptr);
    auto* widget = static_cast<GtkWidget*>(GtkWebViews::NativeView(view.get()));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(view->GetId(), 1010);
    EXPECT_STREQ(gtk_widget_get_name(widget), "MarbeckU");
    EXPECT_EQ(gtk_drag_dest_get_target_list(widget), nullptr) << "nothing dropped onto the view is taken";
    EXPECT_EQ(view->GetReadyState(), kWebUninitialized);

    ASSERT_TRUE(view->Navigate(url("/web/tall.html").c_str()));
    ASSERT_TRUE(waitFor([&] { return view->GetReadyState() != kWebUninitialized; }, kLoadMs));
    ASSERT_TRUE(waitFor([&] { return !loads.empty(); }, kLoadMs));
    EXPECT_TRUE(loads[0]);
    EXPECT_EQ(view->GetReadyState(), kWebComplete);
    EXPECT_EQ(view->GetLocationURL(), url("/web/tall.html"));
    ASSERT_FALSE(server->Requests(upd::Route::kContent).empty());
    EXPECT_EQ(server->Requests(upd::Route::kContent)[0].path, "/web/tall.html");
    EXPECT_TRUE(view->IsVisible());

    // At its rectangle (as the layout places it, apart from the load): the page
    // inside, the window's picture right around it.
    GtkAllocation a{};
    EXPECT_TRUE(waitFor([&] {
        gtk_widget_get_allocation(widget, &a);
        return a.x == kRect.left && a.y == kRect.top && a.width == kRect.right - kRect.left &&
               a.height == kRect.bottom - kRect.top;
    }, kLoadMs)) << "placed at " << a.x << "," << a.y << " " << a.width << "x" << a.height;
    ASSERT_TRUE(waitForColour(RECT{kRect.left, kRect.top, kRect.left + 200, kRect.top + 200}, kPage));
    EXPECT_TRUE(waitForColour(RECT{kRect.left - 2, kRect.top - 2, kRect.right + 2, kRect.top}, kGrey));
    EXPECT_TRUE(waitForColour(RECT{kRect.left - 2, kRect.bottom, kRect.right + 2, kRect.bottom + 2}, kGrey));
    EXPECT_TRUE(waitForColour(RECT{kRect.left - 2, kRect.top, kRect.left, kRect.bottom}, kGrey));
    EXPECT_TRUE(waitForColour(RECT{kRect.right, kRect.top, kRect.right + 2, kRect.bottom}, kGrey));

    // The tall page shows a scroll bar along the right edge until it is told not to.
    const RECT edge{kRect.right - 4, kRect.top + 40, kRect.right - 2, kRect.bottom - 40};
    ASSERT_TRUE(tdtest::WaitForDisplayColour(ui.get(), wnd, edge, kPage, kLoadMs, false)) << "no scroll bar to begin with";
    shot("web_view_scroll_bar.png");
    view->HideScrollBars();
    view->Invalidate();
    EXPECT_TRUE(waitForColour(RECT{kRect.left, kRect.top, kRect.right, kRect.bottom}, kPage));
    shot("web_view.png");

    // It stays so on the next page (of another colour: the display cannot show the
    // page before instead), and the view hides and shows again.
    ASSERT_TRUE(load("/web/other-tall.html"));
    EXPECT_TRUE(waitForColour(RECT{kRect.left, kRect.top, kRect.right, kRect.bottom}, kOtherPage));
    view->Show(false);
    EXPECT_FALSE(view->IsVisible());
    EXPECT_TRUE(waitForColour(kRect, kGrey));
    view->Show(true);
    EXPECT_TRUE(waitForColour(kRect, kOtherPage));
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(gtk_drag_dest_get_target_list(widget), nullptr) << "still none once shown";
}

// Every address the view has taken on, as the engine announces it.
void RecordAddress(GObject* view, GParamSpec*, gpointer out) {
    const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
    static_cast<std::vector<std::string>*>(out)->push_back(uri ? uri : "");
}

TEST_F(WebGtkTest, OnlyHttpAndHttpsAreLoadedWhoeverAsks) {
    view = views.CreateWebView(desc());
    ASSERT_NE(view, nullptr);
    std::vector<std::string> addresses;
    g_signal_connect(GtkWebViews::NativeView(view.get()), "notify::uri", G_CALLBACK(RecordAddress), &addresses);

    // The program's own request: turned down before anything starts.
    for (const char* bad : {"file:///etc/passwd", "data:text/html,<b>x</b>", "ftp://127.0.0.1/", "javascript:1"}) {
        EXPECT_FALSE(view->Navigate(bad)) << bad;
        EXPECT_EQ(view->GetReadyState(), kWebUninitialized) << bad;
    }
    EXPECT_TRUE(server->Requests().empty());

    // The page's own navigation: refused, and the view stays on the page.
    int n = 0;
    for (const char* target : {"td-program://open", "ftp://127.0.0.1/x", "about:blank", "data:text/html,x"}) {
        SCOPED_TRACE(target);
        refused.clear();
        const std::string page = url("/web/go.html?") + std::to_string(++n) + "#" + target;
        ASSERT_TRUE(view->Navigate(page.c_str()));
        // The refusal and the end of the page's load come apart.
        ASSERT_TRUE(waitFor([&] { return !refused.empty() && view->GetReadyState() == kWebComplete; }, kLoadMs))
            << "refused " << refused.size() << ", state " << view->GetReadyState();
        EXPECT_EQ(refused[0], target);
        EXPECT_EQ(view->GetLocationURL(), page);
        EXPECT_EQ(view->GetReadyState(), kWebComplete);
    }
    // A page's way to a file: the engine itself turns it down before it would ask the
    // view, so the page goes on to a page of the server, and no file was ever shown.
    ASSERT_TRUE(load("/web/go.html?then#file:///etc/passwd"));
    ASSERT_TRUE(waitFor([&] { return view->GetLocationURL() == url("/web/tall.html?after"); }, kLoadMs));
    ASSERT_TRUE(waitFor([&] { return view->GetReadyState() == kWebComplete; }, kLoadMs));
    for (const std::string& a : addresses) EXPECT_TRUE(IsWebAddressAllowed(a.c_str())) << a;
    g_signal_handlers_disconnect_by_data(GtkWebViews::NativeView(view.get()), &addresses);
}

TEST_F(WebGtkTest, ThePageOpensNoWindowAndStartsNoDownload) {
    view = views.CreateWebView(desc());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(load("/web/open.html"));
    ASSERT_TRUE(pageShows(kRect.left + 100, kRect.top + 200, kPage));
    ASSERT_TRUE(pageShows(kRect.right - 100, kRect.top + 200, kOtherPage));
    const unsigned windows = TopLevelWindows();

    clickAt(kRect.left + 100, kRect.top + 200);   // the link into a new window
    ASSERT_TRUE(waitFor([&] { return refused.size() >= 1; }, kLoadMs));
    EXPECT_EQ(refused[0], url("/web/tall.html"));
    clickAt(kRect.right - 100, kRect.top + 200);  // the script's window
    ASSERT_TRUE(waitFor([&] { return refused.size() >= 2; }, kLoadMs));
    EXPECT_EQ(refused[1], url("/web/tall.html?opened"));
    EXPECT_EQ(TopLevelWindows(), windows);
    EXPECT_EQ(view->GetLocationURL(), url("/web/open.html"));

    // A file the engine cannot show is not saved; nor is a link's download.
    refused.clear();
    const size_t ends = loads.size();
    ASSERT_TRUE(view->Navigate(url("/content/file.bin").c_str()));
    ASSERT_TRUE(waitFor([&] { return !refused.empty() && loads.size() > ends; }, kLoadMs));
    EXPECT_EQ(refused[0], url("/content/file.bin"));
    EXPECT_FALSE(loads.back());
    ASSERT_TRUE(load("/web/download.html"));
    ASSERT_TRUE(pageShows(kRect.left + 300, kRect.top + 200, kPage));
    clickAt(kRect.left + 300, kRect.top + 200);
    ASSERT_TRUE(waitFor([&] { return refused.size() >= 2; }, kLoadMs));
    EXPECT_EQ(refused[1], url("/content/file.bin"));
    for (const auto& [path, bytes] : tdtest::HostTree(home.path()))
        EXPECT_EQ(bytes.find("must not land"), std::string::npos) << path;
}

TEST_F(WebGtkTest, AFailedOrStoppedLoadEndsAndAClosedViewSaysNothingMore) {
    view = views.CreateWebView(desc());
    ASSERT_NE(view, nullptr);
    const std::string gone = url("/web/tall.html");
    server->Stop();
    ASSERT_TRUE(view->Navigate(gone.c_str()));
    ASSERT_TRUE(waitFor([&] { return !loads.empty(); }, kLoadMs));
    EXPECT_FALSE(loads[0]);
    EXPECT_EQ(view->GetReadyState(), kWebComplete);

    // Closed while it loads: no notice reaches the owner afterwards.
    ASSERT_TRUE(view->Navigate(gone.c_str()));
    view->Stop();
    view.reset();
    // Notices go through the loop in order: once this one has run, any earlier one has.
    bool marker = false;
    ui->Post([&] { marker = true; });
    ASSERT_TRUE(waitFor([&] { return marker; }));
    EXPECT_EQ(loads.size(), 1u);
}

TEST_F(WebGtkTest, ThePageOpensNoWindowForPrintingDialogsFilesColoursOrAPassword) {
    view = views.CreateWebView(desc());
    ASSERT_NE(view, nullptr);
    auto* widget = static_cast<GtkWidget*>(GtkWebViews::NativeView(view.get()));
    WindowAsks asks;
    asks.watch(widget);
    const unsigned windows = TopLevelWindows();
    auto title = [&] {
        const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(widget));
        return std::string(t ? t : "");
    };

    // Printing and the script dialogs: the page goes on with a "no" to each question.
    ASSERT_TRUE(load("/web/dialogs.html"));
    ASSERT_TRUE(waitFor([&] { return !title().empty(); }, kLoadMs)) << "the page's script never went on";
    EXPECT_EQ(title(), "answered false null");
    EXPECT_EQ(asks.asked["print"], 1);
    EXPECT_EQ(asks.asked["script-dialog" + std::to_string(WEBKIT_SCRIPT_DIALOG_ALERT)], 1);
    EXPECT_EQ(asks.asked["script-dialog" + std::to_string(WEBKIT_SCRIPT_DIALOG_CONFIRM)], 1);
    EXPECT_EQ(asks.asked["script-dialog" + std::to_string(WEBKIT_SCRIPT_DIALOG_PROMPT)], 1);

    // Once used, the page asks before it is left: it is let go.
    ASSERT_TRUE(pageShows(kRect.left + 200, kRect.top + 200, kPage));
    const size_t ends = loads.size();
    clickAt(kRect.left + 200, kRect.top + 200);
    ASSERT_TRUE(waitFor([&] { return loads.size() > ends && view->GetLocationURL() == url("/web/tall.html?left"); },
                        kLoadMs));
    EXPECT_TRUE(loads.back());
    EXPECT_EQ(asks.asked["script-dialog" + std::to_string(WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)], 1);

    // A file field offers no file.
    ASSERT_TRUE(load("/web/file.html"));
    ASSERT_TRUE(pageShows(kRect.left + 200, kRect.top + 200, kPage));
    clickAt(kRect.left + 200, kRect.top + 200);
    ASSERT_TRUE(waitFor([&] { return asks.asked["run-file-chooser"] > 0; }, kLoadMs));

    // A colour field opens no chooser.
    ASSERT_TRUE(load("/web/colour.html"));
    ASSERT_TRUE(pageShows(kRect.left + 200, kRect.top + 200, kPage));
    clickAt(kRect.left + 200, kRect.top + 200);
    ASSERT_TRUE(waitFor([&] { return asks.asked["run-color-chooser"] > 0; }, kLoadMs));

    // A server that asks for a password: nobody is asked and the load ends as failed.
    httplib::Server guarded;
    guarded.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"card\"");
        res.set_content("<html><body>no</body></html>", "text/html");
    });
    const int port = guarded.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { guarded.listen_after_bind(); });
    const size_t before = loads.size();
    ASSERT_TRUE(view->Navigate(("http://127.0.0.1:" + std::to_string(port) + "/secret").c_str()));
    const bool ended = waitFor([&] { return loads.size() > before; }, kLoadMs);
    guarded.stop();
    serving.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(loads.back());
    EXPECT_EQ(asks.asked["authenticate"], 1);

    // None of them went on to a window of the engine's own.
    for (const auto& [what, n] : asks.passedOn) EXPECT_EQ(n, 0) << what;
    EXPECT_EQ(TopLevelWindows(), windows);
    asks.stop(widget);
}
