/*
 * Runs the drive dialog as a GTK window inside a nested main loop and lets callers operate it with
 * synthetic X input. RunDriveDialog keeps the state of one run in an Impl::Open on its own stack;
 * the signal handlers receive its address, and impl_->open offers it to the query and click
 * methods while the loop runs. A handler finishes the run through Open::end, which stores the
 * result and quits the loop. Synthetic clicks and keys are only sent to the X server, so their
 * effect appears once the main loop has handled them.
 */
#include "platform/ui/gtk/gtk_drive_dialogs.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <memory>

#include "platform/ui/gtk/gtk_pixels.h"
#include "platform/ui/ui.h"

namespace plat::ui {

namespace {

enum Column { kColumnText = 0, kColumnData = 1 };

// The GTK window that shows `owner`: the toplevel at its place and of its size. The
// dialog stays above it and is centred on it.
GtkWindow* FindOwnerWindow(HWND owner, RECT* ownerRect) {
    Ui* ui = GetUi();
    // ownerRect is filled here even if no toplevel matches below, so the dialog can still be
    // centred over the owner without being tied to a window.
    if (!owner || !ui || !ui->GetWindowRect(owner, ownerRect)) return nullptr;
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it && !found; it = it->next) {
        GtkWindow* w = GTK_WINDOW(it->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(w, &x, &y);
        gtk_window_get_size(w, &width, &height);
        // An owner at {100, 50, 900, 650} matches a visible toplevel at (100, 50) that measures
        // 800 by 600.
        if (x == ownerRect->left && y == ownerRect->top && width == ownerRect->right - ownerRect->left &&
            height == ownerRect->bottom - ownerRect->top)
            found = w;
    }
    g_list_free(all);
    return found;
}

// The centre of a widget on the screen.
bool WidgetScreenPoint(GtkWidget* widget, int wx, int wy, int* sx, int* sy) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* gw = top ? gtk_widget_get_window(top) : nullptr;
    // A toplevel has no GDK window until it is realized, and so no place on the screen.
    if (!gw) return false;
    int tx = 0, ty = 0;
    if (!gtk_widget_translate_coordinates(widget, top, wx, wy, &tx, &ty)) return false;
    int ox = 0, oy = 0;
    // The point is first made relative to the toplevel, then moved by the toplevel's origin: (240,
    // 160) in a window at (300, 100) becomes (540, 260).
    gdk_window_get_origin(gw, &ox, &oy);
    *sx = ox + tx;
    *sy = oy + ty;
    return true;
}

// Moves the real pointer and presses and releases button 1 through XTEST. The widget only serves
// to find the X display; whatever lies at the point gets the click. True means the requests were
// sent, not that anything reacted.
bool ClickAt(GtkWidget* widget, int sx, int sy) {
    GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    Display* xd = GDK_WINDOW_XDISPLAY(gw);
    if (!XTestFakeMotionEvent(xd, -1, sx, sy, CurrentTime)) return false;
    XTestFakeButtonEvent(xd, 1, True, CurrentTime);
    XTestFakeButtonEvent(xd, 1, False, CurrentTime);
    XFlush(xd);
    return true;
}

// Aims at half the height: an 80 by 30 button is hit at (40, 15), a check button 24 high at (8,
// 12).
bool ClickWidget(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int sx = 0, sy = 0;
    // Check boxes react to a click on their indicator as on their text: take the left.
    const int wx = GTK_IS_CHECK_BUTTON(widget) ? 8 : a.width / 2;
    return WidgetScreenPoint(widget, wx, a.height / 2, &sx, &sy) && ClickAt(widget, sx, sy);
}

}  // namespace

struct GtkDriveDialogs::Impl {
    struct Open : DriveDialog {
        DriveDialogOwner* owner = nullptr;
        GtkWidget* dialog = nullptr;
        GtkWidget* list = nullptr;
        GtkWidget* check = nullptr;
        GtkWidget* ok = nullptr;
        GtkWidget* cancel = nullptr;
        GtkListStore* store = nullptr;
        GMainLoop* loop = nullptr;
        bool ended = false;
        int result = kModalAborted;

        // The first ending wins, and later calls change neither the result nor the loop. loop must
        // be set by then, which RunDriveDialog does just before running it.
        void end(int r) {
            if (ended) return;
            ended = true;
            result = r;
            g_main_loop_quit(loop);
        }

        void SetRows(const std::vector<DriveDialogRow>& rows) override {
            GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
            gtk_list_store_clear(store);
            for (const DriveDialogRow& r : rows) {
                GtkTreeIter iter;
                gtk_list_store_append(store, &iter);
                // The store copies the text, so the rows need not outlive the call; -1 ends the
                // column list.
                gtk_list_store_set(store, &iter, kColumnText, r.text.c_str(), kColumnData, r.data, -1);
            }
            // Done after the fill, so that a row the view selected meanwhile does not stay chosen.
            gtk_tree_selection_unselect_all(selection);
        }
        int SelectedData() override {
            GtkTreeModel* model = nullptr;
            GtkTreeIter iter;
            // Having no selection gives the same 0 as a selected row whose data is 0.
            if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter))
                return 0;
            int data = 0;
            gtk_tree_model_get(model, &iter, kColumnData, &data, -1);
            return data;
        }
        bool IsChecked() override { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) != FALSE; }
        void Redraw() override { gtk_widget_queue_draw(dialog); }
    };

    // Points into the stack frame of the running RunDriveDialog, so it must be null again before
    // that call returns.
    Open* open = nullptr;

    // Tests ended before asking the owner, so a finished dialog does not call OnOk again. When
    // OnOk returns false the loop simply goes on and the dialog stays up.
    static void OnResponse(GtkDialog*, gint response, gpointer data) {
        Open* o = static_cast<Open*>(data);
        // Only OK does something; the close of the window manager answers otherwise.
        if (response == GTK_RESPONSE_OK && !o->ended && o->owner && o->owner->OnOk(o)) o->end(kIdOk);
    }
    static void OnToggled(GtkToggleButton*, gpointer data) {
        Open* o = static_cast<Open*>(data);
        if (!o->ended && o->owner) o->owner->OnCheckClicked(o);
    }
    // Returning TRUE for Esc stops GtkDialog's own Esc handling, which would turn the key into a
    // close request. Other keys return FALSE and travel on to the focused control.
    static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
        if (e->keyval != GDK_KEY_Escape) return FALSE;
        static_cast<Open*>(data)->end(kIdCancel);
        return TRUE;
    }
    // The window manager's close stays off.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }
};

GtkDriveDialogs::GtkDriveDialogs() : impl_(new Impl) {}

GtkDriveDialogs::~GtkDriveDialogs() = default;

int GtkDriveDialogs::RunDriveDialog(HWND owner, const DriveDialogTexts& texts, DriveDialogOwner* handler) {
    if (impl_->open) return kModalAborted;   // one at a time
    // The stack is enough for this: the frame stays in place while the nested loop runs, and the
    // dialog whose signals carry &o is destroyed before the return.
    Impl::Open o;
    o.owner = handler;

    // Stays all zero when there is no owner, which later selects centring on the screen.
    RECT ownerRect{0, 0, 0, 0};
    GtkWindow* parent = FindOwnerWindow(owner, &ownerRect);
    o.dialog = gtk_dialog_new();
    GtkWindow* win = GTK_WINDOW(o.dialog);
    gtk_window_set_title(win, texts.caption.c_str());
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_deletable(win, FALSE);
    gtk_window_set_modal(win, TRUE);
    if (parent) gtk_window_set_transient_for(win, parent);
    gtk_container_set_border_width(GTK_CONTAINER(o.dialog), 8);

    // The group of lines left, the list right, the check box under both.
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(o.dialog));
    gtk_box_set_spacing(GTK_BOX(content), 8);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* frame = gtk_frame_new(texts.groupTitle.c_str());
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(lines), 8);
    for (const std::string& line : texts.groupLines) {
        GtkWidget* label = gtk_label_new(line.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        gtk_box_pack_start(GTK_BOX(lines), label, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(frame), lines);
    gtk_box_pack_start(GTK_BOX(row), frame, FALSE, FALSE, 0);

    // The types follow the order of Column, and readers must match them: a gchar* for the text, an
    // int for the data.
    o.store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    o.list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(o.store));
    g_object_unref(o.store);   // the view keeps it
    GtkTreeView* view = GTK_TREE_VIEW(o.list);
    gtk_tree_view_set_headers_visible(view, FALSE);
    // Otherwise typing while the list has the focus would open GTK's search field.
    gtk_tree_view_set_enable_search(view, FALSE);
    gtk_tree_view_insert_column_with_attributes(view, -1, "", gtk_cell_renderer_text_new(), "text", kColumnText,
                                                nullptr);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_SINGLE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    // With no horizontal scrolling the list is made wide enough for its rows; only its height is
    // limited and scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scroll, 190, 120);
    gtk_container_add(GTK_CONTAINER(scroll), o.list);
    gtk_box_pack_start(GTK_BOX(row), scroll, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(content), row, TRUE, TRUE, 0);

    o.check = gtk_check_button_new_with_label(texts.checkText.c_str());
    gtk_box_pack_start(GTK_BOX(content), o.check, FALSE, FALSE, 0);

    // Its response is not GTK_RESPONSE_OK, so OnResponse would ignore it even if it were
    // triggered.
    o.cancel = gtk_dialog_add_button(GTK_DIALOG(o.dialog), texts.cancelText.c_str(), GTK_RESPONSE_CANCEL);
    o.ok = gtk_dialog_add_button(GTK_DIALOG(o.dialog), texts.okText.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(o.dialog), GTK_RESPONSE_OK);

    g_signal_connect(o.dialog, "response", G_CALLBACK(Impl::OnResponse), &o);
    g_signal_connect(o.dialog, "key-press-event", G_CALLBACK(Impl::OnKey), &o);
    g_signal_connect(o.dialog, "delete-event", G_CALLBACK(Impl::OnDelete), &o);

    // Drives that come and go from here on refill the list, also while the first
    // fill's message is up.
    auto watch = std::make_unique<DriveDialogDeviceWatch>(&o, handler);
    // The list, store and check box must exist by now, because the owner may call SetRows and
    // IsChecked from here.
    if (handler) handler->OnInitDialog(&o);
    // Connected after the first fill, so that only the user's clicks reach the owner.
    g_signal_connect(o.check, "toggled", G_CALLBACK(Impl::OnToggled), &o);

    gtk_widget_show_all(o.dialog);
    // Has to follow show_all, which would make the button visible again.
    gtk_widget_hide(o.cancel);
    gtk_widget_set_sensitive(o.cancel, FALSE);
    // For an owner at {100, 50, 900, 650} and a dialog of 400 by 300, x is (100 + 900 - 400) / 2 =
    // 300 and y is (50 + 650 - 300) / 2 = 200.
    if (ownerRect.right > ownerRect.left) {
        int w = 0, h = 0;
        gtk_window_get_size(win, &w, &h);
        gtk_window_move(win, (ownerRect.left + ownerRect.right - w) / 2, (ownerRect.top + ownerRect.bottom - h) / 2);
    } else {
        gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    }
    // No row is chosen until the user chooses one; the keys start at OK.
    gtk_widget_grab_focus(o.ok);
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));

    o.loop = g_main_loop_new(nullptr, FALSE);
    impl_->open = &o;
    g_main_loop_run(o.loop);
    // The order matters: the timer stops first, so no poll reaches the owner with a dying dialog,
    // and open is cleared before the widgets go, so the query methods cannot touch destroyed ones.
    watch.reset();
    impl_->open = nullptr;
    g_main_loop_unref(o.loop);
    gtk_widget_destroy(o.dialog);
    return o.result;
}

bool GtkDriveDialogs::IsOpen() const { return impl_->open != nullptr; }

bool GtkDriveDialogs::DialogScreenRect(RECT* out) const {
    Impl::Open* o = impl_->open;
    GdkWindow* gw = o ? gtk_widget_get_window(o->dialog) : nullptr;
    if (!gw || !out) return false;
    int x = 0, y = 0;
    // An origin of (300, 200) and a size of 400 by 300 give {300, 200, 700, 500}, with right and
    // bottom exclusive.
    gdk_window_get_origin(gw, &x, &y);
    *out = RECT{x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw)};
    return true;
}

std::vector<std::string> GtkDriveDialogs::RowTexts() const {
    std::vector<std::string> out;
    Impl::Open* o = impl_->open;
    if (!o) return out;
    GtkTreeModel* model = GTK_TREE_MODEL(o->store);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar* text = nullptr;
        // The model hands out a copy of the string, which is freed after each row.
        gtk_tree_model_get(model, &iter, kColumnText, &text, -1);
        out.push_back(text ? text : "");
        g_free(text);
    }
    return out;
}

int GtkDriveDialogs::SelectedRow() const {
    Impl::Open* o = impl_->open;
    if (!o) return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(o->list)), &model, &iter))
        return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    // The list is flat, so a path has a single index, and that is the row number.
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

bool GtkDriveDialogs::IsCancelShown() const {
    Impl::Open* o = impl_->open;
    // Either flag alone counts as shown, so false for an open dialog means both hidden and
    // disabled.
    return o && (gtk_widget_get_visible(o->cancel) || gtk_widget_get_sensitive(o->cancel));
}

bool GtkDriveDialogs::ClickRow(int row) {
    Impl::Open* o = impl_->open;
    if (!o || row < 0) return false;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell;
    gtk_tree_view_get_cell_area(GTK_TREE_VIEW(o->list), path, nullptr, &cell);
    gtk_tree_path_free(path);
    // A row the list does not have yields an area without height, so there is nothing to click.
    if (cell.height <= 0) return false;
    int wx = 0, wy = 0;
    // The cell area is relative to the view's inner window. Without a column its x is 0, so the
    // click lands 20 pixels in: a cell at y 48 of height 24 is hit at (20, 60) before conversion.
    gtk_tree_view_convert_bin_window_to_widget_coords(GTK_TREE_VIEW(o->list), cell.x + 20, cell.y + cell.height / 2,
                                                      &wx, &wy);
    int sx = 0, sy = 0;
    return WidgetScreenPoint(o->list, wx, wy, &sx, &sy) && ClickAt(o->list, sx, sy);
}

bool GtkDriveDialogs::ClickCheck() { return impl_->open && ClickWidget(impl_->open->check); }

bool GtkDriveDialogs::ClickOk() { return impl_->open && ClickWidget(impl_->open->ok); }

bool GtkDriveDialogs::RequestClose() {
    if (!impl_->open) return false;
    // Takes the same path as the window manager's close, which OnDelete swallows. True therefore
    // means the request was made, while the dialog stays open.
    gtk_window_close(GTK_WINDOW(impl_->open->dialog));
    return true;
}

bool GtkDriveDialogs::PressKey(unsigned keysym) {
    Impl::Open* o = impl_->open;
    GdkWindow* gw = o ? gtk_widget_get_window(o->dialog) : nullptr;
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    Display* xd = GDK_WINDOW_XDISPLAY(gw);
    ::KeyCode code = XKeysymToKeycode(xd, keysym);
    // Zero means no key of the current keyboard map produces the keysym. Only the key itself is
    // sent, without Shift, so the keysyms for "a" and "A" press the same key alike.
    if (!code) return false;
    // Keys go where the pointer is on a display without a window manager.
    int ox = 0, oy = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    XTestFakeMotionEvent(xd, -1, ox + 10, oy + 10, CurrentTime);
    XTestFakeKeyEvent(xd, code, True, CurrentTime);
    XTestFakeKeyEvent(xd, code, False, CurrentTime);
    XFlush(xd);
    return true;
}

bool GtkDriveDialogs::GrabScreenPixels(const RECT* rect, std::vector<uint32_t>* out, int* width,
                                       int* height) const {
    RECT r;
    if (rect) {
        r = *rect;
    } else if (!DialogScreenRect(&r)) {
        return false;
    }
    if (!out || r.right <= r.left || r.bottom <= r.top) return false;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Reads from the root window, so the pixels are what the screen shows there, including
    // anything lying over the dialog. width and height are written only on success.
    if (!ReadGdkPixels(gdk_get_default_root_window(), r.left, r.top, w, h, out)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

}  // namespace plat::ui
