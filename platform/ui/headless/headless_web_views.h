#pragma once
// Web views without a display, for tests: nothing is fetched; the test plays the
// page's part (its load ends, it follows a link, it asks for a window) and sees what
// the view was asked (addresses, stops, repaints, scroll bars). Notices to the owner
// are posted to the UI backend in use, or given at once when there is none.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/web_view.h"

namespace plat::ui {

class HeadlessWebViews;

class HeadlessWebView : public WebView {
public:
    HeadlessWebView(HeadlessWebViews* owner, const WebViewDesc& desc);
    ~HeadlessWebView() override;

    int GetId() const override { return desc_.id; }
    std::string GetName() const override { return name_; }
    bool Navigate(const char* url) override;
    void Stop() override;
    void Show(bool show) override { visible_ = show; }
    bool IsVisible() const override { return visible_; }
    WebReadyState GetReadyState() const override { return state_; }
    std::string GetLocationURL() const override { return url_; }
    void HideScrollBars() override { scrollBarsHidden_ = true; }
    void Invalidate() override { ++invalidations_; }
    bool GoBack() override;
    bool GoForward() override;
    bool CanGoBack() const override { return position_ > 0; }
    bool CanGoForward() const override { return position_ + 1 < history_.size(); }
    bool Reload(bool fromServer) override;
    std::string GetTitle() const override { return title_; }
    std::string GetMimeType() const override { return mimeType_; }
    RECT GetRect() const override { return rect_; }
    void Move(const RECT& rect) override { rect_ = rect; }
    void SetOffline(bool offline) override { offline_ = offline; }
    bool IsOffline() const override { return offline_; }
    bool SelectAll() override;

    // The page's side. The load asked last ends (with the page, or failed); false
    // when no load is under way.
    bool FinishLoad(bool loaded = true);
    // The page goes to another address (a link, a redirect, a script): an allowed one
    // starts loading, any other is refused. True when it loads.
    bool PageNavigates(const std::string& url);
    // The page asks for a new window: always refused.
    void PageOpensWindow(const std::string& url);
    // The page that arrived carries this title and document type (FinishLoad with the
    // page gives "text/html" and no title unless set first).
    void SetPage(const std::string& title, const std::string& mimeType);
    // The mouse goes over a link ("" leaves it).
    void PageHoversLink(const std::string& link);

    // What a test can see.
    const WebViewDesc& Desc() const { return desc_; }
    const std::vector<std::string>& Navigations() const { return navigations_; }  // accepted, in order
    int Stops() const { return stops_; }
    // Reloads asked, and how many of them from the server.
    int Reloads() const { return reloads_; }
    int ServerReloads() const { return serverReloads_; }
    int Selections() const { return selections_; }
    int Invalidations() const { return invalidations_; }
    bool ScrollBarsHidden() const { return scrollBarsHidden_; }

private:
    friend class HeadlessWebViews;
    void post(std::function<void()> notice);
    // A new address enters the history after the current one; a move in the history
    // only goes there.
    void start(const std::string& url, bool inHistory = true);
    void refuse(const std::string& url);
    HeadlessWebViews* owner_;
    WebViewDesc desc_;
    std::string name_;
    std::string url_;
    WebReadyState state_ = kWebUninitialized;
    bool visible_;
    bool scrollBarsHidden_ = false;
    int stops_ = 0;
    int invalidations_ = 0;
    int reloads_ = 0;
    int serverReloads_ = 0;
    int selections_ = 0;
    std::vector<std::string> navigations_;
    std::vector<std::string> history_;
    size_t position_ = 0;
    std::string title_, mimeType_, pendingTitle_, pendingMimeType_, hovered_;
    RECT rect_;
    bool offline_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HeadlessWebViews : public WebViews {
public:
    HeadlessWebViews() = default;
    ~HeadlessWebViews() override;
    HeadlessWebViews(const HeadlessWebViews&) = delete;
    HeadlessWebViews& operator=(const HeadlessWebViews&) = delete;

    std::unique_ptr<WebView> CreateWebView(const WebViewDesc& desc) override;

    // While set, no view can be made (as on a machine without a web engine).
    void SetCreateFails(bool fails) { createFails_ = fails; }
    // The live view with that id (the newest when several have it), or null.
    HeadlessWebView* Find(int id) const;
    int LiveCount() const { return static_cast<int>(views_.size()); }
    int CreatedCount() const { return created_; }

private:
    friend class HeadlessWebView;
    std::vector<HeadlessWebView*> views_;
    bool createFails_ = false;
    int created_ = 0;
};

}  // namespace plat::ui
