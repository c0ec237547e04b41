/*
 * Gives drawing tests a bitmap in memory to paint on and read back, and a temporary program home
 * for fonts. A Surface ties a DIB, a DC and an XDC together; its change queries compare pixels
 * with the background given at construction, and its RGB rows feed the golden comparison. FontHome
 * resets the fonts and redirects the program's directories, then undoes both when it ends.
 */
#include "tests/skin/draw_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/folders.h"
#include "platform/paths.h"
#include "skin/font_engine.h"
#include "tests/support/output_dir.h"

namespace drawtest {

Surface::Surface(int width, int height, Pixel background) : width_(width), height_(height), background_(background) {
    bmp_ = CreateDibSection24(width, height, &bits_);
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bmp_);
    fill(background);
    xdc_.AttachDib(dc_, bits_, bmp_->rows.data(), width, height);
}

// Takes things down in reverse: the XDC lets go of the DC and bits first, and the bitmap goes
// after the DC it was selected into.
Surface::~Surface() {
    xdc_.Detach();
    DeleteDC(dc_);
    DeleteObject(bmp_);
}

// Leaves background_ alone, so after filling with another colour every pixel counts as changed.
// Bytes are stored blue, green, red.
void Surface::fill(Pixel p) {
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = bmp_->rows[y];
        for (int x = 0; x < width_; ++x) {
            row[3 * x] = p.b;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.r;
        }
    }
}

// Coordinates are not checked; callers must stay within the surface.
Pixel Surface::at(int x, int y) const {
    const uint8_t* px = bmp_->rows[y] + 3 * x;
    return Pixel{px[2], px[1], px[0]};
}

int Surface::countChanged() const {
    int n = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) n += !(at(x, y) == background_);
    return n;
}

RECT Surface::changedBox() const {
    // Starts inside out, so the first changed pixel sets all four sides and a right side still at
    // -1 means none was found. A lone pixel at (3, 2) gives {3, 2, 4, 3}.
    RECT box{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            if (at(x, y) == background_) continue;
            if (x < box.left) box.left = x;
            if (y < box.top) box.top = y;
            if (x > box.right) box.right = x;
            if (y > box.bottom) box.bottom = y;
        }
    if (box.right < 0) return RECT{0, 0, 0, 0};
    return RECT{box.left, box.top, box.right + 1, box.bottom + 1};  // exclusive edges
}

bool Surface::changedOutside(const RECT& r) const {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside && !(at(x, y) == background_)) return true;
        }
    return false;
}

std::string Surface::rgbRows() const {
    std::string out;
    out.reserve(static_cast<size_t>(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            Pixel p = at(x, y);
            out.push_back(static_cast<char>(p.r));
            out.push_back(static_cast<char>(p.g));
            out.push_back(static_cast<char>(p.b));
        }
    return out;
}

std::string OutputPath(const std::string& file) { return tdtest::OutputPath(file); }

std::string CompareWithGolden(const Surface& s, const std::string& name, int tolerance, int outliers) {
    return tdtest::CompareWithGolden(tdtest::Picture{s.width(), s.height(), s.rgbRows()}, "skin/" + name,
                                     tdtest::GoldenTolerance{tolerance, outliers});
}

// The fonts are read once and kept: each home starts and ends without any.
FontHome::FontHome(bool withFont) {
    ResetFontsForTesting();
    tdtest::MakeHostDirs(dir_.sub("USER/FONT"));
    tdtest::MakeHostDirs(dir_.sub("IMAGE"));
    // Without the font the folder still exists but stays empty.
    if (withFont) tdtest::WriteHostFile(dir_.sub("USER/FONT/font.dat"), tdtest::ReadHostFile(TD_TEST_FONT));
    plat::ToWindowsPath(dir_.path(), &winPath_);
    SetHomeDirectory(winPath_.c_str());
    SetResourceDirectory(winPath_.c_str());
    SetImageFolder("\\IMAGE");
}

FontHome::~FontHome() {
    // Fonts are dropped here as well, so the next test cannot reuse ones loaded from this folder.
    ResetFontsForTesting();
    ClearProgramDirectories();
}

}  // namespace drawtest
