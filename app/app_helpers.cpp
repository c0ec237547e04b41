/*
 * Gathers small stateless helpers for drives, paths, file times, ini values, device codes and web
 * texts, plus thin accessors to the application data. Most take C strings with a buffer size,
 * check them first and report failure through the return value or an empty output. The one piece
 * of state kept here is an atomic error word, and while it is nonzero the clean-up of other file
 * versions does nothing.
 */
#include "app/app_helpers.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app_data.h"
#include "app/app_log.h"

#include "base/debug_log.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/version.h"
#include "platform/volumes.h"

namespace {

constexpr size_t kIniValueMax = 1023;
constexpr size_t kIniFileMax = 1 << 20;   // an ini file is small; more is not read
// ReadIniText treats a value equal to this text as a missing key.
const char kIniDefault[] = "Load Error";

std::atomic<int> g_helperError{0};

bool IsSep(char c) { return c == '\\' || c == '/'; }

// "X:" of the path's first letter.
UINT DriveTypeOf(const char* path) {
    // A missing path yields a type that matches neither drive test, so both answer false.
    if (!path || !path[0]) return plat::kDriveNoRootDir;
    char root[3] = {path[0], ':', 0};
    return plat::GetDriveType(root);
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

std::string ExtensionOf(const std::string& name) {
    // "a.tar.GZ" gives "gz". A name without a dot and one ending in a dot both give an empty
    // extension.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

// The value of key in section, as the private-profile reader finds it.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value) {
    bool inSection = false;
    size_t pos = 0;
    // The three mark bytes would otherwise stand before a '[' on the first line and hide that
    // section.
    if (HasUtf8Bom(text)) pos = 3;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // A header without its closing bracket is skipped, and the section before it stays in
            // force.
            if (close == std::string::npos) continue;
            // Scanning goes on after a section ends, so a key in a second block of the same name
            // is still found. The first match wins.
            inSection = SameNoCase(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        size_t eq = line.find('=');
        // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c".
        if (eq == std::string::npos || !SameNoCase(Trim(line.substr(0, eq)), key)) continue;
        std::string v = Trim(line.substr(eq + 1));
        // One matching pair of quotes is removed after trimming, which lets a quoted value keep
        // its outer blanks. A lone quote character stays as it is.
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        *value = v;
        return true;
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- drives -----------------------------------------------------------------------

bool IsRemovableDrive(const char* path) { return DriveTypeOf(path) == plat::kDriveRemovable; }

bool IsNetworkDrive(const char* path) { return DriveTypeOf(path) == plat::kDriveRemote; }

bool GetDiskSpace(const char* root, double* totalBytes, double* freeBytes) {
    if (!root || !root[0]) return false;
    uint64_t freeB = 0, totalB = 0;
    // Read into locals, so the caller's numbers change only on success.
    if (!plat::GetDiskSpace(root, &freeB, &totalB)) return false;
    if (totalBytes) *totalBytes = (double)totalB;
    if (freeBytes) *freeBytes = (double)freeB;
    return true;
}

// ---- folders and paths ------------------------------------------------------------

int CreateDirectoryTree(const char* path) {
    if (!path) return 0;
    int result = 0;
    char prefix[MAX_PATH];
    // Going left to right creates each parent before its child. "C:\a\b\f.bin" tries "C:\a" and
    // then "C:\a\b"; the last part has no separator after it and is not created.
    for (size_t i = 0; path[i]; ++i) {
        if (!IsSep(path[i]) || i == 2) continue;
        // The upper limit also keeps the terminator inside the prefix buffer.
        if (i == 0 || i > MAX_PATH - 1) continue;   // nothing before it, or too long
        std::memcpy(prefix, path, i);
        prefix[i] = 0;
        // An existing folder counts as done: the tree is there either way.
        result = (plat::CreateDirectory(prefix) || plat::IsDirectory(prefix)) ? 1 : 0;
    }
    return result;
}

void RemoveEmptyParentFolders(char* path) {
    if (!path) return;
    // The first cut takes off the file name. "C:/a/b/f.txt" tries "C:/a/b", then "C:/a", and stops
    // at "C:". On return the caller's text is whatever the last cut left.
    for (;;) {
        char* cut = std::strrchr(path, '/');
        if (!cut) cut = std::strrchr(path, '\\');
        if (!cut) return;
        *cut = 0;
        // "X:" is a volume, never a folder to remove.
        if (std::strlen(path) <= 2 || !plat::RemoveDirectory(path)) return;
    }
}

int JoinPath(char* path, size_t size, const char* part) {
    if (!path || !part || size == 0) return -1;
    size_t len = strnlen(path, size);
    if (len == size) return -1;   // not terminated within its buffer
    bool pathSep = len > 0 && IsSep(path[len - 1]);
    bool partSep = IsSep(part[0]);
    const char* add = part;
    bool slash = false;
    // "C:\a" with "b" becomes "C:\a/b", while "C:\a\" with "\b" becomes "C:\a\b". An empty part
    // after a path without a separator adds just the slash.
    if (pathSep && partSep)
        ++add;
    else if (!pathSep && !partSep)
        slash = true;
    size_t addLen = std::strlen(add) + (slash ? 1 : 0);
    // Tested before the first write, which is what leaves the path unchanged on failure.
    if (len + addLen + 1 > size) return -1;
    char* p = path + len;
    if (slash) *p++ = '/';
    std::memcpy(p, add, std::strlen(add) + 1);
    // Joining "c" to "ab" returns 3: the slash, the letter and the terminator.
    return (int)(addLen + 1);
}

void ReplaceChar(char* text, char from, char to) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
}

// ---- sizes and times --------------------------------------------------------------

void FormatByteSize(uint64_t size, char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    // The unit is chosen from the exact size and rounding comes later, so 1048575 bytes print as
    // "1024.00KB". Gigabytes are the largest unit, so 5 terabytes print as "5120.00GB".
    const double v = (double)size;
    if (size < 1024ull)
        snprintf(out, outSize, "%.0fByte", v);
    else if (size < (1ull << 20))
        snprintf(out, outSize, "%.2fKB", v / 1024.0);
    else if (size < (1ull << 30))
        snprintf(out, outSize, "%.2fMB", v / (double)(1ull << 20));
    else
        snprintf(out, outSize, "%.2fGB", v / (double)(1ull << 30));
}

uint64_t GetFileSizeByFind(const char* path) {
    if (!path || !path[0]) return 0;
    plat::DirSearch search;
    plat::FindData data;
    if (!search.first(path, &data)) return 0;
    return data.size;
}

int SetFileTimeAll(const char* path, FILETIME time) {
    if (!path) return 0;
    // The file-time lines carry nothing secret: they go to the debug log.
    LogPrint("[SET TIME] %s : %u, %u", path, time.dwLowDateTime, time.dwHighDateTime);
    LogPrint("[SET TIME] ftLastWriteTime:  %u", time.dwLowDateTime);
    plat::File file;
    if (!file.open(path, plat::kAccessWrite, plat::kOpenExisting)) {
        LogPrint("[SET TIME] error %s", path);
        return 0;
    }
    // The one value goes to both the access and the write time.
    bool ok = file.setTimes(&time, &time);
    file.close();
    LogPrint("[SET TIME] ftLastWriteTime:  %u", time.dwLowDateTime);
    return ok ? 1 : 0;
}

int SetFileTimes(const char* path, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
    if (!path) return 0;
    plat::File file;
    if (!file.open(path, plat::kAccessWrite, plat::kOpenExisting)) return 0;
    bool ok = file.setTimes(lastAccess, lastWrite);
    file.close();
    if (lastWrite) LogPrint("[SET TIME] ftLastWriteTime:  %u", lastWrite->dwLowDateTime);
    return ok ? 1 : 0;
}

bool GetFileCreationTime(const char* path, FILETIME* out) {
    plat::FileInfo info;
    if (!path || !out || !plat::GetFileInfo(path, &info)) return false;
    *out = info.creationTime;
    return true;
}

// ---- texts ------------------------------------------------------------------------

bool ReadIniText(const char* section, const char* key, const char* file, char* out, size_t outSize) {
    if (!out || outSize == 0) return false;
    // Emptied before the other checks, so a failed read leaves an empty string rather than old
    // contents.
    out[0] = 0;
    if (!section || !key || !file) return false;
    FILE* f = plat::OpenStream(file, "rb");
    if (!f) return false;
    std::string text(kIniFileMax, '\0');
    size_t n = fread(&text[0], 1, kIniFileMax, f);
    fclose(f);
    // Cut to the bytes actually read, otherwise the zero filling would be parsed as file text.
    text.resize(n);
    std::string value;
    if (!FindIniValue(text, section, key, &value)) return false;
    if (value == kIniDefault) return false;
    // One byte stays free for the terminator: a 64-byte buffer takes at most 63 bytes, and a large
    // one stops at 1023.
    size_t limit = outSize - 1 < kIniValueMax ? outSize - 1 : kIniValueMax;
    CopyStringN(out, value.c_str(), (int)limit);
    return true;
}

void CopyText64(char* out, const char* text, int count) {
    if (!out) return;
    // The buffer holds 64 bytes, so 63 is the most that leaves room for the terminator. A negative
    // count becomes 0.
    if (count > 63) count = 63;
    if (count < 0) count = 0;
    CopyStringN(out, text ? text : "", count);
}

void SetHelperError(int error) { g_helperError.store(error); }
int GetHelperError() { return g_helperError.load(); }

int DeleteOtherVersions(const char* folder, const char* name) {
    // A stored error is returned as it stands, before the folder is looked at or anything deleted.
    if (int e = g_helperError.load()) return e;
    if (!folder || !name) return 0;
    std::string keep = name;
    if (!keep.empty() && keep[0] == '/') keep.erase(0, 1);
    // Without a name there is no first letter to compare and no file to keep.
    if (keep.empty()) return 0;
    const char first = (char)std::tolower((unsigned char)keep[0]);
    const std::string ext = ExtensionOf(keep);

    std::string dir = folder;
    if (!dir.empty() && !IsSep(dir.back())) dir += '\\';
    plat::DirSearch search;
    plat::FindData data;
    if (!search.first((dir + "*.*").c_str(), &data)) return 0;
    do {
        // Folders and reparse points are passed over, so deletion is tried only on ordinary file
        // entries.
        if (data.attributes & (plat::kAttrDirectory | plat::kAttrReparsePoint)) continue;
        if (data.name.empty() || (char)std::tolower((unsigned char)data.name[0]) != first) continue;
        // Only the first letter and the extension are compared. Keeping "map_2.bin" deletes
        // "Map_1.BIN" and also "menu.bin", but leaves "map_1.txt".
        if (ExtensionOf(data.name) != ext || SameNoCase(data.name, keep)) continue;
        // A file that cannot be deleted is logged and the loop goes on, so the result is 1 even
        // then.
        if (!plat::DeleteFile((dir + data.name).c_str()))
            DebugLog("[delete other versions] cannot delete %s%s", dir.c_str(), data.name.c_str());
    } while (search.next(&data));
    return 1;
}

// ---- device types -----------------------------------------------------------------

bool IsPcDeviceType(int code) { return code >= 10031 && code <= 10039; }

bool IsFixedDriveDeviceType(int code) { return code == 22040; }

bool IsDeviceCode21050(int code) { return code == 21050; }

bool IsQzDeviceType(int code) {
    // Both ends of the range count: 90000 and 90100 match, 90101 does not.
    return code == 72050 || code == 72051 || code == 80050 || code == 81050 || (code >= 90000 && code <= 90100);
}

// ---- older web helpers ------------------------------------------------------------

std::string UrlEncodeString(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned, because isalnum needs a non-negative value and the shift below must give
    // an index from 0 to 15. The UTF-8 bytes C3 A9 become "%c3%a9".
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += (char)c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void UrlEncodeText(char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    std::string text(buffer, strnlen(buffer, size - 1));
    std::string out;
    // Byte by byte, so that the cut never falls inside a "%xx".
    for (char c : text) {
        std::string piece = UrlEncodeString(std::string(1, c));
        // Encoding stops at the first piece that does not fit. With a 5-byte buffer, "ab&" becomes
        // "ab", since "%26" would need 5 bytes before the terminator.
        if (out.size() + piece.size() > size - 1) break;
        out += piece;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
}

std::string UrlDecodeString(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The extra step of 2 skips the digits, and
            // the loop's own step skips the percent sign.
            out += (char)(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            // A percent sign without two hex digits after it, as at the end of "50%", is kept
            // literally.
            out += c;
        }
    }
    return out;
}

std::string GetTagText(const std::string& text, const std::string& tag) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    size_t b = text.find(open);
    if (b == std::string::npos) return "";
    // The closing tag is searched from here on, so an earlier stray one is ignored. The opening
    // tag must match exactly, including case, and may carry no attributes.
    b += open.size();
    size_t e = text.find(close, b);
    if (e == std::string::npos) return "";
    return text.substr(b, e - b);
}

bool BuildHttpGetRequest(const std::string& path, const std::string& host, std::string* out) {
    if (!out) return false;
    out->clear();
    // A line break in either text would end its line early and turn the rest into further request
    // lines.
    if (path.find_first_of("\r\n") != std::string::npos || host.find_first_of("\r\n") != std::string::npos)
        return false;
    std::string p = (!path.empty() && path[0] == '/') ? path.substr(1) : path;
    *out = "GET " + p + " HTTP/1.0\r\nHOST: " + host + "\r\n\r\n";
    return true;
}

int GetVersionResourceInt(const char* file, const char* name) {
    if (!file || !name || !plat::FileExists(file)) return 0;
    DWORD size = plat::GetFileVersionInfoSize(file);
    if (size == 0) return 0;
    std::vector<char> block(size);
    if (!plat::GetFileVersionInfo(file, size, block.data())) return 0;
    const WORD codePages[2] = {1200, 1252};
    // The first code page that has the string decides the result, even when its text starts with
    // no digit and gives 0.
    for (WORD codePage : codePages) {
        char query[128];
        // The block name is the language and code page in hex: language 0x0409 with 1200 gives
        // "040904B0".
        snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\%s", plat::GetUserDefaultLangID(), codePage,
                 name);
        const char* value = nullptr;
        UINT length = 0;
        if (plat::VerQueryValue(block.data(), query, &value, &length) && value) {
            LogPrint(" %s : %s", name, value);
            DebugLog(" %s : %s", name, value);
            long long number = 0;
            for (const char* p = value; *p >= '0' && *p <= '9'; ++p) {
                number = number * 10 + (*p - '0');
                // Checked after each digit, so a long run of digits returns the largest int before
                // the 64-bit sum can overflow. "12.3" ends at the dot and gives 12.
                if (number > 0x7FFFFFFF) return 0x7FFFFFFF;
            }
            return (int)number;
        }
    }
    return 0;
}

const char* GetServerDirectory() { return GetAppData()->GetServerDirectory(); }
void SetStoredWord(int value) { GetAppData()->SetStoredWord(value); }
int GetStoredWord() { return GetAppData()->GetStoredWord(); }

void GetInstallRootPath(char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    // No table header names a root path below the card here: the root alone.
    CopyUtf8Bounded(out, GetAppData()->m_setting.installRoot, outSize - 1);
}

void GetDeviceDownloadFolder(char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    CAppData* app = GetAppData();
    CopyUtf8Bounded(out, app->m_setting.downloadFolder, outSize - 1);
    const char* modelFolder = app->m_deviceTexts + 32;
    // An empty model folder leaves the download folder alone. When the join does not fit, the
    // output is emptied so that the caller never gets the parent folder in its place.
    if (*modelFolder && JoinPath(out, outSize, modelFolder) < 0) out[0] = 0;
}

int GetSettingVersion() { return GetAppData()->m_setting.version; }
