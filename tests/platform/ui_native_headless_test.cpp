// The headless edit boxes and list views: what the screens and their tests rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless/headless_edit_boxes.h"
#include "platform/ui/headless/headless_list_views.h"
#include "platform/ui/headless/headless_ui.h"

using namespace plat::ui;

namespace {

class NativeHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowSpec desc;
        desc.width = 900;
        desc.height = 600;
        // Made without a handler: the controls need only a live parent window.
        wnd = ui.CreateWindow(desc);
        ASSERT_NE(wnd, 0u);
    }
    EditBoxSpec box(int id, int maxLength = 20) {
        EditBoxSpec s;
        s.parent = wnd;
        s.rect = RECT{10, 10, 200, 40};
        s.id = id;
        s.maxLength = maxLength;
        // id is captured by value, since the spec outlives this call. The callback is tied to the
        // fixture, where the boxes share keys and the id tells them apart.
        s.onKey = [this, id](int key, bool down) {
            keys.push_back(std::to_string(id) + (down ? " down " : " up ") + std::to_string(key));
        };
        return s;
    }
    HeadlessUi ui;
    HWND wnd = 0;
    HeadlessEditBoxes boxes;
    HeadlessListViews lists;
    std::vector<std::string> keys;
};

}  // namespace

TEST_F(NativeHeadlessTest, EditBoxKeepsItsLimitInWholeCharactersAndCutsTheCopyOnACharacter) {
    auto b = boxes.CreateEditBox(box(1020, 3));
    ASSERT_NE(b, nullptr);
    // The test types through this pointer and calls the plain interface through b; both name the
    // same box.
    auto* h = boxes.Find(1020);
    ASSERT_EQ(h, b.get());
    h->Type("가나");
    h->Type("다라");   // the fourth character passes the limit
    // The limit counts characters: three take nine bytes in UTF-8. The text that passes it is cut,
    // not refused as a whole, so "다" still goes in.
    EXPECT_EQ(h->Text(), "가나다");
    char out[5];
    EXPECT_EQ(b->GetText(out, sizeof out), 3);   // "가" and the half of "나" that fits is dropped
    EXPECT_STREQ(out, "가");
    b->SetText("abcdef");
    char all[32];
    EXPECT_EQ(b->GetText(all, sizeof all), 3);
    EXPECT_STREQ(all, "abc");
    h->PressKey(kKeyBack, true);
    EXPECT_EQ(h->Text(), "ab");
}

TEST_F(NativeHeadlessTest, TabAndEnterGoToTheReceiverAndTheFocusIsOneBox) {
    auto id = boxes.CreateEditBox(box(1020));
    auto pw = boxes.CreateEditBox(box(1021));
    id->SetFocus();
    EXPECT_TRUE(id->HasFocus());
    pw->SetFocus();
    EXPECT_FALSE(id->HasFocus());
    EXPECT_TRUE(pw->HasFocus());
    boxes.Find(1021)->PressKey(kKeyTab, false);
    boxes.Find(1021)->PressKey(kKeyReturn, true);
    // An ordinary key is not reported, so keys holds two entries only.
    boxes.Find(1021)->PressKey('A', true);
    EXPECT_EQ(keys, (std::vector<std::string>{"1021 up 9", "1021 down 13"}));
    // Destroying the box that has the focus leaves no focused box. LiveCount drops to 1, while
    // CreatedCount stays at 2.
    pw.reset();
    EXPECT_EQ(boxes.Focused(), nullptr);
    EXPECT_EQ(boxes.LiveCount(), 1);
    EXPECT_EQ(boxes.CreatedCount(), 2);
}

TEST_F(NativeHeadlessTest, NothingIsMadeWithoutAWindowOrWithAnEmptyRectangle) {
    EditBoxSpec s = box(1);
    s.parent = 0;
    EXPECT_EQ(boxes.CreateEditBox(s), nullptr);
    s = box(1);
    // Left equals right, so the width is 0 although the height is not.
    s.rect = RECT{10, 10, 10, 40};
    EXPECT_EQ(boxes.CreateEditBox(s), nullptr);
    ListViewSpec l;
    // A non-zero handle that names no window must fail as 0 does.
    l.parent = wnd + 100;
    l.rect = RECT{0, 0, 10, 10};
    EXPECT_EQ(lists.CreateListView(l), nullptr);
}

TEST_F(NativeHeadlessTest, ListViewRowsColumnsAndLookups) {
    ListViewSpec desc;
    desc.parent = wnd;
    desc.rect = RECT{400, 60, 830, 260};
    desc.id = 1001;
    auto list = lists.CreateListView(desc);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->AddColumn("파일명", kListAlignLeft, 200), 0);
    EXPECT_EQ(list->AddColumn("용량", kListAlignRight, 80), 1);
    EXPECT_EQ(list->AddColumn("진행상태", kListAlignCenter, 140), 2);
    // Fills the remaining columns up to the limit, so the next call is one too many and gets -1.
    for (int i = 3; i < kListMaxColumns; ++i) EXPECT_EQ(list->AddColumn("x", kListAlignLeft, 1), i);
    EXPECT_EQ(list->AddColumn("more", kListAlignLeft, 1), -1);

    EXPECT_EQ(list->AppendRow("A\\ONE.BIN", 7), 0);
    EXPECT_EQ(list->AppendRow("A\\TWO.BIN", 0), 1);
    EXPECT_TRUE(list->SetCell(1, 2, "대기중"));
    // Two rows have the indices 0 and 1, so 2 is one past the end, as kListMaxColumns is for
    // columns.
    EXPECT_FALSE(list->SetCell(2, 0, "no row"));
    EXPECT_FALSE(list->SetCell(0, kListMaxColumns, "no column"));
    EXPECT_EQ(list->GetCell(1, 2), "대기중");
    EXPECT_EQ(list->GetRowData(0), 7);
    EXPECT_EQ(list->FindRow("A\\TWO.BIN"), 1);
    EXPECT_EQ(list->FindRow("a\\two.bin"), -1) << "exact text only";
    list->EnsureVisible(1);
    EXPECT_EQ(lists.Find(1001)->ShownRow(), 1);
    list->DeleteAllRows();
    EXPECT_EQ(list->GetRowCount(), 0);
    list->Show(false);
    EXPECT_FALSE(list->IsVisible());
}
