#pragma once
// Where native child controls go on a window of the GtkUi: a layer laid over the
// window's picture, and the key handling that lets a focused control take its keys
// while Tab and Enter still go to the control's owner.
#include <gtk/gtk.h>

#include <functional>

#include "platform/ui/ui.h"

namespace plat::ui {

// The layer (a GtkFixed in client pixels) over the window, made on first use; null
// when no toplevel of the program answers to the window.
GtkWidget* GetChildLayer(HWND parent);

// While `child` has the focus of its window, the window's keys go to it, and Tab and
// Enter go to *onKey instead (repeats dropped). onKey must outlive the child's
// registration; null ends it.
void SetChildKeyReceiver(GtkWidget* child, const std::function<void(int key, bool down)>* onKey);

// Places the child on the layer at the rectangle and keeps it out of show-all.
void PutChild(GtkWidget* layer, GtkWidget* child, const RECT& rect);

}  // namespace plat::ui
