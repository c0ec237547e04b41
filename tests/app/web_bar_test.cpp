// The web bar on the headless window system with the scripted web view: the control
// it makes over the panel, the page it loads for a type, what the end of a load does,
// showing and hiding, the main window's full repaint, and Close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/registry_settings.h"
#include "app/widgets/web_bar.h"
#include "base/debug_log.h"
#include "platform/ui/headless/headless_web_views.h"
#include "platform/ui/native_controls.h"
#include "tests/support/shell_fixture.h"

namespace {

class WebBarTest : public ShellTest {
protected:
    void SetUp() override {
        ResetAppDataForTesting();
        ShellTest::SetUp();
        native_ = std::make_unique<plat::ui::NativeControlsScope>(nullptr, nullptr, &web);
        ResetDebugLogForTesting();   // the debug log of this test's program folder
        GetAppData()->m_webHost = "web.example.invalid:8443";
        SetSslEnabled(true);
    }
    void TearDown() override {
        SetSslEnabled(true);
        native_.reset();
        ShellTest::TearDown();
        ResetAppDataForTesting();
    }
    // A bar over the panel rectangle, laid out as a screen lays it out.
    void Make(UI_CTRL_WEBBAR* bar) {
        bar->Attach(nullptr);
        bar->SetRect(60, 59, 840, 268);
        bar->Layout();
    }
    plat::ui::HeadlessWebView* View() { return web.Find(kWebBarControlId); }
    bool Logged(const std::string& part) const {
        const std::string p = dir_.sub("__DEBUG__.txt");
        return tdtest::HostExists(p) && tdtest::ReadHostFile(p).find(part) != std::string::npos;
    }

    plat::ui::HeadlessWebViews web;
    std::unique_ptr<plat::ui::NativeControlsScope> native_;
};

}  // namespace

TEST_F(WebBarTest, TheControlLiesOverThePanelAsAChildOfTheMainWindow) {
    UI_CTRL_WEBBAR bar;
    EXPECT_EQ(GetWebBar(), nullptr);
    Make(&bar);
    EXPECT_EQ(GetWebBar(), &bar);
    plat::ui::HeadlessWebView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetId(), 1010);
    EXPECT_EQ(view->GetName(), "MarbeckU");
    EXPECT_EQ(view->Desc().parent, hwnd);
    const RECT r = view->Desc().rect;
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 59);
    EXPECT_EQ(r.right, 840);
    EXPECT_EQ(r.bottom, 268);
    EXPECT_FALSE(view->Desc().dropTarget);
    EXPECT_FALSE(bar.Browser().GetRegisterAsDropTarget());
    EXPECT_TRUE(view->IsVisible());
    EXPECT_EQ(bar.Browser().GetDlgCtrlID(), 1010);
    EXPECT_EQ(bar.IsDocumentReady(), 0);
    EXPECT_EQ(bar.GetPageType(), -1);
    EXPECT_TRUE(view->Navigations().empty()) << "nothing is loaded before a page type is asked for";
    EXPECT_TRUE(ui.AskedBoxes().empty());

    // A second layout makes the control anew: one at a time.
    bar.Layout();
    EXPECT_EQ(web.LiveCount(), 1);
    EXPECT_EQ(web.CreatedCount(), 2);
}

TEST_F(WebBarTest, APageTypeLoadsItsAddressOnceAndOnlyAWebAddress) {
    UI_CTRL_WEBBAR bar;
    Make(&bar);
    plat::ui::HeadlessWebView* view = View();
    ASSERT_NE(view, nullptr);
    struct Step {
        int type;
        const char* host;   // null: as it is
        bool ssl;
        const char* loaded;   // the address the view was asked for, null: none
    } steps[] = {
        {3, nullptr, true, "https://web.example.invalid:8443/05_cs/quillmarsh/new_marbecku.asp"},
        // The same type again does nothing, even once the host changed.
        {3, "other.invalid", true, nullptr},
        {1, nullptr, true, "https://other.invalid/05_cs/quillmarsh/new_pda.asp"},
        {2, nullptr, false, "http://other.invalid/05_cs/quillmarsh/new_ferrow.asp"},
        {0, nullptr, true, "https://other.invalid/05_cs/quillmarsh/new_marbeck.asp"},
        // A host that makes no web address, and no host at all: nothing loads.
        {4, "bad host", true, nullptr},
        {5, "", true, nullptr},
    };
    size_t count = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.type);
        if (s.host) GetAppData()->m_webHost = s.host;
        SetSslEnabled(s.ssl);
        bar.NavigateTo(s.type);
        EXPECT_EQ(bar.GetPageType(), s.type);
        if (s.loaded) {
            ASSERT_EQ(view->Navigations().size(), ++count);
            EXPECT_EQ(view->Navigations().back(), s.loaded);
            EXPECT_EQ(bar.Browser().GetLocationURL(), s.loaded);
            EXPECT_EQ(bar.Browser().GetReadyState(), plat::ui::kWebLoading);
        } else {
            EXPECT_EQ(view->Navigations().size(), count);
        }
    }
    EXPECT_TRUE(Logged("no web server address"));
    EXPECT_TRUE(Logged("not loaded"));
}

TEST_F(WebBarTest, TheEndOfALoadMakesTheDocumentReadyWithoutScrollBars) {
    UI_CTRL_WEBBAR bar;
    Make(&bar);
    plat::ui::HeadlessWebView* view = View();
    ASSERT_NE(view, nullptr);
    bar.NavigateTo(3);

    // A load that fails leaves the bar as it was.
    ASSERT_TRUE(view->FinishLoad(false));
    ui.Pump();
    EXPECT_EQ(bar.IsDocumentReady(), 0);
    EXPECT_FALSE(view->ScrollBarsHidden());
    EXPECT_TRUE(Logged("could not be loaded"));

    bar.NavigateTo(1);
    view->Show(false);
    const int before = view->Invalidations();
    ASSERT_TRUE(view->FinishLoad(true));
    EXPECT_EQ(bar.IsDocumentReady(), 0) << "the notice comes through the UI loop";
    ui.Pump();
    EXPECT_EQ(bar.IsDocumentReady(), 1);
    EXPECT_TRUE(view->ScrollBarsHidden());
    EXPECT_TRUE(view->IsVisible());
    EXPECT_GT(view->Invalidations(), before);
    EXPECT_EQ(bar.Browser().GetReadyState(), plat::ui::kWebComplete);
}

TEST_F(WebBarTest, ShowHidesAndShowsTheControlAndTheFullRepaintReachesIt) {
    UI_CTRL_WEBBAR bar;
    Make(&bar);
    plat::ui::HeadlessWebView* view = View();
    ASSERT_NE(view, nullptr);
    int seen = view->Invalidations();
    RedrawAll();
    EXPECT_EQ(view->Invalidations(), ++seen);

    ShowWebBar(false);
    EXPECT_FALSE(bar.IsShown());
    EXPECT_FALSE(view->IsVisible());
    RedrawAll();
    EXPECT_EQ(view->Invalidations(), seen) << "a hidden control is not repainted";

    ShowWebBar(true);
    EXPECT_TRUE(bar.IsShown());
    EXPECT_TRUE(view->IsVisible());
    RedrawAll();
    EXPECT_EQ(view->Invalidations(), ++seen);
}

TEST_F(WebBarTest, CloseStopsAndDestroysTheControlAndNothingReachesTheBarAfterwards) {
    {
        UI_CTRL_WEBBAR bar;
        Make(&bar);
        plat::ui::HeadlessWebView* view = View();
        ASSERT_NE(view, nullptr);
        bar.NavigateTo(3);
        view->FinishLoad(true);   // its notice is still in the loop
        bar.Close();
        EXPECT_EQ(GetWebBar(), nullptr);
        EXPECT_EQ(web.LiveCount(), 0);
        EXPECT_FALSE(bar.Browser().IsWindow());
        ui.Pump();
        EXPECT_EQ(bar.IsDocumentReady(), 0);
        ShowWebBar(false);   // no bar: nothing
        EXPECT_TRUE(bar.IsShown());
        RedrawAll();

        // Made again, it goes with the bar.
        bar.Layout();
        EXPECT_EQ(GetWebBar(), &bar);
        EXPECT_EQ(web.LiveCount(), 1);
    }
    EXPECT_EQ(GetWebBar(), nullptr);
    EXPECT_EQ(web.LiveCount(), 0);
    RedrawAll();
}

TEST_F(WebBarTest, AControlThatCannotBeMadeSaysFail) {
    web.SetCreateFails(true);
    UI_CTRL_WEBBAR bar;
    Make(&bar);
    ASSERT_EQ(ui.AskedBoxes().size(), 1u);
    EXPECT_EQ(ui.AskedBoxes()[0].text, "Fail \n");
    EXPECT_EQ(ui.AskedBoxes()[0].owner, hwnd);
    EXPECT_FALSE(bar.Browser().IsWindow());
    EXPECT_EQ(GetWebBar(), &bar);
    // Without a control the bar still takes what its callers do.
    bar.NavigateTo(3);
    ShowWebBar(false);
    ShowWebBar(true);
    RedrawAll();
    bar.Close();
    EXPECT_EQ(GetWebBar(), nullptr);
}
