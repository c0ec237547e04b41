/*
 * Keeps a tree of keys with typed values in two JSON files, one per hive, and gives callers
 * handles that hold a path instead of a pointer into the tree. Readers take StoreMutex and use
 * LoadHive, which parses the file again when its identity has changed. Writers pass a function to
 * ModifyHive, which locks the folder, reads the file afresh, applies the function to a copy and
 * replaces the file. A key exists when it is listed or when a listed key lies below it, so lookups
 * go through KeyExists before they search the map.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/internal.h"
#include "platform/json_reader.h"
#include "platform/paths.h"

namespace plat {

// What an HKEY points to. It holds no pointer into a KeyMap, so it stays usable when the hive is
// parsed again; the price is that its key may be gone by the next call.
struct RegKeyObject {
    int hive;            // 0 current user, 1 local machine
    std::string path;    // components joined by '\', as first spelled; "" for a root
    DWORD access;
    bool root;
};

namespace {

// The two roots are static objects shared by all callers, which is why RegCloseKey must not delete
// them.
RegKeyObject g_currentUser{0, "", kKeyAllAccess, true};
RegKeyObject g_localMachine{1, "", kKeyAllAccess, true};

const char* const kHiveFiles[2] = {"HKCU.json", "HKLM.json"};
constexpr size_t kMaxHiveBytes = 16u << 20;
// Counted in bytes and applied to one component of a path, not to the whole path.
constexpr size_t kMaxNameChars = 255;

struct Value {
    std::string name;
    std::string folded;   // the name in lower case: the order and the identity
    DWORD type = kRegNone;
    // A dword is held as four bytes, lowest first, and a binary value as its raw bytes.
    std::string data;   // REG_SZ: the text without its terminator
};

// A key that is only implied by a longer path has no Key object and so no values.
struct Key {
    std::string path;
    std::vector<Value> values;   // ordered by their folded names, each name once
};

// Keys by the lower-case form of their path.
using KeyMap = std::map<std::string, Key>;

// Tells whether the file at a path is still the one that was parsed. The comparison leaves out the
// mode, so a change of permissions alone does not cause a new read.
struct FileIdentity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    mode_t mode = 0;
    timespec mtime{};
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// The last parse of one hive file. With damaged or readError set, keys is empty, but the two
// differ for a writer: a damaged file is moved aside and replaced, an unreadable one stops the
// change.
struct HiveCache {
    bool loaded = false;
    std::string file;
    FileIdentity identity;
    KeyMap keys;
    bool damaged = false;
    DWORD readError = 0;   // the file exists but could not be read
};

// Guards g_hives. It is not recursive: the functions that need it held, such as LoadHive and
// ModifyHive, expect the caller to have locked it.
std::mutex& StoreMutex() {
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}
HiveCache g_hives[2];
void (*g_reportHook)(const char*) = nullptr;

// Can run with StoreMutex held, as it does from ReadHive, so a hook that called back into a
// registry function would deadlock.
void Report(const std::string& message) {
    if (g_reportHook) {
        g_reportHook(message.c_str());
    } else {
        fprintf(stderr, "%s\n", message.c_str());
    }
}

// Changes only A to Z, byte for byte, so the result has the length of the input. SubKeys and
// CutOutKey depend on that when they use an offset from a folded path in the spelled one.
std::string Fold(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return out;
}

// Built anew on each call, so a change of the environment leads to another file; LoadHive notices
// by comparing the names.
std::string HiveFile(int hive) { return RegistryFolder() + "/" + kHiveFiles[hive]; }

FileIdentity Identify(const std::string& file, int* err) {
    FileIdentity id;
    struct stat st;
    // stat follows a link, so the identity is that of the file the link leads to. On failure the
    // other fields keep their zeros and *err tells a missing file from one that cannot be reached.
    if (stat(file.c_str(), &st) != 0) {
        *err = errno;
        return id;
    }
    *err = 0;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mode = st.st_mode;
    id.mtime = st.st_mtim;
    return id;
}

// Splits a key path at '\' and drops empty parts; false for a component too long.
bool SplitKeyPath(const char* text, std::vector<std::string>* parts) {
    parts->clear();
    // A null path gives no parts, which callers take as the key itself. Empty parts vanish too:
    // "\A\\B\" gives A and B.
    if (!text) return true;
    std::string cur;
    for (const char* p = text;; ++p) {
        if (*p == '\\' || *p == 0) {
            if (!cur.empty()) {
                if (cur.size() > kMaxNameChars) return false;
                parts->push_back(cur);
                cur.clear();
            }
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    return true;
}

std::string JoinKeyPath(const std::string& base, const std::vector<std::string>& parts) {
    std::string out = base;
    for (const auto& p : parts) {
        // The root has the path "", so its sub-keys get no leading separator.
        if (!out.empty()) out += '\\';
        out += p;
    }
    return out;
}

// True for a listed key and for one that is only implied: with "A\B" alone in the map, "A" exists
// too. The root exists even in an empty hive.
bool KeyExists(const KeyMap& keys, const std::string& path) {
    if (path.empty()) return true;
    std::string folded = Fold(path);
    auto it = keys.lower_bound(folded);
    if (it == keys.end()) return false;
    if (it->first == folded) return true;
    std::string prefix = folded + "\\";
    // A second search is needed because other names can sort between a key and its sub-keys. With
    // "soft-x" and "soft\app" listed, the first search for "soft" stops at "soft-x", since '-'
    // sorts before '\'; the search for "soft\" finds the sub-key.
    it = keys.lower_bound(prefix);
    return it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// Direct sub-keys of `path`, by lower-case name → name as spelled.
std::map<std::string, std::string> SubKeys(const KeyMap& keys, const std::string& path) {
    std::map<std::string, std::string> out;
    std::string prefix = path.empty() ? "" : Fold(path) + "\\";
    for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        // For the root the prefix is empty, and the root's own entry "" would otherwise count as
        // its sub-key.
        if (it->first.size() == prefix.size()) continue;
        size_t end = it->first.find('\\', prefix.size());
        // Cuts the path after one component. Below "A", the entry "a\b\c" has its next separator
        // at 3 and a prefix of 2, so the length is 1 and the name is "b".
        size_t len = (end == std::string::npos ? it->first.size() : end) - prefix.size();
        std::string folded = it->first.substr(prefix.size(), len);
        // The first entry decides the spelling. "a\b" sorts before "a\b\c", so a listed key shows
        // its own spelling, not the one used in a longer path.
        if (!out.count(folded)) out[folded] = it->second.path.substr(prefix.size(), len);
    }
    return out;
}

// Must give the same order as the comparison in ValueSlot, or its binary search would miss values.
bool FoldedBefore(const Value& a, const Value& b) { return a.folded < b.folded; }

// Where a value of this folded name stands or would stand.
std::vector<Value>::iterator ValueSlot(Key& key, const std::string& folded) {
    return std::lower_bound(key.values.begin(), key.values.end(), folded,
                            [](const Value& v, const std::string& f) { return v.folded < f; });
}

Value* FindValue(Key& key, const std::string& name) {
    std::string folded = Fold(name);
    auto it = ValueSlot(key, folded);
    // ValueSlot also returns the place of a name that is absent, so the name has to be compared.
    // The pointer leads into key.values and is good only until the values change or the hive is
    // read again.
    return it != key.values.end() && it->folded == folded ? &*it : nullptr;
}

// Makes every key from the root down to `path` explicit.
void MaterializeChain(KeyMap& keys, const std::string& path) {
    std::vector<std::string> parts;
    SplitKeyPath(path.c_str(), &parts);
    std::string cur;
    for (const auto& p : parts) {
        if (!cur.empty()) cur += '\\';
        cur += p;
        std::string folded = Fold(cur);
        // Keys already listed keep their spelling and values. "A\B" gives the entries "a" and
        // "a\b"; the path "" gives none, so the root's entry has to be made by the caller.
        if (!keys.count(folded)) keys[folded].path = cur;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseValue(const Json::Value& v, Value* out, std::string* why) {
    // A value is an object with exactly one member, whose name is the type, such as {"dword": 5}.
    // Two types at once are refused instead of one being picked.
    if (!v.isObject() || v.size() != 1) {
        *why = "a value is not one of sz, dword, binary";
        return false;
    }
    if (v.isMember("sz")) {
        const Json::Value& t = v["sz"];
        if (!t.isString()) {
            *why = "an sz value is not a string";
            return false;
        }
        out->type = kRegSz;
        out->data = t.asString();
        // RegSetValue ends a text at its first zero byte, so a stored text holds none, and
        // RegQueryValue can add a single terminator after it.
        if (out->data.find('\0') != std::string::npos) {
            *why = "an sz value holds a zero byte";
            return false;
        }
        return true;
    }
    if (v.isMember("dword")) {
        const Json::Value& d = v["dword"];
        // The comparison with asUInt refuses a number with a fraction: 1.5 would otherwise be
        // stored as 1.
        if (!d.isUInt() || (d.isDouble() && d.asDouble() != (double)d.asUInt())) {
            *why = "a dword value is not a number from 0 to 4294967295";
            return false;
        }
        DWORD n = d.asUInt();
        out->type = kRegDword;
        out->data.assign(4, 0);
        // Lowest byte first, whatever the host's own order: 258 becomes 02 01 00 00. SerializeHive
        // puts the number together in the same order.
        for (int i = 0; i < 4; ++i) out->data[i] = (char)((n >> (8 * i)) & 0xFF);
        return true;
    }
    if (v.isMember("binary")) {
        const Json::Value& b = v["binary"];
        std::string hex = b.isString() ? b.asString() : std::string("?");
        if (hex.size() % 2 != 0) {
            *why = "a binary value is not hexadecimal";
            return false;
        }
        out->type = kRegBinary;
        out->data.clear();
        for (size_t i = 0; i < hex.size(); i += 2) {
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                *why = "a binary value is not hexadecimal";
                return false;
            }
            // Two digits make one byte: "0aFF" gives 0x0A and 0xFF, as both cases are accepted. An
            // empty string is a valid value of no bytes.
            out->data += (char)(hi * 16 + lo);
        }
        return true;
    }
    *why = "a value is not one of sz, dword, binary";
    return false;
}

// Turns JSON text into a KeyMap, for hive files and saved keys alike. On failure *keys may hold
// the keys parsed so far, so the caller must not use it then.
bool ParseHive(const std::string& text, KeyMap* keys, std::string* why) {
    keys->clear();
    Json::Value root;
    if (ParseJsonText(text, kJsonSettingsBounds, &root, why) != kJsonOk) return false;
    if (!root.isObject()) {
        *why = "not a JSON object";
        return false;
    }
    for (const auto& keyName : root.getMemberNames()) {
        std::vector<std::string> parts;
        if (!SplitKeyPath(keyName.c_str(), &parts)) {
            *why = "a key name is too long";
            return false;
        }
        // Joining the parts again gives one form to each path, so the names "A\B" and "\A\\B" meet
        // at the duplicate test below. A name without parts is the root.
        std::string path = JoinKeyPath("", parts);
        std::string folded = Fold(path);
        if (keys->count(folded)) {
            *why = "the key \"" + path + "\" appears twice";
            return false;
        }
        const Json::Value& values = root[keyName];
        if (!values.isObject()) {
            *why = "the key \"" + path + "\" does not hold an object";
            return false;
        }
        Key key;
        key.path = path;
        key.values.reserve(values.size());
        for (auto v = values.begin(); v != values.end(); ++v) {
            Value value;
            value.name = v.name();
            value.folded = Fold(value.name);
            // ParseValue sets only the type and data; the name and its folded form have to be set
            // here, before the sort needs them.
            if (!ParseValue(*v, &value, why)) return false;
            key.values.push_back(std::move(value));
        }
        // Sorted once, a name that differs only in case stands beside its twin: a key
        // of many values loads in n log n.
        std::sort(key.values.begin(), key.values.end(), FoldedBefore);
        auto twin = std::adjacent_find(key.values.begin(), key.values.end(),
                                       [](const Value& a, const Value& b) { return a.folded == b.folded; });
        // adjacent_find returns the first of the two, so twin[1] is there to be read.
        if (twin != key.values.end()) {
            *why = "the value \"" + twin[1].name + "\" appears twice";
            return false;
        }
        (*keys)[folded] = std::move(key);
    }
    return true;
}

// Writes the listed keys in the form that ParseHive reads. Keys that are only implied get no
// member and are implied again after the next read.
std::string SerializeHive(const KeyMap& keys) {
    static const char kHex[] = "0123456789abcdef";
    Json::Value root(Json::objectValue);
    for (const auto& entry : keys) {
        const Key& key = entry.second;
        Json::Value values(Json::objectValue);
        for (const auto& v : key.values) {
            Json::Value item(Json::objectValue);
            if (v.type == kRegSz) {
                item["sz"] = v.data;
            } else if (v.type == kRegDword) {
                DWORD n = 0;
                // The cast to uint8_t matters where char is signed: a byte 0xFF would otherwise
                // widen to 0xFFFFFFFF and set all higher bits. The four bytes are there because
                // ParseValue and RegSetValue accept no other length.
                for (int i = 0; i < 4; ++i) n |= (DWORD)(uint8_t)v.data[i] << (8 * i);
                item["dword"] = Json::UInt(n);
            } else {
                std::string hex;
                for (char c : v.data) {
                    // High half first, so the byte 0xAF gives "af". Unsigned again, as a negative
                    // char would index before the table.
                    hex += kHex[(uint8_t)c >> 4];
                    hex += kHex[(uint8_t)c & 15];
                }
                item["binary"] = hex;
            }
            values[v.name] = item;
        }
        root[key.path] = values;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, root) + "\n";
}

// The bytes of an open hive file, up to one byte past the largest hive (*tooLarge).
// 0, or the error of a read that failed.
DWORD ReadHiveBytes(int fd, std::string* text, bool* tooLarge) {
    char buf[65536];
    *tooLarge = false;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
        }
        if (n == 0) return 0;
        text->append(buf, (size_t)n);
        // The limit is tested on the bytes read, not on a size asked for earlier, so a file that
        // grows during the read cannot fill the memory.
        if (text->size() > kMaxHiveBytes) {
            *tooLarge = true;
            return 0;
        }
    }
}

// Reads and parses the hive file. A missing file is an empty hive.
void ReadHive(HiveCache& cache) {
    cache.keys.clear();
    cache.damaged = false;
    cache.readError = 0;
    int err = 0;
    // Taken before the bytes are read: if the file changes in between, the recorded identity is
    // the older one and the next LoadHive reads again.
    cache.identity = Identify(cache.file, &err);
    if (!cache.identity.exists) {
        // Only a path that does not exist counts as an empty hive. Another failure, such as a
        // folder without search permission, is kept as an error, so that ModifyHive does not write
        // over keys it could not see.
        if (err != ENOENT && err != ENOTDIR) cache.readError = ErrorFromErrno(err);
        return;
    }
    // Only a regular file is a hive. A FIFO, device or socket in its place is never
    // waited on: it is opened without blocking (when at all) and reads as damaged.
    struct stat st;
    int fd = S_ISREG(cache.identity.mode) ? open(cache.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) : -1;
    if (fd < 0 && S_ISREG(cache.identity.mode)) {
        cache.readError = ErrorFromErrno(errno);
        return;
    }
    // The path may name something else by the time of the open, so the type is tested again on the
    // descriptor.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        cache.damaged = true;
        Report("registry: " + cache.file + " is not a regular file; it reads as empty");
        return;
    }
    std::string text;
    bool tooLarge = false;
    // A file over the limit is no read error: readError stays 0 and the case is handled as damage
    // below.
    cache.readError = ReadHiveBytes(fd, &text, &tooLarge);
    close(fd);
    if (cache.readError) return;
    std::string why;
    if (tooLarge) {
        why = "larger than 16 MiB";
    } else if (ParseHive(text, &cache.keys, &why)) {
        return;
    }
    // ParseHive may have stored some keys before it failed; a damaged hive must read as wholly
    // empty, not in part.
    cache.keys.clear();
    cache.damaged = true;
    Report("registry: " + cache.file + " is damaged (" + why + "); it reads as empty");
}

// The hive as it stands in its file now (re-read when the file changed).
HiveCache& LoadHive(int hive) {
    HiveCache& cache = g_hives[hive];
    std::string file = HiveFile(hive);
    int err = 0;
    FileIdentity id = Identify(file, &err);
    // After a read error the file is tried again even with an unchanged identity, since the cause
    // may have passed without touching the file.
    if (cache.loaded && cache.file == file && cache.identity == id && !cache.readError) return cache;
    cache.file = file;
    cache.loaded = true;
    ReadHive(cache);
    return cache;
}

// Creates the missing folders from the top down: for "/a/b" the empty piece before the first slash
// is skipped, then "/a" and "/a/b" are made. On failure errno is that of mkdir, and ModifyHive
// turns it into its result.
bool MakeFolders(const std::string& folder) {
    std::string cur;
    size_t pos = 0;
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        cur = folder.substr(0, next);
        if (!cur.empty() && mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
        pos = next + 1;
    }
    return true;
}

std::string DamagedName(const std::string& file) {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
    std::string base = file + ".damaged-" + stamp;
    std::string name = base;
    struct stat st;
    // lstat also counts a dangling link as a name in use. A second damaged file within the same
    // second gets "-1" at the end.
    for (int i = 1; lstat(name.c_str(), &st) == 0 && i < 1000; ++i) name = base + "-" + std::to_string(i);
    return name;
}

// Runs one change on a fresh read of the hive and replaces the file when the change
// altered anything. `change` returns 0 (changed), -1 (nothing to write) or an error.
template <typename Change>
DWORD ModifyHive(int hive, Change change) {
    HiveCache& cache = g_hives[hive];
    std::string folder = RegistryFolder();
    if (!MakeFolders(folder)) return ErrorFromErrno(errno);
    // The lock is on the folder, not on the hive file: the file is replaced by a write, and a lock
    // on the old one would not hold back a process that opens the new one. Both hives share this
    // lock.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return ErrorFromErrno(errno);
    while (flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    DWORD result = 0;
    // Runs once; the loop is there so that a break from any step reaches the unlock and close
    // below.
    do {
        cache.file = folder + "/" + kHiveFiles[hive];
        cache.loaded = true;
        // Read without asking the cache, and only after the lock is requested, so that a change by
        // another process is built upon instead of being overwritten.
        ReadHive(cache);
        if (cache.readError) {
            result = cache.readError;
            break;
        }
        // The change works on a copy: if it or a later step fails, the cached keys have not been
        // altered.
        KeyMap keys = cache.keys;
        int changed = change(keys);
        if (changed > 0) {
            result = (DWORD)changed;
            break;
        }
        if (changed < 0) break;

        struct stat st;
        // The owner's write bit is tested explicitly on the folder and on an existing file, so
        // clearing it makes the hive read-only even where the system would still allow the write.
        // The order matters, as st is filled again for the file.
        if (fstat(dirFd, &st) != 0 || !(st.st_mode & S_IWUSR) ||
            (cache.identity.exists && (stat(cache.file.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)))) {
            result = kErrAccessDenied;
            break;
        }
        // The keys of a damaged hive start out empty, so writing in place would lose its content.
        // It is renamed only now, when there is a change to write.
        if (cache.damaged) {
            std::string aside = DamagedName(cache.file);
            if (rename(cache.file.c_str(), aside.c_str()) != 0) {
                result = ErrorFromErrno(errno);
                break;
            }
            Report("registry: the damaged " + cache.file + " is kept as " + aside);
        }
        const std::string bytes = SerializeHive(keys);
        if (DWORD err = ReplaceHostFile(cache.file, bytes.data(), bytes.size(), 0600)) {
            result = err;
            break;
        }
        int err = 0;
        // Records the identity of the new file, so the next LoadHive does not parse what was just
        // written.
        cache.identity = Identify(cache.file, &err);
        cache.keys.swap(keys);
        cache.damaged = false;
    } while (false);
    // A failure may come after the damaged file was moved away, when the cache no longer describes
    // the disk. A change that had nothing to write leaves result at 0 and keeps the cache.
    if (result) cache.loaded = false;   // read again next time
    flock(dirFd, LOCK_UN);
    close(dirFd);
    return result;
}

bool ValidKey(HKEY key) { return key != nullptr && (key->hive == 0 || key->hive == 1); }

// A handle other than a root was given out for a key that existed, so its absence means that the
// key was deleted since.
DWORD MissingOrDeleted(HKEY key) { return key->root ? (DWORD)kErrFileNotFound : (DWORD)kErrKeyDeleted; }

// Null passes because it stands for the unnamed value, stored under "".
bool ValidValueName(const char* name) { return !name || strlen(name) <= 16383; }

// ---- keys kept in files of their own ----

// The key at `path` and every key below it, with paths relative to it ("" the key).
KeyMap CutOutKey(const KeyMap& keys, const std::string& path) {
    KeyMap out;
    const std::string folded = Fold(path);
    const std::string prefix = folded.empty() ? "" : folded + "\\";
    const size_t skip = folded.empty() ? 0 : path.size() + 1;
    // Made even for a key that is only implied, so the result has an entry for the key itself,
    // with no values in that case.
    Key& self = out[""];
    self.path = "";
    auto own = keys.find(folded);
    if (own != keys.end()) self.values = own->second.values;
    for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        if (it->first.size() == prefix.size()) continue;
        Key k = it->second;
        // Skips the path and its separator: for "A\B" that is 4, so "A\B\C" becomes "C". For the
        // whole hive nothing is cut.
        k.path = k.path.substr(skip);
        out[it->first.substr(prefix.size())] = std::move(k);
    }
    return out;
}

// Drops the key at `path` with everything below it ("" the whole hive).
void EraseKey(KeyMap& keys, const std::string& path) {
    const std::string folded = Fold(path);
    if (folded.empty()) {
        keys.clear();
        return;
    }
    // The key and its sub-keys are erased in two steps because they need not be neighbours: "a-x"
    // sorts between "a" and "a\b" and has to stay.
    keys.erase(folded);
    const std::string prefix = folded + "\\";
    for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = keys.erase(it);
}

// The keys of a saved file put in place at `path`, which exists afterwards.
void GraftKey(KeyMap& keys, const std::string& path, const KeyMap& saved) {
    // Needed for a saved file without keys, where the loop below does nothing.
    MaterializeChain(keys, path);
    for (const auto& entry : saved) {
        std::vector<std::string> parts;
        SplitKeyPath(entry.second.path.c_str(), &parts);
        const std::string full = JoinKeyPath(path, parts);
        // Makes the parents that the saved file only implied. A saved "X\Y" put at "App" gives
        // App, App\X and App\X\Y.
        MaterializeChain(keys, full);
        Key& k = keys[Fold(full)];
        if (full.empty()) k.path = "";
        // Replaces the values instead of merging them; RegRestoreKey has erased the old key by
        // then, and RegLoadKey accepts only a path that is free.
        k.values = entry.second.values;
    }
}

// Reads a saved key from a Windows-form path: 0, 2 or 3 for a file that is not there,
// 1009 for one that is no saved key. A link in its place is never followed.
DWORD ReadKeyFile(const char* file, KeyMap* keys) {
    std::string host;
    if (!file || !*file) return kErrInvalidParameter;
    if (!ToHostPath(file, &host)) return GetLastError();
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. O_NOFOLLOW makes the open fail
    // with ELOOP for a link, which gets its own error code below.
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return errno == ELOOP ? (DWORD)kErrCantAccessFile : ErrorFromErrno(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kErrBadDb;
    }
    std::string text;
    bool tooLarge = false;
    DWORD err = ReadHiveBytes(fd, &text, &tooLarge);
    close(fd);
    if (err) return err;
    std::string why;
    // When tooLarge is set, the parse is skipped and why stays empty, so the report chooses its
    // text by the same flag.
    if (tooLarge || !ParseHive(text, keys, &why)) {
        Report("registry: " + host + " is no saved key (" + (tooLarge ? std::string("larger than 16 MiB") : why) + ")");
        return kErrBadDb;
    }
    return 0;
}

// Writes the bytes as a new file at a Windows-form path: it appears whole or not at
// all, and only when nothing has the name (183 otherwise).
DWORD WriteNewKeyFile(const char* file, const std::string& bytes) {
    std::string host;
    if (!file || !*file) return kErrInvalidParameter;
    if (!ToHostPath(file, &host)) return GetLastError();
    DWORD err = ReplaceHostFile(host, bytes.data(), bytes.size(), 0600, false);
    // A new file that cannot be made for want of a folder: the path is not found.
    return err == kErrFileNotFound ? (DWORD)kErrPathNotFound : err;
}

}  // namespace

RegKeyObject* const kHkeyCurrentUser = &g_currentUser;
RegKeyObject* const kHkeyLocalMachine = &g_localMachine;

// The first variable names the folder itself and wins. Otherwise the folder lies below the
// configuration folder, taken from XDG_CONFIG_HOME if that is an absolute path, else from the home
// folder, for which the user database is asked when HOME is empty.
std::string RegistryFolder() {
    std::string folder = GetEnvText("TOLLIVANE_REGISTRY");
    if (!folder.empty()) return folder;
    std::string config = GetEnvText("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        std::string home = GetEnvText("HOME");
        if (home.empty()) {
            struct passwd* pw = getpwuid(getuid());
            if (pw && pw->pw_dir) home = pw->pw_dir;
        }
        config = home + "/.config";
    }
    return config + "/TollivaneDunmere";
}

// A null hook sends the messages to stderr again.
void SetRegistryReportHook(void (*hook)(const char* message)) {
    std::lock_guard<std::mutex> lock(StoreMutex());
    g_reportHook = hook;
}

// The rights asked for are only recorded here; the later calls on the handle test them. The caller
// owns the new handle and must close it, even when an empty subKey made it a second handle to the
// parent's key.
DWORD RegOpenKey(HKEY parent, const char* subKey, DWORD access, HKEY* out) {
    if (!out) return kErrInvalidParameter;
    *out = nullptr;
    if (!ValidKey(parent)) return kErrInvalidHandle;
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, &parts)) return kErrInvalidParameter;
    std::string path = JoinKeyPath(parent->path, parts);
    std::lock_guard<std::mutex> lock(StoreMutex());
    HiveCache& cache = LoadHive(parent->hive);
    // The parent is tested first, so that a deleted parent is not reported as a missing sub-key.
    if (!KeyExists(cache.keys, parent->path)) return MissingOrDeleted(parent);
    if (!KeyExists(cache.keys, path)) return kErrFileNotFound;
    // Keep the spelling the store has, so that enumerations show it.
    auto it = cache.keys.find(Fold(path));
    // A key that is only implied has no entry, and the handle keeps the caller's spelling.
    if (it != cache.keys.end()) path = it->second.path;
    *out = new RegKeyObject{parent->hive, path, access, false};
    return 0;
}

// Opens the key if it exists and makes it otherwise, with any missing parents; the result does not
// say which of the two happened.
DWORD RegCreateKey(HKEY parent, const char* subKey, DWORD access, HKEY* out) {
    if (!out) return kErrInvalidParameter;
    *out = nullptr;
    if (!ValidKey(parent)) return kErrInvalidHandle;
    if (!parent->root && !(parent->access & kKeyCreateSubKey)) return kErrAccessDenied;
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, &parts)) return kErrInvalidParameter;
    std::string path = JoinKeyPath(parent->path, parts);
    std::lock_guard<std::mutex> lock(StoreMutex());
    HiveCache& cache = LoadHive(parent->hive);
    if (!KeyExists(cache.keys, parent->path)) return MissingOrDeleted(parent);
    // A key that exists, if only as the parent of another, needs no write.
    if (!KeyExists(cache.keys, path)) {
        // ModifyHive reads the file again under the folder lock, so both tests are repeated on the
        // fresh keys: another process may have deleted the parent or made the key meanwhile.
        // Without the first test, MaterializeChain would bring a deleted parent back.
        DWORD err = ModifyHive(parent->hive, [&](KeyMap& keys) -> int {
            if (!parent->root && !KeyExists(keys, parent->path)) return (int)kErrKeyDeleted;
            if (KeyExists(keys, path)) return -1;
            MaterializeChain(keys, path);
            return 0;
        });
        if (err) return err;
    }
    // Looked up in the cache as ModifyHive left it, which holds the new key or the one that
    // another process made first.
    auto it = g_hives[parent->hive].keys.find(Fold(path));
    if (it != g_hives[parent->hive].keys.end()) path = it->second.path;
    *out = new RegKeyObject{parent->hive, path, access, false};
    return 0;
}

// Frees the handle, which must not be used again. Closing a root succeeds and changes nothing.
DWORD RegCloseKey(HKEY key) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!key->root) delete key;
    return 0;
}

DWORD RegQueryValue(HKEY key, const char* name, DWORD* type, void* data, DWORD* size) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!(key->access & kKeyQueryValue)) return kErrAccessDenied;
    if (data && !size) return kErrInvalidParameter;
    std::lock_guard<std::mutex> lock(StoreMutex());
    HiveCache& cache = LoadHive(key->hive);
    if (!KeyExists(cache.keys, key->path)) return MissingOrDeleted(key);
    auto it = cache.keys.find(Fold(key->path));
    // The key is only implied here, so it exists but has no values.
    if (it == cache.keys.end()) return kErrFileNotFound;
    Value* v = FindValue(it->second, name ? name : "");
    if (!v) return kErrFileNotFound;
    // The terminator is not stored but is counted for the caller: the text "abc" needs 4 bytes.
    DWORD needed = (DWORD)v->data.size() + (v->type == kRegSz ? 1 : 0);
    if (type) *type = v->type;
    // Without a buffer the call only asks for the type and size.
    if (!data) {
        if (size) *size = needed;
        return 0;
    }
    // Nothing is copied in part: the caller gets the size to allocate and can call again. The
    // value may have grown by then, so this result can come more than once.
    if (*size < needed) {
        *size = needed;
        return kErrMoreData;
    }
    memcpy(data, v->data.data(), v->data.size());
    if (v->type == kRegSz) static_cast<char*>(data)[v->data.size()] = 0;
    *size = needed;
    return 0;
}

// Builds the value completely before taking the lock, so bad input costs no file access. The key
// must still exist: setting a value does not bring back a deleted key.
DWORD RegSetValue(HKEY key, const char* name, DWORD type, const void* data, DWORD size) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!(key->access & kKeySetValue)) return kErrAccessDenied;
    if (!ValidValueName(name) || (size > 0 && !data)) return kErrInvalidParameter;
    Value value;
    value.name = name ? name : "";
    value.folded = Fold(value.name);
    value.type = type;
    const char* bytes = static_cast<const char*>(data);
    if (type == kRegSz) {
        size_t len = 0;
        while (len < size && bytes[len] != 0) ++len;   // up to the terminator
        value.data.assign(bytes ? bytes : "", len);
    } else if (type == kRegDword) {
        // Refusing other sizes also means that bytes is not null here, as a null pointer passed
        // the test above only with size 0.
        if (size != 4) return kErrInvalidParameter;
        value.data.assign(bytes, 4);
    } else if (type == kRegBinary) {
        value.data.assign(bytes ? bytes : "", size);
    } else {
        return kErrInvalidParameter;
    }
    std::lock_guard<std::mutex> lock(StoreMutex());
    return ModifyHive(key->hive, [&](KeyMap& keys) -> int {
        if (!KeyExists(keys, key->path)) return (int)MissingOrDeleted(key);
        // A key that was only implied needs an entry of its own before it can hold values.
        MaterializeChain(keys, key->path);
        Key& k = keys[Fold(key->path)];
        if (key->root) k.path = "";
        auto slot = ValueSlot(k, value.folded);
        if (slot != k.values.end() && slot->folded == value.folded) {
            // An identical value is not written, so the file stays untouched and other processes
            // need not parse it again.
            if (slot->type == value.type && slot->data == value.data) return -1;
            // Only the type and data change; the name keeps the spelling it was first stored with.
            slot->type = value.type;
            slot->data = value.data;
        } else {
            // The slot is where the name belongs in the order, so the values stay sorted without
            // another sort.
            k.values.insert(slot, value);
        }
        return 0;
    });
}

DWORD RegDeleteValue(HKEY key, const char* name) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!(key->access & kKeySetValue)) return kErrAccessDenied;
    std::string folded = Fold(name ? name : "");
    std::lock_guard<std::mutex> lock(StoreMutex());
    return ModifyHive(key->hive, [&](KeyMap& keys) -> int {
        if (!KeyExists(keys, key->path)) return (int)MissingOrDeleted(key);
        auto it = keys.find(Fold(key->path));
        if (it == keys.end()) return (int)kErrFileNotFound;
        auto slot = ValueSlot(it->second, folded);
        if (slot == it->second.values.end() || slot->folded != folded) return (int)kErrFileNotFound;
        // The key stays listed even after its last value is gone.
        it->second.values.erase(slot);
        return 0;
    });
}

DWORD RegDeleteKey(HKEY parent, const char* subKey) {
    if (!ValidKey(parent)) return kErrInvalidHandle;
    std::vector<std::string> parts;
    if (!SplitKeyPath(subKey, &parts)) return kErrInvalidParameter;
    // Without parts the path would be the parent itself, and for a root the whole hive.
    if (parts.empty()) return kErrInvalidParameter;
    std::string path = JoinKeyPath(parent->path, parts);
    std::lock_guard<std::mutex> lock(StoreMutex());
    return ModifyHive(parent->hive, [&](KeyMap& keys) -> int {
        if (!KeyExists(keys, parent->path)) return (int)MissingOrDeleted(parent);
        if (!KeyExists(keys, path)) return (int)kErrFileNotFound;
        // Only a key without sub-keys can go, so a tree has to be deleted from its leaves up.
        if (!SubKeys(keys, path).empty()) return (int)kErrAccessDenied;
        keys.erase(Fold(path));
        // Its parents stay, even when they were only implied by it.
        std::string parentPath = path.substr(0, path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\'));
        // With only "A\B" listed, A exists through it alone and would vanish with B; this gives A
        // its own entry. A key directly below the root has the parent path "", for which nothing
        // is made.
        MaterializeChain(keys, parentPath);
        return 0;
    });
}

// The index counts in the order of the lower-case names as they stand at this call. Deleting the
// sub-key at 0 moves the next one to 0, so a loop that deletes must not also advance its index.
DWORD RegEnumKey(HKEY key, DWORD index, std::string* name) {
    if (!ValidKey(key) || !name) return kErrInvalidParameter;
    name->clear();
    if (!(key->access & kKeyEnumerateSubKeys)) return kErrAccessDenied;
    std::lock_guard<std::mutex> lock(StoreMutex());
    HiveCache& cache = LoadHive(key->hive);
    if (!KeyExists(cache.keys, key->path)) return MissingOrDeleted(key);
    auto subs = SubKeys(cache.keys, key->path);
    if (index >= subs.size()) return kErrNoMoreItems;
    auto it = subs.begin();
    std::advance(it, index);
    *name = it->second;
    return 0;
}

// Follows the folded order of the values, and gives the name as spelled. The unnamed value appears
// as an empty name, so the end is told by the result and not by the text.
DWORD RegEnumValue(HKEY key, DWORD index, std::string* name) {
    if (!ValidKey(key) || !name) return kErrInvalidParameter;
    name->clear();
    if (!(key->access & kKeyQueryValue)) return kErrAccessDenied;
    std::lock_guard<std::mutex> lock(StoreMutex());
    HiveCache& cache = LoadHive(key->hive);
    if (!KeyExists(cache.keys, key->path)) return MissingOrDeleted(key);
    auto it = cache.keys.find(Fold(key->path));
    if (it == cache.keys.end()) return kErrNoMoreItems;
    const auto& values = it->second.values;
    if (index >= values.size()) return kErrNoMoreItems;
    *name = values[index].name;
    return 0;
}

DWORD RegQueryKeyInfo(HKEY key, DWORD* subKeys, DWORD* values) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!(key->access & kKeyQueryValue)) return kErrAccessDenied;
    std::lock_guard<std::mutex> lock(StoreMutex());
    HiveCache& cache = LoadHive(key->hive);
    if (!KeyExists(cache.keys, key->path)) return MissingOrDeleted(key);
    // Counts the direct sub-keys only, including implied ones, so the number matches what
    // RegEnumKey lists.
    if (subKeys) *subKeys = (DWORD)SubKeys(cache.keys, key->path).size();
    if (values) {
        auto it = cache.keys.find(Fold(key->path));
        *values = it == cache.keys.end() ? 0 : (DWORD)it->second.values.size();
    }
    return 0;
}

DWORD RegSaveKey(HKEY key, const char* file) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!(key->access & kKeyQueryValue)) return kErrAccessDenied;
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(StoreMutex());
        HiveCache& cache = LoadHive(key->hive);
        // An unreadable hive has no keys in the cache, and a root still counts as existing:
        // without this test an empty file would be saved as if it were the content.
        if (cache.readError) return cache.readError;
        if (!KeyExists(cache.keys, key->path)) return MissingOrDeleted(key);
        // The bytes are a full snapshot, so the lock can be dropped before the new file is
        // written.
        bytes = SerializeHive(CutOutKey(cache.keys, key->path));
    }
    return WriteNewKeyFile(file, bytes);
}

DWORD RegRestoreKey(HKEY key, const char* file, DWORD /*flags*/) {
    if (!ValidKey(key)) return kErrInvalidHandle;
    if (!(key->access & kKeySetValue)) return kErrAccessDenied;
    KeyMap saved;
    // The file is read and parsed before anything is changed, so one that is missing or damaged
    // leaves the key as it was.
    if (DWORD err = ReadKeyFile(file, &saved)) return err;
    std::lock_guard<std::mutex> lock(StoreMutex());
    return ModifyHive(key->hive, [&](KeyMap& keys) -> int {
        if (!KeyExists(keys, key->path)) return (int)MissingOrDeleted(key);
        // Erased first so that keys and values absent from the saved file do not survive. Both
        // steps work on the copy in ModifyHive, so the half-done state does not reach the disk.
        EraseKey(keys, key->path);
        GraftKey(keys, key->path, saved);
        return 0;
    });
}

// Copies the keys of a saved file into the hive under a new path. Later changes go to the hive
// file, not back to the saved one.
DWORD RegLoadKey(HKEY root, const char* subKey, const char* file) {
    if (!ValidKey(root)) return kErrInvalidHandle;
    std::vector<std::string> parts;
    if (!root->root || !SplitKeyPath(subKey, &parts) || parts.empty()) return kErrInvalidParameter;
    const std::string path = JoinKeyPath("", parts);
    KeyMap saved;
    if (DWORD err = ReadKeyFile(file, &saved)) return err;
    std::lock_guard<std::mutex> lock(StoreMutex());
    return ModifyHive(root->hive, [&](KeyMap& keys) -> int {
        // An implied key counts as existing too, so the graft does not mix with sub-keys that are
        // already there.
        if (KeyExists(keys, path)) return (int)kErrAlreadyExists;
        GraftKey(keys, path, saved);
        return 0;
    });
}

}  // namespace plat
