// The skin tool's bundle: it opens in the reader, holds every entry the screens use
// at the size they cut it to, each entry decodes, and the pieces agree where the
// screens lay one over another. Checked on the bundle the build put into the
// program folder and on a fresh run of the tool into a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "account/login_pictures.h"
#include "app/layout/car_info_layout.h"
#include "app/layout/car_select_layout.h"
#include "app/layout/finish_layout.h"
#include "app/layout/start_layout.h"
#include "platform/paths.h"
#include "skin/uib_bundle.h"
#include "skin/ximage.h"
#include "tests/support/temp_dir.h"
#include "tools/skin/skin_build.h"
#include "tools/skin/skin_entries.h"

using skintool::FindSkinEntry;
using skintool::kSkinEntryCount;
using skintool::SkinEntries;
using skintool::SkinEntry;

namespace {

constexpr int kPngType = 1;

std::string Win(const std::string& host) {
    std::string w;
    EXPECT_TRUE(plat::ToWindowsPath(host, &w)) << host;
    return w;
}

// One decoded RGB(A) pixel of an entry, as bytes.
std::string PixelAt(const XIMAGE& im, int x, int y) {
    const int bytes = im.format == XIMAGE_FORMAT_RGBA ? 4 : 3;
    const uint8_t* row = reinterpret_cast<uint8_t* const*>(im.rowBlock)[y];
    return std::string(reinterpret_cast<const char*>(row + x * bytes), 3);
}

// Opens a bundle and checks the directory and every entry against the table.
void CheckBundle(const std::string& hostPath) {
    UIB_BUNDLE bundle;
    ASSERT_EQ(bundle.Open(Win(hostPath).c_str()), 1) << hostPath;
    ASSERT_FALSE(bundle.IsLooseFolder());
    ASSERT_EQ(bundle.GetCount(), kSkinEntryCount);
    ASSERT_TRUE(bundle.HasNames());
    for (int i = 0; i < kSkinEntryCount; ++i) {
        const SkinEntry& e = SkinEntries()[i];
        SCOPED_TRACE(e.name);
        ASSERT_EQ(e.number, i + 1);
        EXPECT_EQ(bundle.GetType(i), kPngType);
        EXPECT_STREQ(bundle.GetName(i), e.name);
        // Names sort in number order, so lookups by name find the same index.
        EXPECT_EQ(bundle.FindName(e.name), i);
        XIMAGE* im = bundle.GetImage(i, nullptr, 0);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->width, e.width());
        EXPECT_EQ(im->height, e.height());
        EXPECT_TRUE(im->format == XIMAGE_FORMAT_RGB || im->format == XIMAGE_FORMAT_RGBA);
        bundle.ReleaseImage(i, nullptr);
    }
    EXPECT_EQ(bundle.GetDecodedCount(), 0);
}

}  // namespace

// The sizes the screens bind: faces and icons in whole cells, frames side by side,
// the window pieces 900 wide and stacked 28 + 134 + 381 + 57 = 600 high.
TEST(SkinTable, EntriesHaveTheSizesTheScreensCut) {
    struct Want {
        int entry, cellWidth, cellHeight, minCells;
    };
    const Want wants[] = {
        {1, 900, 381, 1},  {5, 900, 381, 1},  {7, 900, 381, 1},  {9, 900, 381, 1},  {10, 900, 381, 1},
        {11, 900, 57, 1},  {12, 114, 52, 3},  {13, 21, 21, 2},   {14, 26, 36, 2},   {15, 460, 52, 3},
        {16, 100, 57, 2},  {17, 212, 52, 3},  {18, 212, 52, 2},  {19, 26, 36, 2},   {20, 26, 36, 2},
        {21, 252, 62, 2},  {22, 212, 52, 2},  {23, 460, 52, 3},  {28, 50, 50, 2},   {29, 26, 26, 2},
        {41, 210, 50, 2},  {50, 900, 134, 1}, {51, 900, 134, 1}, {52, 900, 134, 1}, {53, 900, 28, 1},
    };
    for (const Want& w : wants) {
        const SkinEntry* e = FindSkinEntry(w.entry);
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(e->name);
        EXPECT_TRUE(skintool::IsUsedEntry(*e));
        EXPECT_EQ(e->cellWidth, w.cellWidth);
        EXPECT_EQ(e->cellHeight, w.cellHeight);
        EXPECT_GE(e->cells, w.minCells);
    }
    // The message box must hold five lines and a Yes/No pair; the wait pop-up its
    // two lines; the car picture must stay clear of the buttons at y 424.
    const SkinEntry* box = FindSkinEntry(40);
    EXPECT_GE(box->width(), 450);
    EXPECT_GE(box->height(), 308);
    EXPECT_GE(FindSkinEntry(30)->height(), 110);
    EXPECT_LE(220 + FindSkinEntry(32)->height(), 424);
    EXPECT_EQ(FindSkinEntry(0), nullptr);
    EXPECT_EQ(FindSkinEntry(kSkinEntryCount + 1), nullptr);
}

// The screens place their faces from the layout headers, which name the bundle entry
// of each face: that entry is a picture of the face's size, cut as the screen cuts it.
TEST(SkinTable, TheScreensLayoutNamesPicturesOfItsSizes) {
    struct Face {
        const char* what;
        LAYOUT_BOX box;
    };
    const Face faces[] = {
        {"re-detect / back icon", kTitleIcons[0]}, {"minimise icon", kTitleIcons[1]},
        {"close icon", kTitleIcons[2]},            {"footer close", kFooterCloseBox},
        {"vehicle back", kVehicleBackBox},         {"start button", kMainStartBox},
        {"selection OK", kCarSelectOkBox},         {"download folder", kCarInfoFolderBox},
        {"start face", kCarInfoStartBox},          {"web page", kFiniWebPageBox},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.what);
        const SkinEntry* e = FindSkinEntry(f.box.entry);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(skintool::IsUsedEntry(*e));
        EXPECT_EQ(e->cellWidth, f.box.width);
        EXPECT_EQ(e->cellHeight, f.box.height);
    }
    // The frames and cells the screens cut by number.
    struct Cell {
        int entry, size;
    } cells[] = {{kMainBusyEntry, kMainBusyCell}, {kCarInfoSpinnerEntry, kCarInfoSpinnerCell},
                 {kCarInfoCheckEntry, kCarInfoCheckCell}};
    for (const Cell& c : cells) {
        const SkinEntry* e = FindSkinEntry(c.entry);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->cellWidth, c.size) << e->name;
        EXPECT_EQ(e->cellHeight, c.size) << e->name;
    }
    // The sign-in screen's pictures.
    const struct {
        int entry, width, height;
    } login[] = {{kLoginTitleEntry, kLoginTitleSize, kLoginTitleSize},
                 {kLoginBulletEntry, kLoginBulletSize, kLoginBulletSize},
                 {kLoginNoticeEntry, kLoginNoticeWidth, kLoginNoticeHeight},
                 {kLoginButtonEntry, kLoginButtonWidth, kLoginButtonHeight}};
    for (const auto& l : login) {
        const SkinEntry* e = FindSkinEntry(l.entry);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(skintool::IsUsedEntry(*e)) << e->name;
        EXPECT_EQ(e->cellWidth, l.width) << e->name;
        EXPECT_EQ(e->cellHeight, l.height) << e->name;
    }
    EXPECT_EQ(FindSkinEntry(kLoginNoticeEntry)->cells, 3);
    EXPECT_EQ(FindSkinEntry(kLoginButtonEntry)->cells, 3);
    // The pause face takes the start face's place on one button; the start face also
    // holds the bare cells of the retry look.
    EXPECT_EQ(FindSkinEntry(kCarInfoPauseEntry)->cellWidth, FindSkinEntry(kCarInfoStartBox.entry)->cellWidth);
    EXPECT_EQ(FindSkinEntry(kCarInfoPauseEntry)->cellHeight, FindSkinEntry(kCarInfoStartBox.entry)->cellHeight);
    EXPECT_EQ(FindSkinEntry(kCarInfoStartBox.entry)->cells, kStartFaceCells);
    EXPECT_LT(kStartFaceBarePressedCell, kStartFaceCells);
    // The car picture stays clear of the buttons below it.
    EXPECT_LE(kVehiclePictureY + FindSkinEntry(kDefaultCarEntry)->height(), kVehicleBackBox.y);
}

TEST(SkinBundle, TheProgramFolderHoldsTheBuiltBundle) { CheckBundle(TD_BUILT_SKIN_BUNDLE); }

TEST(SkinBundle, AFreshRunWritesBundlePicturesAndSheet) {
    tdtest::TempDir dir;
    skintool::BuildOptions o;
    o.bundlePath = dir.sub("out/skin.uib");
    o.fontPath = TD_TEST_FONT;
    o.pngDir = dir.sub("png");
    o.contactSheet = dir.sub("sheet.png");
    tdtest::MakeHostDirs(dir.sub("out"));
    ASSERT_EQ(skintool::BuildSkin(o), 0);
    CheckBundle(o.bundlePath);
    EXPECT_TRUE(tdtest::HostExists(o.contactSheet));
    for (int i = 0; i < kSkinEntryCount; ++i)
        EXPECT_TRUE(tdtest::HostExists(dir.sub(std::string("png/") + SkinEntries()[i].name + ".png")));
    // No scratch or partial file is left beside the bundle.
    EXPECT_FALSE(tdtest::HostExists(o.bundlePath + ".part"));
    EXPECT_FALSE(tdtest::HostExists(o.bundlePath + ".part.png"));
}

TEST(SkinBundle, BadOptionsFailWithoutABundle) {
    tdtest::TempDir dir;
    tdtest::WriteHostFile(dir.sub("not-a-font.dat"), "plain text");
    struct Case {
        const char* what;
        std::string out, font;
        int result;
    } cases[] = {
        {"no output", "", TD_TEST_FONT, -1},
        {"not a font", dir.sub("a.uib"), dir.sub("not-a-font.dat"), -2},
        {"missing font", dir.sub("b.uib"), dir.sub("missing.dat"), -2},
        {"output folder missing", dir.sub("nowhere/c.uib"), TD_TEST_FONT, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        skintool::BuildOptions o;
        o.bundlePath = c.out;
        o.fontPath = c.font;
        EXPECT_EQ(skintool::BuildSkin(o), c.result);
        if (!c.out.empty()) {
            EXPECT_FALSE(tdtest::HostExists(c.out));
        }
    }
}

// Pictures are opaque, so where one lies over another on a screen their grounds must
// be the same colour: icons over the top piece and the header, faces over the body
// and the footer, the busy frames over the start body.
TEST(SkinBundle, PiecesAgreeWhereTheyOverlap) {
    UIB_BUNDLE bundle;
    ASSERT_EQ(bundle.Open(Win(TD_BUILT_SKIN_BUNDLE).c_str()), 1);
    struct Over {
        int entry, cell;  // the picture on top, and its cell
        int x, y;         // a corner pixel of that cell, in the cell
        int under;        // the picture below it
        int ux, uy;       // the same pixel in that picture
    } overs[] = {
        {14, 0, 0, 0, 53, 860, 0},      {14, 0, 25, 35, 50, 885, 7},    {19, 0, 0, 35, 51, 808, 7},
        {20, 0, 25, 35, 52, 859, 7},    {12, 0, 0, 0, 7, 59, 262},      {12, 0, 0, 0, 5, 59, 262},
        {17, 0, 211, 51, 7, 384, 313},  {15, 0, 459, 51, 7, 844, 313},  {15, 2, 0, 0, 7, 385, 262},
        {23, 1, 0, 0, 7, 385, 262},     {22, 0, 211, 0, 5, 384, 262},   {18, 0, 0, 51, 9, 126, 298},
        {18, 0, 211, 0, 10, 337, 247},  {16, 0, 0, 0, 11, 400, 0},      {16, 2, 99, 56, 11, 499, 56},
        {21, 0, 251, 61, 1, 576, 296},  {28, 5, 0, 0, 1, 178, 61},      {29, 0, 25, 25, 7, 575, 260},
        {13, 0, 0, 0, 7, 722, 187},     {13, 1, 20, 20, 7, 742, 207},
    };
    for (const Over& o : overs) {
        SCOPED_TRACE(testing::Message() << "entry " << o.entry << " over " << o.under);
        XIMAGE* top = bundle.GetImage(o.entry - 1, nullptr, 0);
        XIMAGE* under = bundle.GetImage(o.under - 1, nullptr, 0);
        ASSERT_TRUE(top && under);
        const int cw = FindSkinEntry(o.entry)->cellWidth;
        EXPECT_EQ(PixelAt(*top, o.cell * cw + o.x, o.y), PixelAt(*under, o.ux, o.uy));
        bundle.ReleaseImage(o.entry - 1, nullptr);
        bundle.ReleaseImage(o.under - 1, nullptr);
    }
}

// A face shows its state: normal, pressed and locked cells differ.
TEST(SkinBundle, FaceCellsDiffer) {
    UIB_BUNDLE bundle;
    ASSERT_EQ(bundle.Open(Win(TD_BUILT_SKIN_BUNDLE).c_str()), 1);
    for (int entry : {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 41}) {
        const SkinEntry& e = *FindSkinEntry(entry);
        SCOPED_TRACE(e.name);
        XIMAGE* im = bundle.GetImage(entry - 1, nullptr, 0);
        ASSERT_NE(im, nullptr);
        for (int a = 0; a < e.cells; ++a)
            for (int b = a + 1; b < e.cells; ++b) {
                int differing = 0;
                for (int y = 0; y < e.cellHeight; ++y)
                    for (int x = 0; x < e.cellWidth; ++x)
                        differing += PixelAt(*im, a * e.cellWidth + x, y) != PixelAt(*im, b * e.cellWidth + x, y);
                EXPECT_GT(differing, e.cellWidth * e.cellHeight / 50) << "cells " << a << " and " << b;
            }
        bundle.ReleaseImage(entry - 1, nullptr);
    }
}
