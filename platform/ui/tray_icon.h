#pragma once
// Icons in the desktop's notification area and their pop-up menu. The owner's side
// speaks the mouse codes below; a backend (GTK, or headless for tests) turns what
// the desktop does into them. Everything here runs on the UI thread.
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::ui {

// The mouse on the icon, in the numbering the tray owner is written against.
enum TrayMouseCode : unsigned {
    kTrayLeftButtonUp = 0x202,
    kTrayLeftDoubleClick = 0x203,
    kTrayRightButtonDown = 0x204,
    kTrayRightButtonUp = 0x205,
};

// An icon picture: `width` x `height` pixels, rows top-down, bytes R, G, B, A.
struct TrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// What an add or a modify hands over. The backend copies what it keeps.
struct TrayIconSpec {
    unsigned id = 0;
    const TrayImage* image = nullptr;  // required
    std::string tip;                   // "" shows no tip
    // Mouse codes on the icon go here as (id, code); empty: the icon reports nothing.
    std::function<void(unsigned id, unsigned code)> onEvent;
};

struct TrayMenuItem {
    unsigned command = 0;
    std::string text;
};

class TrayIcons {
public:
    virtual ~TrayIcons() = default;
    // False when the id is taken or the picture is unusable.
    virtual bool AddIcon(const TrayIconSpec& desc) = 0;
    // New picture and tip for an icon that was added; false for an unknown id.
    virtual bool ModifyIcon(const TrayIconSpec& desc) = 0;
    virtual bool DeleteIcon(unsigned id) = 0;
    // True while the desktop shows the icon: false without a notification area.
    virtual bool IsIconEmbedded(unsigned id) = 0;
    // Pops a menu up at the pointer, item `defaultIndex` marked as the default (-1:
    // none). The chosen item's command reaches `onChosen` later, from the UI loop;
    // nothing does when the menu is dismissed.
    virtual bool PopupMenu(const std::vector<TrayMenuItem>& items, int defaultIndex,
                           std::function<void(unsigned command)> onChosen) = 0;
};

}  // namespace plat::ui
