#include "platform/ui/headless/headless_web_views.h"

#include <algorithm>

namespace plat::ui {

HeadlessWebView::HeadlessWebView(HeadlessWebViews* owner, const WebViewDesc& desc)
    : owner_(owner), desc_(desc), name_(desc.name ? desc.name : ""), visible_(desc.visible) {
    desc_.name = nullptr;   // the description's text belongs to the caller
}

HeadlessWebView::~HeadlessWebView() {
    *alive_ = false;
    if (!owner_) return;
    auto& views = owner_->views_;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

// Notices reach the owner later, as from the real view, and never after it is gone.
void HeadlessWebView::post(std::function<void()> notice) {
    Ui* ui = GetUi();
    if (!ui) {
        notice();
        return;
    }
    std::shared_ptr<bool> alive = alive_;
    ui->Post([alive, notice] {
        if (*alive) notice();
    });
}

void HeadlessWebView::start(const std::string& url) {
    url_ = url;
    state_ = kWebLoading;
    navigations_.push_back(url);
}

bool HeadlessWebView::Navigate(const char* url) {
    if (!IsWebAddressAllowed(url)) return false;
    start(url);
    return true;
}

void HeadlessWebView::Stop() {
    ++stops_;
    if (state_ == kWebLoading || state_ == kWebInteractive) FinishLoad(false);
}

bool HeadlessWebView::FinishLoad(bool loaded) {
    if (state_ != kWebLoading && state_ != kWebInteractive) return false;
    state_ = kWebComplete;
    if (desc_.onLoadFinished) {
        auto onLoadFinished = desc_.onLoadFinished;
        post([onLoadFinished, loaded] { onLoadFinished(loaded); });
    }
    return true;
}

bool HeadlessWebView::PageNavigates(const std::string& url) {
    if (IsWebAddressAllowed(url.c_str())) {
        start(url);
        return true;
    }
    if (desc_.onRefused) {
        auto onRefused = desc_.onRefused;
        post([onRefused, url] { onRefused(url); });
    }
    return false;
}

void HeadlessWebView::PageOpensWindow(const std::string& url) {
    if (!desc_.onRefused) return;
    auto onRefused = desc_.onRefused;
    post([onRefused, url] { onRefused(url); });
}

HeadlessWebViews::~HeadlessWebViews() {
    // Views that outlive the backend forget it.
    for (HeadlessWebView* view : views_) view->owner_ = nullptr;
}

std::unique_ptr<WebView> HeadlessWebViews::CreateWebView(const WebViewDesc& desc) {
    if (createFails_ || !desc.parent || IsRectEmpty(desc.rect)) return nullptr;
    Ui* ui = GetUi();
    if (ui && !ui->IsWindow(desc.parent)) return nullptr;
    auto view = std::make_unique<HeadlessWebView>(this, desc);
    views_.push_back(view.get());
    ++created_;
    return view;
}

HeadlessWebView* HeadlessWebViews::Find(int id) const {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->GetId() == id) return *it;
    return nullptr;
}

}  // namespace plat::ui
