// The standard button and item looks on real controls.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/state/app_data.h"
#include "app/widgets/skin_style.h"
#include "skin/xbmp.h"

namespace {

// Adds two controls, one below the other, and hands back the same pointer. Their ids are 1 and 2,
// but the styling calls and GetItem address them by index 0 and 1.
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
    // Index 7 is past the two controls and the next call has no container at all; the checks that
    // follow show that the two real controls kept their own looks.
    ApplyButtonSkin(&cc, 7, 20);   // no such control: nothing happens
    ApplyButtonSkin(nullptr, 0, 20);
    const UIBTN* b = cc.GetItem(0);
    EXPECT_EQ(b->GetFontSize(0), 24) << "0 or less means 24";
    EXPECT_EQ(cc.GetItem(1)->GetFontSize(0), 20);
    EXPECT_EQ(b->GetFaceKind(), UIBASE_FACE_COLORS);
    // State 2 is the one that stands out, with black text on a bright fill; the other three keep
    // white text.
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
    // The expected values are read from UI_COLORS, so the table has to be filled before the skin
    // is applied and compared.
    InitColorTable();
    UICC cc;
    TwoControls(&cc);
    ApplyItemSkin(&cc, 0, nullptr);
    const UIBTN* b = cc.GetItem(0);
    EXPECT_EQ(b->GetFaceKind(), UIBASE_FACE_COLORS);
    // Each part of the look takes four neighbouring table entries, one per state: fills from 31,
    // borders from 35 and text from 39. State 2, for example, uses 33, 37 and 41.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(b->GetTextColor(s), UI_COLORS[39 + s]);
        EXPECT_EQ(b->StateEntry(s).fill, UI_COLORS[31 + s]);
        EXPECT_EQ(b->GetBorderColor(s), UI_COLORS[35 + s]);
    }

    // A picture of one cell shows it in every state (the bundle's two-cell button
    // pictures are in the notice popup's test).
    XBMP image;
    ASSERT_TRUE(image.CreateBlank(100, 30));
    ApplyItemSkin(&cc, 1, &image);
    const UIBTN* i = cc.GetItem(1);
    EXPECT_EQ(i->GetFaceKind(), UIBASE_FACE_IMAGES);
    // Only the face changes with a picture. The text colours still come from entries 39 to 42, as
    // they do without one.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(i->StateEntry(s).image, &image);
        EXPECT_EQ(i->StateEntry(s).cell, 0);
        EXPECT_EQ(i->GetTextColor(s), UI_COLORS[39 + s]);
    }
}

TEST(SkinStyle, MenuButtonsLineUpLeftThenRightAfterAHiddenEntry) {
    // Both tables are needed first: the buttons' top is UI_LAYOUT[3], and the item look they
    // receive reads UI_COLORS.
    InitLayoutTable();
    InitColorTable();
    // The widths 60, 80, 50 and 70 all differ, so a wrong picture or a wrong order shows up as a
    // wrong left edge.
    XBMP a, b, c, d, icon;
    ASSERT_EQ(a.CreateBlank(60, 40), 1);
    ASSERT_EQ(b.CreateBlank(80, 40), 1);
    ASSERT_EQ(c.CreateBlank(50, 30), 1);
    ASSERT_EQ(d.CreateBlank(70, 40), 1);
    ASSERT_EQ(icon.CreateBlank(16, 16), 1);
    // An id is 112 plus the entry's index, and an entry that is left out still uses up its number.
    // Left buttons start at 10 and follow each other by width: 10, 10 + 60 = 70, 70 + 80 = 150.
    // After a hidden or pictureless entry the rest end together at 900 - 10 = 890: widths 50 and
    // 70 start at 770 and 820.
    struct Case {
        const char* what;
        std::vector<MENU_BUTTON_ENTRY> entries;
        std::vector<std::pair<int, int>> idAndLeft;   // ids added, in order, with their left
    } cases[] = {
        {"all shown", {{&a, 0, nullptr, nullptr}, {&b, 0, nullptr, nullptr}, {&c, 0, nullptr, nullptr}},
         {{112, 10}, {113, 70}, {114, 150}}},
        {"the second hidden",
         {{&a, 0, nullptr, nullptr}, {&b, 1, nullptr, nullptr}, {&c, 0, nullptr, nullptr}, {&d, 0, nullptr, nullptr}},
         {{112, 10}, {114, 900 - 10 - 120}, {115, 900 - 10 - 70}}},
        {"the first without a picture", {{nullptr, 0, nullptr, nullptr}, {&c, 0, nullptr, nullptr}},
         {{113, 900 - 10 - 50}}},
        {"six entries: five at most",
         {{&a, 0, nullptr, nullptr}, {&a, 0, nullptr, nullptr}, {&a, 0, nullptr, nullptr},
          {&a, 0, nullptr, nullptr}, {&a, 0, nullptr, nullptr}, {&a, 0, nullptr, nullptr}},
         {{112, 10}, {113, 70}, {114, 130}, {115, 190}, {116, 250}}},
    };
    for (const Case& k : cases) {
        // A fresh container for each case keeps the count and the indexes free of the buttons
        // added before.
        UICC cc;
        EXPECT_EQ(LayoutMenuButtons(&cc, k.entries.data(), static_cast<int>(k.entries.size())),
                  static_cast<int>(k.idAndLeft.size()))
            << k.what;
        ASSERT_EQ(cc.GetCount(), static_cast<int>(k.idAndLeft.size())) << k.what;
        for (size_t i = 0; i < k.idAndLeft.size(); ++i) {
            const UIBTN* btn = cc.GetItem(static_cast<int>(i));
            EXPECT_EQ(btn->GetId(), k.idAndLeft[i].first) << k.what;
            EXPECT_EQ(btn->GetRect().left, k.idAndLeft[i].second) << k.what << " " << i;
            EXPECT_EQ(btn->GetRect().top, UI_LAYOUT[3]) << k.what;
            EXPECT_EQ(btn->GetFaceKind(), UIBASE_FACE_IMAGES) << "styled as an item";
        }
    }

    // A second picture sits beside the caption inside the button.
    UICC cc;
    const MENU_BUTTON_ENTRY withIcon[] = {{&b, 0, &icon, "설정"}};
    ASSERT_EQ(LayoutMenuButtons(&cc, withIcon, 1), 1);
    const UIBTN* btn = cc.GetItem(0);
    // The button keeps the 80 by 40 of its main picture; the 16 by 16 icon and the caption do not
    // widen it.
    EXPECT_EQ(btn->GetRect().right - btn->GetRect().left, 80);
    EXPECT_EQ(btn->GetRect().bottom - btn->GetRect().top, 40);
    EXPECT_STREQ(btn->GetCaption(), "설정");
    EXPECT_EQ(LayoutMenuButtons(nullptr, withIcon, 1), 0);
}
