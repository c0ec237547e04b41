#pragma once
// CWebBrowser2: the web-browser control the web bar embeds, standing on the
// platform's web view (a child of a window in the layer of the edit boxes and list
// views), with one member per method and property of the browser control. Only http
// and https pages load, the page opens no windows, shows no dialogs and starts no
// downloads (the platform view refuses them). The control is embedded, not a browser
// window of its own: its bars, full screen and the like are settings it keeps and
// that change nothing here. UI thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/web_view.h"

// The window style bits the bar gives the control.
constexpr unsigned kWsChild = 0x40000000u;
constexpr unsigned kWsVisible = 0x10000000u;

// Navigate flags the control looks at: a new window is never opened here.
constexpr long kNavOpenInNewWindow = 0x1;
// Refresh2 levels: only "completely" asks the server for everything anew.
constexpr int kRefreshNormal = 0;
constexpr int kRefreshCompletely = 3;
// The commands of ExecWB and QueryStatusWB this control carries out, and the answer
// bits of QueryStatusWB.
enum : unsigned {
    kCmdPrint = 6,
    kCmdSelectAll = 17,
    kCmdRefresh = 22,
    kCmdStop = 23,
};
constexpr unsigned kCmdSupported = 0x1;
constexpr unsigned kCmdEnabled = 0x2;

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

    // ---- moving through pages ----
    // Back and forward through the pages shown; false when there is none that way.
    bool GoBack();
    bool GoForward();
    // The start page: the first address this window was sent to. False before one.
    bool GoHome();
    // The control has no search page: always false.
    bool GoSearch() { return false; }
    // Navigate with no flags, target frame, post data or headers (the bar passes none).
    // False for an address that is not http or https, or without a window, or offline.
    bool Navigate(const char* url);
    // The same with the control's other arguments: a new window, a named frame other
    // than the page itself, post data and extra headers are not done here (false).
    bool Navigate(const char* url, long flags, const char* targetFrame, const char* postData,
                  const char* headers);
    bool Navigate2(const char* url, long flags = 0, const char* targetFrame = nullptr, const char* postData = nullptr,
                   const char* headers = nullptr) {
        return Navigate(url, flags, targetFrame, postData, headers);
    }
    bool Refresh() { return Refresh2(kRefreshNormal); }
    bool Refresh2(int level);
    void Stop();

    // ---- the objects around the control ----
    // The control is its own application and top-level object and sits in no
    // container; its parent is the window it lies on.
    CWebBrowser2* GetApplication() { return this; }
    HWND GetParent() const { return m_view ? m_parent : 0; }
    void* GetContainer() const { return nullptr; }
    bool GetTopLevelContainer() const { return true; }
    // The page: null until one has arrived (the web view stands for its document).
    plat::ui::WebView* GetDocument() const;
    // What the bar does with the Document: the body shows no scroll bars.
    void SetBodyScrollOff();
    // The type of the document shown ("text/html"), "" without one.
    std::string GetType() const { return m_view ? m_view->GetMimeType() : std::string(); }

    // ---- place and size over the parent (client pixels) ----
    int GetLeft() const;
    int GetTop() const;
    int GetWidth() const;
    int GetHeight() const;
    void PutLeft(int left);
    void PutTop(int top);
    void PutWidth(int width);
    void PutHeight(int height);
    // Without a frame around the page the window's size is its client size.
    bool ClientToWindow(int* width, int* height) const { return m_view && width && height; }

    // ---- the page ----
    // The page's title, else its address.
    std::string GetLocationName() const;
    std::string GetLocationURL() const { return m_view ? m_view->GetLocationURL() : std::string(); }
    // True while a page is on its way.
    bool GetBusy() const;
    plat::ui::WebReadyState GetReadyState() const {
        return m_view ? m_view->GetReadyState() : plat::ui::kWebUninitialized;
    }
    // The address of the link under the mouse, or the text put last since.
    std::string GetStatusText() const { return m_statusText; }
    void PutStatusText(const char* text) { m_statusText = text ? text : ""; }

    // ---- the program's own values kept with the control ----
    void PutProperty(const char* name, const char* value);
    std::string GetProperty(const char* name) const;
    // The window name given at Create; the window handle the control lies on; the
    // program that holds the control and its folder ("...\").
    std::string GetName() const { return m_view ? m_view->GetName() : std::string(); }
    HWND GetHWND() const { return GetParent(); }
    std::string GetFullName() const;
    std::string GetPath() const;
    // An embedded control has no browser of its own to end: nothing happens.
    void Quit() {}

    // ---- commands ----
    // kCmdSupported | kCmdEnabled for the commands below (enabled when they can run
    // now), 0 for any other: printing is not offered.
    unsigned QueryStatusWB(unsigned command) const;
    // Refresh, Stop and Select all; false for any other command or without a page.
    bool ExecWB(unsigned command);
    // No explorer bars here: false.
    bool ShowBrowserBar(const char* /*barId*/, bool /*show*/) { return false; }

    // ---- settings ----
    void PutVisible(bool visible);
    bool GetVisible() const { return m_view && m_view->IsVisible(); }
    // Offline nothing is loaded: navigations fail and the page's own are refused.
    void PutOffline(bool offline);
    bool GetOffline() const { return m_offline; }
    // The page shows no dialogs whatever this says (the view refuses them all).
    void PutSilent(bool silent) { m_silent = silent; }
    bool GetSilent() const { return m_silent; }
    // Taken when the window is made; the views here are made without a drop target and
    // cannot take one later, so once a window exists only false holds.
    bool PutRegisterAsDropTarget(bool on);
    bool GetRegisterAsDropTarget() const { return m_dropTarget; }
    // Kept and answered; they change nothing for an embedded control.
    void PutRegisterAsBrowser(bool on) { m_registerAsBrowser = on; }
    bool GetRegisterAsBrowser() const { return m_registerAsBrowser; }
    void PutStatusBar(bool on) { m_statusBar = on; }
    bool GetStatusBar() const { return m_statusBar; }
    void PutToolBar(int on) { m_toolBar = on; }
    int GetToolBar() const { return m_toolBar; }
    void PutMenuBar(bool on) { m_menuBar = on; }
    bool GetMenuBar() const { return m_menuBar; }
    void PutFullScreen(bool on) { m_fullScreen = on; }
    bool GetFullScreen() const { return m_fullScreen; }
    void PutTheaterMode(bool on) { m_theaterMode = on; }
    bool GetTheaterMode() const { return m_theaterMode; }
    void PutAddressBar(bool on) { m_addressBar = on; }
    bool GetAddressBar() const { return m_addressBar; }
    void PutResizable(bool on) { m_resizable = on; }
    bool GetResizable() const { return m_resizable; }

    // The window: shown or hidden, and painted again over what the parent drew.
    void ShowWindow(bool show);
    void Invalidate();

    // The platform view behind the control, for tests; null without a window.
    plat::ui::WebView* GetView() const { return m_view.get(); }

private:
    void MoveTo(const RECT& rect);

    std::unique_ptr<plat::ui::WebView> m_view;
    HWND m_parent = 0;
    std::string m_home;         // the first address of this window
    std::string m_statusText;
    std::map<std::string, std::string> m_properties;
    bool m_dropTarget = false;
    bool m_offline = false;
    bool m_silent = false;
    bool m_registerAsBrowser = false;
    bool m_statusBar = false;
    int m_toolBar = 0;
    bool m_menuBar = false;
    bool m_fullScreen = false;
    bool m_theaterMode = false;
    bool m_addressBar = false;
    bool m_resizable = false;
};
