/*
 * Keeps the edit box and list view backends in use as atomic pointers; setting one takes no
 * ownership, and null means none.
 */
#include "platform/ui/native_controls.h"

#include <atomic>

namespace plat::ui {

namespace {
std::atomic<EditBoxes*> g_editBoxes{nullptr};
std::atomic<ListViews*> g_listViews{nullptr};
}  // namespace

void SetEditBoxes(EditBoxes* boxes) { g_editBoxes.store(boxes); }
EditBoxes* GetEditBoxes() { return g_editBoxes.load(); }
void SetListViews(ListViews* views) { g_listViews.store(views); }
ListViews* GetListViews() { return g_listViews.load(); }

}  // namespace plat::ui
