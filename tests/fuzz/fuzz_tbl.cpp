// .TBL files from anywhere: loaded, every record looked at and searched for.
#include <cstring>

#include "tests/fuzz/fuzz_files.h"
#include "transfer/table_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("tbl", "in.tbl", data, size);
    if (path.empty()) return 0;
    tbl list;
    list.LoadFileList(path.c_str());
    // Measuring each path reads it up to its terminator, so a field left without one makes the
    // read run on.
    size_t total = std::strlen(list.GetHeader()->rootPath);
    for (int i = 0; i < list.GetCount(); ++i) total += std::strlen(list.GetItem(i)->path);
    if (list.GetCount() > 0) {
        list.FindItem(list.GetItem(list.GetCount() - 1)->localPath);
        list.FindItemContaining("nav");
    }
    // Using the sum keeps the strlen calls from being dropped as unused; the result is 0 in
    // practice.
    return total == (size_t)-1;
}
