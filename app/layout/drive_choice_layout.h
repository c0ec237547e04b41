#pragma once
// The drive-choice screen (UI_SPLASH): one panel with its title, the field of the
// chosen drive with the "선택" button beside it, the drop-down list below the field and
// the "확 인" button under the list. The skin's start body, which this screen shares,
// keeps the panel's area plain.
#include "app/layout/window_layout.h"

// The panel's screen rectangle: left, top and right; the field row ends at its bottom.
constexpr int kSplashPanelLeft = 220, kSplashPanelTop = 128, kSplashPanelRight = 620, kSplashPanelBottom = 158;
// The drop-down list: its rows, and where it opens (below the field).
constexpr int kSplashRowHeight = 25;
constexpr int kSplashListTop = kSplashPanelTop + 57;
// The "확 인" button: 100 x 30, 20 below the list, centred in the content width.
constexpr int kSplashOkGap = 20, kSplashOkWidth = 100, kSplashOkHeight = 30;
