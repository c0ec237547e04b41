/*
 * Finds and reads files below a content folder and prepares the JSON of its manifest for answers.
 * ContentPath turns a requested path into a host path, and ContentFolder opens such a path
 * relative to the folder descriptor it holds. The free functions open a folder for one call, and
 * LoadManifest reads through them too. WithBase, WithIdType and JsonText work on values alone and
 * touch no file.
 */
#include "tools/update-server/content.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace upd {

// `path` below the folder opened with `flags`, every step of the way inside it: the
// kernel resolves it beneath the folder, so that no link, "..", or a folder renamed
// meanwhile leads out. Where the kernel cannot, the real paths are compared instead.
int ContentFolder::OpenBelow(const std::string& path, int flags) const {
    // The path must start with the very text of dir_, then a slash and at least one more
    // character; the empty result of ContentPath therefore fails here.
    if (fd_ < 0 || path.size() <= dir_.size() + 1 || path.compare(0, dir_.size(), dir_) != 0 ||
        path[dir_.size()] != '/')
        return -1;
    struct open_how how;
    // The kernel rejects a request whose unused fields are not zero.
    memset(&how, 0, sizeof how);
    how.flags = (uint64_t)(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // Only the part after the folder is passed: with dir_ "/srv/c", "/srv/c/NAVI/a.bin" becomes
    // "NAVI/a.bin".
    int fd = (int)syscall(SYS_openat2, fd_, path.c_str() + dir_.size() + 1, &how, sizeof how);
    // Only a kernel without this call goes on to the comparison below; a refusal by the kernel is
    // final.
    if (fd >= 0 || errno != ENOSYS) return fd;
    char* realDir = realpath(dir_.c_str(), nullptr);
    char* realFile = realpath(path.c_str(), nullptr);
    // The closing slash keeps "/srv/content2" from matching the folder "/srv/content".
    const std::string inside = realDir ? std::string(realDir) + "/" : std::string();
    if (realDir && realFile && strncmp(realFile, inside.c_str(), inside.size()) == 0)
        fd = open(realFile, flags | O_NOFOLLOW | O_CLOEXEC);
    free(realDir);
    free(realFile);
    return fd;
}

ContentFolder::~ContentFolder() { Close(); }

// Any folder held before is closed first, so after a failure the object is closed and its lookups
// return -1 or false.
bool ContentFolder::Open(const std::string& dir) {
    Close();
    fd_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) dir_ = dir;
    return fd_ >= 0;
}

void ContentFolder::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    dir_.clear();
}

int ContentFolder::OpenFile(const std::string& path, uint64_t* size) const {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    const int fd = OpenBelow(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    // The type is taken from the open descriptor, so it belongs to the file that will be read even
    // if the name changes meanwhile.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    if (fd >= 0 && size) *size = (uint64_t)st.st_size;
    return fd;
}

bool ContentFolder::IsFolder(const std::string& path) const {
    const int fd = OpenBelow(path, O_PATH | O_DIRECTORY);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// The folder's descriptor closes on return, while the file's stays open and is the caller's to
// close.
int OpenContentFile(const std::string& dir, const std::string& path, uint64_t* size) {
    ContentFolder folder;
    return folder.Open(dir) ? folder.OpenFile(path, size) : -1;
}

bool IsContentFolder(const std::string& dir, const std::string& path) {
    ContentFolder folder;
    return folder.Open(dir) && folder.IsFolder(path);
}

// When the open fails, bytes is left as it was; when a read fails, it holds what came before the
// failure.
bool ReadContentFile(const std::string& dir, const std::string& path, std::string* bytes) {
    const int fd = OpenContentFile(dir, path);
    if (fd < 0) return false;
    bytes->clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes->append(buffer, (size_t)n);
        } else if (n == 0 || errno != EINTR) {
            ok = n == 0;
            break;
        }
    }
    close(fd);
    return ok;
}

bool LoadManifest(const std::string& dir, Json::Value* manifest, std::string* error) {
    std::string text;
    std::string path = dir + "/manifest.json";
    if (!ReadContentFile(dir, path, &text)) {
        *error = "cannot read " + path;
        return false;
    }
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), manifest, &errors) || !manifest->isObject()) {
        *error = path + ": not a JSON object: " + errors;
        return false;
    }
    // A missing key is accepted; only one that is present with the wrong type is refused.
    const char* objects[] = {"latest", "updates", "downloader"};
    for (const char* key : objects) {
        if (manifest->isMember(key) && !(*manifest)[key].isObject()) {
            *error = path + ": \"" + key + "\" must be an object";
            return false;
        }
    }
    if (manifest->isMember("models") && !(*manifest)["models"].isArray()) {
        *error = path + ": \"models\" must be an array";
        return false;
    }
    if (manifest->isMember("id_type")) {
        const Json::Value& t = (*manifest)["id_type"];
        if (!t.isString() || (t.asString() != "string" && t.asString() != "number")) {
            *error = path + ": \"id_type\" must be \"string\" or \"number\"";
            return false;
        }
    }
    return true;
}

Json::Value WithIdType(const Json::Value& answer, const std::string& idType) {
    if (idType.empty() || !answer.isObject() || !answer.isMember("id")) return answer;
    Json::Value out = answer;
    const Json::Value& id = answer["id"];
    if (idType == "string" && id.isIntegral()) {
        // Values beyond the signed 64-bit range need the unsigned conversion.
        out["id"] = id.isInt64() ? std::to_string(id.asInt64()) : std::to_string(id.asUInt64());
    } else if (idType == "number" && id.isString()) {
        const std::string text = id.asString();
        // Any 18 digits fit a signed 64-bit number, so stoll cannot throw; longer text stays a
        // string. Leading zeros are lost: "007" becomes 7.
        bool digits = !text.empty() && text.size() <= 18;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        if (digits) out["id"] = (Json::Int64)std::stoll(text);
    }
    return out;
}

// Leading slashes are dropped, so "//NAVI/a.bin" becomes dir + "/NAVI/a.bin"; a path that is empty
// or all slashes gives "".
std::string ContentPath(const std::string& dir, const std::string& relative) {
    size_t from = relative.find_first_not_of('/');
    if (from == std::string::npos) return "";
    // One pass: no part is "..", no byte a control character or a backslash.
    for (size_t i = from, part = from; i <= relative.size(); ++i) {
        // The loop runs one past the last byte so that the final part, which no slash ends, is
        // checked too.
        if (i == relative.size() || relative[i] == '/') {
            if (i - part == 2 && relative[part] == '.' && relative[part + 1] == '.') return "";
            part = i + 1;
            continue;
        }
        const unsigned char c = (unsigned char)relative[i];
        if (c < 0x20 || c == '\\') return "";
    }
    std::string path;
    path.reserve(dir.size() + 1 + relative.size() - from);
    return path.append(dir).append(1, '/').append(relative, from, std::string::npos);
}

Json::Value WithBase(const Json::Value& value, const std::string& base) {
    if (value.isString()) {
        std::string s = value.asString();
        // The search resumes behind the inserted text, so a base that itself contains "{base}"
        // cannot loop forever.
        for (size_t at = s.find("{base}"); at != std::string::npos; at = s.find("{base}", at + base.size())) {
            s.replace(at, 6, base);
        }
        return Json::Value(s);
    }
    if (value.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const Json::Value& v : value) out.append(WithBase(v, base));
        return out;
    }
    if (value.isObject()) {
        Json::Value out(Json::objectValue);
        // Only values are rewritten; member names are copied as they are.
        for (const std::string& key : value.getMemberNames()) out[key] = WithBase(value[key], base);
        return out;
    }
    return value;
}

std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

}  // namespace upd
