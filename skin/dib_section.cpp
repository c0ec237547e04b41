/*
 * Holds a bitmap in memory at its own depth, filled from BMP files or GDI bitmaps, and hands it
 * out as 24-bit bitmaps for drawing. What comes in passes through SetBitmap, which keeps header
 * and colour table in info_, the bottom-up rows in bits_ and the table's length in entries_, then
 * derives palette_. Going out, CreateBitmap24 expands the rows for Draw, Stretch and GetMemoryDC.
 * Drawing done in the memory context reaches bits_ when ReleaseMemoryDC runs, so release the
 * context before reading or copying the section.
 */
#include "skin/dib_section.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/byte_order.h"
#include "platform/files.h"
#include "skin/dib_pixels.h"
#include "skin/image_decode.h"

namespace {

bool ValidDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Sizes and depth a section can be made of.
bool ValidHeader(const DIB_HEADER& h) {
    // Top-down bitmaps, which carry a negative height, are refused here; the row arithmetic below
    // counts on bottom-up rows.
    if (h.width <= 0 || h.height <= 0 || h.width > kMaxImageSide || h.height > kMaxImageSide) return false;
    if (!ValidDepth(h.bitCount)) return false;
    if (h.compression == DIB_BITFIELDS) return h.bitCount == 16 || h.bitCount == 32;
    return h.compression == DIB_RGB;
}

// The standard colours of the system palette: the first ten and the last ten entries
// of the halftone table; the first and last eight of them are the sixteen VGA colours.
const DIB_PALETTE_ENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};
// Six levels for each of red, green and blue give the 6 * 6 * 6 = 216 cube colours of
// HalftoneEntry.
const uint8_t kCubeLevels[6] = {0, 44, 86, 135, 192, 255};

// How the section's rows hold their pixels.
DibPixelLayout LayoutOf(const DIB_INFO& info, int entries) {
    // The table is passed as raw bytes starting at the first blue, so DIB_QUAD must stay four
    // bytes in the order blue, green, red, reserved. With bit fields the same bytes hold the
    // channel masks.
    return MakeDibPixelLayout(info.header.bitCount, &info.colors[0].blue, entries,
                              info.header.compression == DIB_BITFIELDS);
}

// Pixel x of a row as 0x00RRGGBB.
uint32_t PixelOf(const DIB_INFO& info, int entries, const uint8_t* row, int x) {
    return ReadDibPixel(LayoutOf(info, entries), row, x);
}

// A BMP file image: header, colour table, and where its pixel bytes lie (cut to what
// the image holds). False for anything damaged, including a pixel offset past the end.
bool ParseBmpImage(const uint8_t* bytes, size_t size, DIB_INFO* info, size_t* pixelsAt, size_t* pixelBytes) {
    // 54 is the 14-byte file header plus the 40-byte information header, so the fixed fields read
    // below lie inside the data.
    if (!bytes || size < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint8_t* h = bytes + 14;
    if (ReadLe32(h) != 40) return false;
    std::memset(info, 0, sizeof *info);
    DIB_HEADER& d = info->header;
    d.size = 40;
    d.width = static_cast<int32_t>(ReadLe32(h + 4));
    d.height = static_cast<int32_t>(ReadLe32(h + 8));
    d.planes = ReadLe16(h + 12);
    d.bitCount = ReadLe16(h + 14);
    d.compression = ReadLe32(h + 16);
    d.sizeImage = ReadLe32(h + 20);
    d.xPelsPerMeter = static_cast<int32_t>(ReadLe32(h + 24));
    d.yPelsPerMeter = static_cast<int32_t>(ReadLe32(h + 28));
    d.clrUsed = ReadLe32(h + 32);
    d.clrImportant = ReadLe32(h + 36);
    if (!ValidHeader(d)) return false;
    const int entries = NumColorEntries(d.bitCount, d.compression, d.clrUsed);
    // The table must fit whole: a full 8-bit one needs 54 + 4 * 256 = 1078 bytes.
    if (54 + 4 * static_cast<size_t>(entries) > size) return false;
    for (int i = 0; i < entries; ++i) {
        const uint8_t* q = bytes + 54 + 4 * i;
        info->colors[i] = DIB_QUAD{q[0], q[1], q[2], q[3]};
    }
    const size_t offset = ReadLe32(bytes + 10);
    if (offset >= size) return false;
    // Pixel bytes may fall short of the full size; callers copy the returned count into a zeroed
    // buffer of full size.
    const size_t full = static_cast<size_t>(BytesPerLine(d.width, d.bitCount)) * d.height;
    *pixelsAt = offset;
    *pixelBytes = std::min(size - offset, full);
    return true;
}

// A bitmap whose pixel rows hold what its depth says.
bool IsReadableBitmap(const GdiBitmap* b) {
    // The stride test matters because SetBitmapFromHandle copies BytesPerLine bytes from each
    // source row.
    return b && b->bits && b->width > 0 && b->height > 0 && b->width <= kMaxImageSide && b->height <= kMaxImageSide &&
           ValidDepth(b->bitsPerPixel) && b->stride >= BytesPerLine(b->width, b->bitsPerPixel);
}

bool ReadWholeFile(const char* fileName, std::vector<uint8_t>* out) {
    plat::File f;
    if (!fileName || !f.open(fileName, plat::kAccessRead, plat::kOpenExisting)) return false;
    const int64_t n = f.size();
    if (n <= 0 || n > kMaxImageFileBytes) return false;
    out->resize(static_cast<size_t>(n));
    return f.read(out->data(), out->size()) == n;
}

}  // namespace

// usedColors can shorten the table but not lengthen it: at 8 bits, 16 gives 16 entries, while 0 or
// 300 gives 256. For bit fields the three entries are the channel masks.
int NumColorEntries(int bits, uint32_t compression, uint32_t usedColors) {
    int n = 0;
    switch (bits) {
        case 1: n = 2; break;
        case 4: n = 16; break;
        case 8: n = 256; break;
        case 16:
        case 32: n = compression == DIB_BITFIELDS ? 3 : 0; break;
        default: n = 0; break;
    }
    if (usedColors != 0 && usedColors <= static_cast<uint32_t>(n)) n = static_cast<int>(usedColors);
    return n;
}

// Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) >> 5
// is 4, and 4 * 4 gives 16 bytes.
int BytesPerLine(int width, int bits) { return ((width * bits + 31) >> 5) * 4; }

bool IsPaletteDevice(HDC) { return false; }

// Leaves count at 0, which CreatePaletteRecord refuses, so a caller has to set the count as well
// as the entries.
void InitLogPalette(DIB_LOGPALETTE* palette) {
    if (!palette) return;
    std::memset(palette, 0, sizeof *palette);
    palette->version = 0x300;
}

// The caller owns the record and frees it with DeletePaletteRecord. Null comes back for a count
// outside 1-256 or when memory runs out. The entry array is copied whole, including what lies past
// count.
HPALETTE CreatePaletteRecord(const DIB_LOGPALETTE* palette) {
    if (!palette || palette->count < 1 || palette->count > 256) return nullptr;
    HPALETTE p = new (std::nothrow) DIB_PALETTE_OBJECT;
    if (!p) return nullptr;
    p->count = palette->count;
    std::memcpy(p->entries, palette->entries, sizeof p->entries);
    return p;
}

void DeletePaletteRecord(HPALETTE palette) { delete palette; }

// The 256 slots are ten static colours, 216 cube colours from 10, twenty greys from 226 and ten
// static colours from 246. An index outside the table gives black.
DIB_PALETTE_ENTRY HalftoneEntry(int i) {
    if (i < 0 || i > 255) return DIB_PALETTE_ENTRY{0, 0, 0, 0};
    if (i < 10) return kStatic[i];
    if (i >= 246) return kStatic[i - 236];
    const int k = i - 10;
    // k counts in base 6 with red as the highest digit: i = 100 gives k = 90, digits 2, 3, 0,
    // hence red 86, green 135, blue 0.
    if (k < 216) return DIB_PALETTE_ENTRY{kCubeLevels[k / 36], kCubeLevels[(k / 6) % 6], kCubeLevels[k % 6], 0};
    // Twenty greys evenly between the cube's black and white.
    const uint8_t grey = static_cast<uint8_t>((k - 215) * 255 / 21);
    // k runs from 216 to 235 here, so the greys go from 255 / 21 = 12 up to 20 * 255 / 21 = 242.
    return DIB_PALETTE_ENTRY{grey, grey, grey, 0};
}

// Frees the record already in *palette, so the variable must hold a valid record or null on entry.
// It is left null if the new one can't be made.
void CreateHalftonePaletteOf(HPALETTE* palette, int colors) {
    if (!palette) return;
    DeletePaletteRecord(*palette);
    *palette = nullptr;
    DIB_LOGPALETTE log;
    InitLogPalette(&log);
    if (colors <= 2) {
        log.count = 2;
        log.entries[0] = HalftoneEntry(0);
        log.entries[1] = HalftoneEntry(255);
    } else if (colors <= 16) {
        log.count = 16;
        // Entries 0-7 and 248-255 are the sixteen VGA colours; the static colours between them are
        // passed over.
        for (int i = 0; i < 8; ++i) {
            log.entries[i] = HalftoneEntry(i);
            log.entries[8 + i] = HalftoneEntry(248 + i);
        }
    } else {
        log.count = 256;
        for (int i = 0; i < 256; ++i) log.entries[i] = HalftoneEntry(i);
    }
    *palette = CreatePaletteRecord(&log);
}

// Parses the image, passes it through a temporary section and returns a separate 24-bit bitmap
// that outlives it and belongs to the caller. Null means the image was refused or a step failed.
HBITMAP DibFromBmpImage(const uint8_t* image, size_t size, int deviceBitmap) {
    DIB_INFO info;
    size_t at = 0, count = 0;
    if (!ParseBmpImage(image, size, &info, &at, &count)) return nullptr;
    CDIBSectionLite dib;
    // Sized for the whole picture and zero-filled, because SetBitmap reads that many bytes even
    // when the image holds fewer.
    std::vector<uint8_t> bits(static_cast<size_t>(BytesPerLine(info.header.width, info.header.bitCount)) *
                              info.header.height);
    std::memcpy(bits.data(), image + at, count);
    if (!dib.SetBitmap(&info, bits.data())) return nullptr;
    (void)deviceBitmap;   // a device bitmap and a section are the same 24-bit bitmap here
    return dib.CreateBitmap24();
}

// ---- the class ----

CDIBSectionLite::CDIBSectionLite() = default;

CDIBSectionLite::~CDIBSectionLite() { DeleteObject(); }

// Returns the section to its empty state, ready to be filled again. The memory context goes first:
// releasing it writes the drawing back through info_, entries_ and bits_, which must still
// describe the bitmap.
void CDIBSectionLite::DeleteObject() {
    ReleaseMemoryDC();
    bits_.clear();
    bits_.shrink_to_fit();
    DeletePaletteRecord(palette_);
    palette_ = nullptr;
    std::memset(&info_, 0, sizeof info_);
    usage_ = kDibRgbColors;
    entries_ = 0;
}

// Empties the section before reading its arguments, so neither info nor bits may point into this
// same section. A null bits gives zeroed rows; otherwise it must supply the full, padded row data.
// On failure the section stays empty.
int CDIBSectionLite::SetBitmap(const DIB_INFO* info, const void* bits) {
    DeleteObject();
    if (!info || !ValidHeader(info->header)) return 0;
    entries_ = NumColorEntries(info->header.bitCount, info->header.compression, info->header.clrUsed);
    info_.header = info->header;
    // Copies the entries in use; the rest stay zero from DeleteObject.
    std::memcpy(info_.colors, info->colors, sizeof(DIB_QUAD) * entries_);
    const size_t full = static_cast<size_t>(BytesPerLine(info_.header.width, info_.header.bitCount)) *
                        info_.header.height;
    if (info_.header.sizeImage == 0) info_.header.sizeImage = static_cast<uint32_t>(full);
    try {
        bits_.assign(full, 0);
    } catch (const std::bad_alloc&) {
        DeleteObject();
        return 0;
    }
    if (bits) std::memcpy(bits_.data(), bits, full);
    // Comes after the rows are in place, since CreatePaletteFromColorTable gives up without a
    // section.
    if (!CreatePaletteFromColorTable()) {
        DeleteObject();
        return 0;
    }
    return 1;
}

// A file that can't be read or parsed returns 0 before SetBitmap is reached, so the section keeps
// its old picture; a failure inside SetBitmap empties it.
int CDIBSectionLite::Load(const char* fileName) {
    std::vector<uint8_t> file;
    DIB_INFO info;
    size_t at = 0, count = 0;
    if (!ReadWholeFile(fileName, &file) || !ParseBmpImage(file.data(), file.size(), &info, &at, &count)) return 0;
    // A short file leaves the missing rows black.
    std::vector<uint8_t> bits(static_cast<size_t>(BytesPerLine(info.header.width, info.header.bitCount)) *
                              info.header.height);
    std::memcpy(bits.data(), file.data() + at, count);
    return SetBitmap(&info, bits.data());
}

// The self test is needed because SetBitmap would free the rows it is about to copy. An empty
// source empties this section too. The palette is rebuilt from the copied header and table, not
// taken over from the source.
int CDIBSectionLite::CopyFrom(const CDIBSectionLite& other) {
    if (&other == this) return HasSection() ? 1 : 0;
    if (!other.HasSection()) {
        DeleteObject();
        return 0;
    }
    return SetBitmap(&other.info_, other.bits_.data());
}

namespace {

// The palette's entries as a logical palette; false for no palette or a size outside
// 1-256. Taken before anything is freed: the palette may be the section's own.
bool CopyPaletteEntries(HPALETTE palette, DIB_LOGPALETTE* log) {
    // The record is cleared even when false is returned.
    InitLogPalette(log);
    if (!palette || palette->count < 1 || palette->count > 256) return false;
    log->count = static_cast<uint16_t>(palette->count);
    std::memcpy(log->entries, palette->entries, sizeof(DIB_PALETTE_ENTRY) * palette->count);
    return true;
}

}  // namespace

// Takes the bitmap's rows at their own depth, then, given a palette, recolours the table and moves
// each pixel to its nearest entry. The palette is copied first because DeleteObject may free it.
int CDIBSectionLite::SetBitmapFromHandle(HBITMAP bitmap, HPALETTE palette) {
    DIB_LOGPALETTE given;
    const bool hasGiven = CopyPaletteEntries(palette, &given);
    DeleteObject();
    if (!IsReadableBitmap(bitmap)) return 0;
    ReadDibInfo(nullptr, bitmap);
    // A copy is needed twice over: SetBitmap clears info_ before reading its argument, and
    // remapIndices later needs the colours the table had before the palette replaced them.
    DIB_INFO info = info_;
    if (!SetBitmap(&info, nullptr)) return 0;
    // Both keep their rows bottom-up with the same row length.
    const size_t line = static_cast<size_t>(BytesPerLine(bitmap->width, bitmap->bitsPerPixel));
    // The source stride may be wider than a packed row, so rows are copied one by one.
    for (int y = 0; y < bitmap->height; ++y)
        std::memcpy(bits_.data() + line * y, bitmap->bits + static_cast<size_t>(y) * bitmap->stride, line);
    // The handle may already be freed by now, so it is tested for null and not read; the colours
    // come from given.
    if (palette) {
        // The palette's colours become the table; each pixel takes the entry nearest
        // to the colour it had, as a copy through a palette would.
        setPaletteFromCopy(hasGiven ? &given : nullptr);
        remapIndices(info.colors);
    }
    return 1;
}

int CDIBSectionLite::LoadResource(const char*) {
    DeleteObject();
    return 0;
}

// Describes the bitmap in info_ and leaves bits_ and entries_ alone, which is why
// SetBitmapFromHandle follows with SetBitmap. It returns the table's length, so 0 is also the
// normal answer at 16, 24 and 32 bits.
int CDIBSectionLite::ReadDibInfo(HDC, HBITMAP bitmap) {
    if (!IsReadableBitmap(bitmap)) return 0;
    const int bits = bitmap->bitsPerPixel;
    std::memset(&info_.header, 0, sizeof info_.header);
    info_.header.size = 40;
    info_.header.width = bitmap->width;
    info_.header.height = bitmap->height;
    info_.header.planes = 1;
    info_.header.bitCount = static_cast<uint16_t>(bits);
    info_.header.compression = DIB_RGB;
    info_.header.sizeImage = static_cast<uint32_t>(BytesPerLine(bitmap->width, bits) * bitmap->height);
    const int entries = NumColorEntries(bits, DIB_RGB, 0);
    for (int i = 0; i < entries; ++i) {
        // Colours missing from the bitmap's own table become black; the low byte of each value is
        // blue.
        const uint32_t c = i < static_cast<int>(bitmap->colors.size()) ? bitmap->colors[i] : 0;
        info_.colors[i] = DIB_QUAD{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c >> 16), 0};
    }
    return entries;
}

// before must cover every value a pixel can hold, 1 << bits entries. The nearest new entry is
// worked out once per value and then looked up for each pixel, which spares a table search per
// pixel.
void CDIBSectionLite::remapIndices(const DIB_QUAD* before) {
    const int bits = info_.header.bitCount;
    if (bits > 8 || entries_ <= 0) return;
    uint8_t nearest[256];
    for (int i = 0; i < (1 << bits); ++i) {
        const uint32_t rgb = uint32_t{before[i].red} << 16 | uint32_t{before[i].green} << 8 | before[i].blue;
        nearest[i] = static_cast<uint8_t>(NearestDibColor(&info_.colors[0].blue, entries_, rgb));
    }
    const int w = info_.header.width, perByte = 8 / bits, mask = (1 << bits) - 1;
    const size_t line = static_cast<size_t>(BytesPerLine(w, bits));
    for (int y = 0; y < info_.header.height; ++y) {
        uint8_t* row = bits_.data() + line * y;
        for (int x = 0; x < w; ++x) {
            uint8_t& b = row[x / perByte];
            const int shift = 8 - bits * (x % perByte + 1);
            const int index = nearest[(b >> shift) & mask];
            // With 4-bit pixels, byte 0x3A and nearest[3] = 5, the left pixel turns the byte into
            // 0x5A and leaves the right one as it was.
            b = static_cast<uint8_t>((b & ~(mask << shift)) | (index << shift));
        }
    }
}

// Replaces the leading entries, at most entries_ of them, and returns how many. Pixel indices and
// palette_ stay as they are, so the palette keeps its old colours until it is set or rebuilt.
int CDIBSectionLite::SetColorTable(int entries, const DIB_QUAD* table) {
    if (!HasSection() || !table || entries < 1 || entries > 256 || entries_ == 0) return 0;
    const int n = std::min(entries, entries_);
    std::memcpy(info_.colors, table, sizeof(DIB_QUAD) * n);
    return n;
}

// Palette entries are red first and table entries blue first, so the fields are copied by name.
// Table entries past the given count keep their colours.
int CDIBSectionLite::FillColorTable(int entries, const DIB_PALETTE_ENTRY* colors) {
    if (!colors || entries <= 0) return 0;
    const int n = std::min(entries, entries_);
    for (int i = 0; i < n; ++i) info_.colors[i] = DIB_QUAD{colors[i].blue, colors[i].green, colors[i].red, 0};
    return n;
}

// Replaces palette_ with the table's colours, or with a halftone palette when there is no indexed
// table. Returns 0 with palette_ null if there is no section or no record could be made.
int CDIBSectionLite::CreatePaletteFromColorTable() {
    DeletePaletteRecord(palette_);
    palette_ = nullptr;
    if (!HasSection()) return 0;
    // The depth is tested as well as the count because a bit-field section has entries too, and
    // those are masks, not colours.
    if (entries_ > 0 && info_.header.bitCount <= 8) {
        DIB_LOGPALETTE log;
        InitLogPalette(&log);
        log.count = static_cast<uint16_t>(entries_);
        for (int i = 0; i < entries_; ++i)
            log.entries[i] = DIB_PALETTE_ENTRY{info_.colors[i].red, info_.colors[i].green, info_.colors[i].blue, 0};
        palette_ = CreatePaletteRecord(&log);
    } else {
        CreateHalftonePaletteOf(&palette_, entries_ ? entries_ : 256);
    }
    return palette_ ? 1 : 0;
}

// Returns the number of table entries recoloured, or 1 when there is no table to fill. If the
// palette is refused or can't be copied, palette_ is rebuilt from the section itself and 0 is
// returned.
int CDIBSectionLite::SetPalette(const DIB_LOGPALETTE* palette) {
    if (palette && palette->count >= 1 && palette->count <= 256) {
        HPALETTE next = CreatePaletteRecord(palette);
        if (next) {
            DeletePaletteRecord(palette_);
            palette_ = next;
            if (entries_ == 0) return 1;
            return FillColorTable(palette->count, palette->entries);
        }
    }
    CreatePaletteFromColorTable();
    return 0;
}

// Works from a copy because the handle may be palette_ itself, which setPaletteFromCopy frees
// before setting the new one.
int CDIBSectionLite::SetPaletteFromHandle(HPALETTE palette) {
    DIB_LOGPALETTE log;
    return setPaletteFromCopy(CopyPaletteEntries(palette, &log) ? &log : nullptr);
}

// A null log leaves the section with no palette, unlike SetPalette, which falls back to the
// table's colours.
int CDIBSectionLite::setPaletteFromCopy(const DIB_LOGPALETTE* log) {
    DeletePaletteRecord(palette_);
    palette_ = nullptr;
    return log ? SetPalette(log) : 0;
}

bool CDIBSectionLite::GetPixelRgb(int x, int y, uint32_t* rgb) const {
    if (!HasSection() || x < 0 || y < 0 || x >= info_.header.width || y >= info_.header.height) return false;
    const size_t stride = static_cast<size_t>(BytesPerLine(info_.header.width, info_.header.bitCount));
    // y counts from the top while rows are stored bottom-up: in a picture 10 high, y = 0 reads row
    // 9.
    const uint8_t* row = bits_.data() + stride * (info_.header.height - 1 - y);
    // With a null rgb the call just tells whether the point lies inside the picture.
    if (rgb) *rgb = PixelOf(info_, entries_, row, x);
    return true;
}

// The bitmap returned is a separate copy that the caller must delete; drawing on it doesn't change
// the section.
HBITMAP CDIBSectionLite::CreateBitmap24() const {
    if (!HasSection()) return nullptr;
    const int w = info_.header.width, h = info_.header.height;
    HBITMAP bmp = CreateDibSection24(w, h, nullptr);
    if (!bmp) return nullptr;
    // The two strides differ with depth: 5 pixels take 8 bytes a row at 8 bits and 16 at 24 bits.
    const size_t stride = static_cast<size_t>(BytesPerLine(w, info_.header.bitCount));
    for (int y = 0; y < h; ++y) {
        // Both keep their rows bottom-up in memory.
        const uint8_t* in = bits_.data() + stride * y;
        uint8_t* out = bmp->bits + static_cast<size_t>(bmp->stride) * y;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = PixelOf(info_, entries_, in, x);
            out[3 * x] = c & 0xFF;
            out[3 * x + 1] = (c >> 8) & 0xFF;
            out[3 * x + 2] = (c >> 16) & 0xFF;
        }
    }
    return bmp;
}

// The context stays the section's own and is valid until ReleaseMemoryDC, DeleteObject or the next
// GetMemoryDC. Releasing the previous one first stores its drawing in bits_, so the new bitmap
// starts from it.
HDC CDIBSectionLite::GetMemoryDC(HDC reference, int) {
    ReleaseMemoryDC();
    HBITMAP bmp = CreateBitmap24();
    if (!bmp) return nullptr;
    HDC dc = CreateCompatibleDC(reference);
    if (!dc) {
        ::DeleteObject(bmp);
        return nullptr;
    }
    // The former object is kept so that ReleaseMemoryDC can select it back before the bitmap is
    // deleted.
    memoryPrevious_ = SelectObject(dc, bmp);
    memoryDC_ = dc;
    memoryBitmap_ = bmp;
    return dc;
}

int CDIBSectionLite::ReleaseMemoryDC() {
    if (!memoryDC_) return 0;
    // The section takes back what was drawn into its context, at its own depth: a
    // pixel that changed is stored in its form (the nearest colour of the table for
    // the indexed depths); the others keep their bits.
    if (!bits_.empty()) {
        const DibPixelLayout layout = LayoutOf(info_, entries_);
        const int w = info_.header.width;
        const size_t stride = static_cast<size_t>(BytesPerLine(w, info_.header.bitCount));
        for (int y = 0; y < info_.header.height; ++y) {
            uint8_t* row = bits_.data() + stride * y;
            const uint8_t* drawn = memoryBitmap_->bits + static_cast<size_t>(memoryBitmap_->stride) * y;
            for (int x = 0; x < w; ++x) {
                const uint32_t now = uint32_t{drawn[3 * x + 2]} << 16 | uint32_t{drawn[3 * x + 1]} << 8 | drawn[3 * x];
                // Comparing first protects untouched pixels: if entries 2 and 7 share a colour,
                // rewriting a pixel that holds 7 would turn it into 2.
                if (now != ReadDibPixel(layout, row, x)) WriteDibPixel(layout, row, x, now);
            }
        }
    }
    // GDI won't delete a bitmap that is still selected into a context, hence this order.
    if (memoryPrevious_) SelectObject(memoryDC_, memoryPrevious_);
    DeleteDC(memoryDC_);
    ::DeleteObject(memoryBitmap_);
    // Cleared so that a second release, such as the one from the destructor, returns at the top.
    memoryDC_ = nullptr;
    memoryBitmap_ = nullptr;
    memoryPrevious_ = nullptr;
    return 1;
}

int CDIBSectionLite::Draw(HDC dc, int x, int y, int) {
    return Stretch(dc, x, y, info_.header.width, info_.header.height, 0);
}

// Draws from a temporary 24-bit copy of bits_, so what was drawn in an open memory context isn't
// shown until that context is released.
int CDIBSectionLite::Stretch(HDC dc, int x, int y, int width, int height, int) {
    if (!dc || !HasSection()) return 0;
    HBITMAP bmp = CreateBitmap24();
    if (!bmp) return 0;
    HDC src = CreateCompatibleDC(dc);
    BOOL ok = FALSE;
    if (src) {
        SelectObject(src, bmp);
        const int w = info_.header.width, h = info_.header.height;
        // An unchanged size is copied pixel for pixel; other sizes go through StretchBlt.
        ok = (width == w && height == h) ? BitBlt(dc, x, y, w, h, src, 0, 0)
                                         : StretchBlt(dc, x, y, width, height, src, 0, 0, w, h);
        // Deleting the context lets go of the bitmap, which can then be deleted below. That
        // deletion also runs when no context could be made, with ok still FALSE.
        DeleteDC(src);
    }
    ::DeleteObject(bmp);
    return ok ? 1 : 0;
}
