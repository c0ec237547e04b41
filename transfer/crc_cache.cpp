/*
 * Computes CRC-32 values of files and remembers them by path in two maps, one for map files and
 * one for software, each tied to a version text. A lookup that misses reads the file and stores
 * the result, which marks the object as changed; saving turns both maps into one text and replaces
 * the cache file with it. Paths are written without the prefix and get it back on loading, so
 * cache path and prefix have to be set before LoadCache, and the versions are compared after it.
 */
#include "transfer/crc_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/app_log.h"
#include "base/crc32.h"
#include "base/debug_log.h"
#include "base/line_tokenizer.h"
#include "platform/files.h"

namespace {

constexpr size_t kLineBuffer = 1024;
// Lines are read in pieces of at most this many characters.
constexpr int kReadPiece = 1022;

// A stored path that the line format cannot carry back: it would split or end the line.
bool FitsEntryLine(const std::string& path) { return path.find_first_of("|\r\n") == std::string::npos; }

// Versions come from the server; a line end inside one would break the file.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = '?';
    return out;
}

}  // namespace

int CCRCChecker::CheckFile(const char* path, DWORD* crc) {
    if (!path || !crc) return 0;
    LogPrint("%s CRC 체크 시작..", path);
    DebugLog("%s CRC 체크 시작..", path);
    // The result goes to a local first, so a failed read leaves the caller's *crc as it was. The
    // closing log line is written on failure too.
    DWORD value = 0;
    DWORD error = CCrc32Static::CalcFileCrcMapped(path, value);
    LogPrint("%s CRC 체크 완료..", path);
    DebugLog("%s CRC 체크 완료..", path);
    if (error != 0) return 0;
    *crc = value;
    return 1;
}

int CCachedCRCChecker::GetFileCrc(const char* path, DWORD* crc, int isMap) {
    if (!path || !crc) return 0;
    // A hit costs no file access. Two threads that miss the same path may both compute it; the
    // later store simply replaces the earlier one.
    if (FindFileCrc(path, crc, isMap)) return 1;
    // Computed outside the lock: a large file must not hold up a save on the exit path.
    DWORD value = 0;
    if (!CheckFile(path, &value)) return 0;
    SetFileCrc(path, value, isMap);
    *crc = value;
    return 1;
}

void CCachedCRCChecker::SetFileCrc(const char* path, DWORD crc, int isMap) {
    if (!path) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_dirty = 1;
    // operator[] adds the path or overwrites its value, so a path occurs once per section and the
    // section's size can serve as COUNT.
    Section(isMap)[path] = crc;
}

int CCachedCRCChecker::FindFileCrc(const char* path, DWORD* crc, int isMap) const {
    if (!path || !crc) return 0;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const CrcMap& section = Section(isMap);
    // The key is compared byte for byte, so another case or another kind of slash is a miss. The
    // file itself is not looked at: whoever rewrites it has to store the new CRC. On a miss *crc
    // is not touched.
    auto it = section.find(path);
    if (it == section.end()) return 0;
    *crc = it->second;
    return 1;
}

// The caller must hold m_lock. Cache path and prefix survive, which lets LoadCache clear the old
// contents and still know where to read and what to put before each path.
void CCachedCRCChecker::ResetLocked() {
    m_dirty = 1;
    m_mapVersion.clear();
    m_firmwareVersion.clear();
    m_mapCrcs.clear();
    m_firmwareCrcs.clear();
}

void CCachedCRCChecker::Reset() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ResetLocked();
}

void CCachedCRCChecker::SetCachePath(const char* path) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // An empty path turns the file off: LoadCache and SaveCache then return 0 at once, while
    // lookups in memory go on working.
    m_cachePath = path ? path : "";
}

void CCachedCRCChecker::SetPrefix(const char* prefix) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Affects only how paths are written and read back; entries already in memory keep their full
    // paths.
    m_prefix = prefix ? prefix : "";
}

void CCachedCRCChecker::SetMapVersion(const char* version) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Takes the version alone and keeps the entries, unlike CheckMapVersion.
    m_mapVersion = version ? version : "";
}

void CCachedCRCChecker::SetFirmwareVersion(const char* version) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_firmwareVersion = version ? version : "";
}

void CCachedCRCChecker::CheckMapVersion(const char* version) {
    std::string v = version ? version : "";
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // An equal version leaves entries and m_dirty alone, so it causes no write. Otherwise only the
    // map section is emptied; the software entries stay valid under their own version. NULL counts
    // as an empty version.
    if (m_mapVersion == v) return;
    m_dirty = 1;
    m_mapCrcs.clear();
    m_mapVersion = v;
}

void CCachedCRCChecker::CheckFirmwareVersion(const char* version) {
    std::string v = version ? version : "";
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_firmwareVersion == v) return;
    m_dirty = 1;
    m_firmwareCrcs.clear();
    m_firmwareVersion = v;
}

bool CCachedCRCChecker::IsDirty() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_dirty != 0;
}

std::string CCachedCRCChecker::GetCachePath() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Returned as a copy made under the lock, so the caller can use it after another thread has
    // changed the member.
    return m_cachePath;
}

std::string CCachedCRCChecker::GetMapVersion() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_mapVersion;
}

std::string CCachedCRCChecker::GetFirmwareVersion() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_firmwareVersion;
}

int CCachedCRCChecker::GetEntryCount(int isMap) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return (int)Section(isMap).size();
}

bool CCachedCRCChecker::RemoveFirst(std::string& text, const std::string& part) {
    // find would report an empty part at position 0, and the result would then be true with
    // nothing removed.
    if (part.empty()) return false;
    size_t at = text.find(part);
    if (at == std::string::npos) return false;
    text.erase(at, part.size());
    return true;
}

void CCachedCRCChecker::StripPrefix(std::string& path) const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    RemoveFirst(path, m_prefix);
}

// ---- writing ----------------------------------------------------------------------

bool CCachedCRCChecker::WriteLine(std::string& out, const char* text) {
    char line[kLineBuffer];
    int n = snprintf(line, sizeof line, "%s\n", text);
    // snprintf returns the length the full text would have had, so n >= 1024 means it was cut.
    // Such a line is refused whole and `out` stays unchanged; the other Write helpers follow the
    // same rule.
    if (n <= 0 || (size_t)n >= sizeof line) return false;
    out.append(line, (size_t)n);
    return true;
}

bool CCachedCRCChecker::WriteKeyText(std::string& out, const char* key, const char* value) {
    char line[kLineBuffer];
    int n = snprintf(line, sizeof line, "%s=%s\n", key, value);
    if (n <= 0 || (size_t)n >= sizeof line) return false;
    out.append(line, (size_t)n);
    return true;
}

bool CCachedCRCChecker::WriteKeyInt(std::string& out, const char* key, int value) {
    char line[kLineBuffer];
    int n = snprintf(line, sizeof line, "%s=%d\n", key, value);
    if (n <= 0 || (size_t)n >= sizeof line) return false;
    out.append(line, (size_t)n);
    return true;
}

bool CCachedCRCChecker::WriteKeyUInt(std::string& out, const char* key, unsigned value) {
    char line[kLineBuffer];
    int n = snprintf(line, sizeof line, "%s=%u\n", key, value);
    if (n <= 0 || (size_t)n >= sizeof line) return false;
    out.append(line, (size_t)n);
    return true;
}

bool CCachedCRCChecker::WriteSection(std::string& out, const char* name, const std::string& version,
                                     const CrcMap& crcs) const {
    // The entry values first, so that COUNT says exactly what follows. An entry the
    // line format cannot carry is left out (it is computed again next time).
    std::vector<std::string> values;
    values.reserve(crcs.size());
    for (const auto& entry : crcs) {
        std::string path = entry.first;
        // With the prefix "D:\dl\M1", the path "D:\dl\M1\a.bin" is written as "\a.bin"; LoadCache
        // puts the prefix back in front to get the same key.
        RemoveFirst(path, m_prefix);
        if (!FitsEntryLine(path)) continue;
        char value[kLineBuffer];
        int n = snprintf(value, sizeof value, "%s|%u", path.c_str(), (unsigned)entry.second);
        // Room for "FILE_nnnnnnnnnn=" and the line end within one read piece.
        if (n <= 0 || n > kReadPiece - 24) continue;
        values.emplace_back(value);
    }
    if (!WriteLine(out, name)) return false;
    if (!WriteKeyText(out, "VERSION", OneLine(version).c_str())) return false;
    if (!WriteKeyInt(out, "COUNT", (int)values.size())) return false;
    for (size_t i = 0; i < values.size(); ++i) {
        char key[32];
        // Numbering starts at 1 and follows the order of the map, which is sorted by path.
        snprintf(key, sizeof key, "FILE_%d", (int)i + 1);
        if (!WriteKeyText(out, key, values[i].c_str())) return false;
    }
    return true;
}

int CCachedCRCChecker::SaveCache() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_cachePath.empty()) return 0;
    // Written beside the cache, flushed and moved over it, so that an interrupted
    // save never leaves half a file.
    m_dirty = 0;
    std::string text;
    // The text is built completely in memory first; if one line does not fit, no write is
    // attempted and the existing cache file stays.
    bool ok = WriteSection(text, "[MAP]", m_mapVersion, m_mapCrcs) &&
              WriteSection(text, "[FIRMWARE]", m_firmwareVersion, m_firmwareCrcs);
    if (ok) ok = plat::WriteFileAtomically(m_cachePath.c_str(), text.data(), text.size());
    if (!ok) {
        m_dirty = 1;   // the next save (or the exit path) tries again
        DebugLog("crc cache not written: %s", m_cachePath.c_str());
        return 0;
    }
    return 1;
}

int CCachedCRCChecker::SaveCacheIfDirty() {
    // SaveCache locks again on the same thread, which is why the mutex is recursive. Holding it
    // across both steps keeps another thread from changing m_dirty between the test and the save.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_dirty) return 1;
    return SaveCache();
}

// ---- reading ----------------------------------------------------------------------

int CCachedCRCChecker::LoadCache() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_cachePath.empty()) return 0;
    FILE* file = plat::OpenStream(m_cachePath.c_str(), "rt");
    // A file that cannot be opened leaves the present contents untouched; they are cleared only
    // once there is something to read.
    if (!file) return 0;
    m_dirty = 0;
    ResetLocked();

    // The values match isMap, so the number is passed straight to Section() below. Lines before
    // the first known heading are ignored.
    int section = -1;   // -1 none, 1 map, 0 software
    int mapCount = 0, firmwareCount = 0;
    char line[kLineBuffer];
    while (fgets(line, kReadPiece + 1, file)) {
        size_t len = strlen(line);
        if (len > 0 && line[len - 1] == '\n') line[--len] = 0;
        if (len > 0 && line[len - 1] == '\r') line[--len] = 0;   // a file written with CR LF
        if (len == 0) continue;
        if (line[0] == '[') {
            if (strcmp(line, "[MAP]") == 0) {
                section = 1;
                continue;
            }
            if (strcmp(line, "[FIRMWARE]") == 0) {
                section = 0;
                continue;
            }
        }
        if (section < 0) continue;
        char* fields[2] = {nullptr, nullptr};
        if (SplitLine(line, '=', fields, 2) != 2) continue;
        const char* key = fields[0];
        char* value = fields[1];
        if (!key[0] || !value[0]) continue;
        if (strcmp(key, "VERSION") == 0) {
            (section ? m_mapVersion : m_firmwareVersion) = value;
        } else if (strncmp(key, "FILE", 4) == 0) {
            char* bar = strchr(value, '|');
            if (!bar) continue;
            *bar = 0;
            const char* pathPart = value;
            const char* crcPart = bar + 1;
            if (!pathPart[0] || !crcPart[0]) continue;
            // A path listed twice keeps the later CRC but counts once, so COUNT=2 with two equal
            // paths gives a size of 1 and the load reports 0.
            Section(section)[m_prefix + pathPart] = ParseUInt32Text(crcPart);
        } else if (strcmp(key, "COUNT") == 0) {
            (section ? mapCount : firmwareCount) = atoi(value);
        }
    }
    fclose(file);
    // Set after a valid load as well, so the next SaveCacheIfDirty writes the file again.
    m_dirty = 1;
    return (!m_mapVersion.empty() && !m_firmwareVersion.empty() && mapCount == (int)m_mapCrcs.size() &&
            firmwareCount == (int)m_firmwareCrcs.size())
               ? 1
               : 0;
}

// ---- program-wide -----------------------------------------------------------------

CCachedCRCChecker& GetCrcCache() {
    // The language runs this initialisation once, even when two threads make the first call
    // together.
    static CCachedCRCChecker* cache = new CCachedCRCChecker;
    return *cache;
}

// Without the test for 0 the very first CRC would trigger a save, because 0 % 10 is 0.
bool IsCrcSaveDue(int storedCount) { return storedCount > 0 && storedCount % 10 == 0; }

bool IsCrcSaveDue(int storedCount, bool savedInRun, uint64_t msSinceLastSave) {
    // After the first save the count no longer matters: 4999 ms is too early and 5000 ms is due,
    // whatever was stored.
    return savedInRun ? msSinceLastSave >= kCrcSaveIntervalMs : IsCrcSaveDue(storedCount);
}

DWORD ParseUInt32Text(const char* text) {
    if (!text) return 0;
    // As strtoul reads it where unsigned long has 32 bits: blanks, a sign, digits; a
    // minus takes the value modulo 2^32 ("-1" is 4294967295), too large a value is
    // 4294967295 either way.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (uint64_t)(*p - '0');
        // Checked after each digit, so the 64-bit value never gets beyond ten times the 32-bit
        // limit plus 9 and cannot wrap, however long the text is.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return negative ? (DWORD)(0u - (DWORD)value) : (DWORD)value;
}
