/*
 * Keeps a set of notification-area icons by number, passes their mouse events to their owners and
 * opens popup menus. AddIcon and ModifyIcon both turn the caller's image into a pixbuf before they
 * change anything, so a bad image leaves the present state alone. Events reach the owner through
 * Send. A menu belongs to no icon: PopupMenu returns while it is still open, and the menu frees
 * itself after it has closed.
 */
#include "platform/ui/gtk/gtk_tray_icons.h"

#include <gtk/gtk.h>

#include <map>

// GtkStatusIcon is deprecated, yet it is what GTK 3 has for the notification area;
// its calls all stay in this file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace plat::ui {

struct GtkTrayIcons::Impl {
    // Lives on the heap because its address is the data of the signal handlers; it must not move
    // while they are connected.
    struct Icon {
        unsigned id = 0;
        GtkStatusIcon* icon = nullptr;
        std::function<void(unsigned, unsigned)> onEvent;
    };
    // One menu item's answer. Each item has its own copy of the callback, since the menu stays
    // open after PopupMenu has returned.
    struct Choice {
        std::function<void(unsigned)> onChosen;
        unsigned command;
    };
    std::map<unsigned, std::unique_ptr<Icon>> icons;

    // Gives a new pixbuf that the caller must unref, or null for an image that is missing, has no
    // area or holds the wrong number of bytes. A picture of 16 by 16 needs exactly 1024 bytes,
    // four for each pixel.
    static GdkPixbuf* MakePixbuf(const TrayImage* image) {
        if (!image || image->width <= 0 || image->height <= 0 ||
            image->rgba.size() != static_cast<size_t>(image->width) * image->height * 4)
            return nullptr;
        GdkPixbuf* view = gdk_pixbuf_new_from_data(image->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image->width,
                                                   image->height, image->width * 4, nullptr, nullptr);
        if (!view) return nullptr;
        GdkPixbuf* copy = gdk_pixbuf_copy(view);  // the picture must outlive the caller's bytes
        g_object_unref(view);
        return copy;
    }

    // An empty tip switches the tooltip off, so a tip set earlier does not linger after a change.
    static void Apply(Icon* icon, GdkPixbuf* pixbuf, const TrayIconSpec& desc) {
        gtk_status_icon_set_from_pixbuf(icon->icon, pixbuf);
        if (desc.tip.empty())
            gtk_status_icon_set_has_tooltip(icon->icon, FALSE);
        else
            gtk_status_icon_set_tooltip_text(icon->icon, desc.tip.c_str());
        icon->onEvent = desc.onEvent;
    }

    // The icon may be gone when this returns, so callers must not use it afterwards.
    static void Send(Icon* icon, unsigned code) {
        if (!icon->onEvent) return;
        auto receiver = icon->onEvent;  // the receiver may delete the icon
        receiver(icon->id, code);
    }

    // A single left click and the press of the right button mean nothing to the owner
    // but are passed on all the same; the double click and the right release act.
    static gboolean OnPress(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
        Icon* icon = static_cast<Icon*>(data);
        // An event carries one button, so at most one of the two tests sends, and the icon is not
        // used after its receiver ran.
        if (e->button == 1 && e->type == GDK_2BUTTON_PRESS) Send(icon, kTrayLeftDoubleClick);
        if (e->button == 3 && e->type == GDK_BUTTON_PRESS) Send(icon, kTrayRightButtonDown);
        return TRUE;
    }
    static gboolean OnRelease(GtkStatusIcon*, GdkEventButton* e, gpointer data) {
        Icon* icon = static_cast<Icon*>(data);
        // The left release is sent for every click, so a double click brings two of them besides
        // its own event.
        if (e->button == 1) Send(icon, kTrayLeftButtonUp);
        if (e->button == 3) Send(icon, kTrayRightButtonUp);
        return TRUE;
    }

    // Handlers go first, so no event can reach the Icon once its owner erases it from the map.
    static void Release(Icon* icon) {
        g_signal_handlers_disconnect_by_data(icon->icon, icon);
        gtk_status_icon_set_visible(icon->icon, FALSE);
        g_object_unref(icon->icon);
        icon->icon = nullptr;
    }

    static void OnItem(GtkMenuItem*, gpointer data) {
        Choice* c = static_cast<Choice*>(data);
        if (c->onChosen) c->onChosen(c->command);
    }
    // Runs when the item's signal connection is dropped, which happens with the menu at the
    // latest.
    static void FreeChoice(gpointer data, GClosure*) { delete static_cast<Choice*>(data); }
    static gboolean DestroyMenu(gpointer menu) {
        gtk_widget_destroy(GTK_WIDGET(menu));
        // Gives back the reference PopupMenu took; destroying the widget alone would leave the
        // menu object allocated.
        g_object_unref(menu);
        return G_SOURCE_REMOVE;
    }
    // The menu closes before its chosen item is activated: it goes only once the
    // loop is idle again.
    static void OnDeactivate(GtkMenuShell* menu, gpointer) {
        g_idle_add(DestroyMenu, menu);
    }
};

GtkTrayIcons::GtkTrayIcons() : impl_(new Impl) {}

// The status icons are plain GObject references, which the map's own cleanup would not release.
GtkTrayIcons::~GtkTrayIcons() {
    for (auto& [id, icon] : impl_->icons) Impl::Release(icon.get());
}

// False when the number is taken or the image cannot be used; an existing icon is changed by
// ModifyIcon only.
bool GtkTrayIcons::AddIcon(const TrayIconSpec& desc) {
    if (impl_->icons.count(desc.id)) return false;
    GdkPixbuf* pixbuf = Impl::MakePixbuf(desc.image);
    if (!pixbuf) return false;
    auto icon = std::make_unique<Impl::Icon>();
    icon->id = desc.id;
    icon->icon = gtk_status_icon_new();
    Impl::Apply(icon.get(), pixbuf, desc);
    g_object_unref(pixbuf);
    g_signal_connect(icon->icon, "button-press-event", G_CALLBACK(Impl::OnPress), icon.get());
    g_signal_connect(icon->icon, "button-release-event", G_CALLBACK(Impl::OnRelease), icon.get());
    gtk_status_icon_set_visible(icon->icon, TRUE);
    // Moving the pointer leaves the Icon where it is, so the address given to the handlers stays
    // good.
    impl_->icons[desc.id] = std::move(icon);
    return true;
}

// Replaces picture, tip and receiver together. The status icon and its connections stay, so the
// icon keeps its place.
bool GtkTrayIcons::ModifyIcon(const TrayIconSpec& desc) {
    auto it = impl_->icons.find(desc.id);
    if (it == impl_->icons.end()) return false;
    GdkPixbuf* pixbuf = Impl::MakePixbuf(desc.image);
    if (!pixbuf) return false;
    Impl::Apply(it->second.get(), pixbuf, desc);
    g_object_unref(pixbuf);
    return true;
}

bool GtkTrayIcons::DeleteIcon(unsigned id) {
    auto it = impl_->icons.find(id);
    if (it == impl_->icons.end()) return false;
    Impl::Release(it->second.get());
    impl_->icons.erase(it);
    return true;
}

bool GtkTrayIcons::IsIconEmbedded(unsigned id) {
    auto it = impl_->icons.find(id);
    return it != impl_->icons.end() && gtk_status_icon_is_embedded(it->second->icon);
}

// An index outside the list, such as -1, leaves no item in bold. The result says that a menu was
// opened, not that something was chosen.
bool GtkTrayIcons::PopupMenu(const std::vector<TrayMenuItem>& items, int defaultIndex,
                             std::function<void(unsigned command)> onChosen) {
    if (items.empty()) return false;
    GtkWidget* menu = gtk_menu_new();
    // The menu has no parent to own it, so this reference keeps it until DestroyMenu.
    g_object_ref_sink(menu);
    for (size_t i = 0; i < items.size(); ++i) {
        GtkWidget* item = gtk_menu_item_new_with_label(items[i].text.c_str());
        if (static_cast<int>(i) == defaultIndex) {
            // The default item is drawn in bold, as the desktop shows a default.
            char* markup = g_markup_printf_escaped("<b>%s</b>", items[i].text.c_str());
            gtk_label_set_markup(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))), markup);
            g_free(markup);
        }
        // The connection owns its Choice and deletes it through FreeChoice.
        g_signal_connect_data(item, "activate", G_CALLBACK(Impl::OnItem),
                              new Impl::Choice{onChosen, items[i].command}, Impl::FreeChoice, GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(Impl::OnDeactivate), nullptr);
    // Opened from the icon's button event the menu goes where that event was; asked
    // for at another time it goes where the pointer is now.
    GdkEvent* current = gtk_get_current_event();
    if (current && gdk_event_get_window(current)) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu), current);
    } else {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        GdkScreen* screen = nullptr;
        int x = 0, y = 0;
        if (pointer) gdk_device_get_position(pointer, &screen, &x, &y);
        if (!screen) screen = gdk_screen_get_default();
        // A rectangle of one pixel at the pointer; its top left corner meets the menu's.
        GdkRectangle at = {x, y, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_screen_get_root_window(screen), &at, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    }
    // The current event was a copy.
    if (current) gdk_event_free(current);
    return true;
}

}  // namespace plat::ui

G_GNUC_END_IGNORE_DEPRECATIONS
