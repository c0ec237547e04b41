#pragma once
// The server's content folder: the manifest and the files it points at.
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace upd {

struct ContentFile {
    std::string path;  // "/NAVI/a.bin": '/' separators, one leading '/'
    uint64_t size = 0;
    uint32_t crc = 0;
    int64_t modified = 0;  // Unix seconds
};

// Reads <dir>/manifest.json; false with *error set when it is missing or malformed.
bool LoadManifest(const std::string& dir, Json::Value* manifest, std::string* error);
// A relative path inside `dir` (no "..", no absolute part) joined to it; "" otherwise.
std::string ContentPath(const std::string& dir, const std::string& relative);
// The regular file `path` (below `dir`, as ContentPath makes it) opened for reading
// without waiting, found inside `dir` only: a link on the way that leads out of it
// (or is absolute), a FIFO, a device or a folder is refused. The descriptor, or -1;
// `size` (may be null) gets the file's size.
int OpenContentFile(const std::string& dir, const std::string& path, uint64_t* size = nullptr);
// True when `path` (below `dir`) is a folder found inside `dir` in the same way.
bool IsContentFolder(const std::string& dir, const std::string& path);

// A content folder held open, so that each file below it is found as
// OpenContentFile finds it without opening the folder again.
class ContentFolder {
public:
    ContentFolder() = default;
    ~ContentFolder();
    ContentFolder(const ContentFolder&) = delete;
    ContentFolder& operator=(const ContentFolder&) = delete;
    bool Open(const std::string& dir);   // false when it is no folder
    void Close();
    int OpenFile(const std::string& path, uint64_t* size = nullptr) const;   // as OpenContentFile
    bool IsFolder(const std::string& path) const;                            // as IsContentFolder

private:
    int OpenBelow(const std::string& path, int flags) const;
    std::string dir_;
    int fd_ = -1;
};
// The bytes of the file OpenContentFile opens.
bool ReadContentFile(const std::string& dir, const std::string& path, std::string* bytes);
// A copy of `value` with "{base}" replaced by `base` in every string.
Json::Value WithBase(const Json::Value& value, const std::string& base);
// The manifest's "id_type" switch: "string" sends every "id" of the latest and
// downloader answers as a string, "number" as a number (a string of digits only);
// "" (no switch) sends them as written.
Json::Value WithIdType(const Json::Value& answer, const std::string& idType);
// Styled JSON text of `value` (multi-line, as a real server might send).
std::string JsonText(const Json::Value& value);

}  // namespace upd
