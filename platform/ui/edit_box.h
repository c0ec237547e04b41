#pragma once
// Native edit boxes: one-line text fields that the window system draws and edits
// (input methods included) over a window's skinned picture. Keys typed into a box
// stay there, except Tab and Enter, which go to the box's key receiver so that the
// screen under it still sees them. One backend is installed at start (GTK for the
// program, headless for tests) and reached through GetEditBoxes(). UI thread only.
#include <functional>
#include <memory>

#include "platform/ui/ui.h"

namespace plat::ui {

struct EditBoxSpec {
    HWND parent = 0;          // the window the box lies over
    RECT rect{0, 0, 0, 0};    // client pixels of the parent, right and bottom excluded
    int id = 0;
    bool password = false;    // shows bullets in place of the text
    int maxLength = 0;        // characters; 0: no limit
    int fontHeight = 0;       // pixels; 0: the system's
    bool visible = true;
    // Tab and Enter typed into the box, going down and up; the box itself does
    // nothing with them.
    std::function<void(int key, bool down)> onKey;
};

class EditBox {
public:
    // Destroys the native box.
    virtual ~EditBox() = default;
    virtual int GetId() const = 0;
    // The text, cut to the box's length limit (whole characters).
    virtual void SetText(const char* text) = 0;
    // Copies the text into out (size bytes with its zero), cut on a character
    // boundary; returns the bytes copied.
    virtual int GetText(char* out, int size) const = 0;
    virtual void SetFocus() = 0;
    virtual bool HasFocus() const = 0;
    // The box paints itself again over what the parent drew.
    virtual void Invalidate() = 0;
};

class EditBoxes {
public:
    virtual ~EditBoxes() = default;
    // Null when the parent is not a window of the window system or the rectangle is
    // empty.
    virtual std::unique_ptr<EditBox> CreateEditBox(const EditBoxSpec& desc) = 0;
};

// The backend in use (null: none, no box can be made).
void SetEditBoxes(EditBoxes* boxes);
EditBoxes* GetEditBoxes();

}  // namespace plat::ui
