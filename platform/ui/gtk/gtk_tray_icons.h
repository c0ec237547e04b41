#pragma once
// Notification-area icons on GTK 3 (GtkStatusIcon, GtkMenu). Make the GtkUi first:
// the icons live on its display and loop.
#include <memory>

#include "platform/ui/tray_icon.h"

namespace plat::ui {

class GtkTrayIcons : public TrayIcons {
public:
    GtkTrayIcons();
    ~GtkTrayIcons() override;
    GtkTrayIcons(const GtkTrayIcons&) = delete;
    GtkTrayIcons& operator=(const GtkTrayIcons&) = delete;

    bool AddIcon(const TrayIconSpec& desc) override;
    bool ModifyIcon(const TrayIconSpec& desc) override;
    bool DeleteIcon(unsigned id) override;
    bool IsIconEmbedded(unsigned id) override;
    bool PopupMenu(const std::vector<TrayMenuItem>& items, int defaultIndex,
                   std::function<void(unsigned command)> onChosen) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::ui
