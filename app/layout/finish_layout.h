#pragma once
// The final screen (UI_FINI): the outcome's lines at the left of the result picture,
// the vehicle and the versions fetched on the card above them, and the web-page
// button. Besides: the title-bar icons (re-detect starts over) and the footer's close
// (window_layout.h).
#include "app/layout/window_layout.h"

constexpr LAYOUT_BOX kFiniWebPageBox{126, 409, 212, 52, 18};

// The outcome's lines: centred between x kFiniLineLeft and kFiniLineRight, 19 high;
// the first at y 322 (312 for the four lines of a download only), the second 29 below
// it, each further one 21 below the one before.
constexpr int kFiniLineLeft = 35, kFiniLineRight = 435, kFiniLineHeight = 19;
constexpr int kFiniLineTop = 322, kFiniLineTopDownloadOnly = 312;
constexpr int kFiniSecondLineStep = 29, kFiniLineStep = 21;

// The vehicle and the versions: labels and values.
constexpr RECT kFiniTypeLabel{134, 230, 234, 250};
constexpr RECT kFiniModelLabel{134, 250, 234, 280};
constexpr RECT kFiniSoftwareLabel{343, 230, 443, 250};
constexpr RECT kFiniMapLabel{343, 256, 443, 276};
constexpr RECT kFiniTypeValue{190, 230, 534, 250};
constexpr RECT kFiniModelValue{190, 250, 534, 280};
constexpr RECT kFiniSoftwareValue{450, 230, 743, 250};
constexpr RECT kFiniMapValue{450, 256, 743, 276};
