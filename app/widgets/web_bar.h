#pragma once
// The web bar: a panel that stands for a page of the navigation product's web site.
// No browser is embedded: the bar keeps the page's address and, when asked, hands it
// to the desktop's browser (http and https only). One bar at a time is reachable
// through ShowWebBar. UI thread only.
#include <string>

#include "app/widgets/info_panels.h"

constexpr int kWebBarControlId = 1010;

class UI_CTRL_WEBBAR : public UI_CTRL_BASE {
public:
    UI_CTRL_WEBBAR() = default;
    ~UI_CTRL_WEBBAR() override;

    // Lays out the container and makes this the bar ShowWebBar reaches.
    void Layout() override { CreateBrowser(); }
    void CreateBrowser();
    void Close() override;
    void Paint(XDC* xdc) override { UI_CTRL_BASE::Paint(xdc); }
    int OnLButtonDown(int, int) override { return 0; }
    int OnLButtonUp(int, int) override { return 0; }
    // Showing asks for a repaint of the panel.
    void Show(bool show) override;

    // Remembers the page type and its address; the same type again does nothing.
    void NavigateTo(int type);
    // Hands the address to the desktop's browser; false when there is none or it is
    // not an http or https address.
    bool OpenInBrowser() const;

    int GetPageType() const { return m_pageType; }
    const std::string& GetAddress() const { return m_address; }
    int IsDocumentReady() const { return m_documentReady; }

private:
    int m_documentReady = 0;
    int m_pageType = -1;
    std::string m_address;
};

// The bar whose layout ran last, until it closes or goes away.
UI_CTRL_WEBBAR* GetWebBar();
void ShowWebBar(bool show);
