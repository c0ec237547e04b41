/*
 * Holds one picture that can come from a file, a memory block, a bundle, a loader callback, an
 * attached bitmap or a blank buffer, and draws, captures, edits and saves it. A source is chosen
 * first; Load, or the first draw, then fills image_ and records in state_ how it was obtained, and
 * Unload goes by state_ to release it the matching way. Drawing splits on the record: pictures
 * with a row block are clipped in 64 bits and go to BlitToRows, while pictures with a bitmap go
 * through a memory DC. A cell size divides the picture into columns and rows, with a size of 0
 * standing for the whole picture once it is loaded.
 */
#include "skin/xbmp.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "skin/image_decode.h"
#include "skin/nine_slice.h"
#include "skin/pixel_map.h"
#include "skin/uib_bundle.h"
#include "skin/xdc.h"

namespace {

HINSTANCE g_module = nullptr;
XBMP_LOADER g_loader{nullptr, nullptr};
// Moved by the two callback wrappers alone, so pictures from files, memory, bundles and attached
// bitmaps are not part of the count.
int g_loadedCount = 0;

// The extension test looks at an ASCII upper-case copy; the stored name is opened as
// given, so names on a case-sensitive disk keep working.
bool NameHas(const char* name, const char* upperExt) {
    // The text is looked for anywhere in the name, not just at its end: "a.png.bak" passes for
    // ".PNG", and one name can pass for two extensions.
    std::string up(name);
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return up.find(upperExt) != std::string::npos;
}

// A non-zero result means the callback filled the image. Without a loader the result is 0 and Load
// reports failure.
int CallImageLoadCallback(int index, const char* name, XBMP* image) {
    ++g_loadedCount;
    return g_loader.load ? g_loader.load(index, name, image) : 0;
}

void CallImageFreeCallback(int index, const char* name, XBMP* image) {
    --g_loadedCount;
    if (g_loader.free) g_loader.free(index, name, image);
}

// min(want, size - from) without overflow, for the copies of the GDI path.
int SpanLeft(int want, int size, int from) { return static_cast<int>(std::min<int64_t>(want, int64_t{size} - from)); }

// The right and bottom edges are used as width and height, which holds for a rectangle that starts
// at 0,0.
int XdcWidth(const XDC* xdc) { return xdc->GetRect().right; }
int XdcHeight(const XDC* xdc) { return xdc->GetRect().bottom; }

// Image row y of a record with rows, in screen order.
uint8_t* RowOf(XIMAGE* image, int y) {
    // The table is built before each lookup, so callers need not have done it. RGB and RGBA tables
    // are indexed by the screen row itself; for the other formats the index is mirrored, so with
    // height 10 screen row 0 is entry 9.
    BuildRowTable(image);
    uint8_t** table = GetImageRowTable(image);
    const bool topDown = image->format == XIMAGE_FORMAT_RGB || image->format == XIMAGE_FORMAT_RGBA;
    return table[topDown ? y : image->height - 1 - y];
}

}  // namespace

void SetBitmapInstance(HINSTANCE module) { g_module = module; }
HINSTANCE GetBitmapInstance() { return g_module; }
// Both callbacks change together. A picture loaded through an earlier pair is released through
// whichever free callback is set when it unloads, so a new pair has to be able to free what the
// old one handed out.
void SetImageLoaderCallbacks(int (*load)(int, const char*, XBMP*), void (*free)(int, const char*, XBMP*)) {
    g_loader.load = load;
    g_loader.free = free;
}
int GetLoadedImageCount() { return g_loadedCount; }

XBMP::XBMP() = default;

XBMP::~XBMP() {
    // Must come before the name is freed, because the free callback is given name_.
    Unload();
    MemFree(name_);
}

// The old name is freed before the new one is copied, so the argument must not point into name_
// itself. Null clears the name.
void XBMP::setName(const char* name) {
    MemFree(name_);
    name_ = name ? MemStrDup(name) : nullptr;
}

void XBMP::SetBundleIndex(int entry, int cellWidth, int cellHeight, COLORREF key) {
    // A loaded picture keeps its source fields, because Unload needs bundle_, index_ and name_ to
    // give the picture back to where it came from. The other source setters refuse for the same
    // reason.
    if (IsLoaded()) return;
    // With no bundle, Load asks the loader callback for this index; SetBundleEntry fills bundle_
    // in afterwards to choose the bundle instead.
    bundle_ = nullptr;
    kind_ = XBMP_SOURCE_BUNDLE;
    index_ = entry;
    setName(nullptr);
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    colorKey_ = key;
}

void XBMP::SetBundleEntry(UIB_BUNDLE* bundle, int entry, int cellWidth, int cellHeight, COLORREF key) {
    if (IsLoaded()) return;
    SetBundleIndex(entry, cellWidth, cellHeight, key);
    bundle_ = bundle;
}

// Index 0 is kept for "not found" and real entries are stored one higher: entry 4 becomes 5, and
// Load and Unload subtract the 1 again. A name that is not found is still stored, and Load then
// gives 0.
void XBMP::SetBundleName(UIB_BUNDLE* bundle, const char* name, int cellWidth, int cellHeight, COLORREF key) {
    if (!bundle || !name) return;
    const int found = bundle->FindName(name);
    // The loose-folder mark is the largest index: entry numbers are kept apart from it
    // rather than counted past it.
    const int entry = found < 0 ? 0 : (found == UIB_BUNDLE::kUibLooseIndex ? found : found + 1);
    if (IsLoaded()) {
        // The same entry of the same bundle is already showing, so nothing is reloaded; in that
        // case the new cell size and key are not taken over either. Loose files share one index,
        // so an equal index does not prove an equal picture and they are loaded afresh.
        if (bundle_ == bundle && index_ == entry && entry != UIB_BUNDLE::kUibLooseIndex) return;
        // Has to run while bundle_ and index_ still name the old entry, or the release would go to
        // the wrong one. It also lets SetBundleEntry below accept the change.
        Unload();
    }
    SetBundleEntry(bundle, entry, cellWidth, cellHeight, key);
    setName(name);
}

void XBMP::SetFile(const char* fileName, int cellWidth, int cellHeight, COLORREF key) {
    // Tested here as well as in the call below: that call would refuse a loaded picture by itself,
    // but index_ would still be cleared, and Unload may need it.
    if (IsLoaded()) return;
    SetFileKeepIndex(fileName, cellWidth, cellHeight, key);
    index_ = 0;
}

void XBMP::SetFileKeepIndex(const char* fileName, int cellWidth, int cellHeight, COLORREF key) {
    if (IsLoaded()) return;
    bundle_ = nullptr;
    kind_ = XBMP_SOURCE_FILE;
    setName(fileName);
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    colorKey_ = key;
}

void XBMP::SetResourceId(HINSTANCE module, int id, int cellWidth, int cellHeight) {
    if (IsLoaded()) return;
    bundle_ = nullptr;
    kind_ = XBMP_SOURCE_MODULE;
    module_ = module;
    index_ = id;
    setName(nullptr);
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
}

void XBMP::SetResourceName(HINSTANCE module, const char* name, int cellWidth, int cellHeight) {
    if (IsLoaded()) return;
    SetResourceId(module, 0, cellWidth, cellHeight);
    setName(name);
}

// The bitmap passes into this object's care: the state set here sends it to FreeDecodedImage on
// Unload. Detach lets go of it without freeing. A cell size of 0 or less becomes the full bitmap
// size.
void XBMP::AttachBitmap(HBITMAP bitmap, int cellWidth, int cellHeight) {
    if (IsLoaded() || !bitmap) return;
    image_ = XIMAGE{};
    image_.bitmap = bitmap;
    image_.width = bitmap->width;
    image_.height = bitmap->height;
    image_.bitsPerPixel = 24;
    image_.format = XIMAGE_FORMAT_BGR;
    cellWidth_ = cellWidth > 0 ? cellWidth : bitmap->width;
    cellHeight_ = cellHeight > 0 ? cellHeight : bitmap->height;
    state_ = XBMP_STATE_BITMAP;
}

// Stores the record but leaves state_ alone. A load callback can therefore use it, since Load
// marks the picture as loaded only after the callback has returned non-zero.
void XBMP::SetImage(const XIMAGE& image) {
    if (!IsLoaded()) image_ = image;
}

// Decides whether a fresh record can be used, and fills in the sizes. A bitmap's own size
// overrides the record's; otherwise a row block and a positive width and height are required. Cell
// sizes not given become the whole picture, so later column and row arithmetic has a real cell to
// work with.
bool XBMP::size() {
    if (image_.bitmap) {
        image_.width = image_.bitmap->width;
        image_.height = image_.bitmap->height;
    } else if (!image_.rowBlock || image_.width <= 0 || image_.height <= 0) {
        return false;
    }
    if (cellWidth_ <= 0) cellWidth_ = image_.width;
    if (cellHeight_ <= 0) cellHeight_ = image_.height;
    return true;
}

// Gives 1 at once when already loaded. A failure is not remembered, so each later draw of a
// picture that cannot be loaded tries again.
int XBMP::Load(int swapRedBlue) {
    if (IsLoaded()) return 1;
    int state = XBMP_STATE_NONE;
    if (kind_ == XBMP_SOURCE_FILE) {
        if (!name_) return 0;
        if (NameHas(name_, ".PNG") || NameHas(name_, ".UIB")) {
            if (LoadPngFile(name_, &image_)) state = XBMP_STATE_DECODED;
        } else if (NameHas(name_, ".BMP")) {
            if (LoadBmpFile(name_, &image_, swapRedBlue)) state = XBMP_STATE_DECODED;
        }
        // A name that already gave a picture is not decoded a second time.
        if (state == XBMP_STATE_NONE && NameHas(name_, ".JPG") && LoadJpegFile(name_, &image_))
            state = XBMP_STATE_JPEG;
    } else if (kind_ == XBMP_SOURCE_BUNDLE) {
        if (bundle_) {
            if (index_ == 0) return 0;
            XIMAGE* shared = bundle_->GetImage(index_ - 1, this, swapRedBlue);
            if (shared) {
                // Only the record is copied; the pixels still belong to the bundle. That is why
                // Unload hands this state to ReleaseImage and does not free the pixels.
                image_ = *shared;
                state = XBMP_STATE_BUNDLE;
            }
        } else if (CallImageLoadCallback(index_, name_, this)) {
            state = XBMP_STATE_CALLBACK;
        } else {
            // Clears whatever the callback may have written before it gave up, so no draw finds
            // half a record.
            image_ = XIMAGE{};
        }
    }
    // Bitmap resources do not exist on this system: a module source loads nothing.
    if (state == XBMP_STATE_NONE) return 0;
    // Set before size() is checked, because Unload releases by state_: with the state still at
    // none, a rejected picture would be dropped without being given back.
    state_ = state;
    if (!size()) {
        Unload();
        return 0;
    }
    return 1;
}

int XBMP::LoadFromMemory(const uint8_t* bytes, size_t size, int type) {
    if (IsLoaded()) return 1;
    if (!bytes) return 0;
    bundle_ = nullptr;
    kind_ = XBMP_SOURCE_FILE;
    // Zero makes size() take the decoded picture as one cell; a cell size from an earlier source
    // would not fit it.
    cellWidth_ = cellHeight_ = 0;
    setName(nullptr);
    colorKey_ = 0;
    // Type 2 is PNG and 3 is JPEG; other types give 0. The former source has been replaced by this
    // point, even when decoding fails.
    if (type == 2) {
        if (!DecodePngMemory(bytes, size, &image_)) return 0;
        state_ = XBMP_STATE_DECODED;
    } else if (type == 3) {
        if (!DecodeJpegMemory(bytes, size, &image_)) return 0;
        state_ = XBMP_STATE_JPEG;
    } else {
        return 0;
    }
    if (!this->size()) {
        Unload();
        return 0;
    }
    return 1;
}

int XBMP::LoadFromPngMemory(const uint8_t* bytes, size_t size) { return LoadFromMemory(bytes, size, 2); }

// Can be called repeatedly: with state none nothing is released. The source fields and the cell
// size stay, so a picture from a file, bundle or callback can be loaded again by the next Load or
// draw.
void XBMP::Unload() {
    mark_ = 0;
    switch (state_) {
        case XBMP_STATE_BUNDLE:
            if (bundle_) bundle_->ReleaseImage(index_ - 1, this);
            break;
        case XBMP_STATE_CALLBACK:
            CallImageFreeCallback(index_, name_, this);
            break;
        case XBMP_STATE_BITMAP:
        case XBMP_STATE_DECODED:
        case XBMP_STATE_MADE:
        case XBMP_STATE_JPEG:
            FreeDecodedImage(&image_);
            break;
        default:
            break;
    }
    image_ = XIMAGE{};
    state_ = XBMP_STATE_NONE;
}

// Forgets the picture without releasing it, for when someone else has taken over the pixels or the
// bitmap. Afterwards Unload finds nothing to free.
void XBMP::Detach() {
    image_ = XIMAGE{};
    state_ = XBMP_STATE_NONE;
}

// Takes over where the picture comes from, not the picture: the copy starts unloaded and does its
// own Load, so each object releases only what it obtained. The name is duplicated because both
// destructors free theirs.
void XBMP::CopyFrom(const XBMP& other) {
    if (IsLoaded() || &other == this) return;
    bundle_ = other.bundle_;
    kind_ = other.kind_;
    module_ = other.module_;
    index_ = other.index_;
    setName(other.name_);
    cellWidth_ = other.cellWidth_;
    cellHeight_ = other.cellHeight_;
    colorKey_ = other.colorKey_;
    mark_ = other.mark_;
}

// PNG and JPEG files are passed to their size checks with the limit. For a BMP the test is a full
// load that ignores the limit, and on success the picture stays loaded. No name, or another
// extension, gives 1.
int XBMP::CheckFileSize(int limit) {
    if (!name_) return 1;
    if (NameHas(name_, ".PNG")) return CheckPngFileSize(name_, limit);
    if (NameHas(name_, ".BMP")) {
        if (IsLoaded()) return 1;
        if (!LoadBmpFile(name_, &image_, 0)) return 0;
        state_ = XBMP_STATE_DECODED;
        if (!size()) {
            Unload();
            return 0;
        }
        return 1;
    }
    if (NameHas(name_, ".JPG")) return CheckJpegFileSize(name_, limit);
    return 1;
}

// Placement in 64 bits: positions and source offsets near the int limits (a huge
// column, a draw at INT_MAX) are clipped before anything is narrowed back.
int XBMP::drawPixels(uint8_t** rows, int tw, int th, int64_t left, int64_t top, int64_t right, int64_t bottom,
                     int64_t sx, int64_t sy, int mode) {
    if (!rows) return 0;  // a context bound without rows has nowhere to take pixels
    if (left < 0) {
        sx -= left;
        left = 0;
    }
    if (left >= tw) return 0;
    if (top < 0) {
        sy -= top;
        top = 0;
    }
    if (top >= th) return 0;
    right = std::min<int64_t>(right, tw);
    bottom = std::min<int64_t>(bottom, th);
    // A source point before the image moves the target instead of reading before it.
    if (sx < 0) {
        // With left 20 and sx -4, image column 0 lands on target column 24 and the four columns
        // before it stay untouched.
        left -= sx;
        sx = 0;
    }
    if (sy < 0) {
        top -= sy;
        sy = 0;
    }
    if (sx >= image_.width || sy >= image_.height) return 1;
    if (right - left > image_.width - sx) right = left + (image_.width - sx);
    if (bottom - top > image_.height - sy) bottom = top + (image_.height - sy);
    if (left >= right || top >= bottom) return 1;
    // Everything now lies inside the target and the image.
    BlitToRows(&image_, rows,
               RECT{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)},
               static_cast<int>(sx), static_cast<int>(sy), mode, colorKey_);
    return 1;
}

int XBMP::drawBitmap(HDC dc, int x, int y, int sx, int sy, int sw, int sh, int dw, int dh, int mode,
                     bool stretch) {
    HBITMAP src = image_.bitmap;
    if (!dc || !src) return 0;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return 0;
    HGDIOBJ old = SelectObject(mem, src);
    int result = 1;
    // Modes outside the keyed range are plain copies and ignore the colour key.
    if (mode < XBMP_DRAW_KEYED || mode > XBMP_DRAW_GREY) {
        result = stretch ? StretchBlt(dc, x, y, dw, dh, mem, sx, sy, sw, sh) : BitBlt(dc, x, y, sw, sh, mem, sx, sy);
    } else if (!dc->bitmap || dc->bitmap->bitsPerPixel != 24 || src->bitsPerPixel != 24) {
        result = 0;  // the keyed looks work on 24-bit memory surfaces only
    } else {
        // What the mask blit does, pixel by pixel: key pixels leave the target as it
        // was; the others show the picture, half blended (2) or in grey (3).
        HBITMAP dst = dc->bitmap;
        // An unstretched copy is the same loop with equal source and target sizes, so one loop
        // serves both cases.
        if (!stretch) {
            dw = sw;
            dh = sh;
        }
        // A COLORREF holds red in its low byte, whereas the 24-bit rows store blue first; hence
        // s[2] is compared with red and s[0] with blue.
        const uint8_t kr = colorKey_ & 0xFF, kg = (colorKey_ >> 8) & 0xFF, kb = (colorKey_ >> 16) & 0xFF;
        ForEachStretchedPixel(x, y, dw, dh, dst->width, dst->height, sx, sy, sw, sh, src->width, src->height,
                              [&](int tx, int ty, int px, int py) {
                                  const uint8_t* s = src->rows[py] + 3 * px;
                                  if (s[2] == kr && s[1] == kg && s[0] == kb) return;
                                  uint8_t* d = dst->rows[ty] + 3 * tx;
                                  if (mode == XBMP_DRAW_BLEND) {
                                      // Both halves are rounded down before they are added, so the
                                      // sum is at most 254 and fits a byte: 201 over 100 gives 100
                                      // + 50 = 150.
                                      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(s[c] / 2 + d[c] / 2);
                                  } else if (mode == XBMP_DRAW_GREY) {
                                      d[0] = d[1] = d[2] = static_cast<uint8_t>((s[1] + s[2]) / 2);
                                  } else {
                                      d[0] = s[0];
                                      d[1] = s[1];
                                      d[2] = s[2];
                                  }
                              });
    }
    // The old object goes back in before the DC is deleted, so the picture's bitmap is no longer
    // selected anywhere and can be used or deleted later.
    SelectObject(mem, old);
    DeleteDC(mem);
    return result ? 1 : 0;
}

int XBMP::Draw(XDC* xdc, int x, int y, int column, int row, int mode, int width, int height, int sourceX,
               int sourceY) {
    return drawAt(xdc, x, y, column, row, mode, width, height, sourceX, sourceY);
}

// Draw with the target placed in 64 bits: the pieces of a rectangle that reaches the
// int limits lie, and are as wide, as the rectangle says.
int XBMP::drawAt(XDC* xdc, int64_t x, int64_t y, int column, int row, int mode, int64_t width, int64_t height,
                 int sourceX, int sourceY) {
    if (!xdc) return 0;
    // Loading happens at the first draw. A picture that cannot be loaded gives 1, the same as a
    // finished draw, so the result does not tell a missing image apart.
    if (!IsLoaded() && !Load(0)) return 1;
    const int64_t w = width ? width : cellWidth_;
    const int64_t h = height ? height : cellHeight_;
    // A picture one cell wide or high has no other cells on that axis, so any column or row shows
    // the same picture rather than pointing past its edge.
    if (cellWidth_ == image_.width) column = 0;
    if (cellHeight_ == image_.height) row = 0;
    const int64_t sx64 = int64_t{cellWidth_} * column + sourceX;
    const int64_t sy64 = int64_t{cellHeight_} * row + sourceY;
    if (image_.rowBlock)
        return drawPixels(xdc->GetRowTable(), XdcWidth(xdc), XdcHeight(xdc), x, y, x + w, y + h, sx64, sy64, mode);
    // Source places this far out cannot lie in a picture, so the call ends with 1 before the int
    // products below are formed.
    if (sx64 < INT32_MIN / 2 || sx64 > INT32_MAX / 2 || sy64 < INT32_MIN / 2 || sy64 > INT32_MAX / 2) return 1;
    // The bitmap copies take int places and sizes: a piece beyond them is not drawn.
    auto fits = [](int64_t v) { return v >= INT_MIN && v <= INT_MAX; };
    if (!fits(x) || !fits(y) || !fits(w) || !fits(h)) return 1;
    // Any given width or height turns the bitmap copy into a stretch of one cell to the target
    // size; with both 0 the cell is copied at its own size.
    return drawBitmap(xdc->GetHdc(), static_cast<int>(x), static_cast<int>(y), cellWidth_ * column, cellHeight_ * row,
                      cellWidth_, cellHeight_, static_cast<int>(w), static_cast<int>(h), mode, width != 0 || height != 0);
}

int XBMP::DrawToDC(HDC dc, int x, int y, int column, int row, int mode, int width, int height) {
    if (!IsLoaded() && !Load(0)) return 1;
    // A picture held as rows has no bitmap to copy from and gives 0. The same goes for the two
    // region calls below.
    if (!image_.bitmap) return 0;
    const int w = width ? width : cellWidth_, h = height ? height : cellHeight_;
    return drawBitmap(dc, x, y, cellWidth_ * column, cellHeight_ * row, cellWidth_, cellHeight_, w, h, mode,
                      width != 0 || height != 0);
}

int XBMP::DrawRegionToDC(HDC dc, int x, int y, int width, int height, int mode, int sx, int sy) {
    if (!IsLoaded() && !Load(0)) return 1;
    if (!image_.bitmap) return 0;
    // The span is cut to what lies right of sx: asking for 50 from column 40 of a 64-pixel picture
    // gives 24.
    const int w = SpanLeft(width ? width : image_.width, image_.width, sx);
    const int h = SpanLeft(height ? height : image_.height, image_.height, sy);
    return drawBitmap(dc, x, y, sx, sy, w, h, 0, 0, mode, false);
}

int XBMP::DrawRegionStretchToDC(HDC dc, int x, int y, int width, int height, int mode, int sx, int sy) {
    if (!IsLoaded() && !Load(0)) return 1;
    if (!image_.bitmap) return 0;
    // What the picture has right of and below the point, in 64 bits and at most INT_MAX.
    auto atLeastTheRest = [](int want, int size, int from) {
        return static_cast<int>(std::min<int64_t>(INT_MAX, std::max<int64_t>(want, int64_t{size} - from)));
    };
    const int w = atLeastTheRest(width ? width : image_.width, image_.width, sx);
    const int h = atLeastTheRest(height ? height : image_.height, image_.height, sy);
    // Mode 0 stretches the whole picture into the rectangle; the keyed modes copy.
    if (mode == XBMP_DRAW_COPY) return drawBitmap(dc, x, y, 0, 0, image_.width, image_.height, w, h, mode, true);
    return drawBitmap(dc, x, y, sx, sy, SpanLeft(w, image_.width, sx), SpanLeft(h, image_.height, sy), 0, 0, mode,
                      false);
}

int XBMP::DrawRegion(XDC* xdc, int x, int y, int width, int height, int mode, int sourceX, int sourceY) {
    if (!xdc) return 0;
    if (!IsLoaded() && !Load(0)) return 1;
    const int w = width ? width : image_.width;
    const int h = height ? height : image_.height;
    if (image_.rowBlock)
        return drawPixels(xdc->GetRowTable(), XdcWidth(xdc), XdcHeight(xdc), x, y, int64_t{x} + w, int64_t{y} + h,
                          sourceX, sourceY, mode);
    return drawBitmap(xdc->GetHdc(), x, y, sourceX, sourceY, SpanLeft(w, image_.width, sourceX),
                      SpanLeft(h, image_.height, sourceY), 0, 0, mode, false);
}

int XBMP::DrawThreeSlice(XDC* xdc, const RECT* rect, int mode) {
    if (!IsLoaded() && !Load(0)) return 1;
    if (!rect) return 0;
    const int64_t rh = int64_t{rect->bottom} - rect->top;
    // The two end cells keep their width and the middle gets what remains. With cells 10 wide and
    // a rectangle from 0 to 100, the middle is 80 wide and the pieces start at 0, 10 and 90.
    const int64_t mid = int64_t{rect->right} - rect->left - 2 * int64_t{cellWidth_};
    drawAt(xdc, rect->left, rect->top, 0, 0, mode, cellWidth_, rh, 0, 0);
    drawAt(xdc, int64_t{rect->left} + cellWidth_, rect->top, 1, 0, mode, mid, rh, 0, 0);
    drawAt(xdc, int64_t{rect->left} + cellWidth_ + mid, rect->top, 2, 0, mode, cellWidth_, rh, 0, 0);
    return 1;
}

int XBMP::DrawNineSlice(XDC* xdc, const RECT* rect, int mode) {
    if (!IsLoaded() && !Load(0)) return 1;
    if (!rect) return 0;
    // A picture that is a single cell has no border pieces to take apart, so it is drawn once at
    // the top left corner in its own size.
    if (cellWidth_ == image_.width && cellHeight_ == image_.height)
        return DrawCell(xdc, rect->left, rect->top, 0, 0, mode, 0, 0);
    ForEachNineSlicePiece(*rect, cellWidth_, cellHeight_, image_.width, image_.height,
                          [&](int64_t x, int64_t y, int c, int r, int64_t w, int64_t h) {
                              drawAt(xdc, x, y, c, r, mode, w, h, 0, 0);
                          });
    return 1;
}

void XBMP::DrawNineSliceAt(XDC* xdc, int x, int y, int width, int height, int mode) {
    RECT r{x, y, x + width, y + height};
    DrawNineSlice(xdc, &r, mode);
}

// Draws straight into the caller's rows. right and bottom are target edges, unlike the width and
// height of DrawCellToRows; the first pointer is unused in both. Here a failed load gives 0, where
// the XDC draws give 1.
int XBMP::DrawToRows(uint8_t*, uint8_t** rows, int tw, int th, int x, int y, int right, int bottom, int mode,
                     int sourceX, int sourceY) {
    if (!IsLoaded() && !Load(0)) return 0;
    if (!image_.rowBlock) return 0;
    return drawPixels(rows, tw, th, x, y, right, bottom, sourceX, sourceY, mode);
}

int XBMP::DrawCellToRows(uint8_t*, uint8_t** rows, int tw, int th, int x, int y, int column, int row,
                         int mode, int width, int height) {
    if (!IsLoaded() && !Load(0)) return 0;
    const int w = width ? width : cellWidth_;
    const int h = height ? height : cellHeight_;
    if (!image_.rowBlock) return 0;
    return drawPixels(rows, tw, th, x, y, int64_t{x} + w, int64_t{y} + h, int64_t{column} * cellWidth_,
                      int64_t{row} * cellHeight_, mode);
}

// Uses the picture as a grey overlay: colour becomes brightness and alpha above the threshold
// becomes strength. Only 32-bit RGBA rows qualify, and the mode argument is ignored. The clipping
// follows the steps of drawPixels, but the pixels are mixed here because the mix needs the alpha
// byte.
int XBMP::DrawGreyAlpha(XDC* xdc, int x, int y, int column, int row, int, int width, int height, int threshold) {
    if (!xdc) return 0;
    if (!IsLoaded() && !Load(0)) return 1;
    if (image_.format != XIMAGE_FORMAT_RGBA || !image_.rowBlock || image_.bitsPerPixel != 32) return 0;
    uint8_t** target = xdc->GetRowTable();
    if (!target) return 0;
    const int tw = XdcWidth(xdc), th = XdcHeight(xdc);
    const int w = width ? width : cellWidth_, h = height ? height : cellHeight_;
    if (cellWidth_ == image_.width) column = 0;
    if (cellHeight_ == image_.height) row = 0;
    // Placement in 64 bits, as for Draw.
    int64_t sx = int64_t{cellWidth_} * column, sy = int64_t{cellHeight_} * row;
    int64_t left = x, top = y, right = int64_t{x} + w, bottom = int64_t{y} + h;
    if (left < 0) { sx -= left; left = 0; }
    if (top < 0) { sy -= top; top = 0; }
    if (left >= tw || top >= th) return 0;
    right = std::min<int64_t>(right, tw);
    bottom = std::min<int64_t>(bottom, th);
    if (sx < 0) { left -= sx; sx = 0; }
    if (sy < 0) { top -= sy; sy = 0; }
    if (sx >= image_.width || sy >= image_.height) return 1;
    right = std::min(right, left + image_.width - sx);
    bottom = std::min(bottom, top + image_.height - sy);
    for (int64_t ty = top; ty < bottom; ++ty) {
        const uint8_t* s = RowOf(&image_, static_cast<int>(sy + ty - top)) + 4 * static_cast<size_t>(sx);
        uint8_t* d = target[ty] + 3 * static_cast<size_t>(left);
        for (int64_t tx = left; tx < right; ++tx, s += 4, d += 3) {
            const int a = s[3];
            if (a <= threshold) continue;
            const int dd = a - threshold;
            // The weights add up to 256, so the shift by 8 brings the sum back to 0..255 and white
            // stays 255.
            const int grey = (77 * s[0] + 150 * s[1] + 29 * s[2]) >> 8;
            // Moves each channel towards the grey by dd/256. With alpha 200, threshold 72, grey
            // 180 and target 100, dd is 128 and the result is 100 + (80 * 128 >> 8) = 140.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((grey - d[c]) * dd) >> 8));
        }
    }
    return 1;
}

int XBMP::CreateBlank(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return 0;
    // A made picture of the same size is kept with its old pixels, not cleared. Callers that need
    // black must fill it themselves; the capture code overwrites each pixel anyway.
    if (state_ == XBMP_STATE_MADE && image_.width == width && image_.height == height && image_.rowBlock) return 1;
    Unload();
    const size_t rowLen = static_cast<size_t>(CalcRowBytes(width, 24));
    const size_t tableLen = sizeof(uint8_t*) * static_cast<size_t>(height);
    // One block holds the row pointers first and the pixels behind them, so a single pointer owns
    // both. Only the pixel part is zeroed, since BuildRowTable fills in the pointers.
    auto* block = static_cast<uint8_t*>(MemAlloc(tableLen + rowLen * height));
    if (!block) return 0;
    std::memset(block + tableLen, 0, rowLen * height);
    image_ = XIMAGE{};
    image_.width = width;
    image_.height = height;
    image_.bitsPerPixel = 24;
    image_.format = XIMAGE_FORMAT_BGR;
    image_.rowBlock = block;
    BuildRowTable(&image_);
    kind_ = XBMP_SOURCE_FILE;
    bundle_ = nullptr;
    cellWidth_ = width;
    cellHeight_ = height;
    state_ = XBMP_STATE_MADE;
    return 1;
}

// left and top are clamped here, but right and bottom are trusted to lie inside the rows, which
// carry no size. CaptureFromXdc cuts them to the context first.
int XBMP::CaptureFromRows(uint8_t** rows, int left, int top, int right, int bottom) {
    if (!rows) return 0;
    left = std::max(left, 0);
    top = std::max(top, 0);
    if (left >= right || top >= bottom) return 0;
    if (!CreateBlank(right - left, bottom - top)) return 0;
    // CreateBlank may have returned the buffer of an earlier capture, whose table was flipped at
    // the end; the table is put back to its plain order before rows are written through it.
    image_.reversed = 0;
    BuildRowTable(&image_);
    uint8_t** table = GetImageRowTable(&image_);
    // Screen row top + i into memory row i; the flip then reads it the right way up.
    for (int i = 0; i < image_.height; ++i)
        std::memcpy(table[i], rows[top + i] + 3 * static_cast<size_t>(left), 3 * static_cast<size_t>(image_.width));
    FlipRowTable(&image_);
    return 1;
}

int XBMP::CaptureFromXdc(XDC* xdc, int left, int top, int right, int bottom) {
    if (!xdc || !xdc->GetRowTable()) return 0;
    const int w = XdcWidth(xdc), h = XdcHeight(xdc);
    if (top >= h) return 0;
    return CaptureFromRows(xdc->GetRowTable(), left, top, std::min(right, w), std::min(bottom, h));
}

int XBMP::CaptureXdc(XDC* xdc) {
    if (!xdc) return 0;
    return CaptureFromXdc(xdc, 0, 0, XdcWidth(xdc), XdcHeight(xdc));
}

// Refreshes an existing picture in place: pixel x,y of the context goes to pixel x,y of the
// picture, with no offset and no resizing. The area is cut to both, so an empty overlap copies
// nothing and still gives 1. A 32-bit picture keeps its fourth byte.
int XBMP::CopyFromXdc(XDC* xdc, int left, int top, int right, int bottom) {
    if (!xdc || !xdc->GetRowTable() || !image_.rowBlock) return 0;
    if (image_.format != XIMAGE_FORMAT_RGB && image_.format != XIMAGE_FORMAT_BGR) return 0;
    const int step = image_.bitsPerPixel / 8;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min({right, XdcWidth(xdc), image_.width});
    bottom = std::min({bottom, XdcHeight(xdc), image_.height});
    uint8_t** src = xdc->GetRowTable();
    for (int y = top; y < bottom; ++y) {
        const uint8_t* s = src[y] + 3 * static_cast<size_t>(left);
        uint8_t* d = RowOf(&image_, y) + step * static_cast<size_t>(left);
        for (int x = left; x < right; ++x, s += 3, d += step) {
            const bool swap = image_.format == XIMAGE_FORMAT_RGB;
            d[0] = swap ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swap ? s[0] : s[2];
        }
    }
    return 1;
}

int XBMP::SetPixel(int column, int row, COLORREF color) {
    // Both the cell and the image bound the position, so in a picture of several cells only the
    // first cell can be reached. The picture is not loaded on demand here; without rows the result
    // is 0.
    if (!image_.rowBlock || column < 0 || row < 0 || column >= cellWidth_ || row >= cellHeight_ ||
        column >= image_.width || row >= image_.height)
        return 0;
    const uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    uint8_t* p = RowOf(&image_, row);
    switch (image_.format) {
        case XIMAGE_FORMAT_RGB:
            p += 3 * column;
            p[0] = r; p[1] = g; p[2] = b;
            return 1;
        case XIMAGE_FORMAT_BGR:
            p += (image_.bitsPerPixel / 8) * column;
            p[0] = b; p[1] = g; p[2] = r;
            return 1;
        case XIMAGE_FORMAT_RGB555: {
            const uint16_t v = Pack555(r, g, b);
            p[2 * column] = v & 0xFF;
            p[2 * column + 1] = static_cast<uint8_t>(v >> 8);
            return 1;
        }
        default:
            return 0;
    }
}

int XBMP::GetPixel(int column, int row, uint8_t rgb[3]) {
    if (!rgb || !image_.rowBlock || column < 0 || row < 0 || column >= cellWidth_ || row >= cellHeight_ ||
        column >= image_.width || row >= image_.height)
        return 0;
    const uint8_t* p = RowOf(&image_, row);
    switch (image_.format) {
        case XIMAGE_FORMAT_RGB:
            p += 3 * column;
            rgb[0] = p[0]; rgb[1] = p[1]; rgb[2] = p[2];
            return 1;
        case XIMAGE_FORMAT_BGR:
            p += (image_.bitsPerPixel / 8) * column;
            rgb[0] = p[2]; rgb[1] = p[1]; rgb[2] = p[0];
            return 1;
        case XIMAGE_FORMAT_RGB555: {
            const uint16_t v = static_cast<uint16_t>(p[2 * column] | (p[2 * column + 1] << 8));
            // Five bits are widened by a plain shift, so the brightest value, 31, reads back as
            // 248 and not 255.
            rgb[0] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
            rgb[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
            rgb[2] = static_cast<uint8_t>((v & 0x1F) << 3);
            return 1;
        }
        default:
            return 0;
    }
}

int XBMP::FillColor(COLORREF color) {
    if (!image_.rowBlock || image_.format != XIMAGE_FORMAT_RGB) return 0;
    for (int y = 0; y < image_.height; ++y) {
        uint8_t* p = RowOf(&image_, y);
        for (int x = 0; x < image_.width; ++x, p += 3) {
            p[0] = color & 0xFF;
            p[1] = (color >> 8) & 0xFF;
            p[2] = (color >> 16) & 0xFF;
        }
    }
    return 1;
}

// Red and green move up one bit and blue stays, leaving the new lowest green bit 0: 0x7FFF becomes
// 0xFFDF. The record's format is not changed, so nothing marks the pixels as converted and a
// second call would shift them again.
void XBMP::Convert555To565() {
    if (!image_.rowBlock || image_.bitsPerPixel != 16) return;
    for (int y = 0; y < image_.height; ++y) {
        uint8_t* p = RowOf(&image_, y);
        for (int x = 0; x < image_.width; ++x, p += 2) {
            const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
            const uint16_t out = static_cast<uint16_t>(((v & 0x7FE0) << 1) | (v & 0x1F));
            p[0] = out & 0xFF;
            p[1] = static_cast<uint8_t>(out >> 8);
        }
    }
}

void XBMP::Convert565To555() {
    if (!image_.rowBlock || image_.bitsPerPixel != 16) return;
    for (int y = 0; y < image_.height; ++y) {
        uint8_t* p = RowOf(&image_, y);
        for (int x = 0; x < image_.width; ++x, p += 2) {
            const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
            // The reverse shift drops the lowest of the six green bits: 0xFFDF returns to 0x7FFF,
            // and so does 0xFFFF.
            const uint16_t out = static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F));
            p[0] = out & 0xFF;
            p[1] = static_cast<uint8_t>(out >> 8);
        }
    }
}

void XBMP::FlipIfLoaded() {
    if (IsLoaded() && image_.rowBlock) FlipRowTable(&image_);
}

// Counts whole cells across an attached bitmap, so 320 pixels with 32-pixel cells give 10 and a
// partial cell is left out. Pictures from other sources give 0.
int XBMP::GetFrameCount() const {
    if (state_ != XBMP_STATE_BITMAP || !image_.bitmap || cellWidth_ <= 0) return 0;
    return image_.width / cellWidth_;
}

namespace {

// The picture as a 24-bit pixel map: every format goes through the blitters once.
bool ToPixelMap(XIMAGE* image, PixelMap* map, std::vector<uint8_t*>* rows) {
    if (!image->rowBlock || image->width <= 0 || image->height <= 0) return false;
    map->Create(image->width, image->height, 24, 0);
    if (!map->Buffer()) return false;
    rows->resize(static_cast<size_t>(image->height));
    // The map's buffer is bottom-up, while the blitter wants rows in screen order, so screen row 0
    // points at the last stride. The pointers lead into the map's buffer and are valid only while
    // the map lives.
    for (int y = 0; y < image->height; ++y)
        (*rows)[y] = map->Buffer() + static_cast<size_t>(image->height - 1 - y) * map->Stride();
    BlitToRows(image, rows->data(), RECT{0, 0, image->width, image->height}, 0, 0, XBMP_DRAW_COPY, 0);
    return true;
}

}  // namespace

int XBMP::SaveAsBmp(const char* fileName) {
    PixelMap map;
    std::vector<uint8_t*> rows;
    return fileName && ToPixelMap(&image_, &map, &rows) && map.SaveBmpFile(fileName) ? 1 : 0;
}

int XBMP::SaveAsPng(const char* fileName) {
    PixelMap map;
    std::vector<uint8_t*> rows;
    if (!fileName || !ToPixelMap(&image_, &map, &rows)) return 0;
    // SavePngFile gets its rows from the bottom up, so the screen-order list is turned round; the
    // pixels themselves are not moved.
    std::vector<const uint8_t*> bottomUp(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) bottomUp[i] = rows[rows.size() - 1 - i];
    return SavePngFile(fileName, bottomUp.data(), image_.width, image_.height);
}

// Saves a rectangle of 24-bit rows given in screen order. With y 5 and height 3 the rows are
// passed on as 7, 6, 5. The rows carry no size, so the caller must make sure that x + width and y
// + height lie inside them.
int SaveRowsAsPng(const char* fileName, uint8_t** rows, int x, int y, int width, int height) {
    if (!fileName || !rows || x < 0 || y < 0 || width <= 0 || height <= 0) return 0;
    std::vector<const uint8_t*> bottomUp(static_cast<size_t>(height));
    for (int i = 0; i < height; ++i) bottomUp[i] = rows[y + height - 1 - i] + 3 * static_cast<size_t>(x);
    return SavePngFile(fileName, bottomUp.data(), width, height);
}
