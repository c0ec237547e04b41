// Settings hives from anywhere: the bytes stand as the current user's hive file, and
// every key, value and sub-key of it is read back the ways the program reads them.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/registry.h"

namespace {

void Quiet(const char*) {}

// The hive folder of this process, named to the store once.
const std::string& HiveFolder() {
    static std::string folder;
    if (folder.empty()) {
        folder = "/tmp/td-fuzz-hive-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
        setenv("TOLLIVANE_REGISTRY", folder.c_str(), 1);
        plat::SetRegistryReportHook(Quiet);
    }
    return folder;
}

// Reads every value of the key and walks its sub-keys, a few levels down.
void Walk(plat::HKEY key, int depth) {
    std::string name;
    for (DWORD i = 0; i < 64 && plat::RegEnumValue(key, i, &name) == 0; ++i) {
        DWORD type = 0, size = 0;
        if (plat::RegQueryValue(key, name.c_str(), &type, nullptr, &size) != 0) continue;
        char small[8];
        DWORD smallSize = sizeof small;
        plat::RegQueryValue(key, name.c_str(), &type, small, &smallSize);
        std::string whole(size, '\0');
        DWORD wholeSize = size;
        plat::RegQueryValue(key, name.c_str(), &type, size ? &whole[0] : small, &wholeSize);
    }
    DWORD subKeys = 0, values = 0;
    plat::RegQueryKeyInfo(key, &subKeys, &values);
    if (depth >= 4) return;
    for (DWORD i = 0; i < 16 && plat::RegEnumKey(key, i, &name) == 0; ++i) {
        plat::HKEY child = nullptr;
        if (plat::RegOpenKey(key, name.c_str(), plat::kKeyRead, &child) != 0) continue;
        Walk(child, depth + 1);
        plat::RegCloseKey(child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = HiveFolder();
    // A new file each time, so that the store reads it again.
    const std::string temp = folder + "/HKCU.json.in", hive = folder + "/HKCU.json";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 0;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!ok || std::rename(temp.c_str(), hive.c_str()) != 0) return 0;
    Walk(plat::kHkeyCurrentUser, 0);
    plat::HKEY key = nullptr;
    if (plat::RegOpenKey(plat::kHkeyCurrentUser, "Software\\TollivaneDunmere", plat::kKeyRead, &key) == 0)
        plat::RegCloseKey(key);
    return 0;
}
