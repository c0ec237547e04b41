// The standard button and item looks on real controls.
#include <gtest/gtest.h>

#include "app/app_data.h"
#include "app/skin_style.h"
#include "skin/xbmp.h"

namespace {

UICC* TwoControls(UICC* cc) {
    cc->AddItemAt(1, 0, UIBASE_VISIBLE | UIBASE_ENABLED, 0, 0, 100, 30, nullptr, 2);
    cc->AddItemAt(2, 0, UIBASE_VISIBLE | UIBASE_ENABLED, 0, 40, 100, 30, nullptr, 2);
    return cc;
}

}  // namespace

TEST(SkinStyle, ButtonSkinSetsTheStandardColoursAndFontSize) {
    UICC cc;
    TwoControls(&cc);
    ApplyButtonSkin(&cc, 0, 0);
    ApplyButtonSkin(&cc, 1, 20);
    ApplyButtonSkin(&cc, 7, 20);   // no such control: nothing happens
    ApplyButtonSkin(nullptr, 0, 20);
    const UIBTN* b = cc.GetItem(0);
    EXPECT_EQ(b->GetFontSize(0), 24) << "0 or less means 24";
    EXPECT_EQ(cc.GetItem(1)->GetFontSize(0), 20);
    EXPECT_EQ(b->GetFaceKind(), UIBASE_FACE_COLORS);
    const COLORREF text[4] = {0xffffffff, 0xffffffff, 0xff000000, 0xffffffff};
    const COLORREF fill[4] = {0xff342822, 0xff342822, 0xff00ffff, 0xff848484};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(b->GetTextColor(s), text[s]) << s;
        EXPECT_EQ(b->StateEntry(s).fill, fill[s]) << s;
        EXPECT_EQ(b->GetBorderColor(s), 0xffffffffu) << s;
        EXPECT_EQ(b->GetBorderWidth(s), 2);
    }
}

TEST(SkinStyle, ItemSkinTakesTheColourTableOrTheImage) {
    InitColorTable();
    UICC cc;
    TwoControls(&cc);
    ApplyItemSkin(&cc, 0, nullptr);
    const UIBTN* b = cc.GetItem(0);
    EXPECT_EQ(b->GetFaceKind(), UIBASE_FACE_COLORS);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(b->GetTextColor(s), UI_COLORS[39 + s]);
        EXPECT_EQ(b->StateEntry(s).fill, UI_COLORS[31 + s]);
        EXPECT_EQ(b->GetBorderColor(s), UI_COLORS[35 + s]);
    }

    XBMP image;
    ApplyItemSkin(&cc, 1, &image);
    const UIBTN* i = cc.GetItem(1);
    EXPECT_EQ(i->GetFaceKind(), UIBASE_FACE_IMAGES);
    const int cells[4] = {1, 2, 2, 1};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(i->StateEntry(s).image, &image);
        EXPECT_EQ(i->StateEntry(s).cell, cells[s]);
        EXPECT_EQ(i->GetTextColor(s), UI_COLORS[39 + s]);
    }
}
