/*
 * Puts a GtkEntry on a window's child layer and answers the EditBox calls from it. CreateEditBox
 * finds the layer of the parent window; the constructor then sets up, styles and places the entry
 * before it is shown. The object holds a reference of its own, so its pointer stays valid even
 * when the window destroys its children first. The destroy signal sets a flag for that case, which
 * the text, focus and drawing calls test before they touch the widget.
 */
#include "platform/ui/gtk/gtk_edit_boxes.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "platform/ui/gtk/gtk_child_layer.h"

namespace plat::ui {

namespace {

class GtkEditBox : public EditBox {
public:
    GtkEditBox(GtkWidget* layer, const EditBoxSpec& desc) : id_(desc.id), onKey_(desc.onKey) {
        entry_ = gtk_entry_new();
        // Turns the floating reference into one this object owns; the destructor gives it back.
        g_object_ref_sink(entry_);
        g_signal_connect(entry_, "destroy", G_CALLBACK(OnDestroyed), this);
        GtkEntry* entry = GTK_ENTRY(entry_);
        if (desc.maxLength > 0) gtk_entry_set_max_length(entry, desc.maxLength);
        gtk_entry_set_visibility(entry, desc.password ? FALSE : TRUE);
        gtk_entry_set_has_frame(entry, FALSE);
        // The box takes the rectangle it is given, however narrow.
        gtk_entry_set_width_chars(entry, 1);
        Style(desc.fontHeight);
        PutChild(layer, entry_, desc.rect);
        // The layer gets the address of a member, so the destructor withdraws it before the member
        // goes.
        SetChildKeyReceiver(entry_, &onKey_);
        if (desc.visible) gtk_widget_show(entry_);
    }
    ~GtkEditBox() override {
        if (!entry_) return;
        SetChildKeyReceiver(entry_, nullptr);
        // Disconnected before the destroy below, which would otherwise call OnDestroyed on an
        // object being torn down.
        g_signal_handlers_disconnect_by_data(entry_, this);
        if (!destroyed_) gtk_widget_destroy(entry_);
        g_object_unref(entry_);
    }

    int GetId() const override { return id_; }
    void SetText(const char* text) override {
        if (destroyed_) return;
        gtk_entry_set_text(GTK_ENTRY(entry_), text ? text : "");
        // Typing goes on after the text, as in a box the user filled.
        gtk_editable_set_position(GTK_EDITABLE(entry_), -1);
    }
    // The result is the byte length of what landed in out, measured on the copy and not on the
    // entry. A destroyed entry gives an empty string and 0; a null out or a size of 0 is refused
    // before anything is written.
    int GetText(char* out, int size) const override {
        if (!out || size <= 0) return 0;
        out[0] = 0;
        if (destroyed_) return 0;
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
        CopyClassName(text, std::strlen(text), out, size);
        return static_cast<int>(std::strlen(out));
    }
    void SetFocus() override {
        if (!destroyed_) gtk_widget_grab_focus(entry_);
    }
    // The focus of its window, whether or not that window is the active one.
    bool HasFocus() const override { return !destroyed_ && gtk_widget_is_focus(entry_); }
    void Invalidate() override {
        if (!destroyed_) gtk_widget_queue_draw(entry_);
    }

private:
    static void OnDestroyed(GtkWidget*, gpointer data) { static_cast<GtkEditBox*>(data)->destroyed_ = true; }

    void Style(int fontHeight) {
        // A plain white field: the screen draws the frame around it.
        char css[256];
        // The size is four fifths of the given height in whole numbers: 20 gives 16px, 13 gives
        // 10px. Without a height the rule names no size and the inherited one stays.
        if (fontHeight > 0)
            std::snprintf(css, sizeof css,
                          "entry { font-size: %dpx; padding: 0 4px; min-height: 0; border: none; "
                          "border-radius: 0; box-shadow: none; background: #ffffff; color: #000000; }",
                          fontHeight * 4 / 5);
        else
            std::snprintf(css, sizeof css, "%s",
                          "entry { padding: 0 4px; min-height: 0; border: none; border-radius: 0; "
                          "box-shadow: none; background: #ffffff; color: #000000; }");
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, css, -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(entry_), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The style context holds its own reference to the provider.
        g_object_unref(provider);
    }

    int id_;
    std::function<void(int, bool)> onKey_;
    GtkWidget* entry_ = nullptr;
    bool destroyed_ = false;
};

}  // namespace

// Null when the rectangle is empty or the parent has no child layer.
std::unique_ptr<EditBox> GtkEditBoxes::CreateEditBox(const EditBoxSpec& desc) {
    if (IsRectEmpty(desc.rect)) return nullptr;
    GtkWidget* layer = GetChildLayer(desc.parent);
    if (!layer) return nullptr;
    return std::make_unique<GtkEditBox>(layer, desc);
}

}  // namespace plat::ui
