#include "app/widgets/web_browser.h"

#include "base/debug_log.h"

bool CWebBrowser2::Create(const char* windowName, unsigned style, const RECT& rect, HWND parent, int id,
                          std::function<void(bool loaded)> onDocumentComplete) {
    DestroyWindow();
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
    m_view = views->CreateWebView(desc);
    return m_view != nullptr;
}

bool CWebBrowser2::Navigate(const char* url) { return m_view && m_view->Navigate(url); }

void CWebBrowser2::Stop() {
    if (m_view) m_view->Stop();
}

void CWebBrowser2::SetBodyScrollOff() {
    if (m_view) m_view->HideScrollBars();
}

void CWebBrowser2::PutVisible(bool visible) {
    if (m_view) m_view->Show(visible);
}

bool CWebBrowser2::PutRegisterAsDropTarget(bool on) {
    if (!m_view) m_dropTarget = on;
    return m_dropTarget == on;
}

void CWebBrowser2::ShowWindow(bool show) {
    if (m_view) m_view->Show(show);
}

void CWebBrowser2::Invalidate() {
    if (m_view) m_view->Invalidate();
}
