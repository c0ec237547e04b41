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

// The bytes under a temporary name first, then moved over the old file: a reader
// never sees half a file.
bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp";
    plat::File f;
    if (!f.open(tmp.c_str(), plat::kAccessWrite, plat::kCreateAlways)) return false;
    bool ok = f.write(bytes.data(), bytes.size()) == (int64_t)bytes.size() && f.flush();
    f.close();
    if (ok) ok = plat::MoveFile(tmp.c_str(), path.c_str(), true);
    if (!ok) plat::DeleteFile(tmp.c_str());
    return ok;
}

}  // namespace

int WriteVersionInfoFiles(const char* root, const char* versionText) {
    if (!RootLengthOk(root)) return 0;
    std::string folder = WithSlash(root) + "swversion";
    std::string text = CleanUtf8(versionText ? versionText : "");
    text.resize(Utf8CutLength(text.data(), text.size(), 511));
    for (const char* name : {"\\swversion.info", "\\sdversion.info"}) {
        plat::CreateDirectory(folder.c_str());   // an existing folder is fine
        if (!WriteFileReplacing(folder + name, text)) {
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
