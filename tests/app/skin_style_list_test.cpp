// The list looks on real lists: the layout over a rectangle, the row colours and
// sizes, the label, and the scroll-bar look that only an armed screen gets, with the
// pictures picked by the number of rows.
#include <gtest/gtest.h>

#include "app/widgets/skin_style.h"
#include "skin/ui_list.h"
#include "skin/xbmp.h"

namespace {

// Installs a table of 32 pictures for as long as one test runs and withdraws it in the destructor,
// so the list styling is not left with pointers into a finished test's stack. The pictures are
// never given content; the tests only compare their addresses with table entries.
struct SkinImages {
    XBMP images[32];
    XBMP* table[32];
    SkinImages() {
        for (int i = 0; i < 32; ++i) table[i] = &images[i];
        SetListSkinImages(table, 32);
    }
    ~SkinImages() { SetListSkinImages(nullptr, 0); }
};

}  // namespace

// The sixth argument is the row count. With 0 rows the list stays uncreated, so even its up button
// is a null pointer, and a null list with 4 rows has to return without being touched.
TEST(SkinStyleList, NoRowsDoesNothing) {
    UILIST list;
    SetupSkinList(&list, 390, 230, 629, 376, 0, 0, 0, -1, 0, 0, 0);
    SetupSkinList(nullptr, 390, 230, 629, 376, 4, 0, 0, -1, 0, 0, 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetUpButton(), nullptr);
}

TEST(SkinStyleList, LaysOutRowsAndBarOverTheRectangle) {
    struct Case {
        int highlight;
        int fontSize;
        COLORREF text;
        int size;
    };
    // A font size of -1 selects the built-in 16, while 20 is taken as given. The highlight flag
    // changes only the text colour expected here.
    const Case cases[] = {{1, -1, 0xff5d1000, 16}, {0, 20, 0xffcd962d, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highlight);
        UILIST list;
        SetupSkinList(&list, 390, 230, 629, 376, 4, 0, 0, c.fontSize, 0, 0, c.highlight);
        ASSERT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list.GetBarWidth(), 25);
        const RECT r0 = list.GetItem(0)->GetRect();
        EXPECT_EQ(r0.left, 391) << "left padding 1";
        EXPECT_EQ(r0.top, 230);
        EXPECT_EQ(r0.bottom - r0.top, 36) << "(376 - 230) / 4";
        EXPECT_EQ(r0.right, 629 - 1 - 25) << "the bar lies inside the rectangle";
        const RECT up = list.GetUpButton()->GetRect();
        EXPECT_EQ(up.right, 628);
        EXPECT_EQ(up.bottom - up.top, 11);
        // 155 equals four rows of 36 plus one button height of 11, which puts the expected bottom
        // at 385.
        EXPECT_EQ(list.GetDownButton()->GetRect().bottom, 230 + 155);
        for (int i = 0; i < 4; ++i) {
            const UIBTN* row = list.GetItem(i);
            EXPECT_EQ(row->GetId(), 10000 + i);
            EXPECT_EQ(row->GetFontSize(0), c.size);
            // State 1 uses a font three smaller than state 0: 13 for the default 16, and 17 for
            // 20.
            EXPECT_EQ(row->GetFontSize(1), c.size - 3);
            // States 0 to 2 share the case's text colour; state 3 is the same grey whatever the
            // highlight flag says.
            for (int s = 0; s < 3; ++s) EXPECT_EQ(row->GetTextColor(s), c.text);
            EXPECT_EQ(row->GetTextColor(3), 0xff878787u);
        }
        EXPECT_EQ(list.GetCornerPiece(), nullptr) << "no label, no horizontal pieces";
    }
}

TEST(SkinStyleList, LabelGoesIntoTheCornerPiece) {
    UILIST list;
    // The label's font size comes from the same argument as the rows' size, so 18 must turn up in
    // the corner piece.
    SetupSkinList(&list, 100, 100, 400, 250, 5, 1, 0, 18, 4 | 8, 0, 0);
    ASSERT_NE(list.GetCornerPiece(), nullptr);
    EXPECT_STREQ(list.GetCornerPiece()->GetCaption(), "\xE3\x80\x80");
    EXPECT_EQ(list.GetCornerPiece()->GetFontSize(0), 18);
    EXPECT_EQ(list.GetCornerPiece()->GetAlignment(), 0x25);
}

TEST(SkinStyleList, ScrollBarLookOnlyWhenArmed) {
    SkinImages skin;
    {
        UILIST list;
        // The row pictures do not depend on arming: this unarmed call still puts table entry 23 on
        // the rows and leaves the bar's buttons plain.
        SetupSkinList(&list, 390, 230, 629, 376, 4, 0, 0, -1, 2 | 4, 0, 0);
        EXPECT_EQ(list.GetUpButton()->GetFaceKind(), UIBASE_FACE_PLAIN) << "not armed: left alone";
        EXPECT_EQ(list.GetItem(0)->StateEntry(1).image, skin.table[23]) << "the pressed row picture";
    }
    struct Case {
        int rows;
        int up, down;
    };
    // Four rows take pictures 9 and 7 for the up and down buttons, six rows take 8 and 6. The
    // indicator's pictures 10 and 11 are the same for both counts.
    const Case cases[] = {{4, 9, 7}, {6, 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        UILIST list;
        // Arming has to come before the setup call and be repeated in every round, because the
        // setup uses it up.
        ArmListScrollBarStyle(1);
        SetupSkinList(&list, 390, 230, 629, 376, c.rows, 0, 0, -1, 2, 0, 0);
        EXPECT_FALSE(IsListScrollBarStyleArmed()) << "used once";
        EXPECT_EQ(list.GetUpButton()->GetFaceKind(), UIBASE_FACE_IMAGES);
        EXPECT_EQ(list.GetUpButton()->StateEntry(0).image, skin.table[c.up]);
        EXPECT_EQ(list.GetDownButton()->StateEntry(0).image, skin.table[c.down]);
        EXPECT_EQ(list.GetIndicator()->StateEntry(0).image, skin.table[10]);
        EXPECT_EQ(list.GetIndicator()->StateEntry(1).image, skin.table[11]);
        EXPECT_EQ(list.GetIndicator()->GetFontSize(0), 15);
        EXPECT_EQ(list.GetThumbLength(), 60);
    }
}

TEST(SkinStyleList, OlderRowAndBarLooks) {
    UILIST list;
    list.SetLayout(25, 11, 0, 0, 1, 0, 70);
    list.Create(3, 0, 0, 200, 30, 0, 0);
    const COLORREF fill[4] = {0xff101010, 0xff202020, 0xff303030, 0xff404040};
    const COLORREF border[4] = {0xff505050, 0xff505050, 0xff505050, 0xff505050};
    StyleListRows(&list, fill, border, 6, 2);
    // Rows and bar are styled by separate calls, both with a base border width of 2.
    StyleListScrollBarPlain(&list, fill, border, 2);
    // Outer sides carry the outer extra (1); the right sides meet the bar.
    const int first[4] = {3, 3, 2, 2}, middle[4] = {3, 2, 2, 2}, last[4] = {3, 2, 2, 3};
    // The sides run left, top, right, bottom. The first row gets 2 + 1 on the left and top, a
    // middle row on the left only, and the last row on the left and bottom.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(list.GetItem(0)->GetBorderWidth(s), first[s]) << s;
        EXPECT_EQ(list.GetItem(1)->GetBorderWidth(s), middle[s]) << s;
        EXPECT_EQ(list.GetItem(2)->GetBorderWidth(s), last[s]) << s;
        EXPECT_EQ(list.GetItem(1)->StateEntry(s).fill, fill[s]);
        EXPECT_EQ(list.GetUpButton()->StateEntry(s).fill, fill[s]);
        EXPECT_EQ(list.GetIndicator()->StateEntry(s).fill, fill[s]);
    }
    // The up button is the bar's top end: its top and right sides are outer and get 3, while the
    // left side meets the rows and the bottom side meets the rest of the bar.
    const int up[4] = {2, 3, 3, 2};
    for (int s = 0; s < 4; ++s) EXPECT_EQ(list.GetUpButton()->GetBorderWidth(s), up[s]) << s;
}
