// Images: sources, loading through the loader callbacks and bundles, and drawing
// with cells, clipping, keys and slices, compared pixel by pixel.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/paths.h"
#include "skin/image_decode.h"
#include "skin/uib_bundle.h"
#include "skin/uib_writer.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"
#include "tests/skin/draw_fixture.h"
#include "tests/skin/image_samples.h"
#include "tests/support/temp_dir.h"

namespace {

COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | g << 8 | b << 16); }

// A 24-bit surface bound to an XDC, filled grey.
// The surfaces start grey; their pixels are read back as colour words.
constexpr drawtest::Pixel kGrey{0x40, 0x40, 0x40};
const COLORREF kGreyColor = Rgb(kGrey.r, kGrey.g, kGrey.b);
COLORREF At(const drawtest::Surface& s, int x, int y) {
    const drawtest::Pixel p = s.at(x, y);
    return Rgb(p.r, p.g, p.b);
}

// Colour of sheet pixel (x, y): a colour per cell, varying inside it.
COLORREF SheetColor(int x, int y, int cw, int ch) {
    const int cell = (y / ch) * 8 + x / cw;
    return Rgb(20 + cell * 30, 100 + (x % cw) * 3, 150 + (y % ch) * 5);
}

// An image made in memory: columns × rows cells of cw × ch.
void MakeSheet(XBMP* img, int columns, int rows, int cw, int ch) {
    ASSERT_EQ(img->CreateBlank(columns * cw, rows * ch), 1);
    for (int y = 0; y < rows * ch; ++y)
        for (int x = 0; x < columns * cw; ++x) img->SetPixel(x, y, SheetColor(x, y, cw, ch));
}

// The loader pair start-up registers, over one bundle.
UIB_BUNDLE* g_bundle = nullptr;
int g_loads = 0, g_frees = 0, g_lastFree = 0;
int LoadCb(int index, const char*, XBMP* image) {
    ++g_loads;
    if (index == 0) return 0;
    XIMAGE* shared = g_bundle->GetImage(index - 1, image, 0);
    if (!shared) return 0;
    image->Image() = *shared;
    return 1;
}
void FreeCb(int index, const char*, XBMP* image) {
    ++g_frees;
    g_lastFree = index;
    if (index != 0) g_bundle->ReleaseImage(index - 1, image);
}

}  // namespace

TEST(XbmpLoad, BundleIndexLoadsOnceThroughTheCallbacksAndGivesBack) {
    tdtest::TempDir dir;
    const samples::Bytes png = samples::Png(6, 8, 4, 4);
    UibWriter w;
    char name[8];
    for (int i = 1; i <= 6; ++i) {
        std::snprintf(name, sizeof(name), "e%03d", i);
        ASSERT_GE(w.Add(name, UIB_ENTRY_PNG, png.data(), png.size()), 0);
    }
    std::string win;
    const samples::Bytes bytes = w.Build();
    tdtest::WriteHostFile(dir.sub("s.uib"), std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("s.uib"), &win));
    UIB_BUNDLE bundle;
    ASSERT_EQ(bundle.Open(win.c_str()), 1);
    g_bundle = &bundle;
    g_loads = g_frees = g_lastFree = 0;
    SetImageLoaderCallbacks(LoadCb, FreeCb);
    // They point into this case's bundle: gone with it, whatever way the case ends.
    struct Unset {
        ~Unset() {
            SetImageLoaderCallbacks(nullptr, nullptr);
            g_bundle = nullptr;
        }
    } unset;
    const int loadedBefore = GetLoadedImageCount();   // pictures other cases keep

    drawtest::Surface s(10, 10, kGrey);
    XBMP img, other;
    img.SetBundleIndex(5, 0, 0, 0);
    other.SetBundleIndex(5, 0, 0, 0);
    EXPECT_EQ(img.Draw(&s.xdc(), 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(img.Draw(&s.xdc(), 2, 2, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(img.GetState(), XBMP_STATE_CALLBACK);
    EXPECT_EQ(img.GetCellWidth(), 4) << "cell size from the picture";
    ASSERT_EQ(other.Load(0), 1);
    EXPECT_EQ(GetLoadedImageCount() - loadedBefore, 2);
    UIB_ENTRY* entries = nullptr;
    ASSERT_EQ(bundle.GetDirectory(&entries, nullptr), 1);
    EXPECT_EQ(entries[4].userCount, 2);
    img.Unload();
    EXPECT_EQ(g_lastFree, 5);
    EXPECT_EQ(entries[4].userCount, 1);
    EXPECT_EQ(GetLoadedImageCount() - loadedBefore, 1);
    other.Unload();
    EXPECT_EQ(bundle.GetDecodedCount(), 0);

    XBMP none;
    none.SetBundleIndex(0, 0, 0, 0);
    EXPECT_EQ(none.Draw(&s.xdc(), 0, 0, 0, 0, 0, 0, 0, 0, 0), 1) << "nothing to draw, and no failure";
    EXPECT_FALSE(none.IsLoaded());
}

TEST(XbmpLoad, MemoryAndFileSources) {
    const samples::Bytes png = samples::Png(2, 8, 3, 2), jpg = samples::Jpeg(5, 4);
    XBMP a, b, c;
    EXPECT_EQ(a.LoadFromMemory(png.data(), png.size(), 1), 0);
    ASSERT_EQ(a.LoadFromMemory(png.data(), png.size(), 2), 1);
    EXPECT_EQ(a.GetState(), XBMP_STATE_DECODED);
    ASSERT_EQ(b.LoadFromMemory(jpg.data(), jpg.size(), 3), 1);
    EXPECT_EQ(b.GetState(), XBMP_STATE_JPEG);
    EXPECT_EQ(b.GetCellWidth(), 5);
    EXPECT_EQ(c.LoadFromPngMemory(jpg.data(), jpg.size()), 0);
    EXPECT_FALSE(c.IsLoaded());

    tdtest::TempDir dir;
    tdtest::WriteHostFile(dir.sub("car.jpg"), std::string(jpg.begin(), jpg.end()));
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("car.jpg"), &win));
    XBMP f;
    f.SetFile(win.c_str(), 0, 0, 0);
    ASSERT_EQ(f.Load(0), 1) << "a lower-case extension is found";
    EXPECT_EQ(f.GetState(), XBMP_STATE_JPEG);
    EXPECT_EQ(std::string(f.GetName()), win) << "the stored name is used as given";
    f.SetFile("elsewhere.png", 0, 0, 0);
    EXPECT_EQ(std::string(f.GetName()), win) << "setters wait until the image is unloaded";
    f.Unload();
    f.SetFile((win + ".png").c_str(), 0, 0, 0);
    EXPECT_EQ(f.Load(0), 0);
    EXPECT_FALSE(f.IsLoaded());
    XBMP r;
    r.SetResourceId(nullptr, 101, 0, 0);
    EXPECT_EQ(r.Load(0), 0) << "no bitmap resources here";
    XBMP named;
    named.SetResourceName(nullptr, "IDB_LOGO", 4, 2);
    EXPECT_STREQ(named.GetName(), "IDB_LOGO");
    EXPECT_EQ(named.GetIndex(), 0);
    EXPECT_EQ(named.GetCellWidth(), 4);
    EXPECT_EQ(named.Load(0), 0) << "nor named ones";

    // A file source that keeps the bundle index it had (SetFile clears it).
    XBMP kept, cleared;
    kept.SetBundleIndex(7, 0, 0, 0);
    cleared.SetBundleIndex(7, 0, 0, 0);
    kept.SetFileKeepIndex(win.c_str(), 5, 4, 0x00FF00FF);
    cleared.SetFile(win.c_str(), 5, 4, 0x00FF00FF);
    EXPECT_EQ(kept.GetIndex(), 7);
    EXPECT_EQ(cleared.GetIndex(), 0);
    EXPECT_EQ(kept.GetColorKey(), 0x00FF00FFu);
    ASSERT_EQ(kept.Load(0), 1) << "it loads from the file";
    EXPECT_EQ(kept.GetState(), XBMP_STATE_JPEG);
}

// The size check of a file source by its kind: PNG and JPEG read their headers
// only, a BMP is loaded and kept; a source of another kind passes.
TEST(XbmpLoad, CheckFileSizeByKind) {
    tdtest::TempDir dir;
    auto file = [&](const char* name, const samples::Bytes& bytes) {
        tdtest::WriteHostFile(dir.sub(name), std::string(bytes.begin(), bytes.end()));
        std::string win;
        EXPECT_TRUE(plat::ToWindowsPath(dir.sub(name), &win));
        return win;
    };
    struct Case {
        const char* name;
        samples::Bytes bytes;
        int limit, result;
        bool loadedAfter;
    } cases[] = {
        {"a.png", samples::Png(2, 8, 120, 80), 100, 0, false},
        {"b.png", samples::Png(2, 8, 120, 80), 120, 1, false},
        {"c.jpg", samples::Jpeg(120, 80), 100, 0, false},
        {"d.jpg", samples::Jpeg(120, 80), 200, 1, false},
        {"e.bmp", samples::Bmp(5, 3, 24), 1, 1, true},
        {"f.bmp", samples::Bytes(70, 0), 100, 0, false},   // no picture
        {"g.gif", samples::Bytes(10, 0), 1, 1, false},
    };
    for (const Case& c : cases) {
        XBMP img;
        img.SetFile(file(c.name, c.bytes).c_str(), 0, 0, 0);
        EXPECT_EQ(img.CheckFileSize(c.limit), c.result) << c.name;
        EXPECT_EQ(img.IsLoaded(), c.loadedAfter) << c.name;
        if (c.loadedAfter) {
            EXPECT_EQ(img.GetWidth(), 5) << c.name;
        }
    }
    XBMP none;
    EXPECT_EQ(none.CheckFileSize(1), 1) << "no file: nothing to refuse";
}

TEST(XbmpDraw, ClipsAtEveryEdgeAndNeverReadsBeforeTheImage) {
    XBMP img;
    MakeSheet(&img, 1, 1, 20, 6);
    drawtest::Surface s(30, 10, kGrey);
    // x = −10: target column 0 shows source column 10.
    ASSERT_EQ(img.Draw(&s.xdc(), -10, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(At(s, 0, 0), SheetColor(10, 0, 20, 6));
    EXPECT_EQ(At(s, 9, 5), SheetColor(19, 5, 20, 6));
    EXPECT_EQ(s.countChanged(), 10 * 6);

    // 5 pixels wider than what is left at the right edge: exactly 5 columns lost.
    drawtest::Surface t(30, 10, kGrey);
    ASSERT_EQ(img.Draw(&t.xdc(), 15, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(t.countChanged(), 15 * 6);
    EXPECT_EQ(At(t, 29, 0), SheetColor(14, 0, 20, 6));

    EXPECT_EQ(img.Draw(&t.xdc(), 0, 10, 0, 0, 0, 0, 0, 0, 0), 0) << "below the surface";
    EXPECT_EQ(img.Draw(&t.xdc(), 30, 0, 0, 0, 0, 0, 0, 0, 0), 0) << "right of the surface";

    // A negative source offset moves the target instead of reading before the row.
    drawtest::Surface u(30, 10, kGrey);
    ASSERT_EQ(img.Draw(&u.xdc(), 0, 0, 0, 0, 0, 0, 0, -3, 0), 1);
    EXPECT_EQ(At(u, 2, 0), kGreyColor);
    EXPECT_EQ(At(u, 3, 0), SheetColor(0, 0, 20, 6));

    // A size larger than the picture copies the picture only: no scaling on rows.
    drawtest::Surface v(30, 10, kGrey);
    ASSERT_EQ(img.Draw(&v.xdc(), 0, 0, 0, 0, 0, 28, 9, 0, 0), 1);
    EXPECT_EQ(v.countChanged(), 20 * 6);

    // A context without rows has nothing to draw into.
    XDC plain;
    HDC dc = CreateCompatibleDC(nullptr);
    RECT r{0, 0, 30, 10};
    plain.AttachDC(dc, &r);
    EXPECT_EQ(img.Draw(&plain, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    plain.Detach();
    DeleteDC(dc);
}

// Positions, cells and source points near the int limits are placed in 64 bits: they
// draw nothing and overflow nothing (the sanitizer build checks the latter).
TEST(XbmpDraw, PlacementNearTheIntLimits) {
    XBMP img;
    MakeSheet(&img, 1, 1, 20, 6);
    struct Case {
        const char* name;
        int call;   // 0 Draw, 1 DrawRegion, 2 DrawCellToRows
        int x, y, column, row, sx, sy;
        int result;
    } cases[] = {
        {"drawn at INT_MAX - 2", 0, INT_MAX - 2, 0, 0, 0, 0, 0, 0},
        {"drawn at INT_MIN + 1", 0, INT_MIN + 1, INT_MIN + 1, 0, 0, 0, 0, 1},
        {"a region from x INT_MIN", 1, 0, 0, 0, 0, INT_MIN, 0, 1},
        {"a region from y INT_MIN", 1, 3, 2, 0, 0, 0, INT_MIN, 1},
        {"a region from INT_MAX", 1, 0, 0, 0, 0, INT_MAX, INT_MAX, 1},
        {"a huge column", 2, 0, 0, INT_MAX / 4, 0, 0, 0, 1},
        {"a huge negative row", 2, 0, 0, 0, INT_MIN / 4, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawtest::Surface s(30, 10, kGrey);
        int r = 0;
        if (c.call == 0) r = img.Draw(&s.xdc(), c.x, c.y, c.column, c.row, 0, 0, 0, c.sx, c.sy);
        else if (c.call == 1) r = img.DrawRegion(&s.xdc(), c.x, c.y, 0, 0, 0, c.sx, c.sy);
        else r = img.DrawCellToRows(s.bits(), s.rows(), 30, 10, c.x, c.y, c.column, c.row, 0, 0, 0);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(s.countChanged(), 0);
    }

    // The same on a bitmap object, whose copies, stretches and keyed looks go through
    // the context's bitmap.
    XBMP obj;
    obj.AttachBitmap(CreateDibSection24(10, 3, nullptr), 0, 0);
    struct ObjectCase {
        const char* name;
        int call;   // 0 Draw, 1 DrawRegion, 2 DrawRegionStretchToDC
        int x, mode, width, sx;
    } objectCases[] = {
        {"stretched at INT_MAX - 2", 0, INT_MAX - 2, XBMP_DRAW_COPY, 5, 0},
        {"stretched and keyed at INT_MAX - 2", 0, INT_MAX - 2, XBMP_DRAW_KEYED, 5, 0},
        {"a keyed region at INT_MAX - 2", 1, INT_MAX - 2, XBMP_DRAW_KEYED, 0, 0},
        {"a region from INT_MIN", 1, 0, XBMP_DRAW_COPY, 0, INT_MIN},
        {"a stretched region at INT_MAX - 2", 2, INT_MAX - 2, XBMP_DRAW_COPY, 4, 1},
        {"a keyed stretched region from INT_MIN", 2, 0, XBMP_DRAW_KEYED, 4, INT_MIN},
    };
    for (const ObjectCase& c : objectCases) {
        SCOPED_TRACE(c.name);
        drawtest::Surface s(6, 3, kGrey);
        int r = 0;
        if (c.call == 0) r = obj.Draw(&s.xdc(), c.x, 0, 0, 0, c.mode, c.width, 2, 0, 0);
        else if (c.call == 1) r = obj.DrawRegion(&s.xdc(), c.x, 0, 0, 0, c.mode, c.sx, 0);
        else r = obj.DrawRegionStretchToDC(s.dc(), c.x, 0, c.width, 2, c.mode, c.sx, 0);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(s.countChanged(), 0);
    }
}

TEST(XbmpDraw, CellColumnAndRowPickTheCell) {
    // A 3 × 2 sheet of 4 × 3 cells, loaded from a PNG so that the cell size sticks.
    XBMP maker;
    MakeSheet(&maker, 3, 2, 4, 3);
    tdtest::TempDir dir;
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("sheet.png"), &win));
    ASSERT_EQ(maker.SaveAsPng(win.c_str()), 1);
    XBMP img;
    img.SetFile(win.c_str(), 4, 3, 0);
    drawtest::Surface s(8, 8, kGrey);
    ASSERT_EQ(img.DrawCell(&s.xdc(), 1, 2, 2, 1, 0, 0, 0), 1);
    EXPECT_EQ(img.GetState(), XBMP_STATE_DECODED);
    EXPECT_EQ(At(s, 1, 2), SheetColor(8, 3, 4, 3));
    EXPECT_EQ(At(s, 4, 4), SheetColor(11, 5, 4, 3));
    EXPECT_EQ(s.countChanged(), 12);

    // A cell as wide as the image makes any column the first.
    XBMP wide;
    wide.SetFile(win.c_str(), 12, 3, 0);
    drawtest::Surface t(12, 8, kGrey);
    ASSERT_EQ(wide.DrawCell(&t.xdc(), 0, 0, 3, 1, 0, 0, 0), 1);
    EXPECT_EQ(At(t, 0, 0), SheetColor(0, 3, 4, 3));

    // Into any row table, cell by cell.
    drawtest::Surface u(8, 8, kGrey);
    ASSERT_EQ(img.DrawCellToRows(u.bits(), u.rows(), 8, 8, 0, 0, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(At(u, 0, 0), SheetColor(4, 0, 4, 3));
    EXPECT_EQ(u.countChanged(), 12);
}

TEST(XbmpDraw, ColourKeyOnBgrPictures) {
    XBMP img;
    ASSERT_EQ(img.CreateBlank(4, 1), 1);
    img.SetPixel(0, 0, Rgb(0, 0, 0));
    img.SetPixel(1, 0, Rgb(200, 10, 10));
    img.SetPixel(2, 0, Rgb(0, 0, 0));
    img.SetPixel(3, 0, Rgb(1, 0, 0));
    drawtest::Surface keyed(4, 1, kGrey), copied(4, 1, kGrey);
    img.Draw(&keyed.xdc(), 0, 0, 0, 0, XBMP_DRAW_KEYED, 0, 0, 0, 0);
    img.Draw(&copied.xdc(), 0, 0, 0, 0, XBMP_DRAW_BLEND, 0, 0, 0, 0);
    const COLORREF grey = kGreyColor;
    EXPECT_EQ(At(keyed, 0, 0), grey);
    EXPECT_EQ(At(keyed, 1, 0), Rgb(200, 10, 10));
    EXPECT_EQ(At(keyed, 2, 0), grey);
    EXPECT_EQ(At(keyed, 3, 0), Rgb(1, 0, 0));
    EXPECT_EQ(At(copied, 0, 0), Rgb(0, 0, 0)) << "mode 2 copies a B, G, R picture whole";
}

TEST(XbmpDraw, ThreeAndNineSlices) {
    tdtest::TempDir dir;
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("nine.png"), &win));
    XBMP maker;
    MakeSheet(&maker, 3, 3, 4, 4);
    ASSERT_EQ(maker.SaveAsPng(win.c_str()), 1);
    XBMP img;
    img.SetFile(win.c_str(), 4, 4, 0);

    // Three slices over 20 pixels: left cell, middle from cell 1 on (copied, not
    // stretched: cells 1 and 2 are all the picture has), right cell at the end.
    drawtest::Surface s(24, 4, kGrey);
    RECT r{0, 0, 20, 4};
    ASSERT_EQ(img.DrawThreeSlice(&s.xdc(), &r, 0), 1);
    EXPECT_EQ(At(s, 0, 0), SheetColor(0, 0, 4, 4));
    EXPECT_EQ(At(s, 4, 0), SheetColor(4, 0, 4, 4));
    EXPECT_EQ(At(s, 16, 1), SheetColor(8, 1, 4, 4));
    EXPECT_EQ(At(s, 19, 3), SheetColor(11, 3, 4, 4));
    EXPECT_EQ(At(s, 20, 0), kGreyColor);

    // Exactly two cells wide: the middle gets width 0, drawn as one cell, and the
    // right cell lands on it.
    drawtest::Surface t(12, 4, kGrey);
    RECT two{0, 0, 8, 4};
    ASSERT_EQ(img.DrawThreeSlice(&t.xdc(), &two, 0), 1);
    EXPECT_EQ(At(t, 4, 0), SheetColor(8, 0, 4, 4));
    EXPECT_EQ(At(t, 8, 0), kGreyColor);
    EXPECT_EQ(img.DrawThreeSlice(&t.xdc(), nullptr, 0), 0);

    // Rectangles that reach the int limits: the pieces are placed in 64 bits, so the
    // right cell stands at the rectangle's right edge and nothing overflows.
    const struct {
        const char* name;
        RECT r;
        int changed;
        int rightCellAt;   // -1: not on the surface
    } limits[] = {
        {"from INT_MIN", {INT_MIN, 0, 20, 4}, 4 * 4, 16},
        {"the whole range", {INT_MIN, 0, INT_MAX, 4}, 0, -1},
        {"taller than the int range", {INT_MIN, INT_MIN, 12, INT_MAX}, 0, -1},
        {"up to INT_MAX: the left cell and the middle's two cells", {0, 0, INT_MAX, INT_MAX}, 3 * 4 * 4, -1},
        {"right edge left of INT_MIN + 8", {INT_MIN, 0, INT_MIN + 3, 4}, 0, -1},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.name);
        drawtest::Surface u(24, 4, kGrey);
        ASSERT_EQ(img.DrawThreeSlice(&u.xdc(), &c.r, 0), 1);
        EXPECT_EQ(u.countChanged(), c.changed);
        if (c.rightCellAt < 0) continue;
        EXPECT_EQ(At(u, c.rightCellAt, 0), SheetColor(8, 0, 4, 4));
        EXPECT_EQ(At(u, c.rightCellAt + 3, 3), SheetColor(11, 3, 4, 4));
    }

    // The same for nine slices: the far corner stands at the rectangle's corner, the
    // middle pieces copy what the picture has from where they reach the surface.
    const struct {
        const char* name;
        RECT r;
        int changed;
        POINT at;                  // where a probed pixel lies
        COLORREF color;            // and what it shows
    } nineLimits[] = {
        {"from INT_MIN both ways: the far corner only", {INT_MIN, INT_MIN, 20, 20}, 4 * 4, {16, 16},
         SheetColor(8, 8, 4, 4)},
        {"up to INT_MAX from just outside: the middle's last cell", {-8, -8, INT_MAX, INT_MAX}, 4 * 4, {0, 0},
         SheetColor(8, 8, 4, 4)},
        {"the whole range", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, {0, 0}, kGreyColor},
    };
    for (const auto& c : nineLimits) {
        SCOPED_TRACE(c.name);
        drawtest::Surface u(24, 24, kGrey);
        ASSERT_EQ(img.DrawNineSlice(&u.xdc(), &c.r, 0), 1);
        EXPECT_EQ(u.countChanged(), c.changed);
        EXPECT_EQ(At(u, c.at.x, c.at.y), c.color);
    }

    // Nine slices two cells wide: the middle column at the cell width, the right
    // column one cell beyond the rectangle.
    drawtest::Surface n(16, 16, kGrey);
    RECT sq{0, 0, 8, 8};
    ASSERT_EQ(img.DrawNineSlice(&n.xdc(), &sq, 0), 1);
    EXPECT_EQ(At(n, 0, 0), SheetColor(0, 0, 4, 4));
    EXPECT_EQ(At(n, 4, 4), SheetColor(4, 4, 4, 4));
    EXPECT_EQ(At(n, 8, 8), SheetColor(8, 8, 4, 4));
    EXPECT_EQ(At(n, 11, 0), SheetColor(11, 0, 4, 4));
    // Narrower than two cells: no middle, the right column pulled in over the left.
    drawtest::Surface m(16, 16, kGrey);
    img.DrawNineSliceAt(&m.xdc(), 0, 0, 6, 6, 0);
    EXPECT_EQ(At(m, 0, 0), SheetColor(0, 0, 4, 4));
    EXPECT_EQ(At(m, 2, 0), SheetColor(8, 0, 4, 4)) << "right column at 4 + (6 - 8)";
    EXPECT_EQ(At(m, 6, 0), kGreyColor);
}

TEST(XbmpMade, CaptureDrawsBackTheRightWayUp) {
    XBMP sheet;
    MakeSheet(&sheet, 2, 2, 3, 3);
    drawtest::Surface s(10, 10, kGrey);
    sheet.Draw(&s.xdc(), 2, 1, 0, 0, 0, 0, 0, 0, 0);
    XBMP cap;
    ASSERT_EQ(cap.CaptureFromXdc(&s.xdc(), 2, 1, 8, 7), 1);
    EXPECT_EQ(cap.GetWidth(), 6);
    EXPECT_EQ(cap.CaptureFromXdc(&s.xdc(), 5, 5, 5, 9), 0) << "an empty rectangle";
    drawtest::Surface t(10, 10, kGrey);
    ASSERT_EQ(cap.Draw(&t.xdc(), 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(At(t, x, y), SheetColor(x, y, 3, 3)) << x << "," << y;

    uint8_t rgb[3];
    EXPECT_EQ(cap.GetPixel(6, 0, rgb), 0);
    EXPECT_EQ(cap.SetPixel(0, 6, 0), 0);
    ASSERT_EQ(cap.GetPixel(4, 1, rgb), 1);
    EXPECT_EQ(Rgb(rgb[0], rgb[1], rgb[2]), SheetColor(4, 1, 3, 3));

    // Saved and read back as PNG and BMP.
    tdtest::TempDir dir;
    std::string png, bmp;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("c.png"), &png));
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("c.bmp"), &bmp));
    ASSERT_EQ(cap.SaveAsPng(png.c_str()), 1);
    ASSERT_EQ(cap.SaveAsBmp(bmp.c_str()), 1);
    XBMP a, b;
    a.SetFile(png.c_str(), 0, 0, 0);
    b.SetFile(bmp.c_str(), 0, 0, 0);
    drawtest::Surface pa(6, 6, kGrey), pb(6, 6, kGrey);
    a.Draw(&pa.xdc(), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    b.Draw(&pb.xdc(), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            ASSERT_EQ(At(pa, x, y), SheetColor(x, y, 3, 3));
            ASSERT_EQ(At(pb, x, y), SheetColor(x, y, 3, 3));
        }
    std::string rows;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("rows.png"), &rows));
    EXPECT_EQ(SaveRowsAsPng(rows.c_str(), t.rows(), 0, 0, 6, 6), 1);

    // The whole surface, and a copy into a made picture clipped to both.
    XBMP whole;
    ASSERT_EQ(whole.CaptureXdc(&s.xdc()), 1);
    EXPECT_EQ(whole.GetWidth(), 10);
    EXPECT_EQ(whole.GetHeight(), 10);
    ASSERT_EQ(whole.GetPixel(2, 1, rgb), 1);
    EXPECT_EQ(Rgb(rgb[0], rgb[1], rgb[2]), SheetColor(0, 0, 3, 3));
    EXPECT_EQ(whole.CaptureXdc(nullptr), 0);
    XBMP into;
    ASSERT_EQ(into.CreateBlank(4, 4), 1);
    ASSERT_EQ(into.CopyFromXdc(&s.xdc(), -3, 1, 50, 3), 1);
    ASSERT_EQ(into.GetPixel(2, 1, rgb), 1);
    EXPECT_EQ(Rgb(rgb[0], rgb[1], rgb[2]), SheetColor(0, 0, 3, 3)) << "same place, no offset";
    ASSERT_EQ(into.GetPixel(2, 0, rgb), 1);
    EXPECT_EQ(Rgb(rgb[0], rgb[1], rgb[2]), 0u) << "row 0 was outside the rectangle";
    ASSERT_EQ(into.GetPixel(0, 3, rgb), 1);
    EXPECT_EQ(Rgb(rgb[0], rgb[1], rgb[2]), 0u) << "row 3 too";
    XBMP notMade;
    EXPECT_EQ(notMade.CopyFromXdc(&s.xdc(), 0, 0, 2, 2), 0) << "nothing to copy into";
}

// 16-bit pictures between 5-5-5 and 5-6-5 (red and green move one bit), and a picture
// turned upside down through its row table once it is loaded.
TEST(XbmpMade, SixteenBitConversionsAndTheFlip) {
    const samples::Bytes bmp = samples::Bmp(2, 2, 16);
    XBMP img;
    ASSERT_EQ(img.LoadFromMemory(bmp.data(), bmp.size(), 4), 0) << "only PNG and JPEG from memory";
    tdtest::TempDir dir;
    tdtest::WriteHostFile(dir.sub("s.bmp"), std::string(bmp.begin(), bmp.end()));
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("s.bmp"), &win));
    img.SetFile(win.c_str(), 0, 0, 0);
    ASSERT_EQ(img.Load(0), 1);
    ASSERT_EQ(img.Image().bitsPerPixel, 16);
    uint8_t* first = GetImageRowTable(&img.Image())[0];
    const uint16_t before = static_cast<uint16_t>(first[0] | first[1] << 8);
    img.Convert555To565();
    const uint16_t wide = static_cast<uint16_t>(first[0] | first[1] << 8);
    EXPECT_EQ(wide, static_cast<uint16_t>(((before & 0x7FE0) << 1) | (before & 0x1F)));
    img.Convert565To555();
    EXPECT_EQ(static_cast<uint16_t>(first[0] | first[1] << 8), before & 0x7FFF) << "and back";

    XBMP made;
    made.FlipIfLoaded();   // nothing loaded: nothing happens
    ASSERT_EQ(made.CreateBlank(1, 2), 1);
    made.SetPixel(0, 0, Rgb(1, 2, 3));
    made.SetPixel(0, 1, Rgb(4, 5, 6));
    made.Convert555To565();   // not 16 bits: unchanged
    made.FlipIfLoaded();
    uint8_t rgb[3];
    ASSERT_EQ(made.GetPixel(0, 0, rgb), 1);
    EXPECT_EQ(Rgb(rgb[0], rgb[1], rgb[2]), Rgb(4, 5, 6)) << "upside down";
    EXPECT_EQ(made.Image().reversed, 1);
}

// Drawing into any row table: a clipped rectangle from a source point, and a cell.
TEST(XbmpDraw, IntoRowsOfAnyTarget) {
    XBMP sheet;
    MakeSheet(&sheet, 2, 1, 3, 3);
    drawtest::Surface s(8, 8, kGrey);
    ASSERT_EQ(sheet.DrawToRows(s.bits(), s.rows(), 8, 8, 1, 2, 3, 4, 0, 4, 0), 1);
    EXPECT_EQ(At(s, 1, 2), SheetColor(4, 0, 3, 3));
    EXPECT_EQ(At(s, 2, 3), SheetColor(5, 1, 3, 3));
    EXPECT_EQ(s.countChanged(), 4) << "right and bottom are exclusive";
    EXPECT_EQ(sheet.DrawToRows(s.bits(), s.rows(), 8, 8, 8, 0, 10, 2, 0, 0, 0), 0) << "right of the target";
    XBMP bitmap;
    bitmap.AttachBitmap(CreateDibSection24(2, 2, nullptr), 0, 0);
    EXPECT_EQ(bitmap.DrawToRows(s.bits(), s.rows(), 8, 8, 0, 0, 2, 2, 0, 0, 0), 0) << "rows only";
}

TEST(XbmpDraw, GreyAlphaAndBitmapObjects) {
    const samples::Bytes png = samples::Png(6, 8, 4, 2);
    XBMP img;
    ASSERT_EQ(img.LoadFromMemory(png.data(), png.size(), 2), 1);
    drawtest::Surface s(4, 2, kGrey);
    ASSERT_EQ(img.DrawGreyAlpha(&s.xdc(), 0, 0, 0, 0, 0, 0, 0, 300), 1);
    EXPECT_EQ(s.countChanged(), 0) << "no alpha above the threshold";
    ASSERT_EQ(img.DrawGreyAlpha(&s.xdc(), 0, 0, 0, 0, 0, 0, 0, 0), 1);
    const int a = samples::A(0, 0);
    const int grey = (77 * samples::R(0, 0) + 150 * samples::G(0, 0) + 29 * samples::B(0, 0)) >> 8;
    const int want = kGrey.r + (((grey - kGrey.r) * a) >> 8);
    EXPECT_EQ(At(s, 0, 0), Rgb(want, want, want));

    // A bitmap object: copies and keyed copies through the context's bitmap.
    uint8_t* bits = nullptr;
    HBITMAP bmp = CreateDibSection24(2, 1, &bits);
    bmp->rows[0][0] = 0; bmp->rows[0][1] = 0; bmp->rows[0][2] = 0;  // black: the key
    bmp->rows[0][3] = 9; bmp->rows[0][4] = 8; bmp->rows[0][5] = 7;
    XBMP obj;
    obj.AttachBitmap(bmp, 0, 0);
    EXPECT_EQ(obj.GetState(), XBMP_STATE_BITMAP);
    EXPECT_EQ(obj.GetFrameCount(), 1);
    drawtest::Surface t(4, 1, kGrey);
    ASSERT_EQ(obj.Draw(&t.xdc(), 0, 0, 0, 0, XBMP_DRAW_KEYED, 0, 0, 0, 0), 1);
    EXPECT_EQ(At(t, 0, 0), kGreyColor);
    EXPECT_EQ(At(t, 1, 0), Rgb(7, 8, 9));
    ASSERT_EQ(obj.Draw(&t.xdc(), 2, 0, 0, 0, XBMP_DRAW_COPY, 0, 0, 0, 0), 1);
    EXPECT_EQ(At(t, 2, 0), Rgb(0, 0, 0));
    // The region at (1, 0) against the plain context, cut to what the picture has.
    ASSERT_EQ(obj.DrawRegionToDC(t.dc(), 3, 0, 5, 0, XBMP_DRAW_COPY, 1, 0), 1);
    EXPECT_EQ(At(t, 3, 0), Rgb(7, 8, 9));
    EXPECT_EQ(img.DrawToDC(t.dc(), 0, 0, 0, 0, 0, 0, 0), 0) << "rows are drawn through a context's rows";
    // Stretched: mode 0 takes the whole picture into the rectangle (never smaller than
    // what the picture has right of and below the point); the keyed modes copy the
    // region from the point at its own size.
    drawtest::Surface st(6, 2, kGrey);
    ASSERT_EQ(obj.DrawRegionStretchToDC(st.dc(), 0, 0, 4, 2, XBMP_DRAW_COPY, 1, 0), 1);
    EXPECT_EQ(At(st, 1, 1), Rgb(0, 0, 0));
    EXPECT_EQ(At(st, 2, 0), Rgb(7, 8, 9));
    EXPECT_EQ(At(st, 3, 1), Rgb(7, 8, 9));
    EXPECT_EQ(At(st, 4, 0), kGreyColor);
    drawtest::Surface sk(6, 2, kGrey);
    ASSERT_EQ(obj.DrawRegionStretchToDC(sk.dc(), 0, 0, 4, 2, XBMP_DRAW_KEYED, 1, 0), 1);
    EXPECT_EQ(At(sk, 0, 0), Rgb(7, 8, 9));
    EXPECT_EQ(sk.countChanged(), 1);
    drawtest::Surface sd(6, 2, kGrey);
    ASSERT_EQ(obj.DrawRegionStretchToDC(sd.dc(), 1, 1, 0, 0, XBMP_DRAW_COPY, 0, 0), 1);
    EXPECT_EQ(sd.countChanged(), 2) << "no size: the picture's";
    EXPECT_EQ(At(sd, 2, 1), Rgb(7, 8, 9));
    EXPECT_EQ(img.DrawRegionStretchToDC(sd.dc(), 0, 0, 0, 0, 0, 0, 0), 0) << "rows images: none";
    // The half blend halves each byte before the sum, the grey look takes
    // (green + red) / 2: odd bytes tell both from other roundings.
    bmp->rows[0][3] = 255; bmp->rows[0][4] = 3; bmp->rows[0][5] = 201;   // B, G, R
    for (int mode : {XBMP_DRAW_BLEND, XBMP_DRAW_GREY}) {
        drawtest::Surface h(1, 1, kGrey);
        uint8_t* p = h.rows()[0];
        p[0] = 255; p[1] = 51; p[2] = 101;
        ASSERT_EQ(obj.DrawRegion(&h.xdc(), 0, 0, 1, 1, mode, 1, 0), 1);
        EXPECT_EQ(At(h, 0, 0), mode == XBMP_DRAW_BLEND ? Rgb(150, 26, 254) : Rgb(102, 102, 102)) << mode;
    }
    // The keyed looks read three bytes a pixel: a bitmap of another depth draws
    // nothing rather than reading past its rows.
    HBITMAP eight = CreateDibSectionBits(4, 1, 8, nullptr);
    XBMP other;
    other.AttachBitmap(eight, 0, 0);
    drawtest::Surface u(4, 1, kGrey);
    for (int mode : {XBMP_DRAW_COPY, XBMP_DRAW_KEYED, XBMP_DRAW_BLEND, XBMP_DRAW_GREY})
        EXPECT_EQ(other.Draw(&u.xdc(), 0, 0, 0, 0, mode, 0, 0, 0, 0), 0) << mode;
    EXPECT_EQ(u.countChanged(), 0);

    // A region of a row image: the whole picture by default, from the given point.
    drawtest::Surface r(4, 2, kGrey);
    ASSERT_EQ(img.DrawRegion(&r.xdc(), 0, 0, 0, 0, XBMP_DRAW_COPY, 2, 1), 1);
    EXPECT_NE(At(r, 1, 0), kGreyColor);
    EXPECT_EQ(At(r, 2, 0), kGreyColor);
    EXPECT_EQ(At(r, 0, 1), kGreyColor);
}

