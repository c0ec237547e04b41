#include "app/widgets/app_skin.h"

#include <new>

#include "app/layout/window_layout.h"
#include "app/widgets/skin_style.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/folders.h"
#include "skin/uib_bundle.h"
#include "skin/xbmp.h"

const char* const kSkinBundleName = "\\vantrel-dunmere2022.uib";

namespace {

// The pictures go before the bundle they share records with.
struct SkinStore {
    UIB_BUNDLE bundle;
    XBMP images[kSkinImageCount];
    ~SkinStore() {
        for (XBMP& image : images) image.Unload();
        bundle.Close();
    }
};

SkinStore& Store() {
    static SkinStore store;
    return store;
}

// Member, bundle entry, cell size; in the order they are loaded.
struct SkinEntry {
    int member;
    int entry;
    int cellWidth;
    int cellHeight;
};
constexpr SkinEntry kSkinEntries[] = {
    {4, 40, 0, 0},  {5, 41, 210, 50}, {12, 53, 0, 0}, {13, 50, 0, 0}, {14, 51, 0, 0}, {15, 52, 0, 0},
    {16, 1, 0, 0},  {17, 5, 0, 0},    {18, 7, 0, 0},  {20, 10, 0, 0}, {19, 9, 0, 0},  {21, 11, 0, 0},
    {24, 34, 0, 0}, {25, 35, 0, 0},   {26, 36, 0, 0}, {27, 39, 0, 0}, {28, 33, 0, 0}, {29, 37, 0, 0},
    {30, 32, 0, 0}, {31, 38, 0, 0},   {8, 46, 0, 0},  {9, 47, 0, 0},  {6, 44, 0, 0},  {7, 45, 0, 0},
    {10, 43, 0, 0}, {11, 42, 0, 0},   {22, 48, 0, 0}, {23, 49, 0, 0},
};

}  // namespace

UIB_BUNDLE* GetSkinBundle() { return &Store().bundle; }

XBMP* GetSkinImage(int member) {
    if (member < 0 || member >= kSkinImageCount) return nullptr;
    return &Store().images[member];
}

XBMP* GetDefaultSkinImage() { return GetSkinImage(0); }

void InitSkinImages() {
    // Each picture made anew where it stands, so that pointers to it stay good.
    for (XBMP& image : Store().images) {
        image.~XBMP();
        new (&image) XBMP();
    }
}

void FreeSkinImages() {
    for (XBMP& image : Store().images) image.Unload();
}

void DestroySkinImages() {
    FreeSkinImages();
    InitSkinImages();
}

int LoadSkin() {
    const char* path = GetImagePath(kSkinBundleName);
    if (!path || !path[0] || !isFileExist(path)) {
        DebugLog("[skin] no bundle at %s", path ? path : "");
        return 0;
    }
    SkinStore& s = Store();
    FreeSkinImages();
    s.bundle.Close();
    int opened = s.bundle.Open(path);
    if (!opened) {
        DebugLog("[skin] the bundle %s cannot be opened", path);
        return 0;
    }
    // Each picture is bound and loaded once, 12 to 14 as well: loading one again as
    // the next gets its entry would only read the same pixels twice.
    for (const SkinEntry& e : kSkinEntries) {
        XBMP& image = s.images[e.member];
        image.SetBundleIndex(e.entry, e.cellWidth, e.cellHeight, 0);
        if (!image.Load(0)) DebugLog("[skin] entry %d of the bundle is missing", e.entry);
    }
    // The lists take their pressed row and scroll-bar pictures from these.
    static XBMP* table[kSkinImageCount];
    for (int i = 0; i < kSkinImageCount; ++i) table[i] = &s.images[i];
    SetListSkinImages(table, kSkinImageCount);
    return opened;
}

void FreeSkin() {
    SetListSkinImages(nullptr, 0);
    DestroySkinImages();
    Store().bundle.Close();
}

int LoadBundleImage(int index, const char* /*name*/, XBMP* image) {
    if (index == 0 || !image) return 0;
    XIMAGE* shared = Store().bundle.GetImage(index - 1, image, 0);
    if (!shared) return 0;
    image->Image() = *shared;
    return 1;
}

void FreeBundleImage(int index, const char* /*name*/, XBMP* image) {
    if (index != 0) Store().bundle.ReleaseImage(index - 1, image);
}

void DrawSkinBackground(XDC* xdc, int bandMember, int bodyMember) {
    if (!xdc) return;
    const struct {
        int member, y;
    } pieces[] = {{12, kStripTop}, {bandMember, kBandTop}, {bodyMember, kBodyTop}, {21, kFooterTop}};
    for (const auto& p : pieces) {
        XBMP* image = GetSkinImage(p.member);
        if (image && image->IsLoaded()) image->DrawCell(xdc, 0, p.y, 0, 0, 0, 0, 0);
    }
}

void LoadSkinEntry(XBMP* image, int entry, int cellWidth, int cellHeight) {
    if (!image) return;
    image->SetBundleIndex(entry, cellWidth, cellHeight, 0);
    image->Load(0);
}
