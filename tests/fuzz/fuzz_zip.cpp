// Zip archives from anywhere: listed, navigated and unpacked into a folder of the
// process's own, which is emptied after every input. Nothing may land outside it.
#include <string>

#include "base/folder_tree.h"
#include "tests/fuzz/fuzz_files.h"
#include "transfer/unzipper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("zip", "in.zip", data, size);
    if (path.empty()) return 0;
    const std::string out = FuzzFolder("zip") + "\\out";
    CUnzipper unzipper;
    if (unzipper.OpenZip(path.c_str(), out.c_str())) {
        UZ_FILE_INFO info;
        const int count = unzipper.GetFileCount();
        uint64_t declared = 0;
        for (int i = 0; i < count && i < 4096; ++i)
            if (unzipper.GetFileInfoAt(i, &info)) declared += info.uncompressedSize;
        unzipper.GotoFirstFile("txt");
        unzipper.FindFile("a.txt", true);
        // Entries may share their data: the bound of a real extraction (4 GiB) is
        // more than a fuzzing run should write per input.
        if (declared <= (64u << 20)) {
            unzipper.Unzip(false);
            unzipper.UnzipAll((out + "\\flat").c_str(), true);
        }
    }
    unzipper.Close();
    DeleteFolderTree(out.c_str(), 1);
    return 0;
}
