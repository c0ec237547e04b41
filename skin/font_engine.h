#pragma once
// The outline font every text of the program is drawn with: loaded at start-up,
// released with the main window (a window made after that loads it again). UI thread
// only; the engine and its glyph cache are shared by every XDC.

// Loads the program's font: USER\FONT\font.dat in the home folder, else the image
// folder's icon font, else the older icon font; nothing when none exists. Also fills
// the font-size presets. Only the first call after start or after ReleaseFonts does
// anything: the fonts are read once and kept until released.
void LoadUiFonts();
// Loads a font file as the face every text uses. 1 on success; 0 when the file is
// missing or is no font.
int LoadFontFile(const char* path);
// Loads the image folder's older icon font when it exists.
void LoadDefaultFont();
// Releases every face and the FreeType library; texts draw nothing until the fonts
// are loaded again.
void ReleaseFonts();
// A fresh engine after ReleaseFonts (without faces); true when it is up.
bool ReinitFonts();
// Tests: back to the state of a fresh process, fonts released and the presets, the
// size offset and the glyph size cleared.
void ResetFontsForTesting();

namespace FontEngine {
void ReleaseAll();
bool Reinit();
}  // namespace FontEngine

// Size indices 0..4 of XDC::SetFontSize. The preset keeps size + 3; an index outside
// 0..4 is clamped into it. Returns the stored value.
int SetFontSizePreset(int index, int ignored, int size);
int GetFontSizePreset(int index);
// One more pixel on every size (1) or none (0).
int SetFontSizeOffsetFlag(int on);
int GetFontSizeOffset();
