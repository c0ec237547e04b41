// The address rule of the web views, and the scripted web view the screens' tests
// drive in place of a web engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/headless_web_views.h"
#include "platform/ui/native_controls.h"

using namespace plat::ui;

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAndNoBlanks) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:8080/web/page.html", true},
        {"https://example.invalid/a?b=c#d", true},
        {"HTTPS://EXAMPLE.INVALID/", true},
        {"http://host", true},
        {"file:///etc/passwd", false},
        {"FILE:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://127.0.0.1/", false},
        {"about:blank", false},
        {"td-program://open", false},
        {"httpx://host/", false},
        {"http:/host/", false},
        {"http:host", false},
        {"http:///etc/passwd", false},
        {"http://?q", false},
        {"http://", false},
        {"", false},
        {"http://host/a b", false},
        {"http://host/\x01", false},
        {"http://host/\x7f", false},
        {"http://host/\n", false},
        {" http://host/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebAddressAllowed(c.url), c.allowed) << c.url;
    EXPECT_FALSE(IsWebAddressAllowed(nullptr));
}

namespace {

class WebHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowSpec desc;
        desc.width = 900;
        desc.height = 600;
        wnd = ui.CreateWindow(desc);
        ASSERT_NE(wnd, 0u);
    }
    WebViewDesc desc() {
        WebViewDesc s;
        s.parent = wnd;
        s.rect = RECT{20, 80, 880, 560};
        s.id = 1010;
        s.name = "MarbeckU";
        s.onLoadFinished = [this](bool loaded) { events.push_back(loaded ? "loaded" : "failed"); };
        s.onRefused = [this](const std::string& url) { events.push_back("refused " + url); };
        return s;
    }
    HeadlessUi ui;
    HWND wnd = 0;
    HeadlessWebViews views;
    NativeControlsScope scope{nullptr, nullptr, &views};
    std::vector<std::string> events;
};

}  // namespace

TEST_F(WebHeadlessTest, ALoadEndsWhenTheTestSaysAndTheNoticeComesThroughTheLoop) {
    ASSERT_EQ(GetWebViews(), &views);
    auto view = views.CreateWebView(desc());
    ASSERT_NE(view, nullptr);
    HeadlessWebView* h = views.Find(1010);
    ASSERT_EQ(h, view.get());
    EXPECT_EQ(view->GetName(), "MarbeckU");
    EXPECT_FALSE(h->Desc().dropTarget);
    EXPECT_EQ(view->GetReadyState(), kWebUninitialized);
    EXPECT_EQ(view->GetLocationURL(), "");
    EXPECT_FALSE(h->FinishLoad()) << "nothing is loading";

    EXPECT_FALSE(view->Navigate("file:///etc/passwd"));
    EXPECT_EQ(view->GetReadyState(), kWebUninitialized);
    ASSERT_TRUE(view->Navigate("http://127.0.0.1/web/page.html"));
    EXPECT_EQ(view->GetReadyState(), kWebLoading);
    EXPECT_EQ(view->GetLocationURL(), "http://127.0.0.1/web/page.html");

    ASSERT_TRUE(h->FinishLoad());
    EXPECT_EQ(view->GetReadyState(), kWebComplete);
    EXPECT_TRUE(events.empty()) << "posted, not called from inside the engine";
    ui.DispatchPending();
    EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));

    view->HideScrollBars();
    view->Invalidate();
    view->Show(false);
    EXPECT_TRUE(h->ScrollBarsHidden());
    EXPECT_EQ(h->Invalidations(), 1);
    EXPECT_FALSE(view->IsVisible());
}

TEST_F(WebHeadlessTest, ThePageIsRefusedOtherSchemesAndWindowsAndAStopEndsTheLoad) {
    auto view = views.CreateWebView(desc());
    HeadlessWebView* h = views.Find(1010);
    ASSERT_TRUE(view->Navigate("https://127.0.0.1/a.html"));
    EXPECT_FALSE(h->PageNavigates("file:///etc/passwd"));
    h->PageOpensWindow("https://127.0.0.1/b.html");
    EXPECT_TRUE(h->PageNavigates("https://127.0.0.1/c.html"));
    EXPECT_EQ(view->GetLocationURL(), "https://127.0.0.1/c.html");
    view->Stop();
    EXPECT_EQ(view->GetReadyState(), kWebComplete);
    ui.DispatchPending();
    EXPECT_EQ(events, (std::vector<std::string>{"refused file:///etc/passwd", "refused https://127.0.0.1/b.html",
                                                "failed"}));
    EXPECT_EQ(h->Navigations(), (std::vector<std::string>{"https://127.0.0.1/a.html", "https://127.0.0.1/c.html"}));
    EXPECT_EQ(h->Stops(), 1);
}

TEST_F(WebHeadlessTest, NoticesOfAViewClosedMeanwhileAreDropped) {
    auto view = views.CreateWebView(desc());
    view->Navigate("http://127.0.0.1/a.html");
    views.Find(1010)->FinishLoad();
    view.reset();
    EXPECT_EQ(views.LiveCount(), 0);
    ui.DispatchPending();
    EXPECT_TRUE(events.empty());
}

TEST_F(WebHeadlessTest, NoViewWhenMakingOneFailsOrWithoutAWindow) {
    views.SetCreateFails(true);
    EXPECT_EQ(views.CreateWebView(desc()), nullptr);
    views.SetCreateFails(false);
    WebViewDesc s = desc();
    s.parent = wnd + 100;
    EXPECT_EQ(views.CreateWebView(s), nullptr);
    s = desc();
    s.rect = RECT{20, 80, 20, 560};
    EXPECT_EQ(views.CreateWebView(s), nullptr);
    EXPECT_EQ(views.CreatedCount(), 0);
    EXPECT_NE(views.CreateWebView(desc()), nullptr);
}

// The scripted view keeps the history, the page's title and type, its place and the
// offline switch as the real one does, and tells of the link under the mouse.
TEST_F(WebHeadlessTest, HistoryReloadPlaceOfflineAndTheLinkUnderTheMouse) {
    WebViewDesc d = desc();
    d.onStatusText = [this](const std::string& link) { events.push_back("status " + link); };
    auto view = views.CreateWebView(d);
    HeadlessWebView* h = views.Find(1010);
    EXPECT_FALSE(view->GoBack());
    EXPECT_FALSE(view->Reload(false));
    EXPECT_FALSE(view->SelectAll());
    EXPECT_EQ(view->GetRect().right, 880);

    ASSERT_TRUE(view->Navigate("http://127.0.0.1/a.html"));
    h->SetPage("A page", "");
    ASSERT_TRUE(h->FinishLoad());
    EXPECT_EQ(view->GetTitle(), "A page");
    EXPECT_EQ(view->GetMimeType(), "text/html");
    ASSERT_TRUE(h->PageNavigates("http://127.0.0.1/b.html"));
    ASSERT_TRUE(view->GoBack());
    EXPECT_EQ(view->GetLocationURL(), "http://127.0.0.1/a.html");
    EXPECT_TRUE(view->CanGoForward());
    ASSERT_TRUE(view->GoForward());
    EXPECT_EQ(view->GetLocationURL(), "http://127.0.0.1/b.html");
    EXPECT_FALSE(view->CanGoForward());
    ASSERT_TRUE(view->Reload(true));
    EXPECT_EQ(h->ServerReloads(), 1);
    EXPECT_TRUE(view->SelectAll());
    view->Move(RECT{1, 2, 3, 4});
    EXPECT_EQ(view->GetRect().bottom, 4);

    view->SetOffline(true);
    EXPECT_FALSE(view->Navigate("http://127.0.0.1/c.html"));
    EXPECT_FALSE(view->Reload(false));
    EXPECT_FALSE(h->PageNavigates("http://127.0.0.1/c.html"));
    EXPECT_TRUE(view->GoBack()) << "asked, and refused";
    EXPECT_EQ(view->GetLocationURL(), "http://127.0.0.1/b.html");
    h->PageHoversLink("http://127.0.0.1/d.html");
    h->PageHoversLink("http://127.0.0.1/d.html");   // the same link: nothing new
    h->PageHoversLink("");
    ui.DispatchPending();
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "refused http://127.0.0.1/c.html",
                                                "refused http://127.0.0.1/a.html", "status http://127.0.0.1/d.html",
                                                "status "}));
    view->SetOffline(false);
    EXPECT_TRUE(view->Navigate("http://127.0.0.1/c.html"));
}
