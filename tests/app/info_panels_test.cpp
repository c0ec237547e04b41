// The information panels: layout arithmetic, default labels, the capacity row from
// the volume table, the panel colours. Leaves a picture of both panels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/app_data.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/info_panels.h"
#include "skin/font_engine.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"
#include "tests/support/app_folder.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/temp_dir.h"
#include "transfer/legacy_records.h"

namespace {

// RECT is a plain struct with no comparison of its own, so the four edges are compared here. A
// mismatch prints no coordinates, only what the caller streams, which is the row index in the
// loops below.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Attaching a panel copies texts out of the program's global data, the download folder and the
// current device among them. The data is therefore reset on both sides of each test, inside the
// lifetime of the temporary program folder that the base class sets up.
class PanelTest : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        ResetAppDataForTesting();
    }
    void TearDown() override {
        ResetAppDataForTesting();
        AppFolder::TearDown();
    }
};

}  // namespace

// The rows share the height left after 10 above, 10 below and four gaps of 2. For the first case
// that is (228 - 20 - 8) / 5 = 40. The label column ends at left + 24 + 40% of the width between
// the side margins, cut to a whole number: 0 + 24 + 180 = 204. The third case has 2 pixels of
// height and 2 of width to share, so both terms become 0 and the column ends at 10 + 24 = 34.
TEST_F(PanelTest, DrivePanelLayoutForGivenRectangles) {
    struct Case {
        RECT r;
        int h, c;   // row height, end of the label column
    } cases[] = {
        {{0, 0, 500, 228}, 40, 204},      // 452 × 0.4 = 180.8 → 180
        {{100, 50, 700, 330}, 50, 344},   // 252 / 5 = 50.4; 552 × 0.4 = 220.8
        {{10, 10, 60, 40}, 0, 34},        // too small: rows of height 0
    };
    for (const Case& k : cases) {
        UI_CTRL_DRIVE_INFO panel;
        panel.Attach(nullptr);
        panel.SetRect(k.r.left, k.r.top, k.r.right, k.r.bottom);
        panel.Layout();
        // The font follows the row height, one pixel smaller. A row of height 0 therefore gives
        // -1, and the third case expects exactly that.
        EXPECT_EQ(panel.GetFontSize(), k.h - 1);
        for (int i = 0; i < kDriveInfoRows; ++i) {
            const int top = k.r.top + 10 + i * (k.h + 2);
            EXPECT_TRUE(SameRect(panel.Row(i).labelRect, RECT{k.r.left + 24, top, k.c, top + k.h})) << i;
            EXPECT_TRUE(SameRect(panel.Row(i).valueRect, RECT{k.c + 10, top, k.r.right - 24, top + k.h})) << i;
        }
    }
}

// The panels' containers take the default skin picture as their background: member 0,
// which no bundle entry fills, so nothing is ever drawn or loaded from it.
TEST_F(PanelTest, TheDefaultSkinPictureIsMemberZeroAndLoadsNothing) {
    XBMP* picture = GetDefaultSkinImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture, GetSkinImage(0));
    UI_CTRL_DRIVE_INFO panel;
    panel.Attach(nullptr);
    panel.SetRect(0, 0, 500, 228);
    panel.Layout();
    EXPECT_EQ(panel.GetContainer()->GetBackgroundImage(), picture);
    EXPECT_EQ(picture->GetIndex(), 0);
    EXPECT_EQ(picture->GetName(), nullptr);
    EXPECT_EQ(picture->Load(0), 0) << "no source";
    EXPECT_FALSE(picture->IsLoaded());
}

// Part 0 is the title, parts 1 to 4 are the labels and parts 5 to 8 the values beside them. In the
// second case the column ends at 60 + 25 + 226 = 311, and the rows start at 132, 157, 182 and 207,
// which is 20 of height plus a gap of 5 each time.
TEST_F(PanelTest, VersionPanelLayoutForGivenRectangles) {
    struct Case {
        RECT r;
        int e, h;   // end of the label column, row height
    } cases[] = {
        {{0, 0, 500, 305}, 167, 40},       // 475 × 0.3 = 142.5 → 142
        {{60, 59, 840, 268}, 311, 20},     // the screens' panel rectangle: 755 × 0.3 = 226.5
    };
    for (const Case& k : cases) {
        UI_CTRL_VERSIONINFO panel;
        panel.Attach(nullptr);
        panel.SetRect(k.r.left, k.r.top, k.r.right, k.r.bottom);
        panel.Layout();
        EXPECT_TRUE(SameRect(panel.Part(0), RECT{k.r.left + 25, k.r.top + 8, k.r.right, k.r.top + 68}));
        for (int i = 0; i < 4; ++i) {
            const int top = k.r.top + 73 + i * (k.h + 5);
            EXPECT_TRUE(SameRect(panel.Part(1 + i), RECT{k.r.left + 25, top, k.e, top + k.h})) << i;
            EXPECT_TRUE(SameRect(panel.Part(5 + i), RECT{k.e + 5, top, k.r.right - 10, top + k.h})) << i;
        }
        // Unlike the drive panel's font, these sizes are the same for both rectangles, although
        // the row height halves.
        EXPECT_EQ(panel.FontSizes()[0], 25);
        EXPECT_EQ(panel.FontSizes()[1], 20);
        EXPECT_EQ(panel.FontSizes()[2], 17);
    }
}

TEST_F(PanelTest, DrivePanelDefaultsAndTheCapacityRow) {
    tdtest::TempDir card;
    tdtest::VolumeTable volumes;
    // The sizes are 2^30 and 2^31 bytes, which the capacity row must show as 1.00GB and 2.00GB.
    // The drive letter comes from the download folder set on the next line, so that has to be
    // stored before the panel is attached.
    volumes.set("E: type=removable fs=FAT32 free=1073741824 total=2147483648 root=" + card.path());
    snprintf(GetAppData()->m_setting.downloadFolder, 260, "%s", "E:\\Download");

    UI_CTRL_DRIVE_INFO panel;
    // The literal ends in two terminators, the written one and the compiler's. The pointer
    // returned one past the first still points at a valid, empty string.
    const char* labels = "경로\0";
    EXPECT_EQ(panel.SetRowLabel(0, labels), labels + strlen("경로") + 1);
    panel.SetRowValue(2, "before", DRIVE_ROW_PLAIN);
    panel.Attach(nullptr);
    EXPECT_STREQ(panel.Row(0).label, "경로");   // given labels stay
    const char* defaults[] = {"경로", "모델명", "드라이브 정보", "전체 용량", "추가 용량"};
    for (int i = 1; i < kDriveInfoRows; ++i) EXPECT_STREQ(panel.Row(i).label, defaults[i]) << i;
    EXPECT_STREQ(panel.Row(0).value, "E:\\Download");
    EXPECT_STREQ(panel.Row(1).value, "");
    EXPECT_EQ(panel.GetPathRow(), 0);
    EXPECT_EQ(panel.GetCapacityRow(), 2);
    panel.SetRect(0, 0, 500, 228);
    panel.Layout();
    EXPECT_STREQ(panel.Row(2).value, "1.00GB/2.00GB");

    // A drive that is not there leaves the row as it was.
    UI_CTRL_DRIVE_INFO other;
    // This panel is never attached, so the roles passed with the values are what tell
    // UpdateCapacity which row holds the path and which takes the result. Q is not in the volume
    // table.
    other.SetRowValue(0, "Q:\\Nowhere", DRIVE_ROW_PATH);
    other.SetRowValue(2, "kept", DRIVE_ROW_CAPACITY);
    other.UpdateCapacity();
    EXPECT_STREQ(other.Row(2).value, "kept");
    // A long label is cut on a character boundary.
    const std::string longLabel(40, 'a');
    other.SetRowLabel(3, ("가" + longLabel).c_str());
    EXPECT_EQ(strlen(other.Row(3).label), 31u);
}

TEST_F(PanelTest, TheModelRowNamesTheCurrentDevice) {
    DEVICE_INFO device{};
    snprintf(device.name, sizeof device.name, "%s", "내 차");
    GetAppData()->m_pCurrentDevice = &device;
    UI_CTRL_DRIVE_INFO panel;
    panel.Attach(nullptr);
    EXPECT_STREQ(panel.Row(1).value, "내 차");
    UI_CTRL_DRIVE_INFO given;
    given.SetRowValue(1, "Model 7", DRIVE_ROW_PLAIN);
    given.Attach(nullptr);
    EXPECT_STREQ(given.Row(1).value, "Model 7");   // a value given first stays
    // The device is a local of this test, while the global data outlives it. The pointer is
    // cleared before the device goes, because TearDown runs only afterwards.
    GetAppData()->m_pCurrentDevice = nullptr;
}

// The four background colours: the upper half runs from the first to the second,
// the lower half from the third to the fourth.
TEST_F(PanelTest, TheFrameUsesAllFourBackgroundColours) {
    XDC xdc;
    ASSERT_TRUE(xdc.CreateOwnDib(nullptr, 200, 200));
    RECT all{0, 0, 200, 200};
    xdc.FillRect(&all, 0xFF808080);
    const COLORREF colors[4] = {0xFF000000, 0xFF404040, 0xFFC0C0C0, 0xFFFFFFFF};
    UI_CTRL_DRIVE_INFO drive;
    drive.SetBackColors(colors);
    UI_CTRL_VERSIONINFO version;
    version.SetBackColors(colors);
    for (UI_CTRL_BASE* panel : {static_cast<UI_CTRL_BASE*>(&drive), static_cast<UI_CTRL_BASE*>(&version)}) {
        // Painted grey again for each panel, so that the second one cannot pass on pixels left by
        // the first.
        xdc.FillRect(&all, 0xFF808080);
        panel->Attach(nullptr);
        panel->SetRect(10, 10, 190, 190);   // halves 10-100 and 100-190
        panel->Layout();
        panel->Paint(&xdc);
        uint8_t** rows = xdc.GetRowTable();
        // The test colours have equal red, green and blue, so one byte of the pixel at x = 15 is
        // enough. Each half is 90 rows high: row 97 lies 87/90 of the way from 0x00 to 0x40, about
        // 0x3D, and row 102 only 2/90 past 0xC0. The bounds leave room for rounding.
        auto grey = [&](int y) { return (int)rows[y][3 * 15]; };
        EXPECT_LT(grey(12), 0x10);
        EXPECT_GT(grey(97), 0x30);
        EXPECT_LT(grey(97), 0x48);
        EXPECT_GT(grey(102), 0xB8);
        EXPECT_LT(grey(102), 0xD0);
        EXPECT_GT(grey(187), 0xF0);
        EXPECT_LT(grey(12), grey(50));
        EXPECT_LT(grey(50), grey(97));
        EXPECT_LT(grey(102), grey(150));
    }
    xdc.DestroyOwnDib();
}

TEST_F(PanelTest, PanelColoursAreTheHeaderBandWords) {
    GetAppData();
    EXPECT_EQ(GetPanelPenColor(), 0xff90837bu);
    EXPECT_EQ(GetPanelBackColor(), 0xff382923u);
    EXPECT_EQ(GetPanelValueColor(), 0xff00ffffu);
    EXPECT_EQ(GetPanelPenColor(), UI_COLORS[91]);
    EXPECT_EQ(GetPanelBackColor(), UI_COLORS[95]);
    EXPECT_EQ(GetPanelValueColor(), UI_COLORS[89]);
    UI_CTRL_DRIVE_INFO panel;
    // A new panel has the same colour in all four places, so its background is flat until
    // SetBackColors gives it different ones.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.BackColors()[i], UI_COLORS[95]);
}

TEST_F(PanelTest, ScreenshotOfBothPanels) {
    ASSERT_TRUE(LoadFontFile(TD_TEST_FONT));
    tdtest::TempDir card;
    tdtest::VolumeTable volumes;
    volumes.set("E: type=removable fs=FAT32 free=1073741824 total=2147483648 root=" + card.path());
    XDC xdc;
    ASSERT_TRUE(xdc.CreateOwnDib(nullptr, 900, 600));
    RECT all{0, 0, 900, 600};
    xdc.FillRect(&all, 0xFFF3F3F3);
    UI_CTRL_DRIVE_INFO drive;
    drive.SetRowValue(0, "E:\\Download", DRIVE_ROW_PATH);
    drive.SetRowValue(1, "Model 7", DRIVE_ROW_PLAIN);
    const COLORREF light[4] = {0xFFFFFFFF, 0xFFE5E5E5, 0xFFFFFFFF, 0xFFFFFFFF};
    drive.SetBackColors(light);
    drive.SetBorderWidths(1, 1, 1, 1);
    drive.Attach(nullptr);
    drive.SetRect(60, 40, 840, 268);
    drive.Layout();
    drive.Paint(&xdc);
    UI_CTRL_VERSIONINFO version;
    version.SetCornerFlags(2, 2, 2, 2);
    version.Attach(nullptr);
    version.SetRect(60, 290, 840, 560);
    version.Layout();
    version.Paint(&xdc);
    // The title and a label are drawn in their colours on the dark panel.
    uint8_t** rows = xdc.GetRowTable();
    int light_ = 0;
    // Row 330 crosses the title, whose box runs from 298 to 358, and x = 85 is its left edge (60 +
    // 25). The byte at offset 2 is the red one. Bright pixels there can only be text if the panel
    // behind it is dark.
    for (int x = 85; x < 400; ++x) light_ += rows[330][3 * x + 2] > 0xC0;
    EXPECT_GT(light_, 0);
    std::vector<uint8_t> shot;
    // The bitmap keeps its pixels as blue, green, red, while the PNG writer takes red, green,
    // blue, alpha. The bytes are turned round here and made opaque.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x) shot.insert(shot.end(), {rows[y][3 * x + 2], rows[y][3 * x + 1], rows[y][3 * x], 0xFF});
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("info_panels.png"), 900, 600, shot));
    xdc.DestroyOwnDib();
}
