/*
 * Decodes PNG pictures from memory or from disk into XIMAGE records or a BGRA buffer, blends that
 * buffer onto 16-bit surfaces, and writes 24-bit PNG files. A file to be decoded is first read
 * whole, then takes the same path as memory input: signature, chunk lengths, then libpng pulling
 * bytes through a MemoryReader. A libpng error jumps back to the setjmp point of the calling
 * function, so that branch holds the cleanup. LoadFileBgra must succeed before FlipRows or
 * BlendOnto555 has pixels to work on; without a buffer both return at once. The free functions at
 * the end wrap the class and return 1 or 0.
 */
#include "skin/png_loader.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "base/memory.h"
#include "platform/files.h"
#include "platform/replacing_file.h"
#include "skin/image_decode.h"

namespace {

// A read cursor over borrowed bytes. pos stays at or below size, so size - pos cannot wrap, and
// the bytes must outlive the libpng reader that uses them.
struct MemoryReader {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
};

void ReadMemoryCallback(png_structp png, png_bytep out, png_size_t wanted) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    size_t left = r->size - r->pos;
    size_t n = wanted < left ? wanted : left;
    std::memcpy(out, r->bytes + r->pos, n);
    r->pos += n;
    // libpng takes a return from this callback as a full read, so a short one has to leave through
    // the error jump.
    if (n < wanted) png_error(png, "Read Error");
}

// libpng reports through these; the decoder only needs the jump.
void ErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Where an encoded picture goes: the file, and whether every piece went in.
struct WriteTarget {
    plat::ReplacingFile* file;
    bool ok;
};

// The callback has no return value, so a failed write is remembered in ok and later pieces are
// skipped. libpng carries on to its end, and SaveFile looks at the flag before it commits.
void WriteToFile(png_structp png, png_bytep data, png_size_t n) {
    WriteTarget* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    if (target->ok) target->ok = target->file->write(data, n);
}
void WarningCallback(png_structp, png_const_charp) {}

png_voidp AllocCallback(png_structp, png_alloc_size_t size) { return PngMemAlloc(size); }
void FreeCallback(png_structp, png_voidp ptr) { PngMemFree(ptr); }

// Every chunk's length field against the bytes that are there, before libpng sees
// them: libpng reserves (and clears) room for a chunk from its length field alone,
// and past its own limit only warns about ancillary ones. Empty chunks pass.
bool ChunksFitTheBuffer(const uint8_t* bytes, size_t size) {
    // Starts behind the 8-byte signature. Callers have already turned away buffers under 8 bytes,
    // so size - pos does not wrap here.
    size_t pos = 8;
    while (size - pos >= 8) {
        const uint32_t len = (uint32_t)bytes[pos] << 24 | (uint32_t)bytes[pos + 1] << 16 |
                             (uint32_t)bytes[pos + 2] << 8 | bytes[pos + 3];
        // The 12 bytes are the length, type and checksum fields around the data. An IHDR chunk
        // with 13 data bytes takes 25, so pos goes from 8 to 33. Because a chunk must fit in what
        // is left, pos never passes size.
        if (len > PNG_UINT_31_MAX || (uint64_t)len + 12 > size - pos) return false;
        const bool end = std::memcmp(bytes + pos + 4, "IEND", 4) == 0;
        pos += (size_t)len + 12;
        // Bytes behind IEND are not examined.
        if (end) break;
    }
    return true;
}

// The reader struct is kept by pointer and must live as long as the returned png. The caller has
// to set its jump point before it starts reading, since ErrorCallback jumps there.
png_structp CreateReader(MemoryReader* reader) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback,
                                               WarningCallback, nullptr, AllocCallback, FreeCallback);
    if (!png) return nullptr;
    png_set_read_fn(png, reader, ReadMemoryCallback);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    // Ancillary chunks past a sane size are not kept in memory.
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    return png;
}

// A whole file through the platform, bounded in size; the buffer is MemAlloc'd.
uint8_t* ReadWholeFile(const char* fileName, size_t* size) {
    plat::File f;
    if (!fileName || !f.open(fileName, plat::kAccessRead, plat::kOpenExisting)) return nullptr;
    int64_t n = f.size();
    if (n <= 0 || n > kMaxImageFileBytes) return nullptr;
    auto* buf = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n)));
    if (!buf) return nullptr;
    // A short read counts as failure, so a caller gets the whole file or null. It releases the
    // buffer with MemFree.
    if (f.read(buf, static_cast<size_t>(n)) != n) {
        MemFree(buf);
        return nullptr;
    }
    *size = static_cast<size_t>(n);
    return buf;
}

}  // namespace

CPngLoader::~CPngLoader() { MemFree(bgra_); }

bool CPngLoader::HasPngSignature(const uint8_t* buffer, size_t size) {
    return buffer && size >= 8 && png_sig_cmp(buffer, 0, 8) == 0;
}

bool CPngLoader::IsPngFile(const char* fileName) {
    plat::File f;
    uint8_t sig[8];
    return fileName && f.open(fileName, plat::kAccessRead, plat::kOpenExisting) && f.read(sig, 8) == 8 &&
           HasPngSignature(sig, 8);
}

// On success the record owns one MemAlloc block that holds the row table and the pixels,
// independent of the input bytes. Once target is known to be non-null, each failure leaves the
// record zeroed.
bool CPngLoader::LoadMemory(const uint8_t* bytes, size_t size, XIMAGE* target) {
    if (!target) return false;
    std::memset(target, 0, sizeof(*target));
    if (size <= 7 || !HasPngSignature(bytes, size) || !ChunksFitTheBuffer(bytes, size)) return false;

    MemoryReader reader{bytes, size, 0};
    png_structp png = CreateReader(&reader);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Volatile: changed between setjmp and a possible longjmp.
    uint8_t* volatile block = nullptr;
    // Errors raised by libpng and the png_error calls below both land in this branch. A null info
    // goes straight in without a jump point being set.
    if (!info || setjmp(png_jmpbuf(png))) {
        MemFree(block);
        std::memset(target, 0, sizeof(*target));
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    // Palette and grey pictures are widened to 8-bit RGB(A) and 16-bit channels cut to
    // 8, so only the two layouts the blitters read come out.
    png_read_png(png, info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_STRIP_16 |
                     PNG_TRANSFORM_PACKING,
                 nullptr);
    // Read after the transforms, these values describe the converted rows: an 8-bit grey picture
    // without transparency reports 3 channels here.
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (w <= 0 || h <= 0 || depth != 8 || (channels != 3 && channels != 4)) png_error(png, "layout");
    const int bits = channels * 8;
    const size_t rowLen = static_cast<size_t>(CalcRowBytes(w, bits));
    const size_t tableLen = sizeof(uint8_t*) * static_cast<size_t>(h);
    if (png_get_rowbytes(png, info) < static_cast<size_t>(w) * channels) png_error(png, "rows");
    block = static_cast<uint8_t*>(MemAlloc(tableLen + rowLen * static_cast<size_t>(h)));
    if (!block) png_error(png, "memory");
    png_bytepp rows = png_get_rows(png, info);
    auto** table = reinterpret_cast<uint8_t**>(block);
    for (int i = 0; i < h; ++i) {
        // The row table comes first, the rows follow. With h = 2 and 8-byte pointers the table
        // takes 16 bytes, so row 0 starts at 16 and row 1 at 16 + rowLen.
        table[i] = block + tableLen + rowLen * static_cast<size_t>(i);
        std::memcpy(table[i], rows[i], static_cast<size_t>(w) * channels);
        // Zeroes whatever CalcRowBytes adds behind the pixels, so no uninitialised bytes stay in
        // the block.
        std::memset(table[i] + static_cast<size_t>(w) * channels, 0, rowLen - static_cast<size_t>(w) * channels);
    }
    // The libpng rows belong to info and go away here, so the copy has to be finished first.
    png_destroy_read_struct(&png, &info, nullptr);
    target->width = w;
    target->height = h;
    target->bitsPerPixel = bits;
    target->format = channels == 4 ? XIMAGE_FORMAT_RGBA : XIMAGE_FORMAT_RGB;
    target->rowBlock = block;
    done_ = 1;
    return true;
}

bool CPngLoader::LoadFile(const char* fileName, XIMAGE* target) {
    if (!target) return false;
    // Cleared here as well, because ReadWholeFile can fail before LoadMemory gets to do it.
    std::memset(target, 0, sizeof(*target));
    size_t size = 0;
    uint8_t* buf = ReadWholeFile(fileName, &size);
    if (!buf) return false;
    bool ok = LoadMemory(buf, size, target);
    MemFree(buf);
    return ok;
}

bool CPngLoader::ReadHeader(const uint8_t* bytes, size_t size, int* width, int* height) {
    if (size <= 7 || !HasPngSignature(bytes, size) || !ChunksFitTheBuffer(bytes, size)) return false;
    MemoryReader reader{bytes, size, 0};
    png_structp png = CreateReader(&reader);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    // Reads only the chunks ahead of the image data, so no pixels are decoded. Width and height
    // are written on success alone.
    png_read_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool CPngLoader::CheckFileSize(const char* fileName, int limit) {
    size_t size = 0;
    uint8_t* buf = ReadWholeFile(fileName, &size);
    if (!buf) return false;
    int w = 0, h = 0;
    // The limit is inclusive and applies to each side separately. A file that cannot be read as a
    // PNG also gives false.
    bool ok = ReadHeader(buf, size, &w, &h) && w <= limit && h <= limit;
    MemFree(buf);
    return ok;
}

bool CPngLoader::LoadFileBgra(const char* fileName, bool flip) {
    // The previous picture goes first, so a failed load leaves no buffer and a size of 0 × 0.
    MemFree(bgra_);
    bgra_ = nullptr;
    width_ = height_ = 0;
    XIMAGE img;
    if (!LoadFile(fileName, &img)) return false;
    const size_t n = static_cast<size_t>(img.width) * img.height;
    bgra_ = static_cast<uint8_t*>(MemAlloc(n * 4));
    if (!bgra_) {
        FreeDecodedImage(&img);
        return false;
    }
    // Grey pictures arrive widened to RGB, so these two layouts cover every type.
    const int step = img.format == XIMAGE_FORMAT_RGBA ? 4 : 3;
    uint8_t** rows = GetImageRowTable(&img);
    uint8_t* out = bgra_;
    for (int y = 0; y < img.height; ++y) {
        const uint8_t* p = rows[y];
        for (int x = 0; x < img.width; ++x, p += step, out += 4) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = step == 4 ? p[3] : 0;
        }
    }
    width_ = img.width;
    height_ = img.height;
    FreeDecodedImage(&img);
    // FlipRows works from width_ and height_, so they must be set before this call.
    if (flip) FlipRows();
    return true;
}

void CPngLoader::FlipRows() {
    if (!bgra_) return;
    const size_t len = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> tmp(len);
    // Swaps outer rows inward. With height 5, rows 0 and 4 and then 1 and 3 change places, and row
    // 2 stays.
    for (int i = 0; i < height_ / 2; ++i) {
        uint8_t* a = bgra_ + len * i;
        uint8_t* b = bgra_ + len * (height_ - 1 - i);
        std::memcpy(tmp.data(), a, len);
        std::memcpy(a, b, len);
        std::memcpy(b, tmp.data(), len);
    }
}

void CPngLoader::BlendOnto555(uint16_t* surface, const RECT* target, int surfaceWidth, int surfaceHeight,
                              const RECT* source) const {
    if (!bgra_ || !surface || !target || !source) return;
    const int w = source->right - source->left, h = source->bottom - source->top;
    // There is no scaling: rectangles of different size draw nothing.
    if (w != target->right - target->left || h != target->bottom - target->top) return;
    for (int y = 0; y < h; ++y) {
        const int sy = source->top + y, ty = target->top + y;
        // Clipping is done per point, so either rectangle may reach past its bitmap; the points
        // outside are skipped and the rest keep their alignment.
        if (sy < 0 || sy >= height_ || ty < 0 || ty >= surfaceHeight) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = source->left + x, tx = target->left + x;
            if (sx < 0 || sx >= width_ || tx < 0 || tx >= surfaceWidth) continue;
            const uint8_t* p = bgra_ + (static_cast<size_t>(sy) * width_ + sx) * 4;
            const int a = p[3];
            if (a == 0) continue;
            uint16_t& t = surface[static_cast<size_t>(ty) * surfaceWidth + tx];
            int r = (t >> 10) & 0x1F, g = (t >> 5) & 0x1F, b = t & 0x1F;
            // Moves the 5-bit channel towards the source by a/256, multiplying before dividing.
            // From 10 towards 31 with a = 128: 21 × 128 / 256 = 10, giving 20. Truncation towards
            // zero keeps the result between the two values, so it stays within 5 bits.
            r += ((p[2] >> 3) - r) * a / 256;
            g += ((p[1] >> 3) - g) * a / 256;
            b += ((p[0] >> 3) - b) * a / 256;
            t = static_cast<uint16_t>(0x8000 | (r << 10) | (g << 5) | b);
        }
    }
}

// Rows hold blue, green, red, at least width × 3 bytes each. rowLength is only checked against
// that minimum; the row pointers give the positions.
bool CPngLoader::SaveFile(const char* fileName, const uint8_t* const* bottomUpRows, int width, int height,
                          int rowLength) {
    if (!fileName || !bottomUpRows || width <= 0 || height <= 0 || rowLength < width * 3) return false;
    // Written whole under a temporary name, then given the file's name; dropped
    // unnamed on any failure.
    plat::ReplacingFile f;
    if (!f.open(fileName)) return false;
    // The last given row is the top of the picture.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // With height 3, rows[0] is bottomUpRows[2]. The cast only satisfies libpng's pointer type.
    for (int i = 0; i < height; ++i) rows[i] = const_cast<png_bytep>(bottomUpRows[height - 1 - i]);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    WriteTarget target{&f, true};
    // f and rows are created before the jump point, so they are still destroyed normally when an
    // error returns through here.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &target, WriteToFile, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Makes libpng swap red and blue while writing, leaving the caller's rows unchanged.
    png_set_bgr(png);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Commits only if every piece was written; otherwise the new file never takes the name.
    return target.ok && f.commit();
}

// The decoded block belongs to the record, so it outlives the temporary loader.
int LoadPngFile(const char* fileName, XIMAGE* image) {
    CPngLoader loader;
    return loader.LoadFile(fileName, image) ? 1 : 0;
}

int DecodePngMemory(const uint8_t* bytes, size_t size, XIMAGE* image) {
    CPngLoader loader;
    return loader.LoadMemory(bytes, size, image) ? 1 : 0;
}

int CheckPngFileSize(const char* fileName, int limit) { return CPngLoader::CheckFileSize(fileName, limit) ? 1 : 0; }

int SavePngFile(const char* fileName, const uint8_t* const* bottomUpRows, int width, int height) {
    return CPngLoader::SaveFile(fileName, bottomUpRows, width, height, CalcRowBytes(width, 24)) ? 1 : 0;
}
