// Edit boxes and list views of the GTK backend over a window on a virtual X display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/ui/gtk/gtk_edit_boxes.h"
#include "platform/ui/gtk/gtk_list_views.h"
#include "tests/support/display_pixels.h"
#include "tests/support/gtk_window.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"

using namespace plat::ui;

// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

struct Recorder : WindowHandler {
    // Counted apart from events, so that paints do not disturb the checks on input order.
    int paints = 0;
    std::vector<std::string> events;
    void OnPaint(HWND) override { ++paints; }
    void OnMouseButton(HWND, MouseButton, bool down, unsigned, int x, int y) override {
        events.push_back(std::string(down ? "down " : "up ") + std::to_string(x) + "," + std::to_string(y));
    }
    // Kept so that the typing test can prove the window gets no key while a box has the focus.
    void OnKey(HWND, int key, bool down) override {
        events.push_back(std::string(down ? "key down " : "key up ") + std::to_string(key));
    }
};

// Grey rows for the window's picture.
struct Grey {
    // The three channels are equal, so byte order does not matter and each pixel reads back as
    // 0xC0C0C0.
    Grey() : bytes(900 * 600 * 3, 0xC0) {
        for (int y = 0; y < 600; ++y) rows.push_back(bytes.data() + y * 900 * 3);
    }
    std::vector<uint8_t> bytes;
    std::vector<const uint8_t*> rows;
};

class NativeGtkTest : public ::testing::Test, public tdtest::GtkWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(create(&rec)) << "no display";
        show();
        // Fills the window with one known colour, so a control is recognised by the pixels that
        // are no longer 0xC0C0C0.
        ui->CopyToWindow(wnd, grey.rows.data(), 900, 600, RECT{0, 0, 900, 600}, 0, 0);
        ASSERT_TRUE(waitFor([&] { return rec.paints > 0; }));
    }
    void TearDown() override {
        // The controls go before the window, as the screens close them.
        list.reset();
        second.reset();
        box.reset();
    }
    void type(unsigned keysym) {
        ASSERT_TRUE(ui->SendDisplayKey(wnd, keysym, true));
        ASSERT_TRUE(ui->SendDisplayKey(wnd, keysym, false));
        // Lets the loop run so that this key is handled before the next is sent.
        ui->RunFor(50);
    }
    Recorder rec;
    Grey grey;
    // Declared before the controls they make, so the two factories are destroyed after them.
    GtkEditBoxes boxes;
    GtkListViews lists;
    std::unique_ptr<EditBox> box, second;
    std::unique_ptr<ListView> list;
    std::vector<std::string> boxKeys;
};

}  // namespace

TEST_F(NativeGtkTest, TypingGoesIntoTheFocusedBoxWhileTabAndEnterReachItsReceiver) {
    EditBoxSpec desc;
    desc.parent = wnd;
    desc.rect = RECT{470, 64, 732, 98};
    desc.id = 1020;
    desc.maxLength = 3;
    desc.fontHeight = 22;
    // The second box is made from the same spec, so both would report into boxKeys; the four
    // entries expected below come from the first box, which has the focus.
    desc.onKey = [this](int key, bool down) { boxKeys.push_back((down ? "down " : "up ") + std::to_string(key)); };
    box = boxes.CreateEditBox(desc);
    ASSERT_NE(box, nullptr);
    desc.rect = RECT{470, 104, 732, 138};
    desc.id = 1021;
    desc.password = true;
    second = boxes.CreateEditBox(desc);
    ASSERT_NE(second, nullptr);
    second->SetText("pw");
    box->SetFocus();
    ui->BringToFront(wnd);
    // The box has the window's focus, and the window the display's keyboard.
    auto* top = static_cast<::GtkWindow*>(ui->GetNativeWindow(wnd));
    // Both are needed: a box may hold the focus inside its window while the display sends its keys
    // elsewhere.
    ASSERT_TRUE(waitFor([&] { return box->HasFocus() && gtk_window_has_toplevel_focus(top); }));

    for (unsigned k : {0x61u, 0x62u, 0x63u, 0x64u}) type(k);   // "abcd": the fourth passes the limit
    type(0xFF09);                                               // Tab
    type(0xFF0D);                                               // Return
    ASSERT_TRUE(waitFor([&] { return boxKeys.size() >= 4; }));
    char text[32];
    box->GetText(text, sizeof text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(boxKeys, (std::vector<std::string>{"down 9", "up 9", "down 13", "up 13"}));
    for (const std::string& e : rec.events) EXPECT_EQ(e.find("key"), std::string::npos) << e;

    // The picture beside the boxes still takes the mouse.
    ASSERT_TRUE(ui->SendDisplayClick(wnd, kButtonLeft, 300, 300));
    ASSERT_TRUE(waitFor([&] { return rec.events.size() >= 2; }));
    EXPECT_EQ(rec.events[0], "down 300,300");

    // The white field lies over the grey picture, once drawn.
    std::vector<uint32_t> px;
    EXPECT_TRUE(tdtest::WaitForDisplay(
        ui.get(), wnd, RECT{0, 0, 900, 600},
        [](const std::vector<uint32_t>& shown) {
            // The index is y * 900 + x. 100,300 lies clear of the boxes; 728,66 lies in the first
            // box, which spans 470 to 732 and 64 to 98, near its right edge and away from the
            // typed text.
            return shown[300 * 900 + 100] == 0xC0C0C0u && shown[66 * 900 + 728] == 0xFFFFFFu;
        },
        tdtest::kEventWaitMs, &px));
    // Stops before the indexing below when no full picture was read.
    ASSERT_EQ(px.size(), 900u * 600u);
    EXPECT_EQ(px[300 * 900 + 100], 0xC0C0C0u);
    EXPECT_EQ(px[66 * 900 + 728], 0xFFFFFFu);
    std::vector<uint8_t> rgba;
    // 0xRRGGBB is split into bytes for the PNG writer, with full alpha.
    for (uint32_t p : px) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("native_edit_boxes.png"), 900, 600, rgba));
}

TEST_F(NativeGtkTest, ListViewShowsItsRowsAndHidesWhenAsked) {
    ListViewSpec desc;
    desc.parent = wnd;
    desc.rect = RECT{407, 69, 830, 258};
    desc.id = 1001;
    list = lists.CreateListView(desc);
    ASSERT_NE(list, nullptr);
    // The three widths, 211 + 84 + 128 = 423, fill the list's rectangle from 407 to 830 exactly.
    list->AddColumn("파일명", kListAlignLeft, 211);
    list->AddColumn("용량", kListAlignRight, 84);
    list->AddColumn("진행상태", kListAlignCenter, 128);
    // More rows than fit into 189 pixels of height, so EnsureVisible(29) has to scroll.
    for (int i = 0; i < 30; ++i) {
        const std::string name = "NAVI\\FILE" + std::to_string(i) + ".BIN";
        ASSERT_EQ(list->AppendRow(name.c_str(), i), i);
        list->SetCell(i, 1, "1.500KB");
        list->SetCell(i, 2, "대기중");
    }
    EXPECT_EQ(list->FindRow("NAVI\\FILE29.BIN"), 29);
    EXPECT_EQ(list->GetRowData(29), 29);
    list->EnsureVisible(29);
    // Inside the list, once drawn, the picture's grey is covered.
    std::vector<uint32_t> px;
    int grey = 0;
    EXPECT_TRUE(tdtest::WaitForDisplay(
        ui.get(), wnd, RECT{0, 0, 900, 600},
        [&](const std::vector<uint32_t>& shown) {
            // The check may run several times, so the count starts again with each picture.
            grey = 0;
            // Scans 400 pixels of row 200, all inside the list's rectangle. Fewer than 10 may
            // still match the grey, so a few pixels of that shade in the list's own drawing do no
            // harm.
            for (int x = 420; x < 820; ++x) grey += shown[200 * 900 + x] == 0xC0C0C0u;
            return grey < 10;
        },
        tdtest::kEventWaitMs, &px));
    ASSERT_EQ(px.size(), 900u * 600u);
    EXPECT_LT(grey, 10);
    std::vector<uint8_t> rgba;
    for (uint32_t p : px) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("native_list_view.png"), 900, 600, rgba));

    // Hidden, it stays hidden when the window is shown again.
    list->Show(false);
    ui->ShowWindow(wnd, kShow);
    EXPECT_FALSE(list->IsVisible());
}
