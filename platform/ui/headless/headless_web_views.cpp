/*
 * Plays a browser's load cycle in memory. Accepted navigations, history moves and reloads go
 * through start(), which records the address and leaves the view at kWebLoading until FinishLoad
 * or Stop ends the load. Callbacks are copied and handed to post(), so with a UI backend they run
 * from its loop, not inside the call that caused them. The backend keeps plain pointers to its
 * views: a view takes itself off that list when destroyed, and a dying backend clears the views'
 * owner_, so either may go first.
 */
#include "platform/ui/headless/headless_web_views.h"

#include <algorithm>

namespace plat::ui {

HeadlessWebView::HeadlessWebView(HeadlessWebViews* owner, const WebViewDesc& desc)
    : owner_(owner), desc_(desc), name_(desc.name ? desc.name : ""), visible_(desc.visible), rect_(desc.rect) {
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
    // The closure shares the flag instead of holding the view, so it can still be read once the
    // view is destroyed.
    std::shared_ptr<bool> alive = alive_;
    ui->Post([alive, notice] {
        if (*alive) notice();
    });
}

void HeadlessWebView::start(const std::string& url, bool inHistory) {
    url_ = url;
    state_ = kWebLoading;
    navigations_.push_back(url);
    if (!inHistory) return;
    // Drops the entries ahead: with A, B, C and position_ 1, opening D leaves A, B, D and
    // position_ 2. An empty history is skipped because resize(1) would add a blank entry.
    if (!history_.empty()) history_.resize(position_ + 1);
    history_.push_back(url);
    position_ = history_.size() - 1;
}

void HeadlessWebView::refuse(const std::string& url) {
    if (!desc_.onRefused) return;
    auto onRefused = desc_.onRefused;
    post([onRefused, url] { onRefused(url); });
}

bool HeadlessWebView::Navigate(const char* url) {
    if (offline_ || !IsWebAddressAllowed(url)) return false;
    start(url);
    return true;
}

bool HeadlessWebView::GoBack() {
    if (!CanGoBack()) return false;
    // Offline, true only means there was an entry to go to; position_ and the state stay as they
    // were.
    if (offline_) {
        refuse(history_[position_ - 1]);
        return true;
    }
    --position_;
    start(history_[position_], false);
    return true;
}

bool HeadlessWebView::GoForward() {
    if (!CanGoForward()) return false;
    if (offline_) {
        refuse(history_[position_ + 1]);
        return true;
    }
    ++position_;
    start(history_[position_], false);
    return true;
}

bool HeadlessWebView::Reload(bool fromServer) {
    if (offline_ || url_.empty()) return false;
    ++reloads_;
    if (fromServer) ++serverReloads_;
    // Counts as a navigation but leaves the history alone, so GoForward still works afterwards.
    start(url_, false);
    return true;
}

bool HeadlessWebView::SelectAll() {
    if (url_.empty()) return false;
    ++selections_;
    return true;
}

void HeadlessWebView::SetPage(const std::string& title, const std::string& mimeType) {
    pendingTitle_ = title;
    pendingMimeType_ = mimeType;
}

void HeadlessWebView::PageHoversLink(const std::string& link) {
    if (link == hovered_) return;
    hovered_ = link;
    if (!desc_.onStatusText) return;
    auto onStatusText = desc_.onStatusText;
    post([onStatusText, link] { onStatusText(link); });
}

void HeadlessWebView::Stop() {
    ++stops_;
    if (state_ == kWebLoading || state_ == kWebInteractive) FinishLoad(false);
}

bool HeadlessWebView::FinishLoad(bool loaded) {
    if (state_ != kWebLoading && state_ != kWebInteractive) return false;
    state_ = kWebComplete;
    // A failed load keeps the previous title and type, and the pending pair waits for the next
    // load that succeeds.
    if (loaded) {
        title_ = pendingTitle_;
        mimeType_ = pendingMimeType_.empty() ? "text/html" : pendingMimeType_;
        pendingTitle_.clear();
        pendingMimeType_.clear();
    }
    // Comes last because without a UI backend the callback runs right here and should find
    // kWebComplete.
    if (desc_.onLoadFinished) {
        auto onLoadFinished = desc_.onLoadFinished;
        post([onLoadFinished, loaded] { onLoadFinished(loaded); });
    }
    return true;
}

bool HeadlessWebView::PageNavigates(const std::string& url) {
    if (!offline_ && IsWebAddressAllowed(url.c_str())) {
        start(url);
        return true;
    }
    refuse(url);
    return false;
}

void HeadlessWebView::PageOpensWindow(const std::string& url) { refuse(url); }

HeadlessWebViews::~HeadlessWebViews() {
    // Views that outlive the backend forget it.
    for (HeadlessWebView* view : views_) view->owner_ = nullptr;
}

std::unique_ptr<WebView> HeadlessWebViews::CreateWebView(const WebViewDesc& desc) {
    if (createFails_ || !desc.parent || IsRectEmpty(desc.rect)) return nullptr;
    Ui* ui = GetUi();
    // Without a UI backend any nonzero parent is accepted, as nothing can check it.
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
