/*
 * Simulates text boxes in memory. The creator owns each box, while the backend keeps only raw
 * pointers to the live boxes and to the focused one. Both sides unlink on destruction, so either
 * may go first: a dying box leaves the list and gives up the focus, a dying backend clears its
 * boxes' owner pointers. Text is treated as UTF-8, so the length limit and Backspace work on whole
 * characters, not bytes.
 */
#include "platform/ui/headless/headless_edit_boxes.h"

#include <algorithm>

namespace plat::ui {

namespace {

bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The text cut to `limit` characters (0: no limit), whole characters only.
std::string CutToCharacters(const std::string& text, int limit) {
    if (limit <= 0) return text;
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsLead(text[i])) continue;
        // Stops at the lead byte after the last character that fits. With limit 2 and a text of a,
        // a two-byte character and b, the third lead is at byte 3, so bytes 0 to 2 stay.
        if (count == limit) return text.substr(0, i);
        ++count;
    }
    return text;
}

}  // namespace

HeadlessEditBox::HeadlessEditBox(HeadlessEditBoxes* owner, const EditBoxSpec& desc) : owner_(owner), desc_(desc) {}

HeadlessEditBox::~HeadlessEditBox() {
    if (!owner_) return;
    auto& boxes = owner_->boxes_;
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
    if (owner_->focus_ == this) owner_->focus_ = nullptr;
}

void HeadlessEditBox::SetText(const char* text) { text_ = CutToCharacters(text ? text : "", desc_.maxLength); }

int HeadlessEditBox::GetText(char* out, int size) const {
    if (!out || size <= 0) return 0;
    CopyClassName(text_.data(), text_.size(), out, size);
    return static_cast<int>(std::char_traits<char>::length(out));
}

void HeadlessEditBox::SetFocus() {
    if (owner_) owner_->focus_ = this;
}

bool HeadlessEditBox::HasFocus() const { return owner_ && owner_->focus_ == this; }

void HeadlessEditBox::Type(const std::string& text) { text_ = CutToCharacters(text_ + text, desc_.maxLength); }

void HeadlessEditBox::PressKey(int key, bool down) {
    if (key == kKeyTab || key == kKeyReturn) {
        auto receiver = desc_.onKey;   // the receiver may destroy the box
        if (receiver) receiver(key, down);
        return;
    }
    if (key == kKeyBack && down && !text_.empty()) {
        // Steps back over continuation bytes to the lead: for a one-byte character followed by a
        // three-byte one, at goes 3, 2, 1 and erase(1) leaves the first.
        size_t at = text_.size() - 1;
        while (at > 0 && !IsLead(text_[at])) --at;
        text_.erase(at);
    }
}

HeadlessEditBoxes::~HeadlessEditBoxes() {
    // Boxes that outlive the backend forget it.
    for (HeadlessEditBox* box : boxes_) box->owner_ = nullptr;
}

std::unique_ptr<EditBox> HeadlessEditBoxes::CreateEditBox(const EditBoxSpec& desc) {
    if (!desc.parent || IsRectEmpty(desc.rect)) return nullptr;
    Ui* ui = GetUi();
    if (ui && !ui->IsWindow(desc.parent)) return nullptr;
    auto box = std::make_unique<HeadlessEditBox>(this, desc);
    boxes_.push_back(box.get());
    ++created_;
    return box;
}

HeadlessEditBox* HeadlessEditBoxes::Find(int id) const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it)
        if ((*it)->GetId() == id) return *it;
    return nullptr;
}

}  // namespace plat::ui
