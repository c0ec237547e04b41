/*
 * Keeps a device-independent bitmap as raw bytes: a 40-byte header, the palette, then the rows,
 * usually in one block. A map can create that block, read it from a BMP stream, borrow it, or pair
 * a header of its own with the pixels of a DIB section. Each of these first empties the map
 * through Destroy, and the ownership flag decides whether the header block is freed there. Drawing
 * wraps the pixels in a temporary 24-bit bitmap and leaves the copying to the context functions.
 * Saving writes the same bytes back behind a file header.
 */
#include "skin/pixel_map.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "base/byte_order.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "skin/dib_pixels.h"
#include "skin/ximage.h"

namespace {

// Sizes are signed in the header. A height below zero is how the format marks top-down rows;
// AttachBitmapInfo counts such a map as having no pixel bytes, and LoadBmpStream refuses it.
int32_t HeaderWidth(const uint8_t* h) { return static_cast<int32_t>(ReadLe32(h + 4)); }
int32_t HeaderHeight(const uint8_t* h) { return static_cast<int32_t>(ReadLe32(h + 8)); }
int HeaderBits(const uint8_t* h) { return ReadLe16(h + 14); }

// Clearing first leaves the compression field 0, which means uncompressed, and the colours-used
// field 0, which GetDibColorCount reads as a full palette.
void FillHeader(uint8_t* h, int width, int height, int bits, uint32_t imageSize) {
    std::memset(h, 0, 40);
    WriteLe32(h, 40);
    WriteLe32(h + 4, static_cast<uint32_t>(width));
    WriteLe32(h + 8, static_cast<uint32_t>(height));
    WriteLe16(h + 12, 1);
    WriteLe16(h + 14, static_cast<uint16_t>(bits));
    WriteLe32(h + 20, imageSize);
}

// Files this large are not pictures of this program.
constexpr uint32_t kMaxBmpBytes = 256u * 1024 * 1024;

// Counts the pixels Blit555Keyed looks at, the skipped key-coloured ones included.
uint64_t g_keyedVisits = 0;

}  // namespace

int PixelMap::CalcRowLen(int width, int bitsPerPixel) { return CalcRowBytes(width, bitsPerPixel); }

// A count of 0 stands for the full table and a larger count is cut to it. At 8 bits, 0 gives 256,
// 16 gives 16 and 300 gives 256; depths above 8 have no palette.
int PixelMap::GetDibColorCount(uint32_t usedColors, int bitsPerPixel) {
    if (bitsPerPixel > 8 || bitsPerPixel <= 0) return 0;
    uint32_t full = 1u << bitsPerPixel;
    if (usedColors != 0) return static_cast<int>(usedColors < full ? usedColors : full);
    return static_cast<int>(full);
}

int PixelMap::GetDibPaletteSize(const uint8_t* header) {
    if (!header) return 0;
    return GetDibColorCount(ReadLe32(header + 32), HeaderBits(header));
}

// Only the header is filled in; palette and pixels are left unset for the caller, who frees the
// block with delete[]. At 8 bits 40 + 1024 bytes come before the pixels, at 24 bits just 40.
uint8_t* PixelMap::NewBitmapInfo(int width, int height, int bitsPerPixel) {
    int rowLen = CalcRowLen(width, bitsPerPixel);
    if (rowLen <= 0 || height <= 0) return nullptr;
    int colours = GetDibColorCount(0, bitsPerPixel);
    size_t image = static_cast<size_t>(rowLen) * height;
    uint8_t* block = new (std::nothrow) uint8_t[40 + 4 * colours + image];
    if (!block) return nullptr;
    FillHeader(block, width, height, bitsPerPixel, static_cast<uint32_t>(image));
    return block;
}

// Spreads the entries evenly from black to white: 16 entries go up in steps of 17, two are 0 and
// 255. A single entry is made black, which avoids dividing by zero, and depths without a palette
// write nothing.
void PixelMap::SetGreyPalette(uint8_t* header) {
    int n = GetDibPaletteSize(header);
    uint8_t* entry = header + 40;
    for (int i = 0; i < n; ++i, entry += 4) {
        uint8_t grey = n > 1 ? static_cast<uint8_t>(i * 255 / (n - 1)) : 0;
        entry[0] = entry[1] = entry[2] = grey;
        entry[3] = 0;
    }
}

void PixelMap::Destroy() {
    // For a DIB section this block holds header and palette only; the pixels belong to the bitmap
    // that CreateDibSection returned, and its holder deletes that.
    if (owns_) delete[] header_;
    header_ = nullptr;
    pixels_ = nullptr;
    owns_ = 0;
    imageSize_ = 0;
    fullSize_ = 0;
}

// A size of 0 becomes 1, while a negative one, or a failed allocation, leaves the map empty. A
// fill of 256 or more means no fill, and the new pixels then hold whatever the memory held.
void PixelMap::Create(int width, int height, int bitsPerPixel, unsigned fill) {
    Destroy();
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    uint8_t* block = NewBitmapInfo(width, height, bitsPerPixel);
    if (!block) return;
    bitsPerPixel_ = bitsPerPixel;
    // Must come before the palette and fill steps, which use the header, pixel pointer and image
    // size it sets.
    AttachBitmapInfo(block);
    owns_ = 1;
    SetGreyPalette(header_);
    if (fill < 256) std::memset(pixels_, static_cast<int>(fill), imageSize_);
}

HBITMAP PixelMap::CreateDibSectionRaw(HDC, int width, int height, int bitsPerPixel) {
    uint8_t* bits = nullptr;
    HBITMAP bmp = CreateDibSectionBits(width, height, bitsPerPixel, &bits);
    if (!bmp) return nullptr;
    // Header and room for the palette; the pixels stay in the section.
    const int colours = GetDibColorCount(0, bitsPerPixel);
    uint8_t* header = new (std::nothrow) uint8_t[40 + 4 * static_cast<size_t>(colours)];
    if (!header) {
        // Without a header the map could not describe the section, so the bitmap goes too and the
        // map stays as it was.
        DeleteObject(bmp);
        return nullptr;
    }
    std::memset(header, 0, 40 + 4 * static_cast<size_t>(colours));
    imageSize_ = static_cast<size_t>(CalcRowLen(width, bitsPerPixel)) * height;
    FillHeader(header, width, height, bitsPerPixel, static_cast<uint32_t>(imageSize_));
    header_ = header;
    pixels_ = bits;
    bitsPerPixel_ = bitsPerPixel;
    // Header and pixels are not one block here, so there is no combined size to record.
    fullSize_ = 0;
    return bmp;
}

// The returned bitmap is the caller's to delete. The map draws from and writes to that bitmap's
// own memory, so the bitmap has to outlive any use of the map.
HBITMAP PixelMap::CreateDibSection(HDC dc, int width, int height, int bitsPerPixel, unsigned fill) {
    Destroy();
    HBITMAP bmp = CreateDibSectionRaw(dc, width ? width : 1, height ? height : 1, bitsPerPixel);
    if (!bmp) return nullptr;
    owns_ = 1;
    SetGreyPalette(header_);
    if (fill < 256) std::memset(pixels_, static_cast<int>(fill), imageSize_);
    return bmp;
}

// Borrows the block: the caller keeps it alive and frees it. It must not be the block this map
// already owns, since Destroy frees that one first.
void PixelMap::Attach(uint8_t* block) {
    Destroy();
    AttachBitmapInfo(block);
    owns_ = 0;
}

// Replaces the pointers without freeing anything and leaves the ownership flag alone, so callers
// run Destroy before it and set the flag after it. A null block changes nothing.
void PixelMap::AttachBitmapInfo(uint8_t* block) {
    if (!block) return;
    header_ = block;
    bitsPerPixel_ = HeaderBits(block);
    int height = HeaderHeight(block);
    imageSize_ = static_cast<size_t>(CalcRowLen(HeaderWidth(block), bitsPerPixel_)) *
                 static_cast<size_t>(height > 0 ? height : 0);
    // The rows are counted from the header's sizes, not from its image-size field,
    // which BI_RGB files may leave 0.
    fullSize_ = imageSize_ + GetDibHeaderSize(block);
    pixels_ = GetDibPixels(block);
}

void PixelMap::Clear(unsigned value) {
    // Sets bytes, not pixels, row padding included: in a 16-bit map 0x7F makes each pixel 0x7F7F.
    // Only the low 8 bits count, so 0x1FF fills with 0xFF.
    if (pixels_) std::memset(pixels_, static_cast<int>(value & 0xFF), imageSize_);
}

int PixelMap::Width() const { return header_ ? HeaderWidth(header_) : 0; }
int PixelMap::Height() const { return header_ ? HeaderHeight(header_) : 0; }

// Without a source rectangle the whole map is drawn. Without a target the block lands at its own
// left and top, at its own size.
int PixelMap::Draw(HDC dc, const RECT* dst, const RECT* src) {
    const RECT s = src ? *src : RECT{0, 0, Width(), Height()};
    const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
    if (!dst) return drawArea(dc, s.left, s.top, sw, sh, s);
    return drawArea(dc, dst->left, dst->top, int64_t{dst->right} - dst->left, int64_t{dst->bottom} - dst->top, s);
}

// The source block at (x, y) into a dw × dh block of the context: copied when the
// sizes agree, else stretched. Places and sizes in 64 bits.
int PixelMap::drawArea(HDC dc, int64_t x, int64_t y, int64_t dw, int64_t dh, const RECT& s) {
    if (!header_ || !pixels_ || !dc) return 0;
    const int bits = bitsPerPixel_;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return 0;
    const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
    // What a drawing reports: the rows of the source asked for.
    const int rows = static_cast<int>(std::min<int64_t>(sh, INT_MAX));
    // A 24-bit map lends its rows to a bitmap record for the copy (nothing allocated
    // but the table); any other depth is copied through a 24-bit picture of itself,
    // its palette or its 5-5-5 and 8-8-8 channels read out.
    GdiBitmap view;
    view.kind = kGdiBitmap;
    view.stock = false;
    view.width = w;
    view.height = h;
    std::vector<uint8_t> converted;
    if (bits == 24) {
        view.stride = Stride();
        view.bits = pixels_;
    } else {
        view.stride = CalcRowLen(w, 24);
        // The whole map is converted on each draw, however small the source block is, so drawing
        // other depths costs more than drawing 24 bits.
        converted.resize(static_cast<size_t>(view.stride) * h);
        view.bits = converted.data();
        const DibPixelLayout layout = MakeDibPixelLayout(bits, header_ + 40, GetDibPaletteSize(header_), false);
        const size_t stride = static_cast<size_t>(Stride());
        for (int yy = 0; yy < h; ++yy) {
            const uint8_t* in = pixels_ + stride * yy;
            uint8_t* out = view.bits + static_cast<size_t>(view.stride) * yy;
            for (int xx = 0; xx < w; ++xx) {
                const uint32_t c = ReadDibPixel(layout, in, xx);
                // The low byte goes first: 0x00112233 is stored as 33, 22, 11, the B, G, R order
                // of a 24-bit bitmap.
                out[3 * xx] = c & 0xFF;
                out[3 * xx + 1] = (c >> 8) & 0xFF;
                out[3 * xx + 2] = (c >> 16) & 0xFF;
            }
        }
    }
    view.rows.resize(h);
    // The pixels are bottom-up and the table top-down, so with h = 3 rows[0] points at memory row
    // 2.
    for (int yy = 0; yy < h; ++yy) view.rows[yy] = view.bits + static_cast<size_t>(h - 1 - yy) * view.stride;
    GdiContext from;
    from.bitmap = &view;
    if (dw != sw || dh != sh) return StretchBlt(dc, x, y, dw, dh, &from, s.left, s.top, sw, sh) ? rows : 0;
    // A copy: the source cut to the map first and the target moved with it. What is
    // left is no larger than the map; a place beyond the int range is off every surface.
    int64_t sx = s.left, sy = s.top, cw = sw, ch = sh;
    // Moves the target by the part cut off. A block of 20 columns from source column -5 to target
    // 10 becomes 15 columns from column 0 to target 15.
    if (sx < 0) {
        x -= sx;
        cw += sx;
        sx = 0;
    }
    if (sy < 0) {
        y -= sy;
        ch += sy;
        sy = 0;
    }
    cw = std::min<int64_t>(cw, w - sx);
    ch = std::min<int64_t>(ch, h - sy);
    // A block that misses the map or the surface counts as drawn, so the row count is still
    // returned. The target starts inside the int range and only grows above, so the upper limit
    // alone needs a test before the casts.
    if (cw <= 0 || ch <= 0 || x > INT_MAX || y > INT_MAX) return rows;
    return BitBlt(dc, static_cast<int>(x), static_cast<int>(y), static_cast<int>(cw), static_cast<int>(ch), &from,
                  static_cast<int>(sx), static_cast<int>(sy))
               ? rows
               : 0;
}

int PixelMap::DrawScaled(HDC dc, int x, int y, float scale) {
    // The products are truncated, in 64 bits; a scale that is no number, or one so
    // large that they pass 64 bits, is refused.
    const float pw = static_cast<float>(Width()) * scale, ph = static_cast<float>(Height()) * scale;
    const float limit = 0x1p62f;
    // Written as negated less-than tests, so that a product that is no number or infinite is
    // refused along with one that is too large.
    if (!std::isfinite(scale) || !(std::fabs(pw) < limit) || !(std::fabs(ph) < limit)) return 0;
    // A map 101 pixels wide at scale 0.5 is drawn 50 wide. A scale of 0 or less gives a size that
    // drawArea refuses.
    return drawArea(dc, x, y, static_cast<int64_t>(pw), static_cast<int64_t>(ph), RECT{0, 0, Width(), Height()});
}

// Reads from the stream's current position and leaves it open. The old picture is replaced only
// after all checks have passed, so a failed load keeps it.
bool PixelMap::LoadBmpStream(FILE* file) {
    if (!file) return false;
    uint8_t fileHeader[14];
    if (std::fread(fileHeader, 1, 14, file) != 14) return false;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return false;
    uint32_t fileSize = ReadLe32(fileHeader + 2);
    uint32_t offBits = ReadLe32(fileHeader + 10);
    // The lower bound guarantees a full information header in the block, which the checks below
    // read from fixed offsets.
    if (fileSize < 14 + 40 || fileSize > kMaxBmpBytes) return false;
    size_t blockSize = fileSize - 14;
    uint8_t* block = new (std::nothrow) uint8_t[blockSize];
    if (!block) return false;
    auto fail = [&] {
        delete[] block;
        return false;
    };
    // The length comes from the file's own size field: a field larger than the file fails here,
    // and bytes after the stated size stay unread.
    if (std::fread(block, 1, blockSize, file) != blockSize) return fail();

    // Only the plain 40-byte header, bottom-up rows and uncompressed pixels are taken.
    const int32_t width = HeaderWidth(block), height = HeaderHeight(block);
    const int bits = HeaderBits(block);
    if (ReadLe32(block) != 40 || ReadLe16(block + 12) != 1 || ReadLe32(block + 16) != 0) return fail();
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return fail();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return fail();
    uint32_t used = ReadLe32(block + 32);
    if (bits <= 8 && used > (1u << bits)) return fail();
    const size_t headerSize = static_cast<size_t>(GetDibHeaderSize(block));
    const size_t image = static_cast<size_t>(CalcRowLen(width, bits)) * static_cast<size_t>(height);
    // The first test keeps offBits - 14 from wrapping. Together they also place header and palette
    // inside the block, because the pixels start behind them and no later than its end.
    if (offBits < 14 + headerSize || offBits - 14 > blockSize) return fail();
    const size_t pixelsAt = offBits - 14;
    // Compared with what is left after the pixel offset instead of adding the two, so the check
    // cannot overflow.
    if (image > blockSize - pixelsAt) return fail();
    // The rows are kept right behind the palette, where every reader looks for them.
    if (pixelsAt != headerSize) std::memmove(block + headerSize, block + pixelsAt, image);

    Destroy();
    AttachBitmapInfo(block);
    owns_ = 1;
    return true;
}

bool PixelMap::LoadBmp(const char* fileName) {
    FILE* f = plat::OpenStream(fileName, "rb");
    if (!f) return false;
    bool ok = LoadBmpStream(f);
    std::fclose(f);
    return ok;
}

// Sends the file through put in order, two or three pieces in all, and stops at the first that
// fails. Stream and file saving differ only in the put they pass.
template <typename Put>
bool PixelMap::PutBmp(const Put& put) const {
    if (!header_ || !pixels_) return false;
    const uint32_t headerSize = static_cast<uint32_t>(GetDibHeaderSize(header_));
    uint8_t fileHeader[14] = {'B', 'M'};
    // The file header holds the total size at offset 2 and the start of the pixels at offset 10;
    // the reserved bytes between stay zero from the initialiser.
    WriteLe32(fileHeader + 2, static_cast<uint32_t>(imageSize_) + 14 + headerSize);
    WriteLe32(fileHeader + 10, 14 + headerSize);
    if (!put(fileHeader, 14)) return false;
    // A DIB section keeps its pixels apart from the header.
    if (pixels_ == header_ + headerSize) return put(header_, headerSize + imageSize_);
    return put(header_, headerSize) && put(pixels_, imageSize_);
}

// A short write returns false and may leave part of the picture in the stream, which stays open
// for the caller.
bool PixelMap::WriteBmp(FILE* file) const {
    return file && PutBmp([file](const void* p, size_t n) { return std::fwrite(p, 1, n, file) == n; });
}

bool PixelMap::SaveBmpFile(const char* fileName) const {
    // Tested before opening, so that an empty map does not start replacing a file.
    if (!header_ || !pixels_) return false;
    // Written whole under a temporary name, then given the file's name.
    plat::ReplacingFile f;
    return f.open(fileName) && PutBmp([&f](const void* p, size_t n) { return f.write(p, n); }) && f.commit();
}

// The buffer must hold the full image size in the map's own layout, bottom row first and padding
// included.
void PixelMap::CopyFromBuffer(const uint8_t* bytes) {
    if (pixels_ && bytes) std::memcpy(pixels_, bytes, imageSize_);
}

// Row i goes to memory row i without turning the picture over, so rows[0] becomes the bottom line.
// Each source row must supply a full stride.
void PixelMap::CopyRowsFrom(const uint8_t* const* rows) {
    if (!pixels_ || !rows) return;
    const size_t len = static_cast<size_t>(Stride());
    for (int i = 0; i < Height(); ++i) std::memcpy(pixels_ + i * len, rows[i], len);
}

// Turns top-down rows over, filling the map from its top line. With a height of 4, first 5 and
// count 2, rows[5] goes to memory row 3 and rows[6] to row 2; the rest keeps its content. The
// offset of 3 bytes per column expects 24-bit rows, and each must hold a full stride beyond it.
void PixelMap::CopyRowsBottomUp(const uint8_t* const* rows, int x, int first, int, int count) {
    if (!pixels_ || !rows || first < 0 || x < 0) return;
    const int h = Height();
    const size_t len = static_cast<size_t>(Stride());
    if (count > h) count = h;
    for (int j = 0; j < count; ++j)
        std::memcpy(pixels_ + static_cast<size_t>(h - 1 - j) * len, rows[first + j] + 3 * x, len);
}

void PixelMap::Load565As555(const uint16_t* values) {
    if (!pixels_ || !values || bitsPerPixel_ != 16) return;
    const int w = Width(), h = Height();
    const size_t len = static_cast<size_t>(Stride());
    for (int y = 0; y < h; ++y) {
        uint8_t* out = pixels_ + y * len;
        for (int x = 0; x < w; ++x, out += 2) {
            uint16_t v = *values++;
            // Red and green move down one bit, green loses its lowest bit and blue stays. 0xFFFF
            // becomes 0x7FFF, while both 0x07E0 and 0x07C0 become 0x03E0, the value Blit555Keyed
            // skips.
            WriteLe16(out, static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)));
        }
    }
}

void PixelMap::Load565To24(const uint16_t* values) {
    if (!pixels_ || !values || bitsPerPixel_ != 24) return;
    const int w = Width(), h = Height();
    const size_t len = static_cast<size_t>(Stride());
    for (int y = 0; y < h; ++y) {
        uint8_t* out = pixels_ + y * len;
        for (int x = 0; x < w; ++x, out += 3) {
            // The values follow one another without row padding, while the target moves by the
            // stride. The first row of values lands in memory row 0, with no turning over.
            uint16_t v = *values++;
            // Each channel moves to the top of its byte and the missing low bits stay zero, so
            // white, 0xFFFF, comes out as 0xF8, 0xFC, 0xF8 and not as 255 throughout.
            out[0] = static_cast<uint8_t>(v << 3);
            out[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
            out[2] = static_cast<uint8_t>((v >> 8) & 0xF8);
        }
    }
}

// Copies one to one and draws nothing when the rectangles differ in size. Map memory row and
// surface row advance together, so the picture is not turned over.
void PixelMap::Blit555Keyed(uint16_t* surface, int surfaceWidth, int surfaceHeight,
                            const RECT* target, const RECT* source) const {
    if (!surface || !target || !source || !pixels_ || bitsPerPixel_ != 16) return;
    const int64_t w = int64_t{source->right} - source->left, h = int64_t{source->bottom} - source->top;
    if (w != int64_t{target->right} - target->left || h != int64_t{target->bottom} - target->top) return;
    const int mapW = Width(), mapH = Height();
    // Only the rows and columns that lie in both the map and the surface are walked.
    auto inBoth = [](int64_t from, int64_t to, int64_t n, int fromLimit, int toLimit, int64_t* first, int64_t* end) {
        int64_t a0, a1, b0, b1;
        // With the source starting at -2 in a map 8 wide and the target at 3 in a surface 6 wide,
        // 10 steps give 2 to 9 for the map and 0 to 2 for the surface, so only step 2 is copied.
        StepsInside(from, n, fromLimit, &a0, &a1);
        StepsInside(to, n, toLimit, &b0, &b1);
        *first = std::max(a0, b0);
        *end = std::min(a1, b1);
    };
    int64_t r0, r1, c0, c1;
    inBoth(source->top, target->top, h, mapH, surfaceHeight, &r0, &r1);
    inBoth(source->left, target->left, w, mapW, surfaceWidth, &c0, &c1);
    for (int64_t r = r0; r < r1; ++r) {
        const size_t sy = static_cast<size_t>(source->top + r), ty = static_cast<size_t>(target->top + r);
        for (int64_t c = c0; c < c1; ++c) {
            const size_t sx = static_cast<size_t>(source->left + c), tx = static_cast<size_t>(target->left + c);
            ++g_keyedVisits;
            const uint16_t v = ReadLe16(pixels_ + (sy * static_cast<size_t>(mapW) + sx) * 2);
            // 0x03E0 is full green in 5-5-5 and works as the transparent colour: the surface keeps
            // its pixel there. Other values are stored unchanged, so the surface receives 5-5-5
            // too.
            if (v != 0x03E0) surface[ty * static_cast<size_t>(surfaceWidth) + tx] = v;
        }
    }
}

// A running total over all maps; the cost of one blit is the difference between two readings.
uint64_t PixelMap::KeyedBlitVisits() { return g_keyedVisits; }
