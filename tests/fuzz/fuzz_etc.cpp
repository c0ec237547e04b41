// Etc list files from anywhere, read as a plain and as a local list.
#include "tests/fuzz/fuzz_files.h"
#include "transfer/etc_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("etc", "in.lst", data, size);
    if (path.empty()) return 0;
    for (int local = 0; local < 2; ++local) {
        Etc etc;
        etc.LoadFileList(path.c_str(), local);
        if (etc.GetCount() > 0) etc.FindItem(etc.GetItem(0)->localPath);
    }
    return 0;
}
