#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/paths.h"

namespace plat {

namespace {

bool Fail(DWORD code) {
    SetLastError(code);
    return false;
}

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = AsciiLower(c);
    return out;
}

// The components of a relative path; false for an empty one, "." or ".." (nothing
// of a run climbs out of its folder) or a character no Windows name may hold.
bool Split(const char* rel, std::vector<std::string>* parts) {
    std::string cur;
    for (const char* p = rel ? rel : "";; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == 0 || c == '\\' || c == '/') {
            if (cur == "." || cur == "..") return false;
            if (!cur.empty()) parts->push_back(cur);
            cur.clear();
            if (c == 0) break;
            continue;
        }
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
        cur.push_back((char)c);
    }
    return !parts->empty();
}

// A real folder: there, a folder, and not a link.
bool RealFolder(const std::string& host, DWORD* why) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
        *why = ErrorFromErrno(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        *why = kErrCantAccessFile;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = kErrPathNotFound;
        return false;
    }
    return true;
}

// A file there that may not be replaced: read-only, as on the program's home system.
bool ReadOnlyFile(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

}  // namespace

bool FileTree::begin(const char* winRoot) {
    folders_.clear();
    root_.clear();
    std::string host;
    if (!ToHostPath(winRoot, &host)) return false;
    DWORD why = 0;
    if (!RealFolder(host, &why)) return Fail(why);
    root_ = host;
    Folder& top = folders_[""];
    top.host = host;
    return true;
}

void FileTree::list(Folder* f) {
    if (f->listed) return;
    if (DIR* d = opendir(f->host.c_str())) {
        uint64_t read = 0;
        for (; struct dirent* e = readdir(d); ++read) f->names.emplace(Lower(e->d_name), e->d_name);
        closedir(d);
        CountFolderNames(read);
    }
    f->listed = true;
}

FileTree::Folder* FileTree::folder(const std::vector<std::string>& parts, size_t n, bool make) {
    std::string key;
    for (size_t i = 0; i < n; ++i) key += (i ? "/" : "") + Lower(parts[i]);
    auto hit = folders_.find(key);
    if (hit != folders_.end()) return &hit->second;
    if (root_.empty() || n == 0) return Fail(kErrInvalidHandle), nullptr;
    Folder* parent = folder(parts, n - 1, make);
    if (!parent) return nullptr;
    // Its name as the parent holds it, in any case; made with the run's own case.
    list(parent);
    const std::string lower = Lower(parts[n - 1]);
    auto known = parent->names.find(lower);
    bool made = false;
    std::string host;
    if (known != parent->names.end()) {
        host = parent->host + "/" + known->second;
    } else {
        if (!make) return Fail(kErrPathNotFound), nullptr;
        host = parent->host + "/" + parts[n - 1];
        if (mkdir(host.c_str(), 0755) != 0) return FailErrno(), nullptr;
        made = true;
        parent->names[lower] = parts[n - 1];
    }
    DWORD why = 0;
    if (!RealFolder(host, &why)) return Fail(why), nullptr;
    Folder& f = folders_[key];
    f.host = host;
    f.listed = made;   // a folder of this run holds only what the run puts there
    return &f;
}

bool FileTree::fileHost(const char* rel, std::string* host, Folder** where, std::string* key) {
    std::vector<std::string> parts;
    if (!Split(rel, &parts)) return Fail(kErrInvalidName);
    Folder* f = folder(parts, parts.size() - 1, false);
    if (!f) return false;
    list(f);
    *key = Lower(parts.back());
    auto known = f->names.find(*key);
    *host = f->host + "/" + (known != f->names.end() ? known->second : parts.back());
    *where = f;
    return true;
}

bool FileTree::makeParent(const char* rel) {
    std::vector<std::string> parts;
    if (!Split(rel, &parts)) return Fail(kErrInvalidName);
    return folder(parts, parts.size() - 1, true) != nullptr;
}

bool FileTree::makeFolder(const char* rel) {
    std::vector<std::string> parts;
    if (!Split(rel, &parts)) return Fail(kErrInvalidName);
    return folder(parts, parts.size(), true) != nullptr;
}

bool FileTree::create(const char* rel, File* out) {
    out->close();
    std::string host, key;
    Folder* f = nullptr;
    if (!fileHost(rel, &host, &f, &key)) return false;
    if (f->names.count(key) && ReadOnlyFile(host)) return Fail(kErrAccessDenied);
    if (!openHost(host, O_WRONLY | O_CREAT | O_TRUNC, out, nullptr)) return false;
    f->names[key] = host.substr(f->host.size() + 1);
    return true;
}

bool FileTree::openHost(const std::string& host, int flags, File* out, FileInfo* info) {
    if (DWORD e = InjectedFault("open", host)) return Fail(e);
    // Never through a link, never a FIFO or device left under the name. The no-wait
    // flag is left on: a regular file's reads and writes ignore it.
    int fd = ::open(host.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        if (errno == ELOOP) return Fail(kErrCantAccessFile);
        return FailErrno();
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(kErrAccessDenied);
    }
    if (info) InfoFromStat(st, info);
    out->fd_ = fd;
    out->host_ = host;
    return true;
}

bool FileTree::openRead(const char* rel, File* out, FileInfo* info) {
    out->close();
    std::string host, key;
    Folder* f = nullptr;
    if (!fileHost(rel, &host, &f, &key)) return false;
    return openHost(host, O_RDONLY, out, info);
}

bool FileTree::rename(const char* from, const char* to) {
    std::string src, dst, srcKey, dstKey;
    Folder *sf = nullptr, *df = nullptr;
    if (!fileHost(from, &src, &sf, &srcKey) || !fileHost(to, &dst, &df, &dstKey)) return false;
    if (df->names.count(dstKey) && ReadOnlyFile(dst)) return Fail(kErrAccessDenied);
    if (DWORD e = InjectedFault("rename", dst)) return Fail(e);
    if (::rename(src.c_str(), dst.c_str()) != 0) return FailErrno();
    df->names[dstKey] = dst.substr(df->host.size() + 1);
    sf->names.erase(srcKey);
    return true;
}

bool FileTree::remove(const char* rel) {
    std::string host, key;
    Folder* f = nullptr;
    if (!fileHost(rel, &host, &f, &key)) return false;
    if (DWORD e = InjectedFault("delete", host)) return Fail(e);
    if (unlink(host.c_str()) != 0 && errno != ENOENT) return FailErrno();
    f->names.erase(key);
    return true;
}

}  // namespace plat
