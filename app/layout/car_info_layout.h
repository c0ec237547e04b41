#pragma once
// The vehicle information screen (DLG_CAR_INFO): the chosen vehicle with its versions
// on the information card, the format check box, the download folder line, the start
// (pause, retry) button with the two progress bars and their texts, and the download
// spinner. Besides: the title-bar icons, the footer's close, the picture and the back
// button (window_layout.h).
#include "app/layout/window_layout.h"

// The buttons below the picture and the card.
constexpr LAYOUT_BOX kCarInfoFolderBox{173, 424, 212, 52, 17};
constexpr LAYOUT_BOX kCarInfoStartBox{385, 424, 460, 52, 15};
constexpr int kCarInfoPauseEntry = 23;   // the start button's face while the download runs
// The start face's cells: normal, pressed, locked with its label, then the face bare at
// rest and pressed, under the caption of the retry ("재시도").
constexpr int kStartFaceCells = 5;
constexpr int kStartFaceBareCell = 3, kStartFaceBarePressedCell = 4;
constexpr int kCarInfoRetryFontSize = 17;

// The format check box: 110 x 21 at x 722 with a card (728 without), its picture
// (entry 13, two cells of 21 x 21) drawn one pixel below the box's top.
constexpr int kCarInfoCheckX = 722, kCarInfoCheckXNoCard = 728, kCarInfoCheckY = 348;
constexpr int kCarInfoCheckWidth = 110, kCarInfoCheckHeight = 21;
constexpr int kCarInfoCheckEntry = 13, kCarInfoCheckCell = 21, kCarInfoCheckImageY = 1;

// The download spinner: frames of 26 x 26 side by side (entry 29).
constexpr int kCarInfoSpinnerEntry = 29, kCarInfoSpinnerCell = 26;
constexpr int kCarInfoSpinnerX = 550, kCarInfoSpinnerY = 397;

// The information card's lines: type and model, the latest versions.
constexpr RECT kCarInfoTypeLabel{417, 232, 517, 252};
constexpr RECT kCarInfoTypeValue{523, 232, 817, 252};
constexpr RECT kCarInfoModelLabel{617, 232, 817, 252};
// Runs past the window's right edge; the drawing clips it.
constexpr RECT kCarInfoModelValue{723, 229, 1117, 252};
constexpr RECT kCarInfoLatestLabel{417, 271, 490, 291};
constexpr RECT kCarInfoSoftwareLabel{417, 295, 517, 315};
constexpr RECT kCarInfoSoftwareValue{523, 295, 876, 315};
constexpr RECT kCarInfoMapLabel{417, 315, 517, 335};
constexpr RECT kCarInfoMapValue{523, 314, 876, 334};
// The download folder's line, under the picture.
constexpr RECT kCarInfoPathRect{70, 400, 450, 426};
// The run: its state text, the current file's bar and text, the whole run's bar,
// text and file counter, the current file's name; the notice under the buttons.
constexpr RECT kCarInfoStateRect{580, 386, 845, 430};
constexpr RECT kCarInfoCurrentBar{600, 477, 835, 485};
constexpr RECT kCarInfoCurrentText{390, 475, 600, 487};
constexpr RECT kCarInfoTotalBar{600, 495, 835, 503};
constexpr RECT kCarInfoTotalText{390, 493, 600, 505};
constexpr RECT kCarInfoCounterRect{838, 493, 900, 504};
// The current file's name keeps clear of the total bar above it (its frame reaches
// the bar's bottom row): three rows lower than the bar's bottom.
constexpr RECT kCarInfoFileNameRect{600, 506, 835, 521};
// The notice holds its font (the painter stops at a baseline below the bottom) and its
// whole line: down to the footer, across to the bars' column, below the file name.
constexpr RECT kCarInfoNoticeRect{66, 525, 600, 543};
