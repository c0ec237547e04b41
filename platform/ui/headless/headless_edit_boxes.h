#pragma once
// Edit boxes without a display, for tests: each box keeps its text, focus and what it
// was made with; the test types into a box and presses keys on it as a user would.
#include <string>
#include <vector>

#include "platform/ui/edit_box.h"

namespace plat::ui {

class HeadlessEditBoxes;

class HeadlessEditBox : public EditBox {
public:
    HeadlessEditBox(HeadlessEditBoxes* owner, const EditBoxSpec& desc);
    ~HeadlessEditBox() override;

    int GetId() const override { return desc_.id; }
    void SetText(const char* text) override;
    int GetText(char* out, int size) const override;
    void SetFocus() override;
    bool HasFocus() const override;
    void Invalidate() override { ++invalidations_; }

    // What a test can see.
    const EditBoxSpec& Desc() const { return desc_; }
    const std::string& Text() const { return text_; }
    int Invalidations() const { return invalidations_; }
    // The user types text at the end (what passes the length limit is dropped).
    void Type(const std::string& text);
    // A key on the box while it has the focus: Tab and Enter go to the key receiver,
    // Backspace removes the last character; other keys do nothing here.
    void PressKey(int key, bool down);

private:
    friend class HeadlessEditBoxes;
    HeadlessEditBoxes* owner_;
    EditBoxSpec desc_;
    std::string text_;
    int invalidations_ = 0;
};

class HeadlessEditBoxes : public EditBoxes {
public:
    HeadlessEditBoxes() = default;
    ~HeadlessEditBoxes() override;
    HeadlessEditBoxes(const HeadlessEditBoxes&) = delete;
    HeadlessEditBoxes& operator=(const HeadlessEditBoxes&) = delete;

    std::unique_ptr<EditBox> CreateEditBox(const EditBoxSpec& desc) override;

    // The live box with that id (the newest when several have it), or null.
    HeadlessEditBox* Find(int id) const;
    int LiveCount() const { return static_cast<int>(boxes_.size()); }
    // Boxes made so far, the destroyed ones included.
    int CreatedCount() const { return created_; }
    HeadlessEditBox* Focused() const { return focus_; }

private:
    friend class HeadlessEditBox;
    std::vector<HeadlessEditBox*> boxes_;
    HeadlessEditBox* focus_ = nullptr;
    int created_ = 0;
};

}  // namespace plat::ui
