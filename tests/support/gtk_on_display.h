#pragma once
// Whether a GTK window is on the X display as a person meets it: mapped by the X
// server itself, not only asked to be, so that a click or a key sent there reaches it.
// Include after the test headers: Xlib's macros clash with them.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tdtest {

// True once the X server shows the widget's window.
inline bool ViewableOnDisplay(GtkWidget* widget) {
    GdkWindow* gw = widget && gtk_widget_get_mapped(widget) ? gtk_widget_get_window(widget) : nullptr;
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), &a) && a.map_state == IsViewable;
}

// The GTK dialog that the X server shows, or null.
inline GtkWidget* ShownDialog() {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next)
        if (GTK_IS_DIALOG(l->data) && ViewableOnDisplay(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

}  // namespace tdtest
