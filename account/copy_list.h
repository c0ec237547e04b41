#pragma once
// What the copy-progress dialog copies: the files of the install set's folder that
// the first folder scan found, as copy-thread records, and their list-view rows.
#include <cstddef>
#include <cstdint>

#include "base/item_array.h"
#include "platform/ui/list_view.h"

// Where the install set lies: a folder on this computer, and the set's folder inside
// it, which is also its folder on the card.
struct COPY_PATHS {
    char installPath[260];
    char cardFolder[260];
};
COPY_PATHS* GetCopyPaths();
void ResetCopyPathsForTesting();

// The size column's text: "%dByte" below 1024, "%.3fKB" below 1 MiB, "%.3fMB" below
// 1 GiB, and nothing from 1 GiB on.
void FormatCopySizeText(uint64_t size, char* out, size_t outSize);

// Appends a row with its text (and the owner's number) and sets the texts of columns
// 1 and 2 when they are not empty. The row's index, or -1 without a list.
int ListCtrlInsertItem(plat::ui::ListView* list, const char* text, const char* column1, const char* column2,
                       intptr_t data);

// The .EXT list of the install set as the card holds it: "<card folder>.EXT" beside
// the set's folder below the card root ("E:\\"). 1 when loaded; the list is empty
// otherwise.
int LoadCopyExtList(const char* cardRoot);

// Empties the list (FILE_LIST_ITEM records) and the rows, then adds each file of scan
// list 0 whose relative path is set: its local path is the card folder and the
// relative path ('\' separators), its size is read below the install path, and its
// row shows the local path, the size text and "대기중". A path that would leave its
// folder (a drive, "..", a control byte) is refused and logged. Returns the count
// and the bytes in *total.
int FillCopyList(CItemPtrArray* list, plat::ui::ListView* rows, uint64_t* total);
