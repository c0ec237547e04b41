#pragma once
// The skin bundle and the skin pictures several screens draw: the bundle is opened
// once at start-up from the image folder and the pictures are loaded from it at once;
// every later bundle picture comes through the loader callbacks. UI thread only.

class UIB_BUNDLE;
class XBMP;
class XDC;

constexpr int kSkinImageCount = 32;
// The bundle's file name inside the image folder.
extern const char* const kSkinBundleName;   // "\vantrel-dunmere2022.uib"

UIB_BUNDLE* GetSkinBundle();
// Member 0..31 of the skin pictures; null outside.
XBMP* GetSkinImage(int member);
// Member 0: the background handed to control containers; it loads nothing.
XBMP* GetDefaultSkinImage();

// The four background pieces of the shared skin: the top strip at (0, 0), the band
// member at (0, 28), the body member at (0, 162) and the footer at (0, 543).
void DrawSkinBackground(XDC* xdc, int bandMember, int bodyMember);
constexpr int kSkinBandSelect = 13;   // start, selection and drive-choice screens
constexpr int kSkinBodyStart = 16;    // start and drive-choice screens

// The 32 pictures as made: bound to nothing, nothing loaded.
void InitSkinImages();
// Unloads every picture; each keeps its entry, so a later load brings it back.
void FreeSkinImages();
// Unloads every picture and forgets its entry: as InitSkinImages leaves them.
void DestroySkinImages();

// Opens the bundle of the image folder and loads the skin pictures. 0 when the file
// is missing (nothing is touched) or cannot be opened.
int LoadSkin();
// Destroys the pictures and closes the bundle; harmless when repeated.
void FreeSkin();

// Binds an image to a 1-based bundle entry with its cell size and loads it.
void LoadSkinEntry(XBMP* image, int entry, int cellWidth, int cellHeight);

// The image-loader callbacks: 1-based bundle entries of the skin bundle.
int LoadBundleImage(int index, const char* name, XBMP* image);
void FreeBundleImage(int index, const char* name, XBMP* image);
