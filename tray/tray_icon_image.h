#pragma once
// The launcher's icon (resource 128), drawn once in memory.
#include "platform/ui/tray_icon.h"

namespace tray {

constexpr int kTrayIconSize = 32;
const plat::ui::TrayImage& LoadTrayIcon();

}  // namespace tray
