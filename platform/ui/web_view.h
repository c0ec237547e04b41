#pragma once
// Embedded web views: a web page shown in a child of a window, over its skinned
// picture, in the layer of the edit boxes and list views. Only http and https pages
// are loaded, whoever asks (the program, a link, a redirect, a script); the page
// opens no windows, starts no downloads and has no way into the program. One backend
// is installed at start (WebKitGTK for the program, a scripted one for tests) and
// reached through GetWebViews(). UI thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui.h"

namespace plat::ui {

// How far the current page has come, in the numbering of the browser controls the
// screens are written against.
enum WebReadyState : int {
    kWebUninitialized = 0,  // nothing asked yet
    kWebLoading = 1,        // asked, no answer yet
    kWebInteractive = 3,    // the page is arriving and being shown
    kWebComplete = 4,       // the load ended, with the page or with a failure
};

struct WebViewDesc {
    HWND parent = 0;          // the window the view lies over
    RECT rect{0, 0, 0, 0};    // client pixels of the parent, right and bottom excluded
    int id = 0;
    const char* name = "";    // the view's window name
    bool dropTarget = false;  // whether things dragged onto the view are taken
    bool visible = true;
    // The main page's load ended: loaded is false when it failed (no answer, refused,
    // stopped); a page the server sends with an error status counts as loaded. The
    // view then shows no page of the engine's own. Posted to the UI thread, so the
    // view may be closed from it.
    std::function<void(bool loaded)> onLoadFinished;
    // The view turned something down that the page asked for: a navigation to an
    // address that is not http(s), a new window, a download. Posted like the above.
    std::function<void(const std::string& url)> onRefused;
    // The link under the mouse changed: its address, "" once the mouse left it.
    // Posted like the above.
    std::function<void(const std::string& link)> onStatusText;
};

class WebView {
public:
    // Stops loading and destroys the view.
    virtual ~WebView() = default;
    virtual int GetId() const = 0;
    virtual std::string GetName() const = 0;
    // Starts loading an http or https address. False, with nothing changed, for any
    // other address (see IsWebAddressAllowed).
    virtual bool Navigate(const char* url) = 0;
    virtual void Stop() = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
    // As the engine last told: a Navigate shows as loading once the engine starts it;
    // a move to another fragment of the same page loads nothing and changes nothing.
    virtual WebReadyState GetReadyState() const = 0;
    // The address of the page shown or being loaded; "" before the first Navigate.
    virtual std::string GetLocationURL() const = 0;
    // The page's body shows no scroll bars, from now on and on the pages after it.
    virtual void HideScrollBars() = 0;
    // The view paints itself again over what the parent drew.
    virtual void Invalidate() = 0;

    // The pages shown before and after this one: false when there is none.
    virtual bool GoBack() = 0;
    virtual bool GoForward() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    // Loads the page shown again; `fromServer` asks the server for everything anew
    // instead of taking what the engine still holds. False before the first page.
    virtual bool Reload(bool fromServer) = 0;
    // The page's title, and the type of its document ("text/html"); "" before a page
    // arrived.
    virtual std::string GetTitle() const = 0;
    virtual std::string GetMimeType() const = 0;
    // Where the view lies over its parent (client pixels, right and bottom excluded);
    // Move places it elsewhere and gives it that size.
    virtual RECT GetRect() const = 0;
    virtual void Move(const RECT& rect) = 0;
    // Offline the view loads nothing at all: Navigate and Reload fail, and what the
    // page asks for is refused (onRefused), until it is online again.
    virtual void SetOffline(bool offline) = 0;
    virtual bool IsOffline() const = 0;
    // Selects the whole text of the page; false without a page.
    virtual bool SelectAll() = 0;
};

class WebViews {
public:
    virtual ~WebViews() = default;
    // Null when the parent is not a window of the window system, the rectangle is
    // empty, or no web view can be made here.
    virtual std::unique_ptr<WebView> CreateWebView(const WebViewDesc& desc) = 0;
};

// True for an address the views load: "http://" or "https://" (any case) followed by
// a host, with no blank or control character anywhere.
bool IsWebAddressAllowed(const char* url);

// The backend in use (null: none, no view can be made).
void SetWebViews(WebViews* views);
WebViews* GetWebViews();

}  // namespace plat::ui
