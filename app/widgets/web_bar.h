#pragma once
// The web bar: a panel that shows a page of the navigation product's web site in an
// embedded web-browser control (id 1010, window name "MarbeckU") over the panel's
// rectangle, a child of the main window. The control lives from the layout to Close
// or the bar's end; while it exists the bar is the one ShowWebBar reaches. UI thread
// only.
#include "app/widgets/info_panels.h"
#include "app/widgets/web_browser.h"

constexpr int kWebBarControlId = 1010;
constexpr const char* kWebBarWindowName = "MarbeckU";

class UI_CTRL_WEBBAR : public UI_CTRL_BASE {
public:
    UI_CTRL_WEBBAR() = default;
    ~UI_CTRL_WEBBAR() override;

    void Layout() override { CreateBrowser(); }
    // Lays out the container and makes the control at the panel's place; when it
    // cannot be made the box "Fail \n" says so and the bar stays without one.
    void CreateBrowser();
    // Stops the control and destroys it.
    void Close() override;
    void Paint(XDC* xdc) override { UI_CTRL_BASE::Paint(xdc); }
    int OnLButtonDown(int, int) override { return 0; }
    int OnLButtonUp(int, int) override { return 0; }
    // Showing repaints the panel and shows the control; hiding hides it.
    void Show(bool show) override;

    // Loads the page of that device type; the type shown already does nothing.
    void NavigateTo(int type);
    // The page has arrived: no scroll bars on its body, ready, shown, repainted.
    void OnDocumentReady();

    int GetPageType() const { return m_pageType; }
    int IsDocumentReady() const { return m_documentReady; }
    CWebBrowser2& Browser() { return m_browser; }

private:
    CWebBrowser2 m_browser;
    int m_documentReady = 0;
    int m_pageType = -1;
};

// The bar whose control was made last, until it closes or goes away.
UI_CTRL_WEBBAR* GetWebBar();
void ShowWebBar(bool show);
// The main window's full repaint: the bar's control, when it exists and is shown,
// paints itself again at once.
void RedrawWebBarControl();
