/*
 * Decodes JPEG data through libjpeg into either a picture record or a 24-bit bitmap. The entry
 * points install a memory or stdio source inside WithDecompressor, which owns the libjpeg state
 * and turns its fatal errors into a plain false through a long jump. For a full decode RunDecode
 * then passes the scanlines one at a time to a sink: one sink copies them into a single block, the
 * other gathers them for a later conversion to a bottom-up bitmap. Whatever must be freed after an
 * error therefore lives outside the body that WithDecompressor runs.
 */
#include "skin/jpeg_loader.h"

#include <csetjmp>
#include <cstring>
#include <vector>

// libjpeg's header wants size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "base/memory.h"
#include "platform/files.h"
#include "skin/image_decode.h"

namespace {

// The error manager: the library's standard one, except that a fatal error jumps
// back into the decoder instead of ending the process, and messages are not printed.
struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to this part only, and ErrorExit casts
    // it back to the whole structure to reach the jump buffer.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void OutputMessage(j_common_ptr) {}

struct MemorySource {
    // Must stay first as well, since cinfo->src points here and SetMemorySource casts it back to
    // MemorySource.
    jpeg_source_mgr pub;
    const uint8_t* bytes;
    size_t size;
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr cinfo) {
    // Everything was handed over at the start: more wanted means the data is cut
    // short. An end marker ends the picture where it stops.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // The same two bytes are handed out again on each call, so however often the library asks for
    // more, it finds an end-of-image marker.
    cinfo->src->next_input_byte = kFakeEoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
// A skip may run past the buffered bytes. With n = 10 and 4 bytes left, n drops to 6, then by 2
// for each refill with the end marker, until the remaining 2 fit in the buffer.
void SkipInput(j_decompress_ptr cinfo, long n) {
    if (n <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (static_cast<size_t>(n) > src->bytes_in_buffer) {
        n -= static_cast<long>(src->bytes_in_buffer);
        FillInput(cinfo);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= static_cast<size_t>(n);
}
void TermSource(j_decompress_ptr) {}

// Decodes whatever source is installed; calls rowSink(rowIndex, rgb) per scanline
// after header(w, h) accepted the size. Returns false on any library error.
template <typename Header, typename Sink>
bool RunDecode(jpeg_decompress_struct* cinfo, ErrorManager* err, Header header, Sink sink) {
    (void)err;
    // TRUE makes a stream that holds tables but no picture an error, so the sizes are known once
    // this returns.
    jpeg_read_header(cinfo, TRUE);
    // Grey pictures come out as RGB too; CMYK cannot and fails.
    cinfo->out_color_space = JCS_RGB;
    // Tested between the header and the start of decoding, so that a picture over the limit is
    // refused before the library takes its working memory. A side of 8192 passes, 8193 does not.
    if (cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > kMaxImageSide ||
        cinfo->image_height > kMaxImageSide)
        return false;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3) return false;
    if (!header(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height))) return false;
    // The one-row buffer comes from the library's image pool, which goes away with the
    // decompressor, so no exit from here has to free it.
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * 3, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row's index has to be taken before
        // the call.
        const int y = static_cast<int>(cinfo->output_scanline);
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) return false;
        sink(y, row[0]);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Sets up a decompressor with our error manager, runs `body` (which must install a
// source) under the error jump, and destroys it. The body keeps nothing with a
// destructor on its own stack: an error jumps straight back here.
template <typename Body>
bool WithDecompressor(Body body) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof(cinfo));
    ErrorManager err;
    // The error manager has to be in place before the decompressor is created, because creation
    // itself can report a fatal error.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    // setjmp returns 0 on the way in and 1 when ErrorExit jumps back. The jump buffer is valid
    // only while this function runs, so the body must finish all its library calls before it
    // returns.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    bool ok = body(&cinfo, &err);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace

// The source record lives in the permanent pool and lasts as long as the decompressor; a second
// call on the same one reuses it. The bytes are not copied, so the caller keeps them alive until
// decoding ends.
void CJpegLoader::SetMemorySource(jpeg_decompress_struct* cinfo, const uint8_t* bytes, size_t size) {
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    }
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInput;
    src->pub.skip_input_data = SkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->bytes = bytes;
    src->size = size;
    src->pub.next_input_byte = bytes;
    src->pub.bytes_in_buffer = size;
}

CJpegLoader::~CJpegLoader() {
    if (file_) std::fclose(file_);
    MemFree(buffer_);
}

namespace {

// Decodes into the record: one block with the row table and the rows.
bool DecodeInto(jpeg_decompress_struct* cinfo, ErrorManager* err, XIMAGE* target, uint8_t* volatile* block) {
    return RunDecode(
        cinfo, err,
        [&](int w, int h) {
            // The block starts with h row pointers and the rows follow directly. With h = 3 and
            // 8-byte pointers the table takes 24 bytes, and row 1 starts at 24 + rowLen.
            const size_t rowLen = static_cast<size_t>(CalcRowBytes(w, 24));
            const size_t tableLen = sizeof(uint8_t*) * static_cast<size_t>(h);
            *block = static_cast<uint8_t*>(MemAlloc(tableLen + rowLen * static_cast<size_t>(h)));
            if (!*block) return false;
            auto** table = reinterpret_cast<uint8_t**>(*block);
            for (int i = 0; i < h; ++i) {
                table[i] = *block + tableLen + rowLen * static_cast<size_t>(i);
                // Clears the bytes between width × 3 and the row length too, which the sink does
                // not write.
                std::memset(table[i], 0, rowLen);
            }
            target->width = w;
            target->height = h;
            target->bitsPerPixel = 24;
            target->format = XIMAGE_FORMAT_RGB;
            return true;
        },
        [&](int y, const uint8_t* rgb) {
            // The row table at the head of the block gives the target row. Only the width × 3
            // decoded bytes are copied, using the width that the header step stored.
            std::memcpy(reinterpret_cast<uint8_t**>(*block)[y], rgb, static_cast<size_t>(target->width) * 3);
        });
}

}  // namespace

bool CJpegLoader::LoadMemory(const uint8_t* bytes, size_t size, XIMAGE* target) {
    if (!target) return false;
    std::memset(target, 0, sizeof(*target));
    if (!bytes || size < 2) return false;
    // Volatile, so that the pointer stored before an error jump is read from memory afterwards and
    // the block can still be freed.
    uint8_t* volatile block = nullptr;
    bool ok = WithDecompressor([&](jpeg_decompress_struct* cinfo, ErrorManager* err) {
        SetMemorySource(cinfo, bytes, size);
        return DecodeInto(cinfo, err, target, &block);
    });
    if (!ok) {
        MemFree(block);
        // The header step may already have filled in sizes and format, so the record is emptied
        // again. It gets the block only on success.
        std::memset(target, 0, sizeof(*target));
        return false;
    }
    target->rowBlock = block;
    return true;
}

bool CJpegLoader::LoadFile(const char* fileName, XIMAGE* target) {
    if (!target) return false;
    std::memset(target, 0, sizeof(*target));
    if (!fileName) return false;
    file_ = plat::OpenStream(fileName, "rb");
    if (!file_) return false;
    uint8_t* volatile block = nullptr;
    FILE* f = file_;
    bool ok = WithDecompressor([&](jpeg_decompress_struct* cinfo, ErrorManager* err) {
        jpeg_stdio_src(cinfo, f);
        return DecodeInto(cinfo, err, target, &block);
    });
    // Closed only after WithDecompressor has destroyed the decompressor, whose stdio source reads
    // from this stream.
    std::fclose(file_);
    file_ = nullptr;
    if (!ok) {
        MemFree(block);
        std::memset(target, 0, sizeof(*target));
        return false;
    }
    target->rowBlock = block;
    return true;
}

// Reads the header and decodes no pixels. The limit is inclusive and applies to both sides: 1024 ×
// 768 passes a limit of 1024 and fails 1023.
bool CJpegLoader::CheckFileSize(const char* fileName, int limit) {
    if (!fileName) return false;
    FILE* f = plat::OpenStream(fileName, "rb");
    if (!f) return false;
    int w = 0, h = 0;
    bool ok = WithDecompressor([&](jpeg_decompress_struct* cinfo, ErrorManager*) {
        jpeg_stdio_src(cinfo, f);
        jpeg_read_header(cinfo, TRUE);
        w = static_cast<int>(cinfo->image_width);
        h = static_cast<int>(cinfo->image_height);
        return true;
    });
    std::fclose(f);
    return ok && w <= limit && h <= limit;
}

namespace {

// The growing row buffer of the DIB path.
struct JPEG_ROW_BUFFER {
    std::vector<uint8_t> data;
    size_t capacity = 0;
    // Reserves memory in fixed steps rather than row by row. Rows 640 pixels wide take 1920 bytes,
    // so 120 of them fill the first step and the next one raises the capacity to 460800.
    void Append(const uint8_t* bytes, size_t n) {
        constexpr size_t kStep = 230400;
        while (data.size() + n > capacity) capacity += kStep;
        data.reserve(capacity);
        data.insert(data.end(), bytes, bytes + n);
    }
};

// The row buffer lives outside the jump: an error must not skip its destructor.
bool DecodeToDib(jpeg_decompress_struct* cinfo, ErrorManager* err, JPEG_ROW_BUFFER& rows, HBITMAP* out) {
    int width = 0, height = 0;
    bool ok = RunDecode(
        cinfo, err,
        [&](int w, int h) {
            width = w;
            height = h;
            return true;
        },
        [&](int, const uint8_t* rgb) { rows.Append(rgb, static_cast<size_t>(width) * 3); });
    // The bitmap is made only from a complete set of rows, so a failed decode has none to give
    // back.
    if (!ok) return false;
    *out = MakeDibFromRgb(rows.data.data(), width, height);
    return *out != nullptr;
}

}  // namespace

bool DecodeJpegMemoryToDib(const uint8_t* bytes, size_t size, HBITMAP* out) {
    if (!out) return false;
    *out = nullptr;
    if (!bytes || size < 2) return false;
    HBITMAP made = nullptr;
    JPEG_ROW_BUFFER rows;
    bool ok = WithDecompressor([&](jpeg_decompress_struct* cinfo, ErrorManager* err) {
        CJpegLoader::SetMemorySource(cinfo, bytes, size);
        return DecodeToDib(cinfo, err, rows, &made);
    });
    if (!ok && made) DeleteObject(made);
    *out = ok ? made : nullptr;
    return ok;
}

bool CJpegLoader::LoadFileToDib(const char* fileName, HBITMAP* out) {
    if (!out) return false;
    *out = nullptr;
    if (!fileName) return false;
    file_ = plat::OpenStream(fileName, "rb");
    if (!file_) return false;
    FILE* f = file_;
    HBITMAP made = nullptr;
    JPEG_ROW_BUFFER rows;
    bool ok = WithDecompressor([&](jpeg_decompress_struct* cinfo, ErrorManager* err) {
        jpeg_stdio_src(cinfo, f);
        return DecodeToDib(cinfo, err, rows, &made);
    });
    std::fclose(file_);
    file_ = nullptr;
    if (!ok && made) DeleteObject(made);
    *out = ok ? made : nullptr;
    return ok;
}

// Adding 3 and clearing the two low bits gives 8 for 5 and leaves 8 as it is.
int RoundUpTo4(int value) { return (value + 3) & ~3; }

CSTScreenBuffer::~CSTScreenBuffer() {
    if (bitmap_) DeleteObject(bitmap_);
}

// Replaces any bitmap held before; after a failure the buffer holds none. A width of 5 gives a
// bitmap 8 pixels wide, whose 24-byte rows need no padding, and FillFromRgb leaves the three extra
// columns alone.
bool CSTScreenBuffer::Create(int width, int height) {
    if (bitmap_) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    if (width <= 0 || height <= 0) return false;
    rowWidth_ = RoundUpTo4(width);
    uint8_t* bits = nullptr;
    bitmap_ = CreateDibSection24(rowWidth_, height, &bits);
    if (!bitmap_) return false;
    width_ = width;
    height_ = height;
    return true;
}

bool CSTScreenBuffer::FillFromRgb(const uint8_t* rows, int width, int height) {
    if (!rows || !Create(width, height)) return false;
    for (int i = 0; i < height; ++i) {
        const uint8_t* src = rows + static_cast<size_t>(i) * width * 3;
        // Row i from the top is memory row height − 1 − i of the bottom-up DIB.
        uint8_t* dst = bitmap_->bits + static_cast<size_t>(height - 1 - i) * bitmap_->stride;
        // The source is R, G, B and the bitmap B, G, R, so the outer bytes change places: 10, 20,
        // 30 is stored as 30, 20, 10.
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return true;
}

// Clearing the member keeps the destructor from deleting a bitmap that now belongs to the caller.
HBITMAP CSTScreenBuffer::Release() {
    HBITMAP b = bitmap_;
    bitmap_ = nullptr;
    return b;
}

// Returns null for missing rows, a size of zero or less, or a bitmap that could not be made. The
// local buffer gives up its bitmap only once it is filled.
HBITMAP MakeDibFromRgb(const uint8_t* rows, int width, int height) {
    CSTScreenBuffer buffer;
    if (!buffer.FillFromRgb(rows, width, height)) return nullptr;
    return buffer.Release();
}

int LoadJpegFile(const char* fileName, XIMAGE* image) {
    CJpegLoader loader;
    return loader.LoadFile(fileName, image) ? 1 : 0;
}

int DecodeJpegMemory(const uint8_t* bytes, size_t size, XIMAGE* image) {
    CJpegLoader loader;
    return loader.LoadMemory(bytes, size, image) ? 1 : 0;
}

int CheckJpegFileSize(const char* fileName, int limit) { return CJpegLoader::CheckFileSize(fileName, limit) ? 1 : 0; }
