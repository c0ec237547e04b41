#pragma once
// CWebBrowser2: the web-browser control the web bar embeds, standing on the
// platform's web view (a child of a window in the layer of the edit boxes and list
// views). It keeps the control's member names for what the bar uses; the rest of the
// control's members have no caller in this program and are left out. Only http and
// https pages load, the page opens no windows and starts no downloads (the platform
// view refuses them). UI thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/web_view.h"

// The window style bits the bar gives the control.
constexpr unsigned kWsChild = 0x40000000u;
constexpr unsigned kWsVisible = 0x10000000u;

class CWebBrowser2 {
public:
    CWebBrowser2() = default;
    ~CWebBrowser2() { DestroyWindow(); }
    CWebBrowser2(const CWebBrowser2&) = delete;
    CWebBrowser2& operator=(const CWebBrowser2&) = delete;

    // Makes the control window: a child of parent at rect (client pixels), with that
    // window name and id, shown when style has kWsVisible. onDocumentComplete hears the
    // end of every load of the main page (false: it failed). False when no view can be
    // made here; an existing window is destroyed first.
    bool Create(const char* windowName, unsigned style, const RECT& rect, HWND parent, int id,
                std::function<void(bool loaded)> onDocumentComplete);
    bool IsWindow() const { return m_view != nullptr; }
    void DestroyWindow() { m_view.reset(); }
    int GetDlgCtrlID() const { return m_view ? m_view->GetId() : 0; }

    // Navigate with no flags, target frame, post data or headers (the bar passes none).
    // False for an address that is not http or https, or without a window.
    bool Navigate(const char* url);
    void Stop();
    // What the bar does with the Document: the body shows no scroll bars.
    void SetBodyScrollOff();
    void PutVisible(bool visible);
    bool GetVisible() const { return m_view && m_view->IsVisible(); }
    // Taken when the window is made; the views here are made without a drop target and
    // cannot take one later, so once a window exists only false holds.
    bool PutRegisterAsDropTarget(bool on);
    bool GetRegisterAsDropTarget() const { return m_dropTarget; }
    plat::ui::WebReadyState GetReadyState() const {
        return m_view ? m_view->GetReadyState() : plat::ui::kWebUninitialized;
    }
    std::string GetLocationURL() const { return m_view ? m_view->GetLocationURL() : std::string(); }

    // The window: shown or hidden, and painted again over what the parent drew.
    void ShowWindow(bool show);
    void Invalidate();

    // The platform view behind the control, for tests; null without a window.
    plat::ui::WebView* GetView() const { return m_view.get(); }

private:
    std::unique_ptr<plat::ui::WebView> m_view;
    bool m_dropTarget = false;
};
