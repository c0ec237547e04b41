/*
 * Builds small PNG, JPEG and BMP files in memory whose pixels follow from their position. The
 * colour functions and the palette are shared by the three builders and by the tests, which
 * recompute the expected pixel instead of storing pictures, so changing a formula changes both
 * sides together. PNG and JPEG data come from libpng and libjpeg, while BMP files and the extra
 * PNG chunks are put together byte by byte. Each call builds its result from its arguments and
 * keeps nothing for the next one.
 */
#include "tests/skin/image_samples.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace samples {

// Entries are R, G, B. The 1-bit BMP uses the first two, the other palette pictures all four.
const uint8_t kPalette[4][3] = {{200, 30, 40}, {20, 180, 60}, {10, 20, 230}, {250, 250, 250}};
// Alpha for the palette entries of the same index, written as a tRNS chunk: opaque, half, fully
// transparent and a quarter.
const uint8_t kPaletteAlpha[4] = {255, 128, 0, 64};

// The cast wraps at 256 on purpose of range: x = 7, y = 0 gives 290, stored as 34. The same holds
// for the other colour formulas on wider pictures.
uint8_t R(int x, int y) { return static_cast<uint8_t>(x * 40 + 10 + y); }
uint8_t G(int, int y) { return static_cast<uint8_t>(y * 50 + 20); }
uint8_t B(int x, int y) { return static_cast<uint8_t>((x + y) * 30 + 5); }
// The remainder is taken before the subtraction, so the result stays in 0 to 255: (0, 0) gives 255
// and (4, 2) gives 255 - 254 = 1.
uint8_t A(int x, int y) { return static_cast<uint8_t>(255 - (x * 60 + y * 7) % 256); }
uint8_t Grey(int x, int y) { return static_cast<uint8_t>(x * 37 + y * 11); }

namespace {

// libpng's write callback. The pointer registered in Png is the output vector; libpng hands over
// the file in pieces, which are appended in order.
void Append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Has to exist although it does nothing: given a null flush function, libpng falls back to one
// that treats the registered pointer as a FILE.
void Flush(png_structp) {}

// Overwrites four existing bytes, low byte first as BMP wants; the vector must already reach at +
// 4.
void Put32(Bytes& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(Bytes& s, size_t at, uint16_t v) {
    s[at] = v & 0xFF;
    s[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Appends, high byte first, the order PNG uses: 13 becomes 0, 0, 0, 13.
void PutBig32(Bytes& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Returns a copy of png with one well-formed chunk placed right behind IHDR. An input of 33 bytes
// or fewer comes back without the chunk, because the insertion point is not reached.
Bytes PngWithChunk(const Bytes& png, const char type[4], const Bytes& data) {
    Bytes chunk;
    PutBig32(chunk, static_cast<uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(type[i]));
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers type and data but not the length, hence the 4 bytes skipped.
    PutBig32(chunk, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    Bytes out;
    out.reserve(png.size() + chunk.size());
    for (size_t i = 0; i < png.size(); ++i) {
        // 8 bytes of signature plus 4 length, 4 type, 13 data and 4 CRC of IHDR make 33.
        if (i == 33)  // after the signature and IHDR
            for (uint8_t b : chunk) out.push_back(b);
        out.push_back(png[i]);
    }
    return out;
}

// A real start of file, then a chunk that claims 0x7FFFFFF0 bytes and has 16. The claim is below
// the PNG limit of 2^31 - 1, so a reader has to compare it with the bytes present to refuse it.
Bytes PngWithHugeChunk(const char type[4]) {
    const Bytes png = Png(2, 8, 1, 1);
    Bytes out;
    for (size_t i = 0; i < 33; ++i) out.push_back(png[i]);  // signature and IHDR
    PutBig32(out, 0x7FFFFFF0u);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(type[i]));
    for (int i = 0; i < 16; ++i) out.push_back(static_cast<uint8_t>('a' + i));
    return out;
}

Bytes Png(int colorType, int bitDepth, int w, int h, bool interlace, bool trns) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng, such as a colour type and depth that do not go together, jumps back
    // here, and the caller receives an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, w, h, bitDepth, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[4];
        for (int i = 0; i < 4; ++i) pal[i] = {kPalette[i][0], kPalette[i][1], kPalette[i][2]};
        png_set_PLTE(png, info, pal, 4);
        // trns has an effect on palette pictures alone.
        if (trns) png_set_tRNS(png, info, kPaletteAlpha, 4, nullptr);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first. The swap applies to row data, so it is set after
    // the header is written and before the rows.
    if (bitDepth == 16) png_set_swap(png);  // rows below are little-endian samples
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 3 ? 1 : colorType == 4 ? 2 : 4;
    const int bytesPer = bitDepth == 16 ? 2 : 1;
    // Sized at a full byte per sample even for packed depths, plus 8 spare bytes; libpng reads
    // just the part the row needs.
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(static_cast<size_t>(w) * channels * bytesPer + 8));
    for (int y = 0; y < h; ++y) {
        std::vector<uint16_t> samples;
        for (int x = 0; x < w; ++x) {
            switch (colorType) {
                case 0: samples.push_back(Grey(x, y)); break;
                case 2: samples.insert(samples.end(), {R(x, y), G(x, y), B(x, y)}); break;
                case 3: samples.push_back(static_cast<uint16_t>((x + y) % 4)); break;
                case 4: samples.insert(samples.end(), {Grey(x, y), A(x, y)}); break;
                default: samples.insert(samples.end(), {R(x, y), G(x, y), B(x, y), A(x, y)}); break;
            }
        }
        uint8_t* p = rows[y].data();
        if (bitDepth == 16) {
            // The 8-bit sample in the high byte, a different low byte: cut to 8 bits
            // it is the 8-bit value again.
            for (size_t i = 0; i < samples.size(); ++i) {
                // A sample of 0xC8 becomes 0xC85A.
                const uint16_t v = static_cast<uint16_t>(samples[i] << 8 | 0x5A);
                p[2 * i] = v & 0xFF;
                p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
        } else if (bitDepth == 8) {
            for (size_t i = 0; i < samples.size(); ++i) p[i] = static_cast<uint8_t>(samples[i]);
        } else {
            // Packed samples, first pixel in the high bits.
            std::memset(p, 0, rows[y].size());
            for (size_t i = 0; i < samples.size(); ++i) {
                const size_t bit = i * bitDepth;
                // Grey keeps its top bits, so 185 at 1 bit becomes 1. A palette index is already
                // small and must not be shifted.
                const int v = colorType == 0 ? samples[i] >> (8 - bitDepth) : samples[i];
                // At depth 2 the second pixel starts at bit 2 and is shifted by 8 - 2 - 2 = 4, so
                // index 1 adds 0x10. Depths 1, 2 and 4 divide 8, so no sample crosses a byte.
                p[bit / 8] = static_cast<uint8_t>(p[bit / 8] | (v << (8 - bitDepth - bit % 8)));
            }
        }
    }
    std::vector<png_bytep> ptrs(h);
    for (int y = 0; y < h; ++y) ptrs[y] = rows[y].data();
    // Takes whole rows once and runs the seven Adam7 passes itself when the picture is interlaced.
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// grey wins over cmyk when both are set. The stock error handler ends the process, so the
// arguments must describe a picture libjpeg can write.
Bytes Jpeg(int w, int h, bool grey, bool progressive, bool cmyk) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; quality, sampling and
    // progression change the defaults and come after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // No chroma subsampling: the decoded pattern stays within a few levels.
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * c.input_components);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row.data() + static_cast<size_t>(x) * c.input_components;
            if (grey) {
                p[0] = Grey(x, y);
            } else {
                p[0] = R(x, y);
                p[1] = G(x, y);
                p[2] = B(x, y);
                if (cmyk) p[3] = 0;
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer is complete once compression has finished. libjpeg allocated it with malloc and
    // leaves it to the caller, so it is copied and then freed.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

Bytes Bmp(int w, int h, int bits) {
    const int colours = bits == 1 ? 2 : bits <= 8 ? 4 : 0;
    // Rows are rounded up to 4 bytes: 5 pixels at 24 bits are 120 bits and take 16 bytes, at 4
    // bits they take 4.
    const int rowLen = ((w * bits + 31) / 32) * 4;
    const size_t header = 40 + 4 * static_cast<size_t>(colours);
    // Starting from zero matters: compression stays 0, meaning uncompressed, padding is clean, and
    // the 1-bit and 4-bit cases can OR their pixels in.
    Bytes s(14 + header + static_cast<size_t>(rowLen) * h, 0);
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    Put32(s, 10, static_cast<uint32_t>(14 + header));
    Put32(s, 14, 40);
    Put32(s, 18, static_cast<uint32_t>(w));
    Put32(s, 22, static_cast<uint32_t>(h));
    Put16(s, 26, 1);
    Put16(s, 28, static_cast<uint16_t>(bits));
    Put32(s, 46, static_cast<uint32_t>(colours));
    for (int i = 0; i < colours; ++i) {
        // The palette follows the 14-byte file header and the 40-byte information header, as B, G,
        // R and a zero byte.
        s[54 + 4 * i] = kPalette[i][2];
        s[54 + 4 * i + 1] = kPalette[i][1];
        s[54 + 4 * i + 2] = kPalette[i][0];
    }
    for (int y = 0; y < h; ++y) {
        // Memory row 0 is the bottom of the picture.
        uint8_t* row = s.data() + 14 + header + static_cast<size_t>(rowLen) * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const int index = colours ? (x + y) % colours : 0;
            switch (bits) {
                // The leftmost pixel sits in the highest bit; at 4 bits, below, the even x takes
                // the high half of the byte.
                case 1: row[x / 8] = static_cast<uint8_t>(row[x / 8] | ((index & 1) << (7 - x % 8))); break;
                case 4: row[x / 2] = static_cast<uint8_t>(row[x / 2] | (index << (x % 2 ? 0 : 4))); break;
                case 8: row[x] = static_cast<uint8_t>(index); break;
                case 16: {
                    const uint16_t v = static_cast<uint16_t>((R(x, y) >> 3) << 10 | (G(x, y) >> 3) << 5 | (B(x, y) >> 3));
                    row[2 * x] = v & 0xFF;
                    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                }
                default: {
                    uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
                    p[0] = B(x, y);
                    p[1] = G(x, y);
                    p[2] = R(x, y);
                    // The unused byte is not zero, so a decoder that took it for a colour would
                    // show it.
                    if (bits == 32) p[3] = 0x77;
                    break;
                }
            }
        }
    }
    return s;
}

}  // namespace samples
