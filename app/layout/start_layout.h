#pragma once
// The start screen (UI_MAIN): its start button and the busy animation that runs while
// the model list comes; the skin's start body draws its emblem where the animation
// turns. Besides: the title-bar icons and the footer's close (window_layout.h).
#include "app/layout/window_layout.h"

constexpr LAYOUT_BOX kMainStartBox{325, 397, 252, 62, 21};
// The busy animation: frames of kMainBusyCell x kMainBusyCell side by side (entry 28).
constexpr int kMainBusyEntry = 28;
constexpr int kMainBusyCell = 50;
constexpr int kMainBusyX = 178, kMainBusyY = 223;
