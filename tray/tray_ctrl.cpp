/*
 * Keeps one notification-area icon in step with a backend and turns mouse events on it into
 * messages for an owner. SetIcon picks add, modify or delete from the current state, and notify
 * builds the spec and calls the backend. Events reach the owner as its callback message;
 * OnTrayNotification takes that same id and code and answers with the popup menu or the default
 * command, sent as WM_COMMAND.
 */
#include "tray/tray_ctrl.h"

#include <cstring>

#include "base/text_bounds.h"

namespace tray {

namespace {

// Order matters: a double-click sends the command of the first entry.
const std::vector<plat::ui::TrayMenuItem> kTrayMenu = {{ID_TRAY_OPEN, "Open"}, {ID_TRAY_CLOSE, "Close"}};

}  // namespace

const std::vector<plat::ui::TrayMenuItem>* LoadTrayMenu(UINT id) { return id == IDR_TRAY ? &kTrayMenu : nullptr; }

CTrayCtrl::CTrayCtrl(plat::ui::TrayIcons* icons, UINT id)
    : icons_(icons), self_(std::make_shared<CTrayCtrl*>(this)) {
    data_.id = id;
}

CTrayCtrl::~CTrayCtrl() {
    if (shown_) notify(NIM_DELETE);
    *self_ = nullptr;
}

void CTrayCtrl::SetOwner(CTrayOwner* owner, UINT callbackMessage) {
    data_.owner = owner;
    data_.callbackMessage = callbackMessage;
}

BOOL CTrayCtrl::SetIcon(const plat::ui::TrayImage* icon, const char* tip) {
    UINT operation;
    if (icon) {
        data_.icon = icon;
        // Chosen by shown_, not data_.icon: after a failed modify data_.icon is null while the old
        // icon is still up, so the next call must modify, not add.
        operation = shown_ ? NIM_MODIFY : NIM_ADD;
    } else {
        if (!shown_) return TRUE;  // nothing to take down
        operation = NIM_DELETE;
    }
    if (tip) {
        // Never ending inside a UTF-8 sequence.
        CopyUtf8Bounded(data_.tip, tip, kTrayTipSize - 1);
    }
    BOOL ok = notify(operation);
    if (operation == NIM_DELETE || !ok) data_.icon = nullptr;
    return ok;
}

BOOL CTrayCtrl::notify(UINT operation) {
    data_.flags = 0;
    if (data_.icon) data_.flags |= NIF_ICON;
    if (data_.tip[0]) data_.flags |= NIF_TIP;
    if (data_.owner && data_.callbackMessage) data_.flags |= NIF_MESSAGE;
    if (!icons_) return FALSE;

    bool ok;
    if (operation == NIM_DELETE) {
        ok = icons_->DeleteIcon(data_.id);
        // A failed delete leaves shown_ set, so a later SetIcon(nullptr) or the destructor tries
        // again.
        if (ok) shown_ = false;
        return ok;
    }
    plat::ui::TrayIconSpec desc;
    desc.id = data_.id;
    desc.image = data_.icon;
    if (data_.flags & NIF_TIP) desc.tip = data_.tip;
    if (data_.flags & NIF_MESSAGE) {
        // The lambda can outlive this object, so it holds no raw this; the destructor nulls the
        // shared pointer's target.
        std::weak_ptr<CTrayCtrl*> weak = self_;
        desc.onEvent = [weak](unsigned id, unsigned code) {
            auto self = weak.lock();
            if (!self || !*self) return;
            const TRAY_ICON_DATA& d = (*self)->data_;
            // Owner and message are read when the event arrives, but the handler is attached only
            // if both were set when notify ran.
            if (d.owner && d.callbackMessage) d.owner->SendMessage(d.callbackMessage, id, code);
        };
    }
    ok = operation == NIM_ADD ? icons_->AddIcon(desc) : icons_->ModifyIcon(desc);
    if (ok) shown_ = true;  // a failed change leaves the old icon shown
    return ok;
}

int CTrayCtrl::OnTrayNotification(WPARAM id, LPARAM message) {
    if (id != data_.id) return 0;
    if (message != WM_RBUTTONUP && message != WM_LBUTTONDBLCLK) return 0;
    const std::vector<plat::ui::TrayMenuItem>* menu = LoadTrayMenu(data_.id);
    if (!menu || menu->empty()) return 0;

    if (message == WM_RBUTTONUP) {
        // The owner is a hidden object: there is no window to bring forward first.
        if (icons_) {
            std::weak_ptr<CTrayCtrl*> weak = self_;
            icons_->PopupMenu(*menu, 0, [weak](unsigned command) {
                auto self = weak.lock();
                if (!self || !*self) return;
                if (CTrayOwner* owner = (*self)->data_.owner) owner->SendMessage(WM_COMMAND, command, 0);
            });
        }
    } else if (data_.owner) {
        data_.owner->SendMessage(WM_COMMAND, (*menu)[0].command, 0);
    }
    return 1;
}

}  // namespace tray
