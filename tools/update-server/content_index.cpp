/*
 * Lists the files of a folder with their checksums and remembers each result under the folder and
 * host path. List walks the folder, compares each file's stat data with the remembered entry, and
 * reads the content only when they differ or the entry was not settled. Entries of the current
 * walk gather in a separate map that replaces the old one after a complete walk. The mutex is held
 * for the whole walk, so lists run one at a time.
 */
#include "tools/update-server/content_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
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

// Reads on from the descriptor's current position to the end; size and crc are written only on
// success.
bool FileCrc32(int fd, uint64_t* size, uint32_t* crc) {
    std::vector<unsigned char> buffer(1 << 20);
    uLong c = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        c = crc32(c, buffer.data(), (uInt)n);
        total += (uint64_t)n;
    }
    *size = total;
    *crc = (uint32_t)c;
    return true;
}

bool ContentIndex::List(const std::string& root, const std::string& folder, std::vector<ContentFile>* files) {
    files->clear();
    // The root itself skips this check, since IsContentFolder accepts only paths below it.
    if (folder != root && !IsContentFolder(root, folder)) return false;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, Entry>& known = folders_[folder];
    std::map<std::string, Entry> seen;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Taken before the walk, so a file changed while the walk runs counts as unsettled.
    const int64_t settledBefore = Nanoseconds(now) - kRacyNs;
    // The walk never enters a linked folder; a linked file is looked at where it leads.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string host = it->path().string();
        struct stat st;
        if (lstat(host.c_str(), &st) != 0) continue;
        int fd = -1;
        if (S_ISLNK(st.st_mode)) {
            // Opening through root drops a link that leads outside; fstat then replaces the link's
            // own data with its target's, which the cache compares.
            fd = OpenContentFile(root, host);
            if (fd < 0) continue;
            if (fstat(fd, &st) != 0) {
                close(fd);
                continue;
            }
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        }
        Entry e;
        e.size = (uint64_t)st.st_size;
        e.mtimeNs = Nanoseconds(st.st_mtim);
        e.ctimeNs = Nanoseconds(st.st_ctim);
        e.inode = (uint64_t)st.st_ino;
        e.device = (uint64_t)st.st_dev;
        // At a clock of 1000 ms the limit is 950: a file changed at 980 is unsettled and is read
        // again next time.
        e.settled = std::max(e.mtimeNs, e.ctimeNs) < settledBefore;
        auto old = known.find(host);
        // ctime is compared as well because a program can set mtime back; inode and device reveal
        // another file under the same name.
        if (old != known.end() && old->second.settled && old->second.size == e.size && old->second.mtimeNs == e.mtimeNs &&
            old->second.ctimeNs == e.ctimeNs && old->second.inode == e.inode && old->second.device == e.device) {
            e.file = old->second.file;
        } else {
            // Its name in the list as it stands in the folder, never where a link leads.
            e.file.path = "/" + it->path().lexically_relative(folder).generic_string();
            e.file.modified = (int64_t)st.st_mtime;
            if (fd < 0) fd = OpenContentFile(root, host);
            // The listed size is the count of bytes read, so it matches the CRC; e.size keeps the
            // stat value for the next comparison.
            const bool read = fd >= 0 && FileCrc32(fd, &e.file.size, &e.file.crc);
            if (fd >= 0) close(fd);
            // One unreadable file fails the whole list, and the remembered entries stay as they
            // were.
            if (!read) return false;
            fd = -1;
            ++filesRead_;
        }
        // Still open here only for a link whose entry was reused.
        if (fd >= 0) close(fd);
        files->push_back(e.file);
        seen.emplace(host, e);
    }
    // An error of the walk, such as a subfolder that cannot be opened, must not pass for a
    // complete list.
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
    // List changes the counter under the same mutex, so this call waits for a running walk.
    std::lock_guard<std::mutex> lock(mutex_);
    return filesRead_;
}

}  // namespace upd
