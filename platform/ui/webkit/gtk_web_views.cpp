#include "platform/ui/webkit/gtk_web_views.h"

#include <webkit2/webkit2.h>

#include "platform/ui/gtk/gtk_child_layer.h"

namespace plat::ui {

namespace {

constexpr const char* kViewKey = "td-web-view";

// The page's root and body scroll nothing, so the viewport shows no scroll bars.
constexpr const char* kNoScrollBarsCss = "html, body { overflow: hidden !important; }";

// Runs a notice on the UI thread after the signal that caused it has returned, and
// never once the view is gone.
void PostNotice(const std::shared_ptr<bool>& alive, std::function<void()> notice) {
    Ui* ui = GetUi();
    if (!ui) {
        notice();
        return;
    }
    ui->Post([alive, notice] {
        if (*alive) notice();
    });
}

WebKitSettings* NewSettings() {
    WebKitSettings* s = webkit_settings_new();
    // The page gets no way out of its own origin and no tools into the program.
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
    return s;
}

class GtkWebView : public WebView {
public:
    GtkWebView(GtkWidget* layer, WebKitWebContext* context, const WebViewDesc& desc)
        : id_(desc.id), name_(desc.name ? desc.name : ""), onLoadFinished_(desc.onLoadFinished),
          onRefused_(desc.onRefused), onStatusText_(desc.onStatusText), rect_(desc.rect) {
        WebKitSettings* settings = NewSettings();
        // A manager of its own: the style sheets of one view stay in it. No script
        // message handler is ever registered, so the page cannot call the program.
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        view_ = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                        "user-content-manager", content, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        g_object_ref_sink(view_);
        g_object_set_data(G_OBJECT(view_), kViewKey, this);
        gtk_widget_set_name(view_, name_.c_str());
        if (!desc.dropTarget) gtk_drag_dest_unset(view_);
        g_signal_connect(view_, "destroy", G_CALLBACK(OnDestroyed), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
        g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessGone), this);
        g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
        // Nothing of the page opens a window of its own (a modal one would hold the
        // whole program inside it): each is answered here, before the engine's own.
        g_signal_connect(view_, "print", G_CALLBACK(OnPrint), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), this);
        g_signal_connect(view_, "authenticate", G_CALLBACK(OnAuthenticate), this);
        g_signal_connect(view_, "run-file-chooser", G_CALLBACK(OnFileChooser), this);
        g_signal_connect(view_, "run-color-chooser", G_CALLBACK(OnColorChooser), this);
        PutChild(layer, view_, desc.rect);
        if (desc.visible) gtk_widget_show(view_);
    }
    ~GtkWebView() override {
        *alive_ = false;
        g_signal_handlers_disconnect_by_data(view_, this);
        g_object_set_data(G_OBJECT(view_), kViewKey, nullptr);
        if (!destroyed_) {
            webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_));
            gtk_widget_destroy(view_);
        }
        g_object_unref(view_);
    }

    int GetId() const override { return id_; }
    std::string GetName() const override { return name_; }
    bool Navigate(const char* url) override {
        if (destroyed_ || offline_ || !IsWebAddressAllowed(url)) return false;
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), url);
        return true;
    }
    void Stop() override {
        if (!destroyed_) webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_));
    }
    void Show(bool show) override {
        if (destroyed_) return;
        if (show)
            gtk_widget_show(view_);
        else
            gtk_widget_hide(view_);
    }
    bool IsVisible() const override { return !destroyed_ && gtk_widget_get_visible(view_); }
    WebReadyState GetReadyState() const override { return state_; }
    std::string GetLocationURL() const override {
        const char* uri = destroyed_ ? nullptr : webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_));
        return uri ? uri : "";
    }
    void HideScrollBars() override {
        if (destroyed_ || scrollBarsHidden_) return;
        scrollBarsHidden_ = true;
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(kNoScrollBarsCss, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(
            webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_)), sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    void Invalidate() override {
        if (!destroyed_) gtk_widget_queue_draw(view_);
    }
    // A move in the history is a navigation as any other: offline it is refused.
    bool GoBack() override {
        if (!CanGoBack()) return false;
        webkit_web_view_go_back(WEBKIT_WEB_VIEW(view_));
        return true;
    }
    bool GoForward() override {
        if (!CanGoForward()) return false;
        webkit_web_view_go_forward(WEBKIT_WEB_VIEW(view_));
        return true;
    }
    bool CanGoBack() const override { return !destroyed_ && webkit_web_view_can_go_back(WEBKIT_WEB_VIEW(view_)); }
    bool CanGoForward() const override {
        return !destroyed_ && webkit_web_view_can_go_forward(WEBKIT_WEB_VIEW(view_));
    }
    bool Reload(bool fromServer) override {
        if (destroyed_ || offline_ || GetLocationURL().empty()) return false;
        if (fromServer)
            webkit_web_view_reload_bypass_cache(WEBKIT_WEB_VIEW(view_));
        else
            webkit_web_view_reload(WEBKIT_WEB_VIEW(view_));
        return true;
    }
    std::string GetTitle() const override {
        const char* title = destroyed_ ? nullptr : webkit_web_view_get_title(WEBKIT_WEB_VIEW(view_));
        return title ? title : "";
    }
    std::string GetMimeType() const override {
        WebKitWebResource* main = destroyed_ ? nullptr : webkit_web_view_get_main_resource(WEBKIT_WEB_VIEW(view_));
        WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
        const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
        return type ? type : "";
    }
    RECT GetRect() const override { return rect_; }
    void Move(const RECT& rect) override {
        if (destroyed_) return;
        rect_ = rect;
        GtkWidget* layer = gtk_widget_get_parent(view_);
        if (layer && GTK_IS_FIXED(layer)) gtk_fixed_move(GTK_FIXED(layer), view_, rect.left, rect.top);
        gtk_widget_set_size_request(view_, rect.right - rect.left, rect.bottom - rect.top);
    }
    void SetOffline(bool offline) override { offline_ = offline; }
    bool IsOffline() const override { return offline_; }
    bool SelectAll() override {
        if (destroyed_ || GetLocationURL().empty()) return false;
        webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view_), WEBKIT_EDITING_COMMAND_SELECT_ALL);
        return true;
    }

    GtkWidget* widget() const { return view_; }

    // What the view turned down, for its owner.
    void refused(const char* uri) {
        if (!onRefused_) return;
        auto onRefused = onRefused_;
        std::string url = uri ? uri : "";
        PostNotice(alive_, [onRefused, url] { onRefused(url); });
    }

private:
    static void OnDestroyed(GtkWidget*, gpointer self) { static_cast<GtkWebView*>(self)->destroyed_ = true; }

    // Every navigation of every frame, redirects included, and every answer.
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
        auto* me = static_cast<GtkWebView*>(self);
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                WebKitURIRequest* request =
                    webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
                const char* uri = webkit_uri_request_get_uri(request);
                if (!me->offline_ && IsWebAddressAllowed(uri)) return FALSE;
                webkit_policy_decision_ignore(decision);
                me->refused(uri);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
                WebKitURIRequest* request =
                    webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
                webkit_policy_decision_ignore(decision);
                me->refused(webkit_uri_request_get_uri(request));
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
                auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                // What the engine cannot show would only be saved: refused. An answer it
                // would download (an attachment) is cancelled where downloads start.
                if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
                webkit_policy_decision_ignore(decision);
                me->refused(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
                return TRUE;
            }
            default:
                return FALSE;
        }
    }

    // A window the page opens (a script, a link's menu): none is made.
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        static_cast<GtkWebView*>(self)->refused(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        return nullptr;
    }

    // Printing (window.print()): nothing is printed.
    static gboolean OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

    // alert, confirm, prompt and the question before leaving a page: answered at once
    // as a user who says no would, except that the page is always let go.
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                break;
            default:   // an alert needs no answer; a prompt left without text gives null
                break;
        }
        return TRUE;
    }

    // A server asking for a user name and password: nobody is asked, the load ends.
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }

    // A file field: no file of the computer is offered to a page.
    static gboolean OnFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }

    // A colour field: its colour stays as it was, no chooser window opens.
    static gboolean OnColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
        webkit_color_chooser_request_cancel(request);
        return TRUE;
    }

    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* me = static_cast<GtkWebView*>(self);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                me->failed_ = false;
                me->state_ = kWebLoading;
                break;
            case WEBKIT_LOAD_REDIRECTED:
                break;
            case WEBKIT_LOAD_COMMITTED:
                me->state_ = kWebInteractive;
                break;
            case WEBKIT_LOAD_FINISHED:
                me->finished(!me->failed_);
                break;
        }
    }

    // The engine's own error page is not loaded: it would be a second load whose end
    // looks like a page that arrived.
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
        static_cast<GtkWebView*>(self)->failed_ = true;
        return TRUE;
    }

    // The address of the link under the mouse, told when it changes.
    static void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
        auto* me = static_cast<GtkWebView*>(self);
        const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : "";
        std::string text = link ? link : "";
        if (text == me->hovered_) return;
        me->hovered_ = text;
        if (!me->onStatusText_) return;
        auto onStatusText = me->onStatusText_;
        PostNotice(me->alive_, [onStatusText, text] { onStatusText(text); });
    }

    static void OnProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
        auto* me = static_cast<GtkWebView*>(self);
        if (me->state_ == kWebLoading || me->state_ == kWebInteractive) me->finished(false);
    }

    void finished(bool loaded) {
        state_ = kWebComplete;
        if (!onLoadFinished_) return;
        auto onLoadFinished = onLoadFinished_;
        PostNotice(alive_, [onLoadFinished, loaded] { onLoadFinished(loaded); });
    }

    int id_;
    std::string name_;
    std::function<void(bool)> onLoadFinished_;
    std::function<void(const std::string&)> onRefused_;
    std::function<void(const std::string&)> onStatusText_;
    RECT rect_;
    std::string hovered_;   // the link under the mouse as last told
    bool offline_ = false;
    GtkWidget* view_ = nullptr;
    WebReadyState state_ = kWebUninitialized;
    bool failed_ = false;
    bool destroyed_ = false;
    bool scrollBarsHidden_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Downloads of every view of the context, whatever started them (an attachment, a
// link with a download attribute, the context menu): cancelled at once.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    std::string uri = request ? webkit_uri_request_get_uri(request) : "";
    webkit_download_cancel(download);
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto* owner = view ? static_cast<GtkWebView*>(g_object_get_data(G_OBJECT(view), kViewKey)) : nullptr;
    if (owner) owner->refused(uri.c_str());
}

}  // namespace

GtkWebViews::~GtkWebViews() {
    if (!context_) return;
    g_signal_handlers_disconnect_by_func(context_, reinterpret_cast<gpointer>(OnDownloadStarted), nullptr);
    g_object_unref(context_);
}

std::unique_ptr<WebView> GtkWebViews::CreateWebView(const WebViewDesc& desc) {
    if (IsRectEmpty(desc.rect)) return nullptr;
    GtkWidget* layer = GetChildLayer(desc.parent);
    if (!layer) return nullptr;
    if (!context_) {
        WebKitWebContext* context = webkit_web_context_new_ephemeral();
        g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
        context_ = context;
    }
    return std::make_unique<GtkWebView>(layer, static_cast<WebKitWebContext*>(context_), desc);
}

void* GtkWebViews::NativeView(WebView* view) {
    auto* gtk = dynamic_cast<GtkWebView*>(view);
    return gtk ? gtk->widget() : nullptr;
}

}  // namespace plat::ui
