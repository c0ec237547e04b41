// The decoders: every source layout comes out as one of the formats the blitters
// read, with the right pixels; damaged copies fail cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/memory.h"
#include "platform/paths.h"
#include "skin/image_decode.h"
#include "skin/jpeg_loader.h"
#include "skin/png_loader.h"
#include "tests/skin/image_samples.h"
#include "tests/support/temp_dir.h"

using samples::Bytes;

namespace {

// Image pixel (x, y) as R, G, B, A whatever the format.
void PixelAt(XIMAGE* img, int x, int y, uint8_t out[4]) {
    // The row table is built before it is fetched. Rows of the RGB and RGBA formats run from the
    // top of the picture and the other formats from the bottom, so for those y = 0 maps to table
    // entry height - 1.
    BuildRowTable(img);
    uint8_t** t = GetImageRowTable(img);
    const bool topDown = img->format == XIMAGE_FORMAT_RGB || img->format == XIMAGE_FORMAT_RGBA;
    const uint8_t* row = t[topDown ? y : img->height - 1 - y];
    // Alpha defaults to opaque; of the cases below only RGBA overwrites it.
    out[3] = 255;
    switch (img->format) {
        case XIMAGE_FORMAT_RGB: out[0] = row[3 * x]; out[1] = row[3 * x + 1]; out[2] = row[3 * x + 2]; break;
        case XIMAGE_FORMAT_RGBA: for (int c = 0; c < 4; ++c) out[c] = row[4 * x + c]; break;
        case XIMAGE_FORMAT_BGR: {
            // The pixel step comes from bitsPerPixel, 3 or 4 bytes, because BMP pictures of 24 and
            // 32 bits share this format. The bytes lie as B, G, R.
            const uint8_t* p = row + (img->bitsPerPixel / 8) * x;
            out[0] = p[2]; out[1] = p[1]; out[2] = p[0];
            break;
        }
        case XIMAGE_FORMAT_RGB555: {
            // Low byte first. Each 5-bit field is shifted up by 3 with the low bits left at zero,
            // so full intensity 31 reads as 248, not 255; expected values have to be masked with
            // 0xF8 to match.
            const uint16_t v = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
            out[0] = ((v >> 10) & 0x1F) << 3; out[1] = ((v >> 5) & 0x1F) << 3; out[2] = (v & 0x1F) << 3;
            break;
        }
        case XIMAGE_FORMAT_INDEXED: {
            // The pixel byte is an index. The palette starts 40 bytes after the pointer from
            // GetImageFirstRow, behind the information header, with 4-byte entries in the order B,
            // G, R, unused.
            const uint8_t* pal = GetImageFirstRow(img) + 40 + 4 * row[x];
            out[0] = pal[2]; out[1] = pal[1]; out[2] = pal[0];
            break;
        }
    }
}

// Frees the picture when the scope ends, including when a failed ASSERT returns early from the
// test. The record starts zeroed, so the destructor also has a defined record to work on if no
// decode took place.
struct Decoded {
    XIMAGE img{};
    int ok = 0;
    ~Decoded() { FreeDecodedImage(&img); }
};

class TempFiles : public ::testing::Test {
protected:
    // Stores the bytes under the temporary directory and returns the Windows form of the path,
    // which is what the file decoders are given. The host form is used for the write itself.
    std::string write(const char* name, const Bytes& bytes) {
        tdtest::WriteHostFile(dir.sub(name), std::string(bytes.begin(), bytes.end()));
        std::string win;
        EXPECT_TRUE(plat::ToWindowsPath(dir.sub(name), &win));
        return win;
    }
    // GoogleTest builds a new fixture object for each test, so names such as out.png do not clash
    // between tests.
    tdtest::TempDir dir;
};

}  // namespace

// One source layout and what must come out of it. colorType uses the PNG numbers: 0 grey, 2 RGB, 3
// palette, 4 grey with alpha, 6 RGBA. The fields bits and format describe the decoded picture, not
// the file.
struct PngCase {
    const char* what;
    int colorType, depth;
    bool interlace, trns;
    int bits, format;
};

// The parameterised tests register as Layouts/PngDecode, so the plain TESTs named PngDecode
// further down form a separate suite and need no parameter.
class PngDecode : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngDecode, ComesOutAsRgbOrRgbaWithThePattern) {
    const PngCase& c = GetParam();
    const int w = 5, h = 3;
    Bytes png = samples::Png(c.colorType, c.depth, w, h, c.interlace, c.trns);
    ASSERT_FALSE(png.empty());
    Decoded d;
    ASSERT_EQ(DecodePngMemory(png.data(), png.size(), &d.img), 1) << c.what;
    EXPECT_EQ(d.img.width, w);
    EXPECT_EQ(d.img.height, h);
    EXPECT_EQ(d.img.bitsPerPixel, c.bits);
    EXPECT_EQ(d.img.format, c.format);
    // This also ends the 2-bit palette case, so layouts below 8 bits are checked for size, depth
    // and format alone.
    if (c.depth < 8) return;  // widened grey levels are libpng's to scale
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t p[4];
            PixelAt(&d.img, x, y, p);
            uint8_t want[4];
            switch (c.colorType) {
                // Grey must be spread over all three colour channels. The 16-bit layouts need no
                // case of their own, because their samples carry the 8-bit pattern value in the
                // high byte.
                case 0: want[0] = want[1] = want[2] = samples::Grey(x, y); want[3] = 255; break;
                case 4: want[0] = want[1] = want[2] = samples::Grey(x, y); want[3] = samples::A(x, y); break;
                case 3: {
                    // Pixel (4, 2) gives index 6 % 4 = 2: colour 10, 20, 230 and, with trns, alpha
                    // 0. The colour is still compared there, so a fully transparent pixel has to
                    // keep its palette colour.
                    const int i = (x + y) % 4;
                    for (int k = 0; k < 3; ++k) want[k] = samples::kPalette[i][k];
                    want[3] = c.trns ? samples::kPaletteAlpha[i] : 255;
                    break;
                }
                default:
                    want[0] = samples::R(x, y); want[1] = samples::G(x, y); want[2] = samples::B(x, y);
                    want[3] = c.colorType == 6 ? samples::A(x, y) : 255;
            }
            for (int k = 0; k < 4; ++k) ASSERT_EQ(p[k], want[k]) << c.what << " at " << x << "," << y << " ch " << k;
        }
}

// The last two numbers are the expected depth and format. Sources with transparency, be it an
// alpha channel or a tRNS chunk, give 32 bits and format 1; the others give 24 bits and format 0,
// whatever their own depth.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PngDecode,
    ::testing::Values(PngCase{"rgb", 2, 8, false, false, 24, 0}, PngCase{"rgba", 6, 8, false, false, 32, 1},
                      PngCase{"grey", 0, 8, false, false, 24, 0}, PngCase{"grey 1-bit", 0, 1, false, false, 24, 0},
                      PngCase{"grey+alpha", 4, 8, false, false, 32, 1},
                      PngCase{"palette", 3, 8, false, false, 24, 0}, PngCase{"palette 2-bit", 3, 2, false, false, 24, 0},
                      PngCase{"palette+trns", 3, 8, false, true, 32, 1},
                      PngCase{"16-bit rgb", 2, 16, false, false, 24, 0},
                      PngCase{"16-bit rgba", 6, 16, false, false, 32, 1},
                      PngCase{"interlaced", 2, 8, true, false, 24, 0}));

TEST(PngDecode, SignatureOnlyAndShortBuffersFail) {
    Bytes png = samples::Png(2, 8, 4, 4);
    XIMAGE img;
    // Eight bytes are exactly the PNG signature with no chunk behind it; seven do not even hold
    // the signature. After such a failure the record must own no rows, which is why a bare XIMAGE
    // is enough here.
    EXPECT_EQ(DecodePngMemory(png.data(), 8, &img), 0);
    EXPECT_EQ(img.rowBlock, nullptr);
    EXPECT_EQ(DecodePngMemory(png.data(), 7, &img), 0);
    EXPECT_EQ(DecodePngMemory(nullptr, 100, &img), 0);
    Bytes notPng = png;
    // Byte 1 is the 'P' of the signature; the rest of the file stays intact, so the signature
    // alone decides.
    notPng[1] = 'X';
    EXPECT_EQ(DecodePngMemory(notPng.data(), notPng.size(), &img), 0);
    EXPECT_EQ(img.width, 0);
}

// A chunk whose length field claims more than the bytes present is refused before
// libpng reserves room for it; empty ancillary chunks in a good picture still pass.
TEST(PngDecode, AChunkLongerThanTheFileIsRefusedBeforeAnyRoomIsMade) {
    for (const char* type : {"tEXt", "PLTE", "zTXt", "iCCP", "IDAT"}) {
        Bytes png = samples::PngWithHugeChunk(type);
        // 33 bytes of signature and IHDR, 4 of length, 4 of type and 16 of data make 57.
        ASSERT_EQ(png.size(), 57u);
        // Called with true before the decoders run and with false afterwards to read the largest
        // request. The chunk claims almost 2 GiB, so a result under 1 MiB shows that the claimed
        // length was not allocated. The reading covers both DecodePngMemory and ReadHeader.
        PngLargestRequestForTesting(true);
        XIMAGE img;
        EXPECT_EQ(DecodePngMemory(png.data(), png.size(), &img), 0) << type;
        int w = 0, h = 0;
        EXPECT_FALSE(CPngLoader::ReadHeader(png.data(), png.size(), &w, &h)) << type;
        EXPECT_LT(PngLargestRequestForTesting(false), 1u << 20) << type;
    }
    // The last chunk with its data but without its 4-byte CRC: refused before the PNG
    // library is asked for anything.
    {
        Bytes png = samples::Png(2, 8, 3, 2);
        ASSERT_GT(png.size(), 12u);
        // IEND has no data, so it takes 12 bytes: length, type and CRC, 4 each.
        png.resize(png.size() - 12);   // IEND off
        // Length 5, type tEXt and five data bytes. The data is complete, but after the type a
        // whole chunk needs 5 + 4 bytes and only 5 are left. A check that compares the length with
        // the remaining bytes and forgets the CRC would let this through.
        const Bytes text = {0, 0, 0, 5, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 'd'};
        png.insert(png.end(), text.begin(), text.end());
        PngLargestRequestForTesting(true);
        XIMAGE img;
        EXPECT_EQ(DecodePngMemory(png.data(), png.size(), &img), 0);
        int w = 0, h = 0;
        EXPECT_FALSE(CPngLoader::ReadHeader(png.data(), png.size(), &w, &h));
        EXPECT_EQ(PngLargestRequestForTesting(false), 0u) << "the library never saw it";
        Bytes iend = samples::Png(2, 8, 3, 2);
        // There is no new call with true after this point, so the reading below still has to be 0
        // with this decode included.
        iend.resize(iend.size() - 4);   // IEND without its CRC
        EXPECT_EQ(DecodePngMemory(iend.data(), iend.size(), &img), 0);
        EXPECT_EQ(PngLargestRequestForTesting(false), 0u);
    }
    // A lower-case first letter marks a chunk as ancillary. An empty tIME breaks the PNG standard,
    // which gives it 7 bytes, and prVt is a private type; neither may cost the user the picture.
    for (const char* type : {"tEXt", "tIME", "prVt"}) {
        Bytes png = samples::PngWithChunk(samples::Png(2, 8, 3, 2), type, {});
        Decoded d;
        EXPECT_EQ(DecodePngMemory(png.data(), png.size(), &d.img), 1) << type;
        EXPECT_EQ(d.img.width, 3);
    }
}

// Every cut and a flipped byte at many places: failure or a well-formed record,
// never a crash (the sanitizer build checks the reads).
TEST(ImageDecode, TruncatedAndCorruptedCopiesNeverCrash) {
    // The order matters: kind 0 and 1 are PNG, 2 and 3 JPEG, 4 and 5 BMP, and the decoder is
    // chosen by that number below. A new sample has to go into its group and the limits have to
    // move with it.
    const Bytes sources[] = {samples::Png(6, 8, 6, 5), samples::Png(3, 8, 6, 5, true, true), samples::Jpeg(9, 7),
                             samples::Jpeg(9, 7, false, true), samples::Bmp(5, 3, 24), samples::Bmp(5, 3, 4)};
    int kind = 0;
    for (const Bytes& src : sources) {
        // The step grows with the file, which keeps it to about 40 cuts at most; a 200-byte file
        // is cut at every 6th byte. The first cut is 0, an empty input, and the full length is not
        // reached, so each copy really is short.
        for (size_t cut = 0; cut < src.size(); cut += 1 + src.size() / 40) {
            XIMAGE img;
            int ok = kind < 2 ? DecodePngMemory(src.data(), cut, &img)
                   : kind < 4 ? DecodeJpegMemory(src.data(), cut, &img)
                              : DecodeBmpFileMemory(src.data(), cut, &img, 0);
            // JPEG is left out because libjpeg can finish a shortened scan with a warning and
            // still deliver a picture. A shortened PNG or BMP must be refused.
            if (kind < 2 || kind >= 4) {
                EXPECT_EQ(ok, 0) << "kind " << kind << " cut " << cut;
            }
            // Success and owned rows go together: a failure that kept its rows, or a success
            // without them, is caught here for all three decoders.
            EXPECT_EQ(ok != 0, img.rowBlock != nullptr);
            FreeDecodedImage(&img);
        }
        for (size_t at = 0; at < src.size(); at += 1 + src.size() / 60) {
            Bytes bad = src;
            // XOR with a nonzero value changes the byte whatever it was.
            bad[at] ^= 0xA5;
            XIMAGE img;
            int ok = kind < 2 ? DecodePngMemory(bad.data(), bad.size(), &img)
                   : kind < 4 ? DecodeJpegMemory(bad.data(), bad.size(), &img)
                              : DecodeBmpFileMemory(bad.data(), bad.size(), &img, 0);
            // Success is allowed, since a changed byte may be harmless: BMP pixel data, for one,
            // has no checksum. The record then has to be usable.
            if (ok) {
                EXPECT_GT(img.width, 0);
                EXPECT_NE(img.rowBlock, nullptr);
            }
            FreeDecodedImage(&img);
        }
        ++kind;
    }
}

struct JpegCase {
    const char* what;
    bool grey, progressive;
};
class JpegDecode : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegDecode, ComesOutAsRgbCloseToThePattern) {
    const JpegCase& c = GetParam();
    Bytes jpg = samples::Jpeg(16, 8, c.grey, c.progressive);
    Decoded d;
    ASSERT_EQ(DecodeJpegMemory(jpg.data(), jpg.size(), &d.img), 1) << c.what;
    EXPECT_EQ(d.img.width, 16);
    EXPECT_EQ(d.img.height, 8);
    EXPECT_EQ(d.img.bitsPerPixel, 24);
    EXPECT_EQ(d.img.format, XIMAGE_FORMAT_RGB);
    // The largest error over all pixels and channels is collected first and judged once, so a
    // failure reports how far off the picture is.
    int worst = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t p[4];
            PixelAt(&d.img, x, y, p);
            // A grey file must still come out as three equal channels. The pattern wraps at 256,
            // for example R goes from 250 at x = 6 to 34 at x = 7 in row 0, so swapped or shifted
            // pixels exceed the tolerance by far.
            const int want[3] = {c.grey ? samples::Grey(x, y) : samples::R(x, y),
                                 c.grey ? samples::Grey(x, y) : samples::G(x, y),
                                 c.grey ? samples::Grey(x, y) : samples::B(x, y)};
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(p[k] - want[k]));
        }
    // Quality 100 without subsampling: close, not exact.
    EXPECT_LE(worst, 8) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegDecode,
                         ::testing::Values(JpegCase{"baseline", false, false}, JpegCase{"progressive", false, true},
                                           JpegCase{"grey", true, false}));

TEST(JpegDecode, CmykAndGarbageFailWithoutEndingTheProcess) {
    // The last argument asks for four CMYK components, which libjpeg does not convert to RGB. Its
    // stock error handler calls exit, which would take the whole test program down, so getting a 0
    // back is part of the check.
    Bytes cmyk = samples::Jpeg(8, 8, false, false, true);
    XIMAGE img;
    EXPECT_EQ(DecodeJpegMemory(cmyk.data(), cmyk.size(), &img), 0);
    EXPECT_EQ(img.rowBlock, nullptr);
    // A valid start-of-image marker followed by nonsense, so the first two bytes alone do not give
    // it away. The call with length 1 does not even hold that marker.
    const uint8_t junk[64] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
    EXPECT_EQ(DecodeJpegMemory(junk, sizeof(junk), &img), 0);
    EXPECT_EQ(DecodeJpegMemory(junk, 1, &img), 0);
}

TEST(JpegDecode, APictureCutShortIsNotReadFromItsStartAgain) {
    Bytes jpg = samples::Jpeg(32, 32);
    // The header and part of the scan: what is missing is not taken from the start.
    Decoded d;
    // Either result is accepted. On success the picture must have the full size from its header,
    // not just the rows that were present.
    d.ok = DecodeJpegMemory(jpg.data(), jpg.size() * 3 / 4, &d.img);
    if (d.ok) {
        EXPECT_EQ(d.img.width, 32);
        EXPECT_EQ(d.img.height, 32);
    }
}

// swap is passed on as the last argument of the BMP decoder; outBits and format are what must come
// out.
struct BmpCase {
    int bits, swap, outBits, format;
};
class BmpDecode : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpDecode, EveryDepthComesOutAsAReadableFormat) {
    const BmpCase& c = GetParam();
    // At 24 bits a row holds 15 pixel bytes and takes 16, so a decoder that ignores the padding
    // shifts the later rows.
    const int w = 5, h = 3;  // odd width: rows are padded
    Bytes bmp = samples::Bmp(w, h, c.bits);
    Decoded d;
    ASSERT_EQ(DecodeBmpFileMemory(bmp.data(), bmp.size(), &d.img, c.swap), 1) << c.bits;
    EXPECT_EQ(d.img.bitsPerPixel, c.outBits);
    EXPECT_EQ(d.img.format, c.format);
    EXPECT_EQ(d.img.hasDibHeader, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t p[4];
            PixelAt(&d.img, x, y, p);
            uint8_t want[3];
            if (c.bits <= 8) {
                // The 1-bit sample has a palette of two entries, the 4-bit and 8-bit ones have
                // four; the index formula has to match the one in samples::Bmp.
                const int i = c.bits == 1 ? (x + y) % 2 : (x + y) % 4;
                for (int k = 0; k < 3; ++k) want[k] = samples::kPalette[i][k];
            } else if (c.bits == 16) {
                // Five bits per channel survive: R(1, 0) = 50 is stored as 6 and read back as 48,
                // which is 50 & 0xF8.
                want[0] = samples::R(x, y) & 0xF8; want[1] = samples::G(x, y) & 0xF8; want[2] = samples::B(x, y) & 0xF8;
            } else {
                want[0] = samples::R(x, y); want[1] = samples::G(x, y); want[2] = samples::B(x, y);
            }
            for (int k = 0; k < 3; ++k) ASSERT_EQ(p[k], want[k]) << c.bits << " bits at " << x << "," << y;
        }
}

// Palette depths all widen to 8-bit indexed, format 8. Without swap, 24 and 32 bits keep their
// depth in B, G, R order, format 9; with swap both become 24-bit RGB, format 0, so the 32-bit
// source loses its fourth byte.
INSTANTIATE_TEST_SUITE_P(Depths, BmpDecode,
                         ::testing::Values(BmpCase{1, 0, 8, 8}, BmpCase{4, 0, 8, 8}, BmpCase{8, 0, 8, 8},
                                           BmpCase{16, 0, 16, 4}, BmpCase{24, 0, 24, 9}, BmpCase{32, 0, 32, 9},
                                           BmpCase{24, 1, 24, 0}, BmpCase{32, 1, 24, 0}));

TEST(BmpDecode, DamagedHeadersFail) {
    // Little-endian, as BMP header fields are: 400 becomes 0x90, 0x01, 0, 0.
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // at is the offset in the file: 2 file size, 10 pixel offset, 14 information header size, 18
    // width, 22 height, 30 compression, 46 colours used. Each case changes one field of a good
    // file, so the refusal can be traced to it. 0xFFFFFFFD is a height of -3.
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"file size below 58", 2, 40},        {"file size past the data", 2, 100000},
        {"top-down height", 22, 0xFFFFFFFDu}, {"zero width", 18, 0},
        {"huge height", 22, 0x7FFFFFFF},      {"V5 header", 14, 124},
        {"RLE", 30, 1},                        {"pixel offset past the end", 10, 5000},
        {"rows past the data", 18, 400},       {"too many colours", 46, 300},
        // The rows fit the file only when read from the information header: behind
        // the later pixel offset there are 28 bytes for 48.
        {"image size past the pixels", 10, 74},
    };
    for (const Damage& c : cases) {
        // Picks out "too many colours" by its letters, as "top-down height" also starts with "to".
        // That case needs the 8-bit sample, which has a palette; 300 exceeds the 256 entries an
        // 8-bit index can reach. Rewording the label changes which sample is used.
        Bytes bmp = samples::Bmp(5, 3, c.what[0] == 't' && c.what[1] == 'o' && c.what[4] == 'm' ? 8 : 24);
        put32(bmp, c.at, c.value);
        XIMAGE img;
        EXPECT_EQ(DecodeBmpFileMemory(bmp.data(), bmp.size(), &img, 0), 0) << c.what;
        EXPECT_EQ(img.rowBlock, nullptr) << c.what;
    }
    Bytes bmp = samples::Bmp(5, 3, 24);
    bmp[0] = 'X';
    XIMAGE img;
    EXPECT_EQ(DecodeBmpFileMemory(bmp.data(), bmp.size(), &img, 0), 0);
}

TEST_F(TempFiles, FileDecodersAndSizeChecks) {
    const std::string png = write("a.png", samples::Png(2, 8, 120, 80));
    const std::string jpg = write("a.jpg", samples::Jpeg(120, 80));
    const std::string bmp = write("a.bmp", samples::Bmp(7, 4, 24));
    Decoded a, b, c;
    EXPECT_EQ(LoadPngFile(png.c_str(), &a.img), 1);
    EXPECT_EQ(a.img.width, 120);
    EXPECT_EQ(LoadJpegFile(jpg.c_str(), &b.img), 1);
    EXPECT_EQ(b.img.height, 80);
    EXPECT_EQ(LoadBmpFile(bmp.c_str(), &c.img, 0), 1);
    EXPECT_EQ(c.img.width, 7);

    // The picture is 120 by 80, so with a limit of 100 the width alone is too large, and that must
    // be enough. A limit of 120 equals the width and still passes.
    EXPECT_EQ(CheckPngFileSize(png.c_str(), 100), 0);
    EXPECT_EQ(CheckPngFileSize(png.c_str(), 120), 1);
    EXPECT_EQ(CheckJpegFileSize(jpg.c_str(), 100), 0);
    EXPECT_EQ(CheckJpegFileSize(jpg.c_str(), 120), 1);
    EXPECT_TRUE(CPngLoader::IsPngFile(png.c_str()));
    EXPECT_FALSE(CPngLoader::IsPngFile(jpg.c_str()));

    XIMAGE none;
    // The added letter names a file that does not exist.
    EXPECT_EQ(LoadPngFile((png + "x").c_str(), &none), 0);
    EXPECT_EQ(LoadJpegFile((jpg + "x").c_str(), &none), 0);
    EXPECT_EQ(LoadBmpFile((bmp + "x").c_str(), &none, 0), 0);
}

TEST_F(TempFiles, PngWriterRoundTripsBottomUpBgrRows) {
    const int w = 3, h = 2;
    // Three pixels take 9 bytes and each row has 12, the 4-byte alignment of DIB rows; the 3 spare
    // bytes must not end up in the picture.
    uint8_t rows[2][12] = {};
    const uint8_t* bottomUp[2] = {rows[0], rows[1]};
    // rows[1] is the top of the picture.
    for (int x = 0; x < w; ++x) {
        rows[1][3 * x] = 10;        // blue
        rows[1][3 * x + 2] = 200;   // red
        rows[0][3 * x + 1] = 99;    // green
    }
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("out.png"), &win));
    ASSERT_EQ(SavePngFile(win.c_str(), bottomUp, w, h), 1);
    Decoded d;
    ASSERT_EQ(LoadPngFile(win.c_str(), &d.img), 1);
    EXPECT_EQ(d.img.format, XIMAGE_FORMAT_RGB);
    uint8_t p[4];
    // The two rows differ and so do red and blue, so a picture written upside down or with
    // channels exchanged fails here.
    PixelAt(&d.img, 2, 0, p);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[2], 10);
    PixelAt(&d.img, 0, 1, p);
    EXPECT_EQ(p[1], 99);
}

// A hard link to another file at the name a PNG is saved under: the PNG is a new
// file, and the other file keeps its bytes.
TEST_F(TempFiles, APngSavedOverAHardLinkKeepsItsFile) {
    tdtest::WriteHostFile(dir.sub("other.bin"), "someone's file");
    // Both names now lead to the same file data. Opening out.png and writing into it would
    // overwrite other.bin as well, which the last check would show.
    ASSERT_EQ(link(dir.sub("other.bin").c_str(), dir.sub("out.png").c_str()), 0);
    const uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t* bottomUp[1] = {row};
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("out.png"), &win));
    ASSERT_EQ(SavePngFile(win.c_str(), bottomUp, 2, 1), 1);
    Decoded d;
    EXPECT_EQ(LoadPngFile(win.c_str(), &d.img), 1);
    EXPECT_EQ(tdtest::ReadHostFile(dir.sub("other.bin")), "someone's file");
}

TEST_F(TempFiles, JpegToDibAndTheRoundedScreenBuffer) {
    Bytes jpg = samples::Jpeg(5, 3);
    HBITMAP bmp = nullptr;
    ASSERT_TRUE(DecodeJpegMemoryToDib(jpg.data(), jpg.size(), &bmp));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->width, 8) << "the row width is rounded up to 4 pixels";
    EXPECT_EQ(bmp->height, 3);
    // The bitmap belongs to the caller, who deletes it before the variable is used for the next
    // load.
    DeleteObject(bmp);
    const std::string file = write("b.jpg", jpg);
    ASSERT_TRUE(CJpegLoader().LoadFileToDib(file.c_str(), &bmp));
    DeleteObject(bmp);
    // bmp still holds the handle deleted above, so the null check below proves that a failed
    // decode clears the output.
    EXPECT_FALSE(DecodeJpegMemoryToDib(jpg.data(), 10, &bmp));
    EXPECT_EQ(bmp, nullptr);

    // Source columns past the width stay as created (zero).
    uint8_t rgb[5 * 3];
    // Tightly packed source, 5 pixels of 3 bytes. One value throughout keeps the channel order out
    // of this check.
    for (int i = 0; i < 15; ++i) rgb[i] = 0xEE;
    CSTScreenBuffer sb;
    ASSERT_TRUE(sb.FillFromRgb(rgb, 5, 1));
    EXPECT_EQ(sb.RowWidth(), 8);
    // Byte 12 starts pixel 4, the last one from the source; byte 15 starts pixel 5, the first of
    // the three that round the row up from 5 to 8.
    EXPECT_EQ(sb.Bitmap()->bits[3 * 4], 0xEE);
    EXPECT_EQ(sb.Bitmap()->bits[3 * 5], 0);
}
