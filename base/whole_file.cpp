/*
 * Reads a file in 16 KiB blocks into a string, giving up at the first block that would pass the
 * limit.
 */
#include "base/whole_file.h"

#include <cstdio>

#include "platform/files.h"

int ReadWholeFile(const char* path, size_t limit, std::string* out) {
    if (!out) return 0;
    out->clear();
    if (!path || !path[0]) return 0;
    FILE* file = plat::OpenStream(path, "rb");
    if (!file) return 0;
    char block[16384];
    int result = 1;
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) {
        if (out->size() + n > limit) {
            result = -1;
            break;
        }
        out->append(block, n);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart.
    if (result == 1 && ferror(file)) result = 0;
    fclose(file);
    if (result != 1) out->clear();
    return result;
}
