#pragma once
// The vehicle selection (DLG_CAR_SELECT): the car type list and the model list side by
// side right of the car picture, the question and the two warnings under them, OK
// and back below. Besides: the title-bar icons, the footer's close, the picture and
// the back button (window_layout.h).
#include "app/layout/window_layout.h"

// The two lists, four rows each; the scroll bar's strip at their right takes no wheel.
constexpr RECT kCarSelectTypeArea{390, 230, 629, 376};
constexpr RECT kCarSelectModelArea{621, 230, 857, 376};
constexpr int kCarSelectListRows = 4;
constexpr int kCarSelectScrollStrip = 21;
// The texts under the lists.
constexpr RECT kCarSelectQuestionRect{63, 378, 629, 440};
constexpr RECT kCarSelectWarningRect{388, 401, 900, 421};
constexpr RECT kCarSelectRegisterRect{388, 440, 900, 460};
// OK, right of the back button.
constexpr LAYOUT_BOX kCarSelectOkBox{173, 424, 212, 52, 22};
