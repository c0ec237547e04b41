/*
 * Copies the current user's settings key into the application data and fills two gaps: a download
 * folder beside the program when none is set, and a client identifier that is generated and
 * stored. LoadRegistrySettings has to run before GetUpdateServer is asked, as it supplies the
 * stored host and SSL switch. Server names pass IsValidServerHost first, and a missing or refused
 * one leaves the host already held. ToggleStagingMode writes back to the same key.
 */
#include "app/state/registry_settings.h"

#include "platform/ascii.h"

#include <atomic>
#include <cstring>
#include <string>

#include "app/state/app_data.h"
#include "base/debug_log.h"
#include "base/registry.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/paths.h"

const char* const kSettingsKey = "Software\\TollivaneDunmere\\Updater\\reserved\\";

namespace {

// Stands for having no identifier: a UUID that is missing, empty or equal to this leads to a newly
// made one.
constexpr const char* kPlaceholderId = "0000-0000-0000-0000";
constexpr size_t kModeChars = 20;
constexpr DWORD kValueBuffer = 260;

// Starts on, and loading can only turn it off, so a missing SSL value means https.
std::atomic<bool> g_sslEnabled{true};

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// The dot admits an IPv4 tail, as in ::ffff:127.0.0.1.
bool IsHexOrColon(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

}  // namespace

bool IsSslEnabled() { return g_sslEnabled.load(); }

void GetUpdateServer(SERVER_ENDPOINT* out) { SetServerEndpoint(out, GetAppData()->m_serverHost.c_str(), IsSslEnabled()); }
void SetSslEnabled(bool enabled) { g_sslEnabled.store(enabled); }

// Finds where the host ends, checks its characters, then accepts either the end of the text or a
// colon and a port from 1 to 65535. For "[::1]:80" the bracket closes at index 4, hostEnd becomes
// 5, and "80" is the port. An IPv6 address without brackets fails: "fe80::1" splits at index 4 and
// leaves ":1" as its port.
bool IsValidServerHost(const char* text) {
    if (!text || !*text) return false;
    std::string s = text;
    size_t hostEnd;
    if (s[0] == '[') {
        hostEnd = s.find(']');
        if (hostEnd == std::string::npos || hostEnd < 2) return false;
        for (size_t i = 1; i < hostEnd; ++i) {
            if (!IsHexOrColon(s[i])) return false;
        }
        ++hostEnd;
    } else {
        hostEnd = s.find(':');
        if (hostEnd == std::string::npos) hostEnd = s.size();
        if (hostEnd == 0 || s[0] == '.' || s[0] == '-') return false;
        for (size_t i = 0; i < hostEnd; ++i) {
            if (!IsHostChar(s[i])) return false;
        }
    }
    if (hostEnd == s.size()) return true;
    if (s[hostEnd] != ':') return false;
    std::string port = s.substr(hostEnd + 1);
    // At most five digits keep the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

namespace {

void ReadServerHost(np_Vantrel::CRegistry& reg, const char* name, std::string* out) {
    char buffer[kValueBuffer];
    memset(buffer, 0, sizeof buffer);
    if (!reg.ReadString(name, buffer, sizeof buffer)) return;
    if (IsValidServerHost(buffer)) *out = buffer;
    else DebugLog("%s is not a host name with an optional port; ignored", name);
}

}  // namespace

void LoadRegistrySettings() {
    CAppData* app = GetAppData();
    np_Vantrel::CRegistry reg;
    if (reg.Open(plat::kHkeyCurrentUser, kSettingsKey)) {
        char buffer[kValueBuffer];

        // They go into request URLs and request lines: only a host with an optional port.
        ReadServerHost(reg, "UPDATE_SERVER_URL", &app->m_serverHost);
        ReadServerHost(reg, "DOWNLOAD_SERVER_URL", &app->m_downloadServerHost);
        ReadServerHost(reg, "WEB_SERVER_URL", &app->m_webHost);
        ReadServerHost(reg, "USAGE_LOG_SERVER_URL", &app->m_usageLogHost);

        // Cleared here as well, so that a value read as empty never leaves the
        // server host behind as the identifier.
        memset(buffer, 0, sizeof buffer);
        if (reg.ReadString("UUID", buffer, sizeof buffer)) {
            app->m_uuid = buffer;
        } else {
            app->m_uuid = kPlaceholderId;
        }

        memset(buffer, 0, sizeof buffer);
        memset(app->m_mode, 0, sizeof app->m_mode);
        if (reg.ReadString("MODE", buffer, sizeof buffer)) CopyUtf8Bounded(app->m_mode, buffer, kModeChars);

        memset(buffer, 0, sizeof buffer);
        if (reg.ReadString("SSL", buffer, sizeof buffer) && strcmp(buffer, "0") == 0) SetSslEnabled(false);

        memset(buffer, 0, sizeof buffer);
        if (reg.ReadString("DOWNLOAD_PATH", buffer, sizeof buffer)) {
            CopyUtf8Bounded(app->m_downloadPath, buffer, sizeof app->m_downloadPath - 1);
            size_t len = strlen(app->m_downloadPath);
            // One trailing backslash goes, so that "D:\Maps\" and "D:\Maps" give the same folder.
            if (len > 0 && app->m_downloadPath[len - 1] == '\\') app->m_downloadPath[len - 1] = 0;
            DebugLog("%s[%d]", app->m_downloadPath, 351);
        } else {
            // The first read fails alike for a missing value and for one too long for its buffer;
            // a larger buffer tells them apart for the log.
            char probe[2048];
            if (reg.ReadString("DOWNLOAD_PATH", probe, sizeof probe))
                DebugLog("DOWNLOAD_PATH is longer than %u characters; the default folder is used", kValueBuffer - 1);
        }

        DWORD flag = 0;
        if (reg.ReadDWORD("IS_DW_MAP", &flag)) app->m_isDownloadMap = flag != 0;
        if (reg.ReadDWORD("IS_DW_SW", &flag)) app->m_isDownloadSw = flag != 0;
    }
    reg.Close();

    if (app->m_downloadPath[0] == 0) {
        std::string module;
        plat::GetModuleFileName(&module);
        if (module.size() > 511) module.resize(511);
        size_t slash = module.rfind('\\');
        if (slash != std::string::npos) module.resize(slash);
        std::string folder = module + "\\Download";
        CopyUtf8Bounded(app->m_downloadPath, folder.c_str(), sizeof app->m_downloadPath - 1);
        DebugLog("%s[%d]", app->m_downloadPath, 376);
    }
    // Nothing below the download root is reached through a link.
    plat::SetLinkFreeFolder(app->m_downloadPath);

    if (app->m_uuid.empty() || app->m_uuid == kPlaceholderId) {
        // Create rather than Open, because on a first run the key may not exist yet.
        if (reg.Create(plat::kHkeyCurrentUser, kSettingsKey)) {
            std::string id = MakeRandomId();
            // Kept only once stored: an identifier that changes every run is worse
            // than the placeholder.
            if (!id.empty() && reg.WriteString("UUID", id.c_str())) app->m_uuid = id;
        }
        reg.Close();
    }
}

void ToggleStagingMode() {
    CAppData* app = GetAppData();
    bool staging = plat::AsciiEqualsNoCase(app->m_mode, "staging");
    np_Vantrel::CRegistry reg;
    if (!reg.Create(plat::kHkeyCurrentUser, kSettingsKey)) return;
    // A mode other than staging, compared without regard to case, turns into staging; staging
    // turns into empty text.
    const char* mode = staging ? "" : "staging";
    // The mode changes only once it is stored: a run must not send a mode that the
    // next start would not have.
    if (reg.WriteString("MODE", mode))
        snprintf(app->m_mode, sizeof app->m_mode, "%s", mode);
    else
        DebugLog("ToggleStagingMode: MODE could not be stored; the mode stays \"%s\"", app->m_mode);
    reg.Close();
}
