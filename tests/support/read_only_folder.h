#pragma once
// A folder that cannot be written, as a read-only mount or a locked card has it. The
// file layer's fault hook refuses it, not chmod: the tests may run as root, whom a
// mode does not stop. Below the folder every write, copy, rename and deletion, and
// every open that would make a file, fail with access denied; reads go on.
#include <sys/stat.h>

#include <string>

#include "platform/files.h"

namespace tdtest {

inline plat::FaultHook ReadOnlyFolder(const std::string& hostRoot) {
    return [hostRoot](const char* op, const std::string& host) -> DWORD {
        constexpr DWORD kAccessDenied = 5;
        if (host.compare(0, hostRoot.size(), hostRoot) != 0) return 0;
        const std::string o = op;
        if (o == "write" || o == "copy" || o == "rename" || o == "delete" || o == "rmdir" || o == "unnamed")
            return kAccessDenied;
        // An open that makes a file: the whole-file writes' temporary one, or a name
        // that is not there yet.
        struct stat st;
        const bool temporary = host.size() > 4 && host.compare(host.size() - 4, 4, ".tmp") == 0;
        if (o == "open" && (temporary || stat(host.c_str(), &st) != 0)) return kAccessDenied;
        return 0;
    };
}

}  // namespace tdtest
