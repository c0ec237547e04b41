// BMP pictures into image records: the file and memory entry points and the pixel
// map's attach. Only plain files are taken: the 40-byte header, no compression,
// positive width and height, rows that fit the data.
#include <cstring>

#include "base/byte_order.h"
#include "base/memory.h"
#include "platform/files.h"
#include "skin/image_decode.h"
#include "skin/pixel_map.h"

namespace {

struct BmpInfo {
    int width, height, bits, colours;
    size_t headerSize;  // 40 + 4 × colours
    size_t rowLen;
    size_t imageSize;
};

// Checks an information header against the bytes that follow it.
bool ParseInfo(const uint8_t* h, size_t size, BmpInfo* info) {
    if (!h || size < 40) return false;
    if (ReadLe32(h) != 40 || ReadLe16(h + 12) != 1 || ReadLe32(h + 16) != 0) return false;
    const int32_t w = static_cast<int32_t>(ReadLe32(h + 4));
    const int32_t ht = static_cast<int32_t>(ReadLe32(h + 8));
    const int bits = ReadLe16(h + 14);
    // Top-down files (negative height) are not taken: every reader expects bottom-up.
    if (w <= 0 || ht <= 0 || w > kMaxImageSide || ht > kMaxImageSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const uint32_t used = ReadLe32(h + 32);
    if (bits <= 8 && used > (1u << bits)) return false;
    info->width = w;
    info->height = ht;
    info->bits = bits;
    info->colours = PixelMap::GetDibColorCount(used, bits);
    info->headerSize = 40 + 4 * static_cast<size_t>(info->colours);
    info->rowLen = static_cast<size_t>(CalcRowBytes(w, bits));
    info->imageSize = info->rowLen * static_cast<size_t>(ht);
    return info->headerSize <= size && info->imageSize <= size - info->headerSize;
}

// 1- and 4-bit rows widened to one index byte per pixel in a new block.
uint8_t* WidenIndexRows(const uint8_t* header, const BmpInfo& in, size_t tableLen) {
    const size_t rowLen8 = static_cast<size_t>(CalcRowBytes(in.width, 8));
    auto* block = static_cast<uint8_t*>(MemAlloc(tableLen + in.headerSize + rowLen8 * in.height));
    if (!block) return nullptr;
    uint8_t* h = block + tableLen;
    std::memcpy(h, header, in.headerSize);
    WriteLe16(h + 14, 8);
    WriteLe32(h + 20, static_cast<uint32_t>(rowLen8 * in.height));
    // The palette keeps its size: the header says how many colours it holds.
    WriteLe32(h + 32, static_cast<uint32_t>(in.colours));
    const uint8_t* src = header + in.headerSize;
    uint8_t* dst = h + in.headerSize;
    const int perByte = 8 / in.bits;
    const int mask = (1 << in.bits) - 1;
    for (int y = 0; y < in.height; ++y, src += in.rowLen, dst += rowLen8) {
        std::memset(dst, 0, rowLen8);
        for (int x = 0; x < in.width; ++x) {
            const int shift = 8 - in.bits * (x % perByte + 1);
            dst[x] = static_cast<uint8_t>((src[x / perByte] >> shift) & mask);
        }
    }
    return block;
}

}  // namespace

bool PixelMap::AttachToImage(uint8_t* header, size_t size, uint8_t* block, XIMAGE* image, int swapRedBlue) {
    if (!image) return false;
    std::memset(image, 0, sizeof(*image));
    BmpInfo info;
    if (!block || !ParseInfo(header, size, &info)) return false;
    const size_t tableLen = sizeof(uint8_t*) * static_cast<size_t>(info.height);
    // The row table sits in front of the header: the record's layout depends on it.
    if (header != block + tableLen) return false;

    if (info.bits < 8) {
        uint8_t* wide = WidenIndexRows(header, info, tableLen);
        if (!wide) return false;
        MemFree(block);
        block = wide;
        header = block + tableLen;
        info.bits = 8;
        info.rowLen = static_cast<size_t>(CalcRowBytes(info.width, 8));
    }

    image->width = info.width;
    image->height = info.height;
    image->bitsPerPixel = info.bits;
    image->hasDibHeader = 1;
    image->rowBlock = block;
    if (info.bits == 8) {
        image->format = XIMAGE_FORMAT_INDEXED;
    } else if (info.bits == 16) {
        image->format = XIMAGE_FORMAT_RGB555;
    } else if (!swapRedBlue) {
        image->format = XIMAGE_FORMAT_BGR;
    } else {
        // Red and blue exchanged gives the top-down RGB layout: 3 bytes a pixel (32-bit
        // rows are packed in place), and the table lists the rows top first. Every
        // reader takes this format as 3-byte rows, top first: a 32-bit picture left at
        // 4 bytes would come out skewed, and bottom-up rows upside down.
        uint8_t* rows = header + info.headerSize;
        const size_t step = static_cast<size_t>(info.bits / 8);
        const size_t rowLen24 = static_cast<size_t>(CalcRowBytes(info.width, 24));
        for (int y = 0; y < info.height; ++y) {
            const uint8_t* src = rows + info.rowLen * y;
            uint8_t* dst = rows + rowLen24 * y;
            for (int x = 0; x < info.width; ++x, src += step, dst += 3) {
                const uint8_t b = src[0], g = src[1], r = src[2];
                dst[0] = r;
                dst[1] = g;
                dst[2] = b;
            }
        }
        WriteLe16(header + 14, 24);
        WriteLe32(header + 20, static_cast<uint32_t>(rowLen24 * info.height));
        auto** table = reinterpret_cast<uint8_t**>(block);
        for (int k = 0; k < info.height; ++k) table[k] = rows + rowLen24 * (info.height - 1 - k);
        image->bitsPerPixel = 24;
        image->format = XIMAGE_FORMAT_RGB;
        image->reversed = 1;  // with the header flag: the table stays as built here
        return true;
    }
    BuildRowTable(image);
    return true;
}

int DecodeBmpFileMemory(const uint8_t* bytes, size_t size, XIMAGE* image, int swapRedBlue) {
    if (!image) return 0;
    std::memset(image, 0, sizeof(*image));
    // File header, information header and at least one pixel's worth.
    if (!bytes || size < 58 || ReadLe16(bytes) != 0x4D42) return 0;
    const uint32_t fileSize = ReadLe32(bytes + 2);
    const uint32_t offBits = ReadLe32(bytes + 10);
    if (fileSize < 58 || fileSize > size) return 0;
    BmpInfo info;
    const size_t infoSize = fileSize - 14;
    if (!ParseInfo(bytes + 14, infoSize, &info)) return 0;
    if (offBits < 14 + info.headerSize || offBits > fileSize) return 0;
    const size_t pixelsAt = offBits - 14;
    if (info.imageSize > infoSize - pixelsAt) return 0;

    const size_t tableLen = sizeof(uint8_t*) * static_cast<size_t>(info.height);
    const size_t blockLen = tableLen + info.headerSize + info.imageSize;
    auto* block = static_cast<uint8_t*>(MemAlloc(blockLen));
    if (!block) return 0;
    // The rows go right behind the palette, where the record's readers look for them.
    std::memcpy(block + tableLen, bytes + 14, info.headerSize);
    std::memcpy(block + tableLen + info.headerSize, bytes + 14 + pixelsAt, info.imageSize);
    if (!PixelMap::AttachToImage(block + tableLen, info.headerSize + info.imageSize, block, image, swapRedBlue)) {
        MemFree(block);
        return 0;
    }
    return 1;
}

bool PixelMap::LoadBmpFile(const char* fileName, XIMAGE* image, int swapRedBlue) {
    if (!image) return false;
    std::memset(image, 0, sizeof(*image));
    plat::File f;
    if (!fileName || !f.open(fileName, plat::kAccessRead, plat::kOpenExisting)) return false;
    const int64_t n = f.size();
    if (n < 58 || n > kMaxImageFileBytes) return false;
    auto* buf = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n)));
    if (!buf) return false;
    bool ok = f.read(buf, static_cast<size_t>(n)) == n &&
              DecodeBmpFileMemory(buf, static_cast<size_t>(n), image, swapRedBlue);
    MemFree(buf);
    return ok;
}

int LoadBmpFile(const char* fileName, XIMAGE* image, int swapRedBlue) {
    return PixelMap::LoadBmpFile(fileName, image, swapRedBlue) ? 1 : 0;
}

int DecodeBmpMemory(uint8_t* header, size_t size, uint8_t* block, XIMAGE* image, int swapRedBlue) {
    return PixelMap::AttachToImage(header, size, block, image, swapRedBlue) ? 1 : 0;
}
