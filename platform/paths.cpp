#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/volumes.h"

namespace plat {

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Splits on both separators, drops empty and "." parts, resolves ".." without going
// above the start. False for a character no Windows name may hold.
bool SplitComponents(const char* rest, std::vector<std::string>* parts) {
    std::string cur;
    auto flush = [&]() {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (!parts->empty()) parts->pop_back();
        } else {
            parts->push_back(cur);
        }
        cur.clear();
    };
    for (const char* p = rest; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (IsSep((char)c)) {
            flush();
            continue;
        }
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
        cur.push_back((char)c);
    }
    flush();
    return true;
}

// Follows each component; a missing one is looked up without regard to ASCII case.
std::string ResolveCase(const std::string& root, const std::vector<std::string>& parts) {
    std::string cur = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next = cur == "/" ? "/" + parts[i] : cur + "/" + parts[i];
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            std::string found;
            if (DIR* d = opendir(cur.c_str())) {
                while (struct dirent* e = readdir(d)) {
                    if (AsciiEqualsNoCase(e->d_name, parts[i].c_str())) {
                        found = e->d_name;
                        break;
                    }
                }
                closedir(d);
            }
            if (found.empty()) {
                // Not there in any case: the rest stays as given (a name to create).
                for (size_t j = i; j < parts.size(); ++j) cur = cur == "/" ? "/" + parts[j] : cur + "/" + parts[j];
                return cur;
            }
            next = cur == "/" ? "/" + found : cur + "/" + found;
        }
        cur = next;
    }
    return cur;
}

std::mutex g_moduleMutex;
std::string g_moduleOverride;
std::mutex g_guardedMutex;
std::string g_guardedTree;   // host path of the download root, "" for none

// No folder on the way to `host` after its first `keep` characters (a folder that is
// trusted as it is) may be a symbolic link: on a card or in the download folder a
// link would carry a write or a delete elsewhere. Components not there yet pass.
// The last component is left to the caller, which opens it without following a
// link (a link itself may still be listed, looked at or deleted).
bool NoLinkBelow(const std::string& host, size_t keep) {
    size_t at = keep;
    while (at < host.size()) {
        size_t next = host.find('/', at + 1);
        if (next == std::string::npos) break;
        std::string prefix = host.substr(0, next);
        struct stat st;
        if (lstat(prefix.c_str(), &st) != 0) return true;
        if (S_ISLNK(st.st_mode)) return false;
        at = next;
    }
    return true;
}

// The length of the trusted folder `host` lies in, 0 when none is guarded.
size_t GuardedPrefix(const VolumeInfo& v, const std::string& host) {
    if (v.type != kDriveFixed) return v.root == "/" ? 0 : v.root.size();
    std::lock_guard<std::mutex> lock(g_guardedMutex);
    const std::string& tree = g_guardedTree;
    if (tree.empty() || host.compare(0, tree.size(), tree) != 0 ||
        (host.size() > tree.size() && host[tree.size()] != '/'))
        return 0;
    return tree.size();
}

}  // namespace

void SetLinkFreeFolder(const std::string& winPath) {
    std::string host;
    if (!winPath.empty() && !ToHostPath(winPath.c_str(), &host)) host.clear();
    std::lock_guard<std::mutex> lock(g_guardedMutex);
    g_guardedTree = host == "/" ? "" : host;
}

bool ToHostPath(const char* winPath, std::string* hostPath) { return ToGuardedHostPath(winPath, hostPath, nullptr); }

bool ToGuardedHostPath(const char* winPath, std::string* hostPath, bool* guarded) {
    if (guarded) *guarded = false;
    if (!winPath || !*winPath) {
        SetLastError(kErrPathNotFound);
        return false;
    }
    if (IsSep(winPath[0]) && IsSep(winPath[1])) {
        SetLastError(kErrBadNetPath);
        return false;
    }
    char letter = 0;
    const char* rest = nullptr;
    std::string relative;
    if (isalpha((unsigned char)winPath[0]) && winPath[1] == ':') {
        letter = (char)toupper((unsigned char)winPath[0]);
        rest = winPath + 2;
    } else {
        std::string cwd = GetCurrentDirectory();
        if (cwd.size() < 2) {
            SetLastError(kErrPathNotFound);
            return false;
        }
        letter = cwd[0];
        if (IsSep(winPath[0])) {
            rest = winPath;
        } else {
            relative = cwd.substr(2) + "\\" + winPath;
            rest = relative.c_str();
        }
    }
    VolumeInfo v;
    if (!GetVolume(letter, &v)) {
        SetLastError(kErrPathNotFound);
        return false;
    }
    if (!v.media) {
        SetLastError(kErrNotReady);
        return false;
    }
    std::vector<std::string> parts;
    if (!SplitComponents(rest, &parts)) {
        SetLastError(kErrInvalidName);
        return false;
    }
    std::string exact = v.root;
    for (const auto& p : parts) exact = exact == "/" ? "/" + p : exact + "/" + p;
    struct stat st;
    std::string host = lstat(exact.c_str(), &st) == 0 ? exact : ResolveCase(v.root, parts);
    size_t keep = GuardedPrefix(v, host);
    if (keep > 0 && !NoLinkBelow(host, keep)) {
        SetLastError(kErrCantAccessFile);
        return false;
    }
    if (guarded) *guarded = keep > 0 && host.size() > keep;
    *hostPath = host;
    return true;
}

bool ToWindowsPath(const std::string& hostPath, std::string* winPath) {
    std::string abs = hostPath;
    if (abs.empty()) return false;
    if (abs[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        abs = std::string(cwd) + "/" + abs;
    }
    std::vector<std::string> parts;
    {
        std::string cur;
        for (size_t i = 0; i <= abs.size(); ++i) {
            if (i == abs.size() || abs[i] == '/') {
                if (cur == "..") {
                    if (!parts.empty()) parts.pop_back();
                } else if (!cur.empty() && cur != ".") {
                    parts.push_back(cur);
                }
                cur.clear();
            } else {
                cur.push_back(abs[i]);
            }
        }
    }
    std::string norm = "/";
    for (size_t i = 0; i < parts.size(); ++i) norm += (i ? "/" : "") + parts[i];
    const VolumeInfo* best = nullptr;
    std::vector<VolumeInfo> table = ListVolumes();
    for (const auto& v : table) {
        bool prefix = v.root == "/" ||
                      (norm.compare(0, v.root.size(), v.root) == 0 &&
                       (norm.size() == v.root.size() || norm[v.root.size()] == '/'));
        if (prefix && (!best || v.root.size() > best->root.size())) best = &v;
    }
    if (!best) return false;
    std::string rest = best->root == "/" ? norm.substr(1) : norm.substr(std::min(norm.size(), best->root.size() + 1));
    std::string out;
    out.push_back(best->letter);
    out += ":\\";
    for (char c : rest) out.push_back(c == '/' ? '\\' : c);
    *winPath = out;
    return true;
}

namespace {

bool ModuleHostPath(std::string* host) {
    {
        std::lock_guard<std::mutex> lock(g_moduleMutex);
        *host = g_moduleOverride;
    }
    if (host->empty()) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return FailErrno();
        buf[n] = 0;
        *host = buf;
    }
    return true;
}

}  // namespace

std::string ModuleHostFolder() {
    std::string host;
    if (!ModuleHostPath(&host)) return "";
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? "" : slash == 0 ? "/" : host.substr(0, slash);
}

bool GetModuleFileName(std::string* winPath) {
    std::string host;
    if (!ModuleHostPath(&host)) return false;
    return ToWindowsPath(host, winPath);
}

void SetModulePathForTesting(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_moduleMutex);
    g_moduleOverride = hostPath;
}

std::string GetCurrentDirectory() {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return "";
    std::string win;
    if (!ToWindowsPath(cwd, &win)) return "";
    return win;
}

std::string GetEnvText(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

bool FailErrno() {
    SetLastError(ErrorFromErrno(errno));
    return false;
}

}  // namespace plat
