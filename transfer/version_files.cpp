#include "transfer/version_files.h"

#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/files.h"

namespace {

std::string WithSlash(const char* root) {
    std::string r = root;
    if (r.back() != '\\') r += '\\';
    return r;
}

bool RootLengthOk(const char* root) {
    if (!root) return false;
    size_t n = strlen(root);
    return n >= 3 && n <= 511;
}

}  // namespace

int WriteVersionInfoFiles(const char* root, const char* versionText) {
    if (!RootLengthOk(root)) return 0;
    std::string folder = WithSlash(root) + "swversion";
    std::string text = CleanUtf8(versionText ? versionText : "");
    text.resize(Utf8CutLength(text.data(), text.size(), 511));
    // swversion.info last: it is the file that makes a card known, so a card whose
    // writing stopped half-way is never taken for one that holds both.
    for (const char* name : {"\\sdversion.info", "\\swversion.info"}) {
        plat::CreateDirectory(folder.c_str());   // an existing folder is fine
        const std::string path = folder + name;
        if (!plat::WriteFileAtomically(path.c_str(), text.data(), text.size())) {
            DebugLog("[WriteVersionInfoFiles][ERR] %s%s", folder.c_str(), name);
            return 0;
        }
    }
    return 1;
}

int DeleteVersionInfoFiles(const char* root) {
    if (!RootLengthOk(root)) return 0;
    std::string folder = WithSlash(root) + "swversion";
    for (const char* name : {"\\swversion.info", "\\sdversion.info", "\\swversion.info.tmp", "\\sdversion.info.tmp"}) {
        std::string path = folder + name;
        if (plat::FileExists(path.c_str())) plat::DeleteFile(path.c_str());
    }
    if (plat::IsDirectory(folder.c_str())) plat::RemoveDirectory(folder.c_str());   // only when empty
    return 1;
}
