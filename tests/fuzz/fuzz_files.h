#pragma once
// The list and archive targets read from files, as the program does: the input is
// written into a folder of the process's own, named in Windows form.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "platform/paths.h"

// A folder of this process ("" when it cannot be made), in Windows form.
inline const std::string& FuzzFolder(const char* kind) {
    static std::string win;
    if (win.empty()) {
        std::string host = "/tmp/td-fuzz-" + std::string(kind) + "-" + std::to_string(getpid());
        mkdir(host.c_str(), 0700);
        if (!plat::ToWindowsPath(host, &win)) win.clear();
    }
    return win;
}

// Writes the input as <folder>\<name>; its Windows path, or "" on failure.
inline std::string WriteFuzzInput(const char* kind, const char* name, const uint8_t* data, size_t size) {
    const std::string& folder = FuzzFolder(kind);
    std::string host;
    if (folder.empty() || !plat::ToHostPath(folder.c_str(), &host)) return "";
    FILE* f = std::fopen((host + "/" + name).c_str(), "wb");
    if (!f) return "";
    const bool ok = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    return ok ? folder + "\\" + name : "";
}
