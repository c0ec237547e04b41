/*
 * Runs the program's windows, timers, posted work and modal loops on GTK 3 and its GLib main loop.
 * Each window pairs a GTK toplevel and drawing area with a picture in memory: Invalidate queues a
 * repaint, OnPaint draws through CopyToWindow, and the draw signal merely shows the picture. GTK
 * events go through the static callbacks of Impl to the window's handler. Handlers may close
 * windows, so code that goes on after calling one looks the window up again by number. Post guards
 * its queue with a mutex; the other state has no lock and belongs to the loop's thread.
 */
#include "platform/ui/gtk/gtk_ui.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ui/gtk/gtk_keys.h"
#include "platform/ui/gtk/gtk_pixels.h"
#include "platform/ui/window_surface.h"

namespace plat::ui {

namespace {
// Work that keeps queueing more work must not keep DispatchPending from returning.
constexpr int kMaxDispatchPerCall = 10000;
}  // namespace

struct GtkUi::Impl {
    // Held by pointer in the map, so its address stays fixed; signals and the paint source carry
    // that address until DestroyWindow.
    struct Window {
        Impl* impl = nullptr;
        HWND id = 0;
        GtkWidget* window = nullptr;
        GtkWidget* area = nullptr;
        WindowSurface surface;
        // A cairo view of the bytes in surface, not a copy: it must be destroyed before them.
        cairo_surface_t* image = nullptr;
        // Null once the window is being destroyed, and possibly from the start; each callback
        // tests it.
        WindowHandler* handler = nullptr;
        std::string className;
        std::string title;
        bool enabled = true;
        bool minimized = false;
        // The GLib source of a queued repaint, or 0 when none is waiting.
        guint paintIdle = 0;
        // Keys pressed and not yet released, by which OnKey tells a first press from a repeat.
        std::vector<int> heldKeys;
    };
    // Belongs to its GLib source, which deletes it through FreeTimer when the timer is removed.
    struct TimerData {
        Impl* impl;
        HWND window;
        unsigned id;
        TimerProc proc;
        void* context;
    };
    // Lives on the stack of its RunModal call. The ended flag tells an answered or closed dialog
    // from a loop that Quit stopped.
    struct Modal {
        HWND window;
        GMainLoop* loop;
        bool ended;
        int result;
    };

    GtkUi* self = nullptr;
    std::thread::id uiThread;
    std::map<HWND, std::unique_ptr<Window>> windows;
    HWND nextWindow = 1;
    HWND capture = 0;
    // Source numbers by window and timer number. Callback timers stand under window 0, which no
    // window has because numbering begins at 1.
    std::map<std::pair<HWND, unsigned>, guint> timers;
    KeyFilter keyFilter = nullptr;
    void* keyFilterContext = nullptr;
    unsigned nextTimerId = 1;
    // Guards posted and postIdle, the two fields that Post shares with the loop.
    std::mutex postMutex;
    std::deque<std::function<void()>> posted;
    guint postIdle = 0;
    GMainLoop* mainLoop = nullptr;
    // Open modal loops, the innermost last.
    std::vector<Modal*> modals;
    bool quit = false;
    int quitCode = 0;
    // The last press, which a move drag continues.
    guint lastButton = 0;
    int lastRootX = 0, lastRootY = 0;
    guint32 lastTime = 0;

    Window* find(HWND id) {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.get();
    }

    // Queues at most one repaint for a window, so several invalidations become one OnPaint. Idle
    // priority lets waiting input and timers run first.
    void schedulePaint(Window* w) {
        if (w->paintIdle || !w->surface.hasUpdate()) return;
        w->paintIdle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, PaintIdle, w, nullptr);
    }

    // Where the event lands: the captured window, in its own coordinates, or the
    // window it happened in when that takes input.
    Window* mouseTarget(Window* w, double rootX, double rootY, int* x, int* y) {
        if (capture && capture != w->id) {
            Window* c = find(capture);
            if (!c) return nullptr;
            // Root coordinates less the captured area's origin: a pointer at 350, 260 over an area
            // that begins at 300, 200 gives 50, 60. Values can be negative or beyond the size when
            // the pointer is outside.
            GdkWindow* gw = gtk_widget_get_window(c->area);
            int ox = 0, oy = 0;
            if (gw) gdk_window_get_origin(gw, &ox, &oy);
            *x = static_cast<int>(rootX) - ox;
            *y = static_cast<int>(rootY) - oy;
            return c;
        }
        // A disabled window gets no mouse input; the coordinates stay as the caller filled them.
        return w->enabled ? w : nullptr;
    }

    static unsigned FlagsFromState(guint state) {
        unsigned f = 0;
        if (state & GDK_BUTTON1_MASK) f |= kMouseLeft;
        if (state & GDK_BUTTON3_MASK) f |= kMouseRight;
        return f;
    }

    static gboolean PaintIdle(gpointer data) {
        Window* w = static_cast<Window*>(data);
        // Cleared before painting, because this source ends on return and an Invalidate made in
        // OnPaint must be able to queue the next one.
        w->paintIdle = 0;
        w->impl->self->UpdateWindow(w->id);
        return G_SOURCE_REMOVE;
    }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
        Window* w = static_cast<Window*>(data);
        // Only presents the picture; the program's painting ran when it was asked for.
        cairo_set_source_surface(cr, w->image, 0, 0);
        cairo_paint(cr);
        // TRUE stops GTK from drawing anything of its own over the picture.
        return TRUE;
    }

    static gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
        Window* w = static_cast<Window*>(data);
        if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // double clicks come as presses too
        if (e->button != 1 && e->button != 3) return TRUE;
        Impl* impl = w->impl;
        bool down = e->type == GDK_BUTTON_PRESS;
        MouseButton button = e->button == 1 ? kButtonLeft : kButtonRight;
        unsigned bit = button == kButtonLeft ? kMouseLeft : kMouseRight;
        unsigned flags = FlagsFromState(e->state);
        // GDK's state is that from just before the event, so the button itself is added on a press
        // and taken out on a release. A lone left press thus arrives without flags and is reported
        // with kMouseLeft.
        flags = down ? (flags | bit) : (flags & ~bit);
        // BeginMoveDrag later hands these values to the window manager, which needs the press that
        // started the drag.
        if (down) {
            impl->lastButton = e->button;
            impl->lastRootX = static_cast<int>(e->x_root);
            impl->lastRootY = static_cast<int>(e->y_root);
            impl->lastTime = e->time;
        }
        int x = static_cast<int>(e->x), y = static_cast<int>(e->y);
        Window* t = impl->mouseTarget(w, e->x_root, e->y_root, &x, &y);
        if (t && t->handler) t->handler->OnMouseButton(t->id, button, down, flags, x, y);
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
        Window* w = static_cast<Window*>(data);
        int x = static_cast<int>(e->x), y = static_cast<int>(e->y);
        Window* t = w->impl->mouseTarget(w, e->x_root, e->y_root, &x, &y);
        if (t && t->handler) t->handler->OnMouseMove(t->id, FlagsFromState(e->state), x, y);
        return TRUE;
    }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
        Window* w = static_cast<Window*>(data);
        // Up gives 120 and down -120 for each event; sideways and smooth scrolling are ignored.
        int delta = e->direction == GDK_SCROLL_UP ? 120 : e->direction == GDK_SCROLL_DOWN ? -120 : 0;
        if (!delta) return TRUE;
        int x = static_cast<int>(e->x), y = static_cast<int>(e->y);
        Window* t = w->impl->mouseTarget(w, e->x_root, e->y_root, &x, &y);
        if (t && t->handler) t->handler->OnMouseWheel(t->id, FlagsFromState(e->state), delta, x, y);
        return TRUE;
    }

    // A press goes to the key filter, then to OnKey and last to OnChar; a release skips the
    // character. A disabled window swallows the key.
    static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
        Window* w = static_cast<Window*>(data);
        if (!w->enabled) return TRUE;
        // Copied out, since w may be freed by the filter or the handler below.
        HWND id = w->id;
        Impl* impl = w->impl;
        bool down = e->type == GDK_KEY_PRESS;
        int key = KeyCodeFromGdk(e->keyval);
        if (key) {
            auto it = std::find(w->heldKeys.begin(), w->heldKeys.end(), key);
            bool repeat = down && it != w->heldKeys.end();
            if (down && !repeat) w->heldKeys.push_back(key);
            if (!down && it != w->heldKeys.end()) w->heldKeys.erase(it);
            // A held key repeats its press; only the first one counts.
            if (!repeat && impl->keyFilter) {
                impl->keyFilter(impl->keyFilterContext, id, key, down);
                w = impl->find(id);  // the filter may have closed it
            }
            if (!repeat && w && w->handler) w->handler->OnKey(id, key, down);
        }
        if (down) {
            Window* again = impl->find(id);  // the key handler may have closed it
            // Outside the repeat test, so a held letter goes on typing. Keys without a character,
            // such as Shift, give 0 and send nothing.
            guint32 ch = gdk_keyval_to_unicode(e->keyval);
            if (again && again->handler && ch) again->handler->OnChar(id, ch);
        }
        return TRUE;
    }

    static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
        Window* w = static_cast<Window*>(data);
        if (!e->in) w->heldKeys.clear();  // their releases go elsewhere now
        if (w->handler) w->handler->OnActivate(w->id, e->in != 0);
        // FALSE lets GTK do its own focus work, which its child widgets depend on.
        return FALSE;
    }

    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
        Window* w = static_cast<Window*>(data);
        if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
            w->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
            // Repaints are not queued while minimized, so the whole window is drawn anew when it
            // comes back.
            if (!w->minimized) {
                w->surface.invalidate(nullptr);
                w->impl->schedulePaint(w);
            }
        }
        return FALSE;
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
        Window* w = static_cast<Window*>(data);
        HWND id = w->id;
        Impl* impl = w->impl;
        // A window without a handler closes without being asked.
        bool close = w->handler ? w->handler->OnCloseRequest(id) : true;
        // The handler may already have destroyed the window itself.
        if (close && impl->find(id)) impl->self->DestroyWindow(id);
        return TRUE;  // the window goes only through DestroyWindow
    }

    static gboolean TimerFired(gpointer data) {
        // A copy, because the callback may kill its own timer, and that deletes the original.
        TimerData t = *static_cast<TimerData*>(data);
        if (t.proc) {
            t.proc(t.context, t.id);
        } else if (Window* w = t.impl->find(t.window)) {
            if (w->handler) w->handler->OnTimer(t.window, t.id);
        }
        return G_SOURCE_CONTINUE;  // KillTimer removes it
    }

    static void FreeTimer(gpointer data) { delete static_cast<TimerData*>(data); }

    // Drains the queue in posting order. The lock is dropped while a piece of work runs, so that
    // work can itself call Post without a deadlock.
    static gboolean RunPosted(gpointer data) {
        Impl* impl = static_cast<Impl*>(data);
        for (int n = 0; n < kMaxDispatchPerCall; ++n) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> lock(impl->postMutex);
                if (impl->posted.empty()) {
                    // Cleared under the same lock as the test for empty: a Post right after it
                    // sees 0 and starts a new source, and no work is left behind without one.
                    impl->postIdle = 0;
                    return G_SOURCE_REMOVE;
                }
                work = std::move(impl->posted.front());
                impl->posted.pop_front();
            }
            work();
        }
        // After a full batch the source stays, so other events get their turn before the rest.
        return G_SOURCE_CONTINUE;
    }

    // Periods under 10 ms are raised to 10, so a timer of 0 or 1 cannot keep the loop busy.
    guint addTimer(HWND window, unsigned id, unsigned ms, TimerProc proc, void* context) {
        auto* data = new TimerData{this, window, id, proc, context};
        return g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(ms, 10u), TimerFired, data, FreeTimer);
    }
};

GtkUi::GtkUi() : impl_(new Impl) {
    impl_->self = this;
    impl_->uiThread = std::this_thread::get_id();
}

// Null when GTK cannot be started, for instance without a display. Otherwise the new object is
// registered as the program's message pump.
std::unique_ptr<GtkUi> GtkUi::Create() {
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    std::unique_ptr<GtkUi> ui(new GtkUi);
    RegisterMessagePump(ui.get());
    return ui;
}

GtkUi::~GtkUi() {
    // Withdraws the registration only if it is still this object's.
    if (GetUi() == this) RegisterMessagePump(nullptr);
    // Windows still open now go without telling their owners, who may be gone.
    std::vector<HWND> ids;
    for (auto& [id, w] : impl_->windows) {
        w->handler = nullptr;
        ids.push_back(id);
    }
    for (HWND id : ids) DestroyWindow(id);
    // DestroyWindow has removed the windows' timers; those left are callback timers.
    for (auto& [key, source] : impl_->timers) g_source_remove(source);
    impl_->timers.clear();
    {
        std::lock_guard<std::mutex> lock(impl_->postMutex);
        // The source carries a pointer to Impl, so it has to go before Impl does. Work still
        // queued is dropped without being run.
        if (impl_->postIdle) g_source_remove(impl_->postIdle);
        impl_->postIdle = 0;
        impl_->posted.clear();
    }
    if (impl_->mainLoop) g_main_loop_unref(impl_->mainLoop);
}

// ---- loop ----

bool GtkUi::IsUiThread() { return std::this_thread::get_id() == impl_->uiThread; }

// A Quit that came before Run is honoured: the loop is not entered. The flag is never cleared, so
// later calls return at once as well.
int GtkUi::Run() {
    if (impl_->quit) return impl_->quitCode;
    if (!impl_->mainLoop) impl_->mainLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(impl_->mainLoop);
    return impl_->quitCode;
}

// Stops the nested loops too, since the main loop can return only after they have unwound. Their
// RunModal calls give kModalAborted unless a result was already set.
void GtkUi::Quit(int code) {
    impl_->quit = true;
    impl_->quitCode = code;
    if (impl_->mainLoop) g_main_loop_quit(impl_->mainLoop);
    for (Impl::Modal* m : impl_->modals) g_main_loop_quit(m->loop);
}

// Handles what is ready now without waiting, and stops after kMaxDispatchPerCall rounds.
void GtkUi::DispatchPending() {
    for (int n = 0; n < kMaxDispatchPerCall && g_main_context_iteration(nullptr, FALSE); ++n) {
    }
}

void GtkUi::RunFor(DWORD ms) {
    if (ms == 0) {
        DispatchPending();
        return;
    }
    // The timer writes to this local flag. The loop below ends only once it has fired, so the
    // source never outlives the variable.
    bool done = false;
    g_timeout_add(ms, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

// May be called from another thread: it touches only the guarded queue and adds a GLib source,
// which GLib allows from any thread.
void GtkUi::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(impl_->postMutex);
    impl_->posted.push_back(std::move(work));
    // One idle source drains the queue, so the work runs in posting order.
    if (!impl_->postIdle) impl_->postIdle = g_idle_add_full(G_PRIORITY_DEFAULT, Impl::RunPosted, impl_.get(), nullptr);
}

// Blocks the caller in a loop of its own while windows, timers and posted work go on. EndModal
// gives the result; closing the window or quitting gives kModalAborted. An unknown window, or a
// program already quitting, is refused at once.
int GtkUi::RunModal(HWND window) {
    Impl::Window* w = impl_->find(window);
    if (!w || impl_->quit) return kModalAborted;
    Impl::Modal m{window, g_main_loop_new(nullptr, FALSE), false, kModalAborted};
    impl_->modals.push_back(&m);
    gtk_window_set_modal(GTK_WINDOW(w->window), TRUE);
    g_main_loop_run(m.loop);
    // Taken out before m leaves the stack, so that no later Quit or EndModal finds it.
    impl_->modals.erase(std::find(impl_->modals.begin(), impl_->modals.end(), &m));
    g_main_loop_unref(m.loop);
    // The window is often destroyed while its loop runs, hence the new lookup.
    if (Impl::Window* still = impl_->find(window)) gtk_window_set_modal(GTK_WINDOW(still->window), FALSE);
    return m.ended ? m.result : kModalAborted;
}

// Answers the innermost unfinished loop of this window; a second call for the same loop is
// ignored. An outer loop ended here returns only after the loops inside it have finished.
void GtkUi::EndModal(HWND window, int result) {
    for (auto it = impl_->modals.rbegin(); it != impl_->modals.rend(); ++it) {
        Impl::Modal* m = *it;
        if (m->window == window && !m->ended) {
            m->ended = true;
            m->result = result;
            g_main_loop_quit(m->loop);
            return;
        }
    }
}

// ---- windows ----

HWND GtkUi::CreateWindow(const WindowSpec& desc) {
    // The window is created hidden, and ShowWindow brings it up. Width and height must be
    // positive, or the result is 0.
    if (desc.width <= 0 || desc.height <= 0) return 0;
    auto w = std::make_unique<Impl::Window>();
    w->impl = impl_.get();
    // Numbers only count up, so the number of a closed window does not come to mean a new one.
    w->id = impl_->nextWindow++;
    w->handler = desc.handler;
    w->className = desc.className ? desc.className : "";
    w->title = desc.title ? desc.title : "";
    w->surface.resize(desc.width, desc.height);
    // Cairo draws from the surface's own buffer with its stride, so the buffer must keep its size
    // and place as long as the image exists.
    w->image = cairo_image_surface_create_for_data(w->surface.data(), CAIRO_FORMAT_RGB24, desc.width,
                                                   desc.height, w->surface.stride());

    GtkWindow* win = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    w->window = GTK_WIDGET(win);
    gtk_window_set_title(win, w->title.c_str());
    gtk_window_set_decorated(win, FALSE);
    // Keeps the window at the size of its picture, which is not resized after this.
    gtk_window_set_resizable(win, FALSE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    // The window class other programs find the window by.
    gtk_window_set_wmclass(win, w->className.c_str(), w->className.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (Impl::Window* owner = impl_->find(desc.owner)) gtk_window_set_transient_for(win, GTK_WINDOW(owner->window));
    int x = desc.x, y = desc.y;
    // Replaces the given position: on a screen 1024 wide, a window of 400 starts at 512 - 200 =
    // 312.
    if (desc.centre) {
        int sw = 0, sh = 0;
        GetScreenSize(&sw, &sh);
        x = sw / 2 - desc.width / 2;
        y = sh / 2 - desc.height / 2;
    }
    gtk_window_move(win, x, y);

    w->area = gtk_drawing_area_new();
    gtk_widget_set_size_request(w->area, desc.width, desc.height);
    // A drawing area does not receive these events unless it asks for them.
    gtk_widget_add_events(w->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                       GDK_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(win), w->area);
    gtk_widget_add_events(w->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                         GDK_STRUCTURE_MASK);

    // The plain pointer stays good after the move into the map below, since only ownership moves.
    Impl::Window* raw = w.get();
    g_signal_connect(w->area, "draw", G_CALLBACK(Impl::OnDraw), raw);
    g_signal_connect(w->area, "button-press-event", G_CALLBACK(Impl::OnButton), raw);
    g_signal_connect(w->area, "button-release-event", G_CALLBACK(Impl::OnButton), raw);
    g_signal_connect(w->area, "motion-notify-event", G_CALLBACK(Impl::OnMotion), raw);
    g_signal_connect(w->area, "scroll-event", G_CALLBACK(Impl::OnScroll), raw);
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(Impl::OnKey), raw);
    g_signal_connect(w->window, "key-release-event", G_CALLBACK(Impl::OnKey), raw);
    g_signal_connect(w->window, "focus-in-event", G_CALLBACK(Impl::OnFocus), raw);
    g_signal_connect(w->window, "focus-out-event", G_CALLBACK(Impl::OnFocus), raw);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(Impl::OnWindowState), raw);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(Impl::OnDelete), raw);

    HWND id = w->id;
    impl_->windows[id] = std::move(w);
    return id;
}

// Undoes a window in order: first the owner is told, then timers, capture, modal loops and the
// pending repaint are ended, and the memory goes last. An unknown number is ignored.
void GtkUi::DestroyWindow(HWND window) {
    Impl::Window* w = impl_->find(window);
    if (!w) return;
    WindowHandler* handler = w->handler;
    // The window is still in the map during OnDestroy, so its number remains valid for the owner's
    // last calls.
    w->handler = nullptr;  // no events while it goes
    if (handler) handler->OnDestroy(window);
    // A timer left running would outlive its window.
    for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
        if (it->first.first == window) {
            g_source_remove(it->second);
            it = impl_->timers.erase(it);
        } else {
            ++it;
        }
    }
    if (impl_->capture == window) impl_->capture = 0;
    // Otherwise RunModal would wait for an answer that can no longer come.
    for (Impl::Modal* m : impl_->modals)
        if (m->window == window && !m->ended) {
            m->ended = true;  // result stays kModalAborted
            g_main_loop_quit(m->loop);
        }
    // The paint source holds a pointer to the Window freed below.
    if (w->paintIdle) g_source_remove(w->paintIdle);
    // The widget goes before the image it draws from, and the image before the bytes it points to,
    // which are freed with the map entry.
    gtk_widget_destroy(w->window);
    cairo_surface_destroy(w->image);
    impl_->windows.erase(window);
}

bool GtkUi::IsWindow(HWND window) { return impl_->find(window) != nullptr; }

// A null name matches every window. With several matches the lowest number wins, which is the
// oldest window.
HWND GtkUi::FindWindow(const char* className, const char* title) {
    for (auto& [id, w] : impl_->windows) {
        if (className && w->className != className) continue;
        if (title && w->title != title) continue;
        return id;
    }
    return 0;
}

void GtkUi::ShowWindow(HWND window, ShowState state) {
    Impl::Window* w = impl_->find(window);
    if (!w) return;
    GtkWindow* win = GTK_WINDOW(w->window);
    // Noted before the change, so that a window already in view is not painted again without need.
    bool wasShown = gtk_widget_get_visible(w->window) && !w->minimized;
    switch (state) {
        case kHide: gtk_widget_hide(w->window); break;
        case kShow: gtk_widget_show_all(w->window); break;
        case kMinimize:
            gtk_widget_show_all(w->window);
            gtk_window_iconify(win);
            // Set here because the display reports the new state only later, and the test below
            // needs it now.
            w->minimized = true;
            break;
        case kRestore:
            gtk_widget_show_all(w->window);
            gtk_window_deiconify(win);
            w->minimized = false;
            break;
    }
    // A window that comes into view is painted whole.
    if (!wasShown && gtk_widget_get_visible(w->window) && !w->minimized) {
        w->surface.invalidate(nullptr);
        impl_->schedulePaint(w);
    }
}

void GtkUi::BringToFront(HWND window) {
    if (Impl::Window* w = impl_->find(window)) {
        w->minimized = false;
        gtk_window_present(GTK_WINDOW(w->window));
        // A box open over it stays over it, also where no window manager keeps it so.
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            GtkWindow* other = GTK_WINDOW(l->data);
            if (gtk_window_get_transient_for(other) == GTK_WINDOW(w->window) &&
                gtk_widget_get_visible(GTK_WIDGET(other)))
                gtk_window_present(other);
        }
        // Frees the list alone; the windows in it are not owned by it.
        g_list_free(all);
    }
}

// Sets a flag that the input callbacks read; the GTK widget itself stays sensitive and looks the
// same.
void GtkUi::EnableWindow(HWND window, bool enable) {
    if (Impl::Window* w = impl_->find(window)) w->enabled = enable;
}

bool GtkUi::IsWindowEnabled(HWND window) {
    Impl::Window* w = impl_->find(window);
    return w && w->enabled;
}

// The position is GTK's, but the size is that of the picture, so it is right even before the
// window is shown.
bool GtkUi::GetWindowRect(HWND window, RECT* out) {
    Impl::Window* w = impl_->find(window);
    if (!w || !out) return false;
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
    *out = RECT{x, y, x + w->surface.width(), y + w->surface.height()};
    return true;
}

void GtkUi::MoveWindow(HWND window, int x, int y) {
    if (Impl::Window* w = impl_->find(window)) gtk_window_move(GTK_WINDOW(w->window), x, y);
}

void GtkUi::BeginMoveDrag(HWND window) {
    Impl::Window* w = impl_->find(window);
    // Before the first press there is nothing for a drag to continue.
    if (!w || !impl_->lastButton) return;
    gtk_window_begin_move_drag(GTK_WINDOW(w->window), static_cast<gint>(impl_->lastButton), impl_->lastRootX,
                               impl_->lastRootY, impl_->lastTime);
}

// Gives the size of the primary monitor, or else of the first one, and not of the whole desktop.
// With no monitor at all it falls back to 1024 by 768.
void GtkUi::GetScreenSize(int* width, int* height) {
    GdkRectangle r{0, 0, 1024, 768};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_geometry(monitor, &r);
    if (width) *width = r.width;
    if (height) *height = r.height;
}

// ---- surface ----

void GtkUi::CopyToWindow(HWND window, const uint8_t* const* rows, int srcWidth, int srcHeight,
                         const RECT& src, int dstX, int dstY) {
    Impl::Window* w = impl_->find(window);
    if (!w) return;
    // The pixels are written behind cairo's back: the flush ends its pending work on them, and
    // marking the rectangle afterwards makes it read them again.
    cairo_surface_flush(w->image);
    RECT done = w->surface.copyFrom(rows, srcWidth, srcHeight, src, dstX, dstY);
    // Nothing was copied, so there is nothing to show.
    if (IsRectEmpty(done)) return;
    int cw = done.right - done.left, ch = done.bottom - done.top;
    cairo_surface_mark_dirty_rectangle(w->image, done.left, done.top, cw, ch);
    gtk_widget_queue_draw_area(w->area, done.left, done.top, cw, ch);
}

// Reads the picture in memory, not the screen; GrabDisplayPixels reads what is displayed.
bool GtkUi::ReadWindowPixel(HWND window, int x, int y, uint32_t* rgb) {
    Impl::Window* w = impl_->find(window);
    return w && rgb && w->surface.pixel(x, y, rgb);
}

void GtkUi::Invalidate(HWND window, const RECT* rect) {
    Impl::Window* w = impl_->find(window);
    if (!w) return;
    w->surface.invalidate(rect);
    // A hidden or minimized window only collects the area; it is painted when it comes into view.
    if (gtk_widget_get_visible(w->window) && !w->minimized) impl_->schedulePaint(w);
}

// Paints at once, without waiting for the idle source. An idle source still queued then finds
// nothing to do.
void GtkUi::UpdateWindow(HWND window) {
    Impl::Window* w = impl_->find(window);
    if (!w || !w->surface.hasUpdate()) return;
    // Cleared before OnPaint, so that an area invalidated during the painting is kept for the next
    // round.
    w->surface.validate();
    if (w->handler) w->handler->OnPaint(window);
}

// The result tells whether an update is waiting; out may be null when only that is of interest.
bool GtkUi::GetUpdateRect(HWND window, RECT* out) {
    Impl::Window* w = impl_->find(window);
    if (!w) return false;
    if (out) *out = w->surface.update();
    return w->surface.hasUpdate();
}

// ---- input ----

void GtkUi::SetCapture(HWND window) { impl_->capture = impl_->find(window) ? window : 0; }
void GtkUi::ReleaseCapture() { impl_->capture = 0; }
HWND GtkUi::GetCapture() { return impl_->capture; }

// ---- timers ----

unsigned GtkUi::SetTimer(HWND window, unsigned id, unsigned ms) {
    // Timer number 0 is refused because 0 is the sign of failure.
    if (!impl_->find(window) || id == 0) return 0;
    auto key = std::make_pair(window, id);
    auto it = impl_->timers.find(key);
    // Setting a timer that exists replaces it, and its period starts anew.
    if (it != impl_->timers.end()) g_source_remove(it->second);
    impl_->timers[key] = impl_->addTimer(window, id, ms, nullptr, nullptr);
    return id;
}

// The returned number is chosen here; KillTimer takes it together with window 0.
unsigned GtkUi::SetCallbackTimer(unsigned ms, TimerProc proc, void* context) {
    if (!proc) return 0;
    unsigned id = impl_->nextTimerId++;
    impl_->timers[{0, id}] = impl_->addTimer(0, id, ms, proc, context);
    return id;
}

bool GtkUi::KillTimer(HWND window, unsigned id) {
    auto it = impl_->timers.find({window, id});
    if (it == impl_->timers.end()) return false;
    g_source_remove(it->second);
    impl_->timers.erase(it);
    return true;
}

// ---- standard message box ----

namespace {

// The program speaks Korean whatever the locale: the stock labels would follow it.
const char kLabelYes[] = "예";
const char kLabelNo[] = "아니오";
const char kLabelOk[] = "확인";
const char kLabelCancel[] = "취소";

// How a message box shows its kind: the GTK type and the name of a theme icon.
struct BoxLook {
    GtkMessageType kind;
    const char* iconName;   // null: no icon
};

BoxLook LookOf(unsigned type) {
    // The icon kind is one value within the mask, so it is compared whole and not bit by bit.
    switch (type & kMbIconMask) {
        case kMbIconError: return {GTK_MESSAGE_ERROR, "dialog-error"};
        case kMbIconQuestion: return {GTK_MESSAGE_QUESTION, "dialog-question"};
        case kMbIconWarning: return {GTK_MESSAGE_WARNING, "dialog-warning"};
        case kMbIconInformation: return {GTK_MESSAGE_INFO, "dialog-information"};
        default: return {GTK_MESSAGE_OTHER, nullptr};
    }
}

// GTK 3 no longer draws an icon for the message kind; the picture is given to the box.
void SetBoxIcon(GtkWidget* dialog, const char* iconName) {
    GtkWidget* image = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_show(image);
}

}  // namespace

// Calls the handler directly, on the caller's thread and without a queue. An unknown window or one
// without a handler answers 0.
LRESULT GtkUi::DeliverMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Impl::Window* w = impl_->find(window);
    return w && w->handler ? w->handler->OnMessage(window, message, wParam, lParam) : 0;
}

// A copy of the numbers, so the caller may create or destroy windows while walking it.
std::vector<HWND> GtkUi::TopLevelWindows() {
    std::vector<HWND> out;
    for (const auto& entry : impl_->windows) out.push_back(entry.first);
    return out;
}

int GtkUi::MessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    // OK and Cancel win if both button flags are set; with neither there is a single OK.
    const bool okCancel = (type & kMbOkCancel) != 0;
    const bool yesNo = !okCancel && (type & kMbYesNo) != 0;
    const BoxLook look = LookOf(type);
    Impl::Window* parent = impl_->find(owner);
    // The text goes through %s, so a percent sign in it is shown and not taken as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent->window) : nullptr, GTK_DIALOG_MODAL,
                                               look.kind, GTK_BUTTONS_NONE, "%s", text ? text : "");
    gtk_window_set_title(GTK_WINDOW(dialog), caption ? caption : "");
    if (look.iconName) SetBoxIcon(dialog, look.iconName);
    // The way back first and the answer that goes on last, as GTK lays out its boxes;
    // the answer that goes on is the default, as the first button of the system's box.
    int fallback = GTK_RESPONSE_OK;
    if (yesNo) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), kLabelNo, GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), kLabelYes, GTK_RESPONSE_YES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
        // Closing a yes-no box counts as No, closing an OK-Cancel box as Cancel, and closing a
        // plain box as OK.
        fallback = GTK_RESPONSE_NO;
    } else if (okCancel) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), kLabelCancel, GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), kLabelOk, GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        fallback = GTK_RESPONSE_CANCEL;
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), kLabelOk, GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    // Runs a nested loop, so timers and posted work go on while the box is open.
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Closed without a button: what the box's own way out means.
    if (response != GTK_RESPONSE_OK && response != GTK_RESPONSE_CANCEL && response != GTK_RESPONSE_YES &&
        response != GTK_RESPONSE_NO)
        response = fallback;
    switch (response) {
        case GTK_RESPONSE_OK: return kIdOk;
        case GTK_RESPONSE_CANCEL: return kIdCancel;
        case GTK_RESPONSE_YES: return kIdYes;
        default: return kIdNo;
    }
}

void* GtkUi::GetNativeWindow(HWND window) {
    Impl::Window* w = impl_->find(window);
    return w ? w->window : nullptr;
}

// ---- what the display reports ----

bool GtkUi::QueryDisplayGeometry(HWND window, int* width, int* height) {
    Impl::Window* w = impl_->find(window);
    GdkWindow* gw = w ? gtk_widget_get_window(w->window) : nullptr;
    // GTK makes the display's window only when the widget is realized, so a window never shown
    // gives false.
    if (!gw) return false;
    gdk_window_get_geometry(gw, nullptr, nullptr, width, height);
    return true;
}

bool GtkUi::QueryDisplayClass(HWND window, std::string* name, std::string* cls) {
    Impl::Window* w = impl_->find(window);
    GdkWindow* gw = w ? gtk_widget_get_window(w->window) : nullptr;
    // Class hints exist only on X11; on another display the answer is false.
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    Display* xd = GDK_WINDOW_XDISPLAY(gw);
    XClassHint hint{nullptr, nullptr};
    if (!XGetClassHint(xd, GDK_WINDOW_XID(gw), &hint)) return false;
    if (name) *name = hint.res_name ? hint.res_name : "";
    if (cls) *cls = hint.res_class ? hint.res_class : "";
    // Xlib allocated both strings, and the caller has to free them.
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return true;
}

bool GtkUi::GrabDisplayPixels(HWND window, const RECT& rect, std::vector<uint32_t>* out) {
    Impl::Window* w = impl_->find(window);
    // Coordinates are those of the drawing area, the same as in the mouse events.
    GdkWindow* gw = w ? gtk_widget_get_window(w->area) : nullptr;
    return ReadGdkPixels(gw, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, out);
}

bool GtkUi::SendDisplayClick(HWND window, MouseButton button, int x, int y) {
    Impl::Window* w = impl_->find(window);
    GdkWindow* gw = w ? gtk_widget_get_window(w->area) : nullptr;
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    int ox = 0, oy = 0;
    // XTest works in screen coordinates, so the area's origin is added to the given point.
    gdk_window_get_origin(gw, &ox, &oy);
    Display* xd = GDK_WINDOW_XDISPLAY(gw);
    // X numbers the buttons 1 for left and 3 for right; 2 is the middle one.
    unsigned xbutton = button == kButtonLeft ? 1 : 3;
    if (!XTestFakeMotionEvent(xd, -1, ox + x, oy + y, CurrentTime)) return false;
    XTestFakeButtonEvent(xd, xbutton, True, CurrentTime);
    XTestFakeButtonEvent(xd, xbutton, False, CurrentTime);
    // Sends the requests now. The click comes back as ordinary events, which the loop has to
    // dispatch before a handler sees it.
    XFlush(xd);
    return true;
}

bool GtkUi::SendDisplayKey(HWND window, unsigned keysym, bool down) {
    Impl::Window* w = impl_->find(window);
    GdkWindow* gw = w ? gtk_widget_get_window(w->area) : nullptr;
    if (!gw || !GDK_IS_X11_WINDOW(gw)) return false;
    Display* xd = GDK_WINDOW_XDISPLAY(gw);
    ::KeyCode code = XKeysymToKeycode(xd, keysym);
    // The keyboard layout in use has no key for this symbol.
    if (!code) return false;
    // Keys go where the pointer is on a display without a window manager.
    int ox = 0, oy = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    XTestFakeMotionEvent(xd, -1, ox + 10, oy + 10, CurrentTime);
    XTestFakeKeyEvent(xd, code, down ? True : False, CurrentTime);
    XFlush(xd);
    return true;
}

}  // namespace plat::ui

namespace plat::ui {

// The window GTK holds to be active, or 0 when the focus is outside this program's windows.
HWND GtkUi::GetFocus() {
    for (auto& [id, w] : impl_->windows)
        if (w->window && gtk_window_is_active(GTK_WINDOW(w->window))) return id;
    return 0;
}

// False leaves out untouched: for an unknown window, a null buffer or a size of 0 or less.
bool GtkUi::GetClassName(HWND window, char* out, int size) {
    Impl::Window* w = impl_->find(window);
    if (!w || !out || size <= 0) return false;
    CopyClassName(w->className.data(), w->className.size(), out, size);
    return true;
}

// One filter serves all windows and sees a key before the window's handler does. A null filter
// turns it off.
void GtkUi::SetKeyFilter(KeyFilter filter, void* context) {
    impl_->keyFilter = filter;
    impl_->keyFilterContext = context;
}

}  // namespace plat::ui
