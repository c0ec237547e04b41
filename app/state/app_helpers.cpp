/*
 * Reads single values out of ini files, clears a folder of files that resemble a kept one,
 * classifies device codes and hands out copies of the shared settings. An ini read loads the file
 * into memory and walks its lines on each call, so nothing is cached between calls. The device
 * tests first pass their code through one resolver, which replaces a negative code with the
 * current device's. The path, address and report builders read the global application data afresh
 * each time. The only state held here is an atomic error word, and while it is nonzero the
 * clean-up deletes nothing.
 */
#include "app/state/app_helpers.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "base/app_log.h"

#include "base/debug_log.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/version.h"
#include "platform/volumes.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_records.h"

namespace {

constexpr size_t kIniValueMax = 1023;
constexpr size_t kIniFileMax = 1 << 20;   // an ini file is small; more is not read
// A value in the file that is exactly this text counts as missing too; the comparison minds case.
const char kIniDefault[] = "Load Error";

std::atomic<int> g_helperError{0};

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

// Compares byte by byte. The unsigned char casts matter because tolower is undefined for negative
// values, which bytes from 0x80 up would give where char is signed.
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

// Lower-case text after the last dot: "map.tar.GZ" gives "gz". A name without a dot and one ending
// in a dot both give "", so they match each other as having the same extension.
std::string ExtensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

// The value of key in section, as the private-profile reader finds it.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key, std::string* value) {
    bool inSection = false;
    size_t pos = 0;
    // Left in place, the mark would hide the '[' of a header on the first line, and that section
    // would never be entered.
    if (HasUtf8Bom(text)) pos = 3;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos) continue;
            // Set again at each complete header, so a section that appears twice is searched in
            // both places and the first matching key wins.
            inSection = SameNoCase(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || !SameNoCase(Trim(line.substr(0, eq)), key)) continue;
        std::string v = Trim(line.substr(eq + 1));
        // Takes off one matching pair of quotes after the trim, so blanks inside them survive: `"
        // a "` gives " a ". The size test keeps a lone quote from being taken as its own partner.
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        *value = v;
        return true;
    }
    return false;
}

}  // namespace

// ---- texts ------------------------------------------------------------------------

bool ReadIniText(const char* section, const char* key, const char* file, char* out, size_t outSize) {
    if (!out || outSize == 0) return false;
    // Cleared before the other checks, so each later failure leaves an empty text and not the
    // caller's old one.
    out[0] = 0;
    if (!section || !key || !file) return false;
    FILE* f = plat::OpenStream(file, "rb");
    if (!f) return false;
    std::string text(kIniFileMax, '\0');
    size_t n = fread(&text[0], 1, kIniFileMax, f);
    fclose(f);
    text.resize(n);
    std::string value;
    if (!FindIniValue(text, section, key, &value)) return false;
    if (value == kIniDefault) return false;
    // Room for the final zero comes off first: a 64-byte buffer takes 63 bytes, a 4096-byte one
    // still only 1023.
    size_t limit = outSize - 1 < kIniValueMax ? outSize - 1 : kIniValueMax;
    CopyStringN(out, value.c_str(), (int)limit);
    return true;
}

// The count is clamped to 0..63, which leaves the last of the 64 bytes for the final zero: 100
// becomes 63, -5 becomes 0. A null text copies as "".
void CopyText64(char* out, const char* text, int count) {
    if (!out) return;
    if (count > 63) count = 63;
    if (count < 0) count = 0;
    CopyStringN(out, text ? text : "", count);
}

void SetHelperError(int error) { g_helperError.store(error); }
int GetHelperError() { return g_helperError.load(); }

// For "/ABC_2.bin" this keeps "ABC_2.bin" and deletes "abc_1.BIN", but also "axle.bin", since only
// the first letter and the extension count. The kept file need not exist for the others to go.
int DeleteOtherVersions(const char* folder, const char* name) {
    if (int e = g_helperError.load()) return e;
    if (!folder || !name) return 0;
    std::string keep = name;
    if (!keep.empty() && keep[0] == '/') keep.erase(0, 1);
    if (keep.empty()) return 0;
    const char first = (char)std::tolower((unsigned char)keep[0]);
    const std::string ext = ExtensionOf(keep);

    std::string dir = folder;
    if (!dir.empty() && !IsSep(dir.back())) dir += '\\';
    plat::DirSearch search;
    plat::FindData data;
    if (!search.first((dir + "*.*").c_str(), &data)) return 0;
    do {
        // Folders and links are passed over, whatever their names.
        if (data.attributes & (plat::kAttrDirectory | plat::kAttrReparsePoint)) continue;
        if (data.name.empty() || (char)std::tolower((unsigned char)data.name[0]) != first) continue;
        if (ExtensionOf(data.name) != ext || SameNoCase(data.name, keep)) continue;
        // A failed delete is only logged; the loop goes on and the result is still 1.
        if (!plat::DeleteFile((dir + data.name).c_str()))
            DebugLog("[delete other versions] cannot delete %s%s", dir.c_str(), data.name.c_str());
    } while (search.next(&data));
    return 1;
}

// ---- device types -----------------------------------------------------------------

namespace {
// A negative code stands for the current device: its model code, -1 without one.
int DeviceCode(int code) {
    // Zero is passed on as a real code. The -1 given without a device lies outside each code and
    // range tested below, so those tests answer false.
    if (code >= 0) return code;
    const DEVICE_INFO* device = GetAppData()->m_pCurrentDevice;
    return device ? device->modelCode : -1;
}
}  // namespace

bool IsPcDeviceType(int code) {
    code = DeviceCode(code);
    return code >= 10031 && code <= 10039;
}

bool IsFixedDriveDeviceType(int code) { return DeviceCode(code) == 22040; }

bool IsDeviceCode21050(int code) { return DeviceCode(code) == 21050; }

bool IsQzDeviceType(int code) {
    code = DeviceCode(code);
    return code == 72050 || code == 72051 || code == 80050 || code == 81050 || (code >= 90000 && code <= 90100);
}

std::string GetOldWebPageUrl(int type) {
    const std::string& host = GetAppData()->m_webHost;
    if (host.empty()) return std::string();
    const char* page = type == 1   ? "/05_cs/quillmarsh/new_pda.asp"
                       : type == 2 ? "/05_cs/quillmarsh/new_ferrow.asp"
                       : type == 3 ? "/05_cs/quillmarsh/new_marbecku.asp"
                                   : "/05_cs/quillmarsh/new_marbeck.asp";
    return std::string(IsSslEnabled() ? "https" : "http") + "://" + host + page;
}

const char* GetServerDirectory() { return GetAppData()->GetServerDirectory(); }
void SetStoredWord(int value) { GetAppData()->SetStoredWord(value); }
int GetStoredWord() { return GetAppData()->GetStoredWord(); }

void GetInstallRootPath(char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    // The install root, and below it the root path of the last table header.
    CopyUtf8Bounded(out, GetAppData()->m_setting.installRoot, outSize - 1);
    // A local copy, so the test and the join below see the same root text.
    const LEGACY_CONTEXT context = GetLegacyContext();
    // When the join fails, the result is emptied so that the caller never gets the bare drive in
    // place of the full path.
    if (context.tblRoot[0] && JoinPath(out, outSize, context.tblRoot) < 0) out[0] = 0;
}

void FillUsageLogFields(USAGE_LOG_FIELDS* out) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    const CAppData* app = GetAppData();
    CopyUtf8Bounded(out->host, app->m_usageLogHost.c_str(), sizeof out->host - 1);
    CopyUtf8Bounded(out->user, app->m_setting.userName, sizeof out->user - 1);
    DEVICE_INFO device;
    // The settings keep the record as raw bytes, so it is copied into a real DEVICE_INFO before a
    // field is read; the sizes must agree or the copy would run past one of them.
    static_assert(sizeof device == sizeof app->m_setting.deviceInfo, "the stored device record");
    memcpy(&device, app->m_setting.deviceInfo, sizeof device);
    // Comes from the record stored in the settings, not from the current device that the
    // device-type tests use.
    out->power = device.modelCode;
    CopyUtf8Bounded(out->device, app->m_setting.deviceName, sizeof out->device - 1);
    CopyUtf8Bounded(out->size, app->m_setting.sizeText, sizeof out->size - 1);
    CopyUtf8Bounded(out->appVersion, app->m_versionTexts[0], sizeof out->appVersion - 1);
    CopyUtf8Bounded(out->mapVersion, app->m_versionTexts[1], sizeof out->mapVersion - 1);
}

void GetDeviceDownloadFolder(char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    CAppData* app = GetAppData();
    CopyUtf8Bounded(out, app->m_setting.downloadFolder, outSize - 1);
    // The model folder text starts at byte 32 of this buffer. When it is empty, the download
    // folder is returned alone.
    const char* modelFolder = app->m_deviceTexts + 32;
    if (*modelFolder && JoinPath(out, outSize, modelFolder) < 0) out[0] = 0;
}

int GetSettingVersion() { return GetAppData()->m_setting.version; }
