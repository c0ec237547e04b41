#pragma once
// The file lists of content folders, kept between requests: a list request walks the
// folder and stats its files, and a file is read for its CRC only when it is new or
// its size, times or inode changed since the last walk.
#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/update-server/content.h"

namespace upd {

// CRC-32 of an open file, read in pieces from where it stands; false when it cannot
// be read.
bool FileCrc32(int fd, uint64_t* size, uint32_t* crc);

// The file-list answer's "files" array for `files`: path, modified_date, size, crc.
Json::Value FileListValue(const std::vector<ContentFile>& files);

class ContentIndex {
public:
    // Every regular file under `folder` (a folder of the content folder `root`, or
    // `root` itself), sorted by path, with size, CRC-32 and time. A link is listed
    // under its own name as the file it names when that lies inside `root`; nothing
    // outside it is listed, nor is the list of a folder that lies outside.
    bool List(const std::string& root, const std::string& folder, std::vector<ContentFile>* files);
    // Files read for their CRC since the start (tests see the cache work through it).
    uint64_t filesRead() const;

private:
    struct Entry {
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        bool settled = false;  // its times had stopped moving when it was read
        ContentFile file;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, Entry>> folders_;  // folder -> host path -> entry
    uint64_t filesRead_ = 0;
};

}  // namespace upd
