/*
 * Splits, joins and creates Windows-form paths as plain text, and asks the platform layer what a
 * path names. Folder creation climbs from a path through its parents to a root, an existing folder
 * or the start of a relative path, then creates downward as the calls return. The functions share
 * no state, and those taking a C string accept null.
 */
#include "transfer/legacy_paths.h"

#include <cstring>

#include "platform/files.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool CanEnterFolder(const char* path) {
    if (!path || !*path) return false;
    DWORD a = plat::GetFileAttributes(path);
    return a != plat::kInvalidAttributes && (a & plat::kAttrDirectory);
}

int GetPathKind(const char* path) {
    if (!path || !*path) return 0;
    plat::DirSearch search;
    plat::FindData found;
    if (search.first(path, &found)) return (found.attributes & plat::kAttrDirectory) ? -1 : 1;
    // A path the search does not find may still be a folder by its attributes, as a drive root
    // such as "E:\" is.
    return CanEnterFolder(path) ? -1 : 0;
}

std::string GetParentFolder(const char* path) {
    std::string p = path ? path : "";
    size_t cut = p.find_last_of("\\/");
    if (cut != std::string::npos) return p.substr(0, cut + 1);
    if (p.size() >= 2 && p[1] == ':') return p.substr(0, 2);
    return "";
}

bool MakeFolderPath(const char* path) {
    if (!path) return false;
    std::string p = path;
    if (!p.empty() && IsSep(p.back())) p.pop_back();
    // A root is its own parent, which ends the recursion: "E:\" loses its separator above, and the
    // parent of "E:" is "E:". An empty path ends here too.
    if (GetParentFolder(p.c_str()) == p || plat::IsDirectory(p.c_str())) return true;
    std::string parent = GetParentFolder(p.c_str());
    if (!parent.empty() && !MakeFolderPath(parent.c_str())) return false;
    // The second test accepts a folder that came into being since the check above, where creation
    // fails because it already exists.
    return plat::CreateDirectory(p.c_str()) || plat::IsDirectory(p.c_str());
}

std::string ForwardSlashes(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string SearchFolder(const char* text) {
    std::string folder = ForwardSlashes(text);
    static const char kMask[] = "/*.*";
    const size_t n = sizeof kMask - 1;
    // Compared after the slashes are turned, so "E:\a\*.*" matches as well and gives "E:/a".
    if (folder.size() >= n && folder.compare(folder.size() - n, n, kMask) == 0) folder.resize(folder.size() - n);
    return folder;
}

std::string JoinLegacyPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const bool aSep = IsSep(a.back()), bSep = IsSep(b[0]);
    if (aSep && bSep) return a.substr(0, a.size() - 1) + b;
    if (!aSep && !bSep) return a + "/" + b;
    return a + b;
}
