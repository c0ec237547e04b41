// .EXT files from anywhere: loaded, then every look-up, sorted or not.
#include <cstring>

#include "tests/fuzz/fuzz_files.h"
#include "transfer/table_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("ext", "in.ext", data, size);
    if (path.empty()) return 0;
    CExtFileList ext;
    ext.LoadExtFileList(path.c_str());
    for (int i = 0; i < ext.GetCount() && i < 64; ++i) {
        const SCAN_FILE_ITEM* item = ext.GetItem(i);
        char prefix[8] = {0};
        // Copies at most 4 bytes into the zeroed array, so the prefix is terminated even for a
        // short or empty path: "/AB/1" gives "/AB/".
        std::memcpy(prefix, item->path, std::strlen(item->path) < 4 ? std::strlen(item->path) : 4);
        ext.FindItem(item->path);
        ext.FindInGroup(prefix, item->path);
        int index = ext.FindFirstWithPrefix(prefix);
        char out[260];
        // The body is empty because NextInGroup moves index on itself; the walk ends when it
        // returns zero.
        while (ext.NextInGroup(&index, prefix, out, sizeof out)) {
        }
    }
    ext.FindItemContaining("A");
    return 0;
}
