#pragma once
// Notification-area icons without a desktop, for tests: every call is recorded,
// icon events are injected, and pop-up menus answer from a script.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/tray_icon.h"

namespace plat::ui {

class HeadlessTrayIcons : public TrayIcons {
public:
    struct Call {
        std::string op;      // "add", "modify", "delete"
        unsigned id = 0;
        std::string tip;
        bool image = false;
        bool events = false;  // an event receiver was given
        bool ok = false;
    };
    struct Menu {
        std::vector<TrayMenuItem> items;
        int defaultIndex = -1;
    };

    const std::vector<Call>& Calls() const { return calls_; }
    const std::vector<Menu>& Menus() const { return menus_; }
    bool IsShown(unsigned id) const { return icons_.count(id) != 0; }
    // The tip an icon shows now ("" when it is not shown).
    std::string TipOf(unsigned id) const;

    // The next `count` add/modify/delete calls fail.
    void FailNextCalls(int count) { failures_ = count; }
    // The desktop has a notification area (the default) or not.
    void SetEmbedded(bool embedded) { embedded_ = embedded; }
    // The user does something on an icon: its receiver gets (id, code) at once.
    // False when no shown icon with a receiver has that id.
    bool InjectEvent(unsigned id, unsigned code);
    // Answers for the coming menus in order: a command, or 0 for a dismissed menu.
    // A menu without a scripted answer is dismissed.
    void PushMenuAnswer(unsigned command) { answers_.push_back(command); }

    bool AddIcon(const TrayIconSpec& desc) override;
    bool ModifyIcon(const TrayIconSpec& desc) override;
    bool DeleteIcon(unsigned id) override;
    bool IsIconEmbedded(unsigned id) override;
    bool PopupMenu(const std::vector<TrayMenuItem>& items, int defaultIndex,
                   std::function<void(unsigned command)> onChosen) override;

private:
    bool fail();
    struct Icon {
        std::string tip;
        std::function<void(unsigned, unsigned)> onEvent;
    };
    std::map<unsigned, Icon> icons_;
    std::vector<Call> calls_;
    std::vector<Menu> menus_;
    std::deque<unsigned> answers_;
    int failures_ = 0;
    bool embedded_ = true;
};

}  // namespace plat::ui
