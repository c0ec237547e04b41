#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// One component of a relative path: not empty, "." or ".." (nothing of a run climbs
// out of its folder), and no character a Windows name may not hold.
bool ValidComponent(const char* name, size_t n) {
    if (n == 0 || (n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.')) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)name[i];
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' || c == '\\' ||
            c == '/')
            return false;
    }
    return true;
}

// The components of a relative path ('\\' or '/', empty ones skipped); false for an
// empty path or a component ValidComponent refuses.
bool Split(const char* rel, std::vector<std::string>* parts) {
    const char* p = rel ? rel : "";
    for (;;) {
        while (*p == '\\' || *p == '/') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        if (!ValidComponent(p, (size_t)(end - p))) return false;
        parts->emplace_back(p, end);
        p = end;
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
    parents_.clear();
    clearPending();
    // A file without a name is given one by its descriptor, or through its entry in
    // /proc where the kernel wants the caller to have a right for the former.
    linkByDescriptor_ = access("/proc/self/fd", X_OK) == 0;
    linkByEmptyPath_ = true;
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

FileTree::Folder* FileTree::parentOf(const char* rel, bool make, std::string* name) {
    const char* text = rel ? rel : "";
    const char* base = text;
    for (const char* p = text; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    const size_t baseLength = strlen(base);
    if (baseLength > 0 && ValidComponent(base, baseLength)) {
        parentText_.assign(text, (size_t)(base - text));
        auto seen = parents_.find(parentText_);
        if (seen != parents_.end()) {
            name->assign(base, baseLength);
            return seen->second;
        }
    }
    std::vector<std::string> parts;
    if (!Split(text, &parts)) return Fail(kErrInvalidName), nullptr;
    Folder* f = folder(parts, parts.size() - 1, make);
    if (!f) return nullptr;
    *name = parts.back();
    if (baseLength > 0) parents_.emplace(parentText_, f);
    return f;
}

bool FileTree::fileHost(const char* rel, std::string* host, Folder** where, std::string* key) {
    std::string name;
    Folder* f = parentOf(rel, false, &name);
    if (!f) return false;
    list(f);
    *key = Lower(name);
    auto known = f->names.find(*key);
    const std::string& onDisk = known != f->names.end() ? known->second : name;
    host->reserve(f->host.size() + 1 + onDisk.size());
    host->assign(f->host).append(1, '/').append(onDisk);
    *where = f;
    return true;
}

bool FileTree::makeParent(const char* rel) {
    std::string name;
    return parentOf(rel, true, &name) != nullptr;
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
    if (DWORD e = InjectedFault("open", host)) return Fail(e);
    // Made new, never emptied in place: a hard link at the name keeps its file.
    const int fd = OpenMadeNew(host, O_WRONLY | O_CLOEXEC, 0644, false);
    if (fd < 0) return FailErrno();
    out->fd_ = fd;
    out->host_ = host;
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

void FileTree::clearPending() {
    pending_.folder = nullptr;
    pending_.partName = nullptr;
    pending_.host.clear();
    pending_.key.clear();
    pending_.partHost.clear();
    pending_.partKey.clear();
}

bool FileTree::createUnnamed(const char* rel, const char* partName, File* out) {
    out->close();
    clearPending();
    if (!partName || !ValidComponent(partName, strlen(partName))) return Fail(kErrInvalidName);
    Folder* f = nullptr;
    if (!fileHost(rel, &pending_.host, &f, &pending_.key)) return false;
    if (DWORD e = InjectedFault("open", pending_.host)) return Fail(e);
    pending_.folder = f;
    pending_.partName = partName;
    // Only before the folder's first file under this part name is a file of that name
    // left by an earlier run; after it, one is a file this run named, and stays.
    const std::string partKey = Lower(partName);
    const bool leftoverGoes =
        std::find(f->partsCleared.begin(), f->partsCleared.end(), partKey) == f->partsCleared.end();
    if (leftoverGoes) f->partsCleared.push_back(partKey);
    int fd = -1;
    if (linkByDescriptor_ && !f->noUnnamed && !InjectedFault("unnamed", f->host)) {
        fd = ::open(f->host.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return clearPending(), FailErrno();
        f->noUnnamed = fd < 0;
        // A part an earlier run left in the folder goes all the same.
        if (fd >= 0 && leftoverGoes && f->names.count(partKey)) {
            partOf(f);
            if (unlink(pending_.partHost.c_str()) == 0 || errno == ENOENT) f->names.erase(pending_.partKey);
            pending_.partHost.clear();
            pending_.partKey.clear();
        }
    }
    if (fd < 0) {
        // Always a new regular file: what a run that ended early left under the
        // part name (a link too, which is never followed) goes first.
        partOf(f);
        const char* part = pending_.partHost.c_str();
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        fd = ::open(part, flags, 0644);
        if (fd < 0 && errno == EEXIST && leftoverGoes && unlink(part) == 0) fd = ::open(part, flags, 0644);
        if (fd < 0) return clearPending(), FailErrno();
        f->names[pending_.partKey] = pending_.partHost.substr(f->host.size() + 1);
    }
    out->fd_ = fd;
    out->host_ = pending_.host;   // for the test fault hook
    return true;
}

void FileTree::partOf(Folder* f) {
    pending_.partKey = Lower(pending_.partName);
    auto known = f->names.find(pending_.partKey);
    pending_.partHost.assign(f->host).append(1, '/');
    pending_.partHost.append(known != f->names.end() ? known->second.c_str() : pending_.partName);
}

int FileTree::linkUnnamed(const File& file, const std::string& host) {
    return LinkOpenFile(file.fd_, host, &linkByEmptyPath_);
}

bool FileTree::name(File* file) {
    Folder* f = pending_.folder;
    if (!f || !file->isOpen()) return Fail(kErrInvalidHandle);
    const std::string& dst = pending_.host;
    const bool there = f->names.count(pending_.key) != 0;
    if (there && ReadOnlyFile(dst)) return Fail(kErrAccessDenied);
    if (DWORD e = InjectedFault("rename", dst)) return Fail(e);
    if (pending_.partHost.empty()) {
        // Straight to its name when that is free; a file already there stays until
        // the new one replaces it, through the part name.
        int e = there ? EEXIST : linkUnnamed(*file, dst);
        if (e == EEXIST) {
            // The part name is free: a leftover went before the folder's first file,
            // and a file of this run that has that name keeps it.
            partOf(f);
            e = f->names.count(pending_.partKey) ? EEXIST : linkUnnamed(*file, pending_.partHost);
            if (e != 0) pending_.partHost.clear();
        }
        if (e != 0) {
            errno = e;
            return FailErrno();
        }
    }
    if (!pending_.partHost.empty()) {
        if (::rename(pending_.partHost.c_str(), dst.c_str()) != 0) return FailErrno();
        f->names.erase(pending_.partKey);
    }
    f->names[pending_.key] = dst.substr(f->host.size() + 1);
    clearPending();
    return true;
}

void FileTree::drop(File* file) {
    file->close();
    if (!pending_.partHost.empty() && !InjectedFault("delete", pending_.partHost)) {
        unlink(pending_.partHost.c_str());
        pending_.folder->names.erase(pending_.partKey);
    }
    clearPending();
}

}  // namespace plat
