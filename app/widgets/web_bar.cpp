#include "app/widgets/web_bar.h"

#include "app/state/app_helpers.h"
#include "base/debug_log.h"
#include "platform/process.h"
#include "skin/screen_buffer.h"

namespace {

UI_CTRL_WEBBAR* g_webBar = nullptr;

}  // namespace

UI_CTRL_WEBBAR::~UI_CTRL_WEBBAR() {
    if (g_webBar == this) g_webBar = nullptr;
}

void UI_CTRL_WEBBAR::CreateBrowser() {
    UI_CTRL_BASE::Layout();
    g_webBar = this;
}

void UI_CTRL_WEBBAR::Close() {
    if (g_webBar == this) g_webBar = nullptr;
}

void UI_CTRL_WEBBAR::Show(bool show) {
    UI_CTRL_BASE::Show(show);
    if (show) InvalidateScreen(&m_rect);
}

void UI_CTRL_WEBBAR::NavigateTo(int type) {
    if (type == m_pageType) return;
    m_pageType = type;
    m_address = GetOldWebPageUrl(type);
}

bool UI_CTRL_WEBBAR::OpenInBrowser() const {
    if (m_address.empty()) {
        DebugLog("[webbar] no web server address: the page is not opened");
        return false;
    }
    if (!plat::OpenUrl(m_address)) {
        DebugLog("[webbar] the page address is not an http or https address; not opened");
        return false;
    }
    return true;
}

UI_CTRL_WEBBAR* GetWebBar() { return g_webBar; }

void ShowWebBar(bool show) {
    if (g_webBar) g_webBar->Show(show);
}
