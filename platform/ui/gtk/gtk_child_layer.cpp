#include "platform/ui/gtk/gtk_child_layer.h"

#include "platform/ui/gtk/gtk_keys.h"
#include "platform/ui/gtk/gtk_ui.h"

namespace plat::ui {

namespace {

constexpr const char* kLayerKey = "td-child-layer";
constexpr const char* kReceiverKey = "td-key-receiver";

struct Receiver {
    const std::function<void(int, bool)>* onKey;
    bool tabHeld = false;
    bool enterHeld = false;
};

void FreeReceiver(gpointer data) { delete static_cast<Receiver*>(data); }

// The window's keys, before the window's own handlers: a focused child with a key
// receiver takes them.
gboolean OnWindowEvent(GtkWidget* widget, GdkEvent* event, gpointer) {
    if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE) return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    auto* receiver = focus ? static_cast<Receiver*>(g_object_get_data(G_OBJECT(focus), kReceiverKey)) : nullptr;
    if (!receiver || !receiver->onKey) return FALSE;
    const bool down = event->type == GDK_KEY_PRESS;
    const int key = KeyCodeFromGdk(event->key.keyval);
    if (key == kKeyTab || key == kKeyReturn) {
        bool& held = key == kKeyTab ? receiver->tabHeld : receiver->enterHeld;
        const bool repeat = down && held;
        held = down;
        if (!repeat) {
            auto onKey = *receiver->onKey;   // the receiver may destroy the child
            if (onKey) onKey(key, down);
        }
        return TRUE;
    }
    gtk_window_propagate_key_event(GTK_WINDOW(widget), &event->key);
    return TRUE;
}

// The toplevel that shows the window, from the backend that made it.
GtkWindow* FindToplevel(HWND parent) {
    auto* gtk = dynamic_cast<GtkUi*>(GetUi());
    void* window = gtk ? gtk->GetNativeWindow(parent) : nullptr;
    return window ? GTK_WINDOW(window) : nullptr;
}

}  // namespace

GtkWidget* GetChildLayer(HWND parent) {
    GtkWindow* window = FindToplevel(parent);
    if (!window) return nullptr;
    if (auto* layer = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kLayerKey))) return layer;
    // The picture goes under an overlay whose top layer lets the mouse through
    // wherever no control is.
    GtkWidget* area = gtk_bin_get_child(GTK_BIN(window));
    g_object_ref(area);
    gtk_container_remove(GTK_CONTAINER(window), area);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), area);
    g_object_unref(area);
    GtkWidget* layer = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), layer);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), layer, TRUE);
    gtk_container_add(GTK_CONTAINER(window), overlay);
    gtk_widget_show(layer);
    gtk_widget_show(overlay);
    g_object_set_data(G_OBJECT(window), kLayerKey, layer);
    g_signal_connect(window, "event", G_CALLBACK(OnWindowEvent), nullptr);
    return layer;
}

void SetChildKeyReceiver(GtkWidget* child, const std::function<void(int key, bool down)>* onKey) {
    if (!child) return;
    if (!onKey) {
        g_object_set_data(G_OBJECT(child), kReceiverKey, nullptr);
        return;
    }
    g_object_set_data_full(G_OBJECT(child), kReceiverKey, new Receiver{onKey}, FreeReceiver);
}

void PutChild(GtkWidget* layer, GtkWidget* child, const RECT& rect) {
    gtk_widget_set_size_request(child, rect.right - rect.left, rect.bottom - rect.top);
    // The window's show-all must not show a control its owner hid.
    gtk_widget_set_no_show_all(child, TRUE);
    gtk_fixed_put(GTK_FIXED(layer), child, rect.left, rect.top);
}

}  // namespace plat::ui
