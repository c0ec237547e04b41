#pragma once
// Shared pieces of the drawing tests: a small surface bound to an XDC, pixel access,
// and the comparison with the golden images kept in the tree.
#include <cstdint>
#include <string>

#include "skin/gdi.h"
#include "skin/xdc.h"
#include "tests/support/golden.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

namespace drawtest {

struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A 24-bit bottom-up surface filled with one colour and bound to an XDC.
class Surface {
public:
    Surface(int width, int height, Pixel background = {255, 255, 255});
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    XDC& xdc() { return xdc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const;
    void fill(Pixel p);
    // Pixels that differ from the background; and their bounding box (empty when none).
    int countChanged() const;
    RECT changedBox() const;
    bool changedOutside(const RECT& r) const;
    Pixel background() const { return background_; }
    // RGB rows top-down, as a PNG holds them.
    std::string rgbRows() const;
    // The DIB behind it: its bits (bottom-up), its row table (top-down) and its DC.
    uint8_t* bits() const { return bits_; }
    uint8_t** rows() const { return bmp_->rows.data(); }
    HDC dc() const { return dc_; }

private:
    int width_, height_;
    Pixel background_;
    uint8_t* bits_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HDC dc_ = nullptr;
    XDC xdc_;
};

using tdtest::ReadPng;
using tdtest::WritePng;

// Compares the surface with tests/golden/skin/<name>.png (tests/support/golden.h):
// every channel within `tolerance`, at most `outliers` pixels beyond it. Returns an
// empty text on a match, else why not.
std::string CompareWithGolden(const Surface& s, const std::string& name, int tolerance, int outliers);

// Where tests leave images for a person to look at (tests/support/output_dir.h).
std::string OutputPath(const std::string& file);

// A program home folder in a temporary folder holding USER\FONT\font.dat (our
// NanumGothic); the home directory points at it for the test's life.
class FontHome {
public:
    explicit FontHome(bool withFont = true);
    ~FontHome();
    // The folder in the program's own (Windows) form.
    const std::string& windowsPath() const { return winPath_; }
    const tdtest::TempDir& dir() const { return dir_; }

private:
    tdtest::TempDir dir_;
    std::string winPath_;
};

}  // namespace drawtest
