#pragma once
// Writes small zip archives with minizip's own writer, for tests and fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

namespace tdtest {

struct ZipEntry {
    std::string name;            // '/' separators; a folder ends with '/'
    std::string data;
    int year = 2021, month = 3, day = 14, hour = 15, minute = 9, second = 26;   // local time
    bool folderAttribute = false;   // set the folder bit of the external attributes
    // The uncompressed size the archive declares; by default the data's own.
    int64_t declaredSize = -1;
};

// False when the archive cannot be written (host path).
bool WriteZip(const std::string& hostPath, const std::vector<ZipEntry>& entries);

}  // namespace tdtest
