#pragma once
// The pieces of the 900 x 600 window that the screens share, as the screens place them
// and the skin tool (tools/skin) draws them: the four background pieces, the title-bar
// icons at the top right, the footer's close button, the version texts of the top
// strip, and the vehicle picture with the back button of the two vehicle screens.
// Right and bottom edges are excluded.
#include "platform/ui/geometry.h"

// A control's place on the window (its left top corner and size) and the skin
// bundle entry of its face (1-based, as XBMP::SetBundleIndex takes it; 0: none).
struct LAYOUT_BOX {
    int x, y, width, height;
    int entry;
};

constexpr int kLayoutWindowWidth = 900;
constexpr int kLayoutWindowHeight = 600;

// The skin's background pieces, top down, each as wide as the window.
constexpr int kStripTop = 0, kStripHeight = 28;      // the top strip
constexpr int kBandTop = 28, kBandHeight = 134;      // the band with the screen's heading
constexpr int kBodyTop = 162, kBodyHeight = 381;     // the body
constexpr int kFooterTop = 543, kFooterHeight = 57;  // the footer
// The band's steps (vehicle, download, done): centres from x 650, 95 apart, 36 below
// the band's top; a disc of 13 at most, links between them from 16 beside each centre,
// the label 18..38 below the centre and 45 to each side of it.
constexpr int kBandStepX = 650, kBandStepSpacing = 95, kBandStepY = 36;
constexpr int kBandStepLink = 16, kBandStepLabelTop = 18, kBandStepLabelBottom = 38, kBandStepLabelHalf = 45;

// The title-bar icons at the top right, left to right: re-detect (back on the vehicle
// selection), minimise, close.
constexpr int kTitleIconCount = 3;
constexpr LAYOUT_BOX kTitleIcons[kTitleIconCount] = {
    {808, 0, 26, 36, 19}, {834, 0, 26, 36, 20}, {860, 0, 26, 36, 14}};
// The window's drag handle: the title strip left of the icons.
constexpr RECT kTitleStripArea{0, 0, kTitleIcons[0].x, 36};

// The footer's close (cancel) button of the full-window screens.
constexpr LAYOUT_BOX kFooterCloseBox{400, kFooterTop, 100, kFooterHeight, 16};

// The program version ("ver. %d") and the mode text in the top strip.
constexpr RECT kVersionTextRect{195, 8, 335, 28};
constexpr RECT kModeTextRect{290, 9, 430, 29};

// The vehicle screens: the car picture's left top corner (the default picture is
// bundle entry 32, 300 x 160) and the back button below it.
constexpr int kVehiclePictureX = 64, kVehiclePictureY = 220;
constexpr int kDefaultCarEntry = 32;
constexpr LAYOUT_BOX kVehicleBackBox{59, 424, 114, 52, 12};
