#pragma once
// Web views on WebKitGTK: a WebKitWebView on the child layer of a GtkUi window. The
// views of one backend share a web context that keeps nothing on disk (no cookies,
// cache or storage between runs). Make the GtkUi first: the views live on its windows
// and loop.
#include "platform/ui/web_view.h"

namespace plat::ui {

class GtkWebViews : public WebViews {
public:
    GtkWebViews() = default;
    ~GtkWebViews() override;
    GtkWebViews(const GtkWebViews&) = delete;
    GtkWebViews& operator=(const GtkWebViews&) = delete;

    std::unique_ptr<WebView> CreateWebView(const WebViewDesc& desc) override;

    // For tests: the WebKitWebView (a GtkWidget*) behind a view made here, else null.
    static void* NativeView(WebView* view);

private:
    void* context_ = nullptr;   // the WebKitWebContext, made with the first view
};

}  // namespace plat::ui
