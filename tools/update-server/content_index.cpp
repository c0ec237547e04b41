#include "tools/update-server/content_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace upd {

namespace {

int64_t Nanoseconds(const struct timespec& t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }

// File times move in coarse ticks: a file changed this close to a walk may change
// again without its times moving, so it is read again on the next walk.
constexpr int64_t kRacyNs = 50 * 1000000LL;

}  // namespace

bool FileCrc32(const std::string& path, uint64_t* size, uint32_t* crc) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<unsigned char> buffer(1 << 20);
    uLong c = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        c = crc32(c, buffer.data(), (uInt)n);
        total += (uint64_t)n;
    }
    close(fd);
    *size = total;
    *crc = (uint32_t)c;
    return ok;
}

bool ContentIndex::List(const std::string& folder, std::vector<ContentFile>* files) {
    files->clear();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, Entry>& known = folders_[folder];
    std::map<std::string, Entry> seen;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t settledBefore = Nanoseconds(now) - kRacyNs;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string host = it->path().string();
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        Entry e;
        e.size = (uint64_t)st.st_size;
        e.mtimeNs = Nanoseconds(st.st_mtim);
        e.ctimeNs = Nanoseconds(st.st_ctim);
        e.inode = (uint64_t)st.st_ino;
        e.device = (uint64_t)st.st_dev;
        e.settled = std::max(e.mtimeNs, e.ctimeNs) < settledBefore;
        auto old = known.find(host);
        if (old != known.end() && old->second.settled && old->second.size == e.size && old->second.mtimeNs == e.mtimeNs &&
            old->second.ctimeNs == e.ctimeNs && old->second.inode == e.inode && old->second.device == e.device) {
            e.file = old->second.file;
        } else {
            e.file.path = "/" + fs::relative(it->path(), folder, ec).generic_string();
            e.file.modified = (int64_t)st.st_mtime;
            if (ec || !FileCrc32(host, &e.file.size, &e.file.crc)) return false;
            ++filesRead_;
        }
        files->push_back(e.file);
        seen.emplace(host, e);
    }
    if (ec) return false;
    known.swap(seen);  // files gone from the folder leave the cache
    std::sort(files->begin(), files->end(),
              [](const ContentFile& a, const ContentFile& b) { return a.path < b.path; });
    return true;
}

Json::Value FileListValue(const std::vector<ContentFile>& files) {
    Json::Value list(Json::arrayValue);
    for (const ContentFile& f : files) {
        Json::Value e(Json::objectValue);
        e["path"] = f.path;
        e["modified_date"] = (Json::Int64)f.modified;
        e["size"] = (Json::UInt64)f.size;
        e["crc"] = (Json::UInt)f.crc;
        list.append(e);
    }
    return list;
}

uint64_t ContentIndex::filesRead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return filesRead_;
}

}  // namespace upd
