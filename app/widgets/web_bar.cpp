/*
 * Ties one embedded browser control to a panel and keeps a pointer to the bar that the free
 * functions and the full-repaint hook work through. CreateBrowser has to run before NavigateTo can
 * load a page, and the end of each load comes back through the callback, which leads a good one to
 * OnDocumentReady.
 */
#include "app/widgets/web_bar.h"

#include <string>

#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/window/main_window.h"
#include "base/debug_log.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"

namespace {

UI_CTRL_WEBBAR* g_webBar = nullptr;

}  // namespace

UI_CTRL_WEBBAR::~UI_CTRL_WEBBAR() {
    // A later bar may have taken the pointer over, so a bar clears it only when it is its own.
    if (g_webBar == this) g_webBar = nullptr;
    m_browser.DestroyWindow();
}

void UI_CTRL_WEBBAR::CreateBrowser() {
    UI_CTRL_BASE::Layout();
    // The control's notices come through the UI loop and never after it is destroyed,
    // which happens no later than this bar's end.
    const bool made = m_browser.Create(kWebBarWindowName, kWsChild | kWsVisible, m_rect, GetMainWnd(),
                                       kWebBarControlId, [this](bool loaded) {
                                           if (loaded)
                                               OnDocumentReady();
                                           else
                                               DebugLog("[webbar] the page could not be loaded");
                                       });
    if (!made) {
        DebugLog("[webbar] the web view could not be made");
        if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->MessageBox(GetMainWnd(), "Fail \n", GetAppData()->m_title, plat::ui::kMbOk);
    }
    m_browser.PutRegisterAsDropTarget(false);
    g_webBar = this;
    // Its page lies over the back buffer's picture: a full repaint paints it again too.
    SetFullRepaintHook(RedrawWebBarControl);
}

void UI_CTRL_WEBBAR::Close() {
    if (g_webBar == this) g_webBar = nullptr;
    m_browser.Stop();
    m_browser.DestroyWindow();
}

void UI_CTRL_WEBBAR::Show(bool show) {
    UI_CTRL_BASE::Show(show);
    if (show) {
        InvalidateScreen(&m_rect);
        m_browser.ShowWindow(true);
    } else {
        m_browser.ShowWindow(false);
    }
}

void UI_CTRL_WEBBAR::NavigateTo(int type) {
    // The type starts at -1, so the first call with 0 goes on and a second call with 0 stops here.
    if (type == m_pageType) return;
    m_pageType = type;
    const std::string url = GetOldWebPageUrl(type);
    if (url.empty()) {
        DebugLog("[webbar] no web server address (WEB_SERVER_URL): no page is loaded");
        return;
    }
    if (!m_browser.Navigate(url.c_str())) DebugLog("[webbar] the page address was not loaded");
}

void UI_CTRL_WEBBAR::OnDocumentReady() {
    m_browser.SetBodyScrollOff();
    m_documentReady = 1;
    m_browser.PutVisible(true);
    m_browser.Invalidate();
}

UI_CTRL_WEBBAR* GetWebBar() { return g_webBar; }

void ShowWebBar(bool show) {
    if (g_webBar) g_webBar->Show(show);
}

void RedrawWebBarControl() {
    // The hook stays set after a bar closes, so this test keeps a later full repaint from reaching
    // a bar that is gone.
    if (!g_webBar) return;
    CWebBrowser2& browser = g_webBar->Browser();
    // The bar is registered even when its control could not be made, hence the window test.
    if (browser.IsWindow() && browser.GetVisible()) browser.Invalidate();
}
