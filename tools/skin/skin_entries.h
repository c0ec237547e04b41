#pragma once
// The pictures of our skin bundle, one table for all of them: the entry number the
// screens bind (directory index + 1), the name, the size of the whole picture, the
// cell the screens cut it into, and what it shows. Unused numbers are 1 × 1.
#include <string>

namespace skintool {

class Canvas;

struct SkinEntry {
    int number;         // 1-based, as XBMP::SetBundleIndex takes it
    const char* name;   // sorts in number order (strcmp)
    int cellWidth;      // one cell or frame
    int cellHeight;
    int cells;          // side by side: normal, pressed, locked; or frames
    const char* what;
    void (*paint)(Canvas& canvas);
    int width() const { return cellWidth * cells; }
    int height() const { return cellHeight; }
};

constexpr int kSkinEntryCount = 53;
// The table, in entry order; kSkinEntryCount records.
const SkinEntry* SkinEntries();
// The entry of a number, or nullptr.
const SkinEntry* FindSkinEntry(int number);
// True for the numbers the screens draw or load (the rest are 1 × 1 stand-ins).
bool IsUsedEntry(const SkinEntry& entry);

}  // namespace skintool
