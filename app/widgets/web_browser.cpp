/*
 * Maps the browser control's methods onto one platform web view, which exists from a successful
 * Create to DestroyWindow. Without a view the calls do nothing or answer false, zero or empty, so
 * callers need no check of their own. The offline and drop-target settings and the properties live
 * in this object and outlast a view, while the home address and the status text start afresh with
 * each Create. Position setters meet in MoveTo, and the long form of Navigate ends in the short
 * one.
 */
#include "app/widgets/web_browser.h"

#include <cstring>

#include "base/debug_log.h"
#include "platform/paths.h"

bool CWebBrowser2::Create(const char* windowName, unsigned style, const RECT& rect, HWND parent, int id,
                          std::function<void(bool loaded)> onDocumentComplete) {
    // The old view goes first because its link notices write the status text that is cleared
    // below.
    DestroyWindow();
    m_home.clear();
    m_statusText.clear();
    plat::ui::WebViews* views = plat::ui::GetWebViews();
    if (!views) return false;
    plat::ui::WebViewDesc desc;
    desc.parent = parent;
    desc.rect = rect;
    desc.id = id;
    desc.name = windowName ? windowName : "";
    desc.dropTarget = m_dropTarget;
    desc.visible = (style & kWsVisible) != 0;
    desc.onLoadFinished = std::move(onDocumentComplete);
    // The page's own attempts are only noted: nothing of it reaches the program.
    desc.onRefused = [](const std::string& url) {
        DebugLog("[webbar] the page asked for something refused (%zu-byte address)", url.size());
    };
    // Notices come on the UI thread and never once the view is gone.
    desc.onStatusText = [this](const std::string& link) { m_statusText = link; };
    m_view = views->CreateWebView(desc);
    if (!m_view) return false;
    m_parent = parent;
    // The offline setting may have been put before there was a view, so the new one is told now.
    m_view->SetOffline(m_offline);
    return true;
}

bool CWebBrowser2::Navigate(const char* url) {
    if (!m_view || !m_view->Navigate(url)) return false;
    // Only an address the view accepted becomes the home page, and later ones do not replace it.
    if (m_home.empty()) m_home = url;
    return true;
}

bool CWebBrowser2::Navigate(const char* url, long flags, const char* targetFrame, const char* postData,
                            const char* headers) {
    // Null, an empty name, "_self" and "_top" all mean the page itself; the comparison is
    // case-sensitive, so "_SELF" counts as another frame.
    const bool ownFrame = !targetFrame || !*targetFrame || strcmp(targetFrame, "_self") == 0 ||
                          strcmp(targetFrame, "_top") == 0;
    // Of the flags only bit 0x1 is looked at: 0x3 is refused, while 0x2 loads like a plain
    // navigation.
    if ((flags & kNavOpenInNewWindow) || !ownFrame || (postData && *postData) || (headers && *headers)) {
        DebugLog("[webbar] a navigation with a new window, a frame, post data or headers is not done here");
        return false;
    }
    return Navigate(url);
}

bool CWebBrowser2::GoBack() { return m_view && m_view->GoBack(); }

bool CWebBrowser2::GoForward() { return m_view && m_view->GoForward(); }

bool CWebBrowser2::GoHome() { return !m_home.empty() && m_view && m_view->Navigate(m_home.c_str()); }

// Level 3 asks for a complete reload; every other level is a normal one.
bool CWebBrowser2::Refresh2(int level) { return m_view && m_view->Reload(level == kRefreshCompletely); }

void CWebBrowser2::Stop() {
    if (m_view) m_view->Stop();
}

plat::ui::WebView* CWebBrowser2::GetDocument() const {
    const plat::ui::WebReadyState state = GetReadyState();
    return state == plat::ui::kWebInteractive || state == plat::ui::kWebComplete ? m_view.get() : nullptr;
}

void CWebBrowser2::SetBodyScrollOff() {
    if (m_view) m_view->HideScrollBars();
}

int CWebBrowser2::GetLeft() const { return m_view ? m_view->GetRect().left : 0; }
int CWebBrowser2::GetTop() const { return m_view ? m_view->GetRect().top : 0; }
int CWebBrowser2::GetWidth() const { return m_view ? m_view->GetRect().right - m_view->GetRect().left : 0; }
int CWebBrowser2::GetHeight() const { return m_view ? m_view->GetRect().bottom - m_view->GetRect().top : 0; }

void CWebBrowser2::MoveTo(const RECT& rect) {
    // A size below nothing is no size.
    if (!m_view || rect.right < rect.left || rect.bottom < rect.top) return;
    m_view->Move(rect);
}

void CWebBrowser2::PutLeft(int left) {
    if (!m_view) return;
    const RECT r = m_view->GetRect();
    // The right edge moves along to keep the width: 10 to 110 with a new left of 30 becomes 30 to
    // 130.
    MoveTo(RECT{left, r.top, left + (r.right - r.left), r.bottom});
}

void CWebBrowser2::PutTop(int top) {
    if (!m_view) return;
    const RECT r = m_view->GetRect();
    MoveTo(RECT{r.left, top, r.right, top + (r.bottom - r.top)});
}

void CWebBrowser2::PutWidth(int width) {
    if (!m_view) return;
    const RECT r = m_view->GetRect();
    // Here the left edge stays and only the right one moves: left 10 and width 50 give right 60.
    MoveTo(RECT{r.left, r.top, r.left + width, r.bottom});
}

void CWebBrowser2::PutHeight(int height) {
    if (!m_view) return;
    const RECT r = m_view->GetRect();
    MoveTo(RECT{r.left, r.top, r.right, r.top + height});
}

std::string CWebBrowser2::GetLocationName() const {
    if (!m_view) return std::string();
    const std::string title = m_view->GetTitle();
    return title.empty() ? m_view->GetLocationURL() : title;
}

bool CWebBrowser2::GetBusy() const {
    const plat::ui::WebReadyState state = GetReadyState();
    // The interactive state counts as busy although GetDocument already hands out the page then,
    // so both can hold at once.
    return state == plat::ui::kWebLoading || state == plat::ui::kWebInteractive;
}

void CWebBrowser2::PutProperty(const char* name, const char* value) {
    if (!name) return;
    // A null value removes the entry, while an empty one is stored; GetProperty answers "" in both
    // cases.
    if (value)
        m_properties[name] = value;
    else
        m_properties.erase(name);
}

std::string CWebBrowser2::GetProperty(const char* name) const {
    auto it = name ? m_properties.find(name) : m_properties.end();
    return it == m_properties.end() ? std::string() : it->second;
}

std::string CWebBrowser2::GetFullName() const {
    std::string path;
    return plat::GetModuleFileName(&path) ? path : std::string();
}

std::string CWebBrowser2::GetPath() const {
    const std::string full = GetFullName();
    const size_t cut = full.rfind('\\');
    // The cut keeps the backslash: "C:\App\x.exe" gives "C:\App\". A name without one gives an
    // empty path.
    return cut == std::string::npos ? std::string() : full.substr(0, cut + 1);
}

// Stop answers 3 while a page is loading and 1 otherwise; Refresh and Select all answer 3 once the
// view has an address.
unsigned CWebBrowser2::QueryStatusWB(unsigned command) const {
    bool enabled = false;
    switch (command) {
    case kCmdRefresh:
    case kCmdSelectAll:
        enabled = m_view && !GetLocationURL().empty();
        break;
    case kCmdStop:
        enabled = GetBusy();
        break;
    default:
        return 0;
    }
    return kCmdSupported | (enabled ? kCmdEnabled : 0u);
}

bool CWebBrowser2::ExecWB(unsigned command) {
    switch (command) {
    case kCmdRefresh:
        return Refresh();
    case kCmdStop:
        // Stop returns nothing, so having a view is what decides the answer.
        if (!m_view) return false;
        Stop();
        return true;
    case kCmdSelectAll:
        return m_view && m_view->SelectAll();
    default:
        return false;
    }
}

void CWebBrowser2::PutVisible(bool visible) {
    if (m_view) m_view->Show(visible);
}

void CWebBrowser2::PutOffline(bool offline) {
    m_offline = offline;
    if (m_view) m_view->SetOffline(offline);
}

bool CWebBrowser2::PutRegisterAsDropTarget(bool on) {
    // Before Create the value is stored and the answer is true. With a view it stays as it was,
    // and the result only tells whether the wish matches it.
    if (!m_view) m_dropTarget = on;
    return m_dropTarget == on;
}

void CWebBrowser2::ShowWindow(bool show) {
    if (m_view) m_view->Show(show);
}

void CWebBrowser2::Invalidate() {
    if (m_view) m_view->Invalidate();
}
