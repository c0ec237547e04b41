#pragma once
// The picture object of the skin: a button face, a background, an icon, a car photo.
// It knows where its pixels come from (a bundle entry through the loader callbacks or
// a given bundle, an image file, a bitmap resource, bytes in memory), loads them on
// first use and draws cells of its sprite sheet into a drawing context: straight into
// the back buffer's rows when the record holds rows, through bitmap copies when it is
// a bitmap object. UI thread only.
#include <cstddef>
#include <cstdint>

#include "skin/blit.h"
#include "skin/gdi.h"
#include "skin/ximage.h"

class UIB_BUNDLE;
class XDC;
class XBMP;

enum XBMP_STATE : int {
    XBMP_STATE_NONE = 0,
    XBMP_STATE_CALLBACK = 1,   // loaded by the load callback
    XBMP_STATE_BITMAP = 2,     // a bitmap object (resource or attached)
    XBMP_STATE_DECODED = 3,    // PNG or BMP file, PNG memory
    XBMP_STATE_MADE = 5,       // made in memory
    XBMP_STATE_BUNDLE = 6,     // entry of an explicit bundle
    XBMP_STATE_JPEG = 7,       // JPEG file or memory
};

// Source kinds: a file, a bundle entry, or a module's bitmap resource.
enum XBMP_SOURCE : int { XBMP_SOURCE_FILE = 0, XBMP_SOURCE_BUNDLE = -1, XBMP_SOURCE_MODULE = 1 };

// A module whose bitmap resources are meant; this system has none to load.
using HINSTANCE = void*;

// The pair start-up registers: load fills the image's record and returns nonzero;
// free gives it back. Index is the image's 1-based bundle entry.
struct XBMP_LOADER {
    int (*load)(int index, const char* name, XBMP* image);
    void (*free)(int index, const char* name, XBMP* image);
};

class XBMP {
public:
    XBMP();
    virtual ~XBMP();
    XBMP(const XBMP&) = delete;
    XBMP& operator=(const XBMP&) = delete;

    // Source setters; ignored while loaded (SetBundleName unloads first).
    void SetBundleIndex(int entry, int cellWidth, int cellHeight, COLORREF key);
    void SetBundleEntry(UIB_BUNDLE* bundle, int entry, int cellWidth, int cellHeight, COLORREF key);
    void SetBundleName(UIB_BUNDLE* bundle, const char* name, int cellWidth, int cellHeight, COLORREF key);
    void SetFile(const char* fileName, int cellWidth, int cellHeight, COLORREF key);
    void SetFileKeepIndex(const char* fileName, int cellWidth, int cellHeight, COLORREF key);
    void SetResourceId(HINSTANCE module, int id, int cellWidth, int cellHeight);
    void SetResourceName(HINSTANCE module, const char* name, int cellWidth, int cellHeight);
    // The image owns the bitmap from now on.
    void AttachBitmap(HBITMAP bitmap, int cellWidth, int cellHeight);
    void SetImage(const XIMAGE& image);
    void SetColorKey(COLORREF key) { colorKey_ = key; }

    int Load(int swapRedBlue);
    // Type 2 PNG, 3 JPEG.
    int LoadFromMemory(const uint8_t* bytes, size_t size, int type);
    int LoadFromPngMemory(const uint8_t* bytes, size_t size);
    void Unload();
    // Forgets the record without freeing it (the bundle is closing).
    void Detach();
    // Takes another image's source description (not its pixels); only while not loaded.
    void CopyFrom(const XBMP& other);
    int CheckFileSize(int limit);

    int Draw(XDC* xdc, int x, int y, int column, int row, int mode, int width, int height, int sourceX,
             int sourceY);
    int DrawCell(XDC* xdc, int x, int y, int column, int row, int mode, int width, int height) {
        return Draw(xdc, x, y, column, row, mode, width, height, 0, 0);
    }
    int DrawRegion(XDC* xdc, int x, int y, int width, int height, int mode, int sourceX, int sourceY);
    virtual int DrawThreeSlice(XDC* xdc, const RECT* rect, int mode);
    int DrawNineSlice(XDC* xdc, const RECT* rect, int mode);
    void DrawNineSliceAt(XDC* xdc, int x, int y, int width, int height, int mode);
    int DrawToRows(uint8_t* bits, uint8_t** rows, int targetWidth, int targetHeight, int x, int y, int right,
                   int bottom, int mode, int sourceX, int sourceY);
    int DrawCellToRows(uint8_t* bits, uint8_t** rows, int targetWidth, int targetHeight, int x, int y, int column,
                       int row, int mode, int width, int height);
    int DrawGreyAlpha(XDC* xdc, int x, int y, int column, int row, int mode, int width, int height, int threshold);
    // Bitmap-object images against a plain context (0 for images held as rows).
    int DrawToDC(HDC dc, int x, int y, int column, int row, int mode, int width, int height);
    int DrawRegionToDC(HDC dc, int x, int y, int width, int height, int mode, int sourceX, int sourceY);
    int DrawRegionStretchToDC(HDC dc, int x, int y, int width, int height, int mode, int sourceX, int sourceY);
    int DrawStubA(XDC*, int, int, int) { return 1; }
    int DrawStubB(XDC*, int, int, int, int) { return 1; }

    // Images made in memory: 24 bits, B, G, R.
    int CreateBlank(int width, int height);
    int CaptureFromXdc(XDC* xdc, int left, int top, int right, int bottom);
    int CaptureXdc(XDC* xdc);
    int CaptureFromRows(uint8_t** rows, int left, int top, int right, int bottom);
    int CopyFromXdc(XDC* xdc, int left, int top, int right, int bottom);
    int SetPixel(int column, int row, COLORREF color);
    int GetPixel(int column, int row, uint8_t rgb[3]);
    int FillColor(COLORREF color);
    void Convert555To565();
    void Convert565To555();
    void FlipIfLoaded();
    int GetFrameCount() const;
    int SaveAsBmp(const char* fileName);
    int SaveAsPng(const char* fileName);

    void SetMark() { mark_ = 1; }
    int GetMark() const { return mark_; }
    bool IsLoaded() const { return state_ != XBMP_STATE_NONE; }
    int GetState() const { return state_; }
    int GetIndex() const { return index_; }
    const char* GetName() const { return name_; }
    int GetCellWidth() const { return cellWidth_; }
    int GetCellHeight() const { return cellHeight_; }
    int GetWidth() const { return image_.width; }
    int GetHeight() const { return image_.height; }
    COLORREF GetColorKey() const { return colorKey_; }
    XIMAGE& Image() { return image_; }
    const XIMAGE& Image() const { return image_; }
    // The loose-folder bundle hands each image its own copy; this frees it.
    void FreeOwnImage() { FreeDecodedImage(&image_); }

private:
    void setName(const char* name);
    bool size();
    int drawPixels(uint8_t** rows, int targetWidth, int targetHeight, int64_t left, int64_t top, int64_t right,
                   int64_t bottom, int64_t sx, int64_t sy, int mode);
    int drawAt(XDC* xdc, int64_t x, int64_t y, int column, int row, int mode, int64_t width, int64_t height,
               int sourceX, int sourceY);
    int drawBitmap(HDC dc, int x, int y, int sx, int sy, int sw, int sh, int dw, int dh, int mode, bool stretch);

    XIMAGE image_{};
    UIB_BUNDLE* bundle_ = nullptr;
    int kind_ = XBMP_SOURCE_FILE;
    HINSTANCE module_ = nullptr;
    int index_ = 0;
    char* name_ = nullptr;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int state_ = XBMP_STATE_NONE;
    COLORREF colorKey_ = 0;
    int mark_ = 0;
};

void SetBitmapInstance(HINSTANCE module);
HINSTANCE GetBitmapInstance();
void SetImageLoaderCallbacks(int (*load)(int, const char*, XBMP*), void (*free)(int, const char*, XBMP*));
// Calls of the load callback minus calls of the free callback.
int GetLoadedImageCount();
// A rectangle of a top-down table of 24-bit rows (x in pixels) written as a PNG.
int SaveRowsAsPng(const char* fileName, uint8_t** rows, int x, int y, int width, int height);
