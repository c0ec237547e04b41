#include "tests/skin/draw_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "base/folders.h"
#include "platform/paths.h"

namespace drawtest {

Surface::Surface(int width, int height, Pixel background) : width_(width), height_(height), background_(background) {
    bmp_ = CreateDibSection24(width, height, &bits_);
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bmp_);
    fill(background);
    xdc_.AttachDib(dc_, bits_, bmp_->rows.data(), width, height);
}

Surface::~Surface() {
    xdc_.Detach();
    DeleteDC(dc_);
    DeleteObject(bmp_);
}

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

bool WritePng(const std::string& hostPath, int width, int height, const std::string& rgbRows) {
    FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(rgbRows.data() + static_cast<size_t>(y) * width * 3));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

bool ReadPng(const std::string& hostPath, int* width, int* height, std::string* rgbRows) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, hostPath.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgbRows->assign(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, &(*rgbRows)[0], 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

std::string OutputPath(const std::string& file) { return std::string(TD_TEST_OUTPUT_DIR) + "/" + file; }

std::string CompareWithGolden(const Surface& s, const std::string& name, int tolerance, int outliers) {
    const std::string drawn = s.rgbRows();
    WritePng(OutputPath("golden-" + name + ".png"), s.width(), s.height(), drawn);
    const std::string golden = std::string(TD_TEST_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("TD_UPDATE_GOLDEN");
    if (update && std::strcmp(update, "1") == 0) {
        if (!WritePng(golden, s.width(), s.height(), drawn)) return "cannot write " + golden;
        return "";
    }
    int w = 0, h = 0;
    std::string expected;
    if (!ReadPng(golden, &w, &h, &expected)) return "no golden image " + golden;
    if (w != s.width() || h != s.height()) return "golden image has another size";
    // Pixels with any channel beyond the tolerance.
    int beyond = 0, worst = 0, firstX = -1, firstY = -1;
    for (size_t px = 0; px < drawn.size() / 3; ++px) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) {
            int dc = std::abs(static_cast<unsigned char>(drawn[3 * px + c]) -
                              static_cast<unsigned char>(expected[3 * px + c]));
            if (dc > d) d = dc;
        }
        if (d > worst) worst = d;
        if (d <= tolerance) continue;
        if (firstX < 0) {
            firstX = static_cast<int>(px % w);
            firstY = static_cast<int>(px / w);
        }
        ++beyond;
    }
    if (beyond <= outliers) return "";
    std::ostringstream why;
    why << name << ": " << beyond << " pixels beyond " << tolerance << " (worst " << worst << ", first at "
        << firstX << "," << firstY << "); see " << OutputPath("golden-" + name + ".png");
    return why.str();
}

FontHome::FontHome(bool withFont) {
    tdtest::MakeHostDirs(dir_.sub("USER/FONT"));
    tdtest::MakeHostDirs(dir_.sub("IMAGE"));
    if (withFont) tdtest::WriteHostFile(dir_.sub("USER/FONT/font.dat"), tdtest::ReadHostFile(TD_TEST_FONT));
    plat::ToWindowsPath(dir_.path(), &winPath_);
    SetHomeDirectory(winPath_.c_str());
    SetResourceDirectory(winPath_.c_str());
    SetImageFolder("\\IMAGE");
}

FontHome::~FontHome() { ClearProgramDirectories(); }

}  // namespace drawtest
