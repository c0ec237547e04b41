/*
 * Plays the notification area from a map of shown icons. Add, modify and delete each log a call
 * with its outcome, refused ones included, and change the map only on success. Injected events go
 * to the receiver stored with the icon. Menu choices come from the answer queue and reach the
 * caller as posted work when there is a Ui.
 */
#include "platform/ui/headless/headless_tray_icons.h"

#include "platform/ui/ui.h"

namespace plat::ui {

namespace {
bool Usable(const TrayImage* image) {
    // Four bytes per pixel: a 16 by 16 image needs exactly 1024. The cast comes first so that the
    // product is not computed in int.
    return image && image->width > 0 && image->height > 0 &&
           image->rgba.size() == static_cast<size_t>(image->width) * image->height * 4;
}
}  // namespace

std::string HeadlessTrayIcons::TipOf(unsigned id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? std::string() : it->second.tip;
}

bool HeadlessTrayIcons::fail() {
    if (failures_ <= 0) return false;
    --failures_;
    return true;
}

bool HeadlessTrayIcons::AddIcon(const TrayIconSpec& desc) {
    Call c{"add", desc.id, desc.tip, desc.image != nullptr, static_cast<bool>(desc.onEvent), false};
    // fail() comes first, so a planned failure is used up even when the call would be refused
    // anyway. An id already shown is refused; changing it takes ModifyIcon.
    c.ok = !fail() && Usable(desc.image) && !icons_.count(desc.id);
    if (c.ok) icons_[desc.id] = Icon{desc.tip, desc.onEvent};
    calls_.push_back(c);
    return c.ok;
}

bool HeadlessTrayIcons::ModifyIcon(const TrayIconSpec& desc) {
    Call c{"modify", desc.id, desc.tip, desc.image != nullptr, static_cast<bool>(desc.onEvent), false};
    auto it = icons_.find(desc.id);
    c.ok = !fail() && Usable(desc.image) && it != icons_.end();
    if (c.ok) it->second = Icon{desc.tip, desc.onEvent};
    calls_.push_back(c);
    return c.ok;
}

bool HeadlessTrayIcons::DeleteIcon(unsigned id) {
    Call c{"delete", id, "", false, false, false};
    c.ok = !fail() && icons_.erase(id) != 0;
    calls_.push_back(c);
    return c.ok;
}

bool HeadlessTrayIcons::IsIconEmbedded(unsigned id) { return embedded_ && icons_.count(id) != 0; }

bool HeadlessTrayIcons::InjectEvent(unsigned id, unsigned code) {
    auto it = icons_.find(id);
    if (it == icons_.end() || !it->second.onEvent) return false;
    auto receiver = it->second.onEvent;  // the receiver may delete the icon
    receiver(id, code);
    return true;
}

bool HeadlessTrayIcons::PopupMenu(const std::vector<TrayMenuItem>& items, int defaultIndex,
                                  std::function<void(unsigned command)> onChosen) {
    if (items.empty()) return false;
    menus_.push_back(Menu{items, defaultIndex});
    // 0 means dismissed. A scripted answer is used up even when onChosen is empty.
    unsigned answer = 0;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    if (answer == 0 || !onChosen) return true;
    // As on the desktop, the choice arrives from the loop, after this call returned.
    if (Ui* ui = GetUi())
        ui->Post([onChosen, answer] { onChosen(answer); });
    else
        onChosen(answer);
    return true;
}

}  // namespace plat::ui
