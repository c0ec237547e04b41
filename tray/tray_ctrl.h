#pragma once
// One icon in the notification area: adds, changes and removes it, and turns the
// mouse on it into the context menu or the menu's default command.
#include <memory>

#include "platform/ui/tray_icon.h"
#include "tray/tray_messages.h"

namespace tray {

// Who gets the icon's callback message and the menu's commands.
class CTrayOwner {
public:
    virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    ~CTrayOwner() = default;
};

// Operations and flags of an icon call.
enum : UINT { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : UINT { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4 };
constexpr int kTrayTipSize = 128;  // with the terminator

struct TRAY_ICON_DATA {
    CTrayOwner* owner = nullptr;
    UINT id = 0;
    UINT flags = 0;
    UINT callbackMessage = 0;
    const plat::ui::TrayImage* icon = nullptr;  // non-null while the icon is meant to be up
    char tip[kTrayTipSize] = {};
};

// A menu resource: its first popup's items ("Open" first, the default). Null for an
// id without a menu.
const std::vector<plat::ui::TrayMenuItem>* LoadTrayMenu(UINT id);

class CTrayCtrl {
public:
    // `icons` may be null (no notification area at all): every call then fails.
    explicit CTrayCtrl(plat::ui::TrayIcons* icons, UINT id = IDR_TRAY);
    ~CTrayCtrl();
    CTrayCtrl(const CTrayCtrl&) = delete;
    CTrayCtrl& operator=(const CTrayCtrl&) = delete;

    // Set before the first SetIcon.
    void SetOwner(CTrayOwner* owner, UINT callbackMessage);
    // Adds the icon, changes it, or (icon null) removes it. The tip is cut to 127 bytes
    // on a character boundary.
    BOOL SetIcon(const plat::ui::TrayImage* icon, const char* tip);
    // 1 when the mouse code for this icon was handled.
    int OnTrayNotification(WPARAM id, LPARAM message);

    const TRAY_ICON_DATA& data() const { return data_; }
    // The backend holds the icon (kept apart from the handle: a failed change leaves
    // the old icon up, and it must still be removed).
    bool shown() const { return shown_; }
    // The desktop shows the icon: false without a notification area.
    bool embedded() const { return shown_ && icons_ && icons_->IsIconEmbedded(data_.id); }

private:
    BOOL notify(UINT operation);

    plat::ui::TrayIcons* icons_;
    TRAY_ICON_DATA data_;
    bool shown_ = false;
    // Lets a late callback from the backend see that this control is gone.
    std::shared_ptr<CTrayCtrl*> self_;
};

}  // namespace tray
