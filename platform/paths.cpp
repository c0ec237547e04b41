#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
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

std::atomic<uint64_t> g_folderNamesRead{0};

// Follows each component; a missing one is looked up without regard to ASCII case.
std::string ResolveCase(const std::string& root, const std::vector<std::string>& parts) {
    std::string cur = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next = cur == "/" ? "/" + parts[i] : cur + "/" + parts[i];
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            std::string found;
            if (DIR* d = opendir(cur.c_str())) {
                uint64_t read = 0;
                while (struct dirent* e = readdir(d)) {
                    ++read;
                    if (AsciiEqualsNoCase(e->d_name, parts[i].c_str())) {
                        found = e->d_name;
                        break;
                    }
                }
                closedir(d);
                CountFolderNames(read);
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

// What a LookupScope keeps for one folder of a translation.
struct ScopedFolder {
    std::string host;       // the host folder the components lead to
    bool present = false;   // it was there when last looked at
    bool linkFree = false;  // the link check passed for it, once it was there
    std::unordered_set<std::string> names;                // the names as they are
    std::unordered_map<std::string, std::string> lower;   // ASCII-lower name → a name
};

struct AskedFolder {
    std::string host;
    uint64_t generation = 0;   // of the scope's knowledge when it was found missing
};

struct ScopeState {
    // The host folder of the components as asked for (key: the volume root, a NUL,
    // the components), and what is kept of each host folder.
    std::unordered_map<std::string, AskedFolder> asked;
    std::unordered_map<std::string, ScopedFolder> folders;
    // Counts what could make a missing folder appear: a folder found there, a new
    // name in a folder that is there. A missing folder found in the same generation
    // is still missing.
    uint64_t generation = 0;
};

thread_local ScopeState* t_scope = nullptr;

std::string LowerName(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = AsciiLower(c);
    return out;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Reads the folder's names once (none when it is missing).
void ListFolder(ScopedFolder* f) {
    f->names.clear();
    f->lower.clear();
    if (DIR* d = opendir(f->host.c_str())) {
        uint64_t read = 0;
        while (struct dirent* e = readdir(d)) {
            ++read;
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            f->lower.emplace(LowerName(name), name);
            f->names.insert(std::move(name));
        }
        closedir(d);
        CountFolderNames(read);
    }
}

std::mutex g_moduleMutex;
std::string g_moduleOverride;
std::atomic<unsigned> g_moduleChanges{0};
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

// What the scope keeps of a host folder: looked at (and read) once it is there. In a
// folder that is missing nothing can be there: `mayBeThere` false spares the look.
ScopedFolder& FolderAt(const std::string& host, bool mayBeThere = true) {
    ScopedFolder& f = t_scope->folders[host];
    if (f.host.empty()) f.host = host;
    struct stat st;
    if (!f.present && mayBeThere && lstat(host.c_str(), &st) == 0) {
        f.present = true;
        ++t_scope->generation;
        ListFolder(&f);
    }
    return f;
}

// The name in the folder as the disk would give it: the exact name first, else one
// in another case, else the name as asked.
std::string NameIn(const ScopedFolder& f, const std::string& name) {
    if (f.names.count(name)) return name;
    auto known = f.lower.find(LowerName(name));
    return known != f.lower.end() ? known->second : name;
}

// The host folder of the first n components. A folder found is kept; one that was
// missing is looked for again (through its kept parents) until it is there.
// *there tells whether it is there now.
std::string ScopedFolderHost(const VolumeInfo& v, const std::vector<std::string>& parts, size_t n, bool* there) {
    *there = true;
    if (n == 0) return v.root;
    std::string key = v.root;
    key.push_back('\0');
    for (size_t i = 0; i < n; ++i) {
        key += parts[i];
        key.push_back('/');
    }
    auto asked = t_scope->asked.find(key);
    if (asked != t_scope->asked.end()) {
        auto f = t_scope->folders.find(asked->second.host);
        if (f != t_scope->folders.end() && f->second.present) return asked->second.host;
        if (asked->second.generation == t_scope->generation) {
            *there = false;
            return asked->second.host;
        }
    } else {
        // First met: the name as asked, when it is there.
        std::string exact = v.root;
        for (size_t i = 0; i < n; ++i) exact = JoinHost(exact, parts[i]);
        struct stat st;
        if (lstat(exact.c_str(), &st) == 0) {
            t_scope->asked[key].host = exact;
            FolderAt(exact);
            return exact;
        }
    }
    // Missing so far: through the parent's names, as the parent holds them now.
    bool parentThere = false;
    const std::string parent = ScopedFolderHost(v, parts, n - 1, &parentThere);
    ScopedFolder& p = FolderAt(parent, parentThere);
    const std::string& name = parts[n - 1];
    // Only a name the parent holds (read, or made by the run) may be there now.
    const bool listed = p.names.count(name) || p.lower.count(LowerName(name));
    const std::string host = JoinHost(parent, NameIn(p, name));
    *there = FolderAt(host, p.present && listed).present;
    AskedFolder& a = t_scope->asked[key];
    a.host = host;
    a.generation = t_scope->generation;
    return host;
}

// The translation inside a scope: the folder from what the scope keeps, the last
// name from the folder's listing. False (last error set) when the link check fails.
bool ScopedHostPath(const VolumeInfo& v, const std::vector<std::string>& parts, std::string* hostPath,
                    bool* guarded) {
    bool there = false;
    const std::string folder = ScopedFolderHost(v, parts, parts.size() - 1, &there);
    ScopedFolder& f = FolderAt(folder, there);
    const std::string& name = parts.back();
    size_t keep = GuardedPrefix(v, JoinHost(f.host, name));
    if (keep > 0 && !f.linkFree) {
        if (!NoLinkBelow(JoinHost(f.host, name), keep)) {
            SetLastError(kErrCantAccessFile);
            return false;
        }
        // A folder not there yet holds no link; it is checked again once it is.
        f.linkFree = f.present;
    }
    // A name not there becomes the folder's as asked: what the run creates is known.
    // In a folder not there nothing can be made, and the folder is read afresh once
    // it is: its names are not kept (a list of thousands of files to come would keep
    // them all).
    std::string found = NameIn(f, name);
    if (f.present && found == name && !f.names.count(name)) {
        f.names.insert(name);
        f.lower.emplace(LowerName(name), name);
        ++t_scope->generation;
    }
    const std::string host = JoinHost(f.host, found);
    if (guarded) *guarded = keep > 0 && host.size() > keep;
    *hostPath = host;
    return true;
}

}  // namespace

void CountFolderNames(uint64_t names) { g_folderNamesRead.fetch_add(names, std::memory_order_relaxed); }

uint64_t FolderNamesRead() { return g_folderNamesRead.load(std::memory_order_relaxed); }

LookupScope::LookupScope() : owner_(t_scope == nullptr) {
    if (owner_) t_scope = new ScopeState;
}

LookupScope::~LookupScope() {
    if (!owner_) return;
    delete t_scope;
    t_scope = nullptr;
}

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
    if (t_scope && !parts.empty()) return ScopedHostPath(v, parts, hostPath, guarded);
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
    ++g_moduleChanges;
}

unsigned ModulePathChanges() { return g_moduleChanges.load(); }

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
