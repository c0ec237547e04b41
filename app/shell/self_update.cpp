#include "app/shell/self_update.h"

#include <json/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/update/svapi.h"
#include "app/window/exit_confirm.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/folders.h"
#include "base/string_util.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/sealed_copy.h"
#include "platform/signature.h"
#include "platform/ui/ui.h"
#include "transfer/downloader.h"
#include "transfer/server_api.h"
#include "transfer/transfer_session.h"

const char* const kSelfUpdateKeyName = "\\update-signing.pem";
const char* const kSelfUpdatePackageName = "\\patch.exe";
const char* const kSelfUpdateProgramName = "TollivaneDunmere";

namespace {

const char kQuestionText[] =
    "퀼마시 프로그램이 변경되었습니다.\n정상적인 사용을 위하여 최신버전으로 변경하여야 합니다.\n변경하시겠습니까?";
const char kQuestionCaption[] = "프로그램 업데이트";

// The test marker switches the download to plain http from a test host. Only a build
// made for the tests honours it; the host is the marker file's first line.
#ifdef TD_TEST_HOOKS
constexpr bool kHonourTestMarker = true;
#else
constexpr bool kHonourTestMarker = false;
#endif
const char kTestMarkerName[] = "\\@patch_test.txt";
const char kTestPackagePath[] = "test_update/patch.exe";

// The server names no size for the package: far more than any real package holds,
// and far longer than any real download of it takes, ends the download.
constexpr uint64_t kPackageByteBound = 1ull << 30;
constexpr long kPackageTimeBoundMs = 30L * 60 * 1000;
uint64_t g_packageByteBound = kPackageByteBound;
long g_packageTimeBoundMs = kPackageTimeBoundMs;

// A member that is a JSON integer (not a real, a string or null) within int range.
bool IntMember(const Json::Value& v, const char* name, int* out) {
    if (!v.isMember(name)) return false;
    const Json::Value& m = v[name];
    if (m.type() != Json::intValue && m.type() != Json::uintValue) return false;
    if (!m.isInt()) return false;
    *out = m.asInt();
    return true;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || tolower((unsigned char)text[i]) != prefix[i]) return false;
    }
    return true;
}

// A name nobody else can have guessed: the package is created with it exclusively.
bool FreshPartName(const std::string& dest, std::string* part) {
    unsigned char bytes[8];
    if (!plat::SecureRandom(bytes, sizeof bytes)) return false;
    char hex[sizeof bytes * 2 + 1];
    for (size_t i = 0; i < sizeof bytes; ++i) snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    *part = dest + "." + hex + ".part";
    return true;
}

void LogError(const std::string& source, const std::string& dest, int code) {
    LogPrint("[SELFUPDATE][ERR] %s->%s [%d]", source.c_str(), dest.c_str(), code);
    DebugLog("[SELFUPDATE][ERR] %s->%s [%d]", source.c_str(), dest.c_str(), code);
}

// A signed package is this program's, newer than the one running, and the version the
// server announced; 0, or the refusal.
int CheckIdentity(const plat::PackageIdentity& identity, unsigned running, unsigned announced) {
    if (strcmp(identity.name, kSelfUpdateProgramName) != 0) return kPackageOtherProgram;
    if (identity.version <= running) return kPackageNotNewer;
    if (identity.version != announced) return kPackageNotAnnounced;
    return 0;
}

// Checks a sealed copy of the downloaded file and, when it passes, cuts the trailer
// off the file and leaves it runnable by its owner; *checked then holds exactly the
// checked payload, which no rewrite of the file can reach. 0, or the check's
// (negative) result, or a system error.
int CheckPackage(const std::string& part, const std::string& keyPath, unsigned running, unsigned announced,
                 plat::SealedCopy* checked) {
    plat::File file;
    if (!file.open(part.c_str(), plat::kAccessReadWrite, plat::kOpenExisting)) return (int)plat::GetLastError();
    plat::PackageIdentity identity;
    int result = plat::VerifyPackageCopy(file, keyPath.c_str(), checked, &identity);
    if (result != plat::kSignatureOk) return result;
    result = CheckIdentity(identity, running, announced);
    if (result != 0) {
        DebugLog("[SELFUPDATE] the package is %.31s %u (running %u, announced %u): refused", identity.name,
                 identity.version, running, announced);
        checked->close();
        return result;
    }
    if (!file.truncate(checked->size()) || !file.setOwnerOnly(true) || !file.flush()) return (int)plat::GetLastError();
    return 0;
}

#ifdef TD_TEST_HOOKS
void (*g_beforeStartHook)() = nullptr;
#endif

}  // namespace

#ifdef TD_TEST_HOOKS
void SetSelfUpdateBeforeStartHookForTesting(void (*hook)()) { g_beforeStartHook = hook; }

void SetSelfUpdateBoundsForTesting(uint64_t bytes, long ms) {
    g_packageByteBound = bytes ? bytes : kPackageByteBound;
    g_packageTimeBoundMs = ms ? ms : kPackageTimeBoundMs;
}
#endif

bool SplitDownloadUrl(const std::string& url, std::string* host, std::string* path, bool* https) {
    std::string rest = url;
    if (https) *https = false;
    if (StartsWithNoCase(rest, "https://")) {
        rest = rest.substr(8);
        if (https) *https = true;
    } else if (StartsWithNoCase(rest, "http://")) {
        rest = rest.substr(7);
    }
    size_t slash = rest.find('/');
    std::string h = rest.substr(0, slash);
    std::string p = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (!IsValidServerHost(h.c_str())) return false;
    *host = h;
    *path = p;
    return true;
}

int CheckProgramUpdate() {
    CAppData* app = GetAppData();
    Json::Value answer;
    ParseSvapiAnswer(NAVI_SVAPI_DOWNLOADER_VERSION(), &answer);

    int value = 0;
    if (IntMember(answer, "id", &value)) app->m_updateId = value;
    // Absent, null, another type or a negative number: our own number, so no update.
    if (IntMember(answer, "major_version", &value) && value >= 0) {
        app->m_majorVersion = value;
    } else {
        app->m_majorVersion = app->m_programVersion;
    }
    if (answer.isMember("download_url") && answer["download_url"].isString()) {
        app->m_selfUpdateUrl = answer["download_url"].asString();
    }
    DebugLog("[SELFUPDATE] server %d, program %d", app->m_majorVersion, app->m_programVersion);

    if ((unsigned)app->m_majorVersion <= (unsigned)app->m_programVersion) return 1;

    plat::ui::Ui* ui = plat::ui::GetUi();
    int choice = ui ? ui->MessageBox(0, kQuestionText, kQuestionCaption, plat::ui::kMbYesNo) : 0;
    if (choice == plat::ui::kIdYes) return 0;
    ConfirmExit(0);
    return -1;
}

void SELFUPDATE() {
    CAppData* app = GetAppData();
    const std::string dest = GetHomePath(kSelfUpdatePackageName);
    const std::string keyPath = GetHomePath(kSelfUpdateKeyName);
    const std::string marker = GetHomePath(kTestMarkerName);
    const std::string source = std::string(app->GetServerDirectory()) + "/Updater" + "/patch.exe";
    LogPrint("[SELFUPDATE] %s->%s", source.c_str(), dest.c_str());
    DebugLog("[SELFUPDATE] %s->%s", source.c_str(), dest.c_str());
    if (dest.empty() || keyPath.empty()) {
        LogError(source, dest, (int)plat::kErrInvalidParameter);
        return;
    }

    // Where others may write, the package could be swapped under us: refuse.
    if (plat::IsFolderWritableByOthers(dest.substr(0, dest.rfind('\\')).c_str())) {
        DebugLog("[SELFUPDATE] the program folder is writable by others; no update is started");
        LogError(source, dest, (int)plat::kErrAccessDenied);
        return;
    }

    std::string host, path;
    bool https = false;
    bool haveAddress = SplitDownloadUrl(app->m_selfUpdateUrl, &host, &path, &https);
    if (kHonourTestMarker && isFileExist(marker.c_str())) {
        std::vector<std::string> lines;
        host = ReadTextLines(marker.c_str(), lines) && !lines.empty() ? TrimWhitespace(lines[0]) : "";
        path = kTestPackagePath;
        haveAddress = IsValidServerHost(host.c_str());
        https = false;
        SetSslEnabled(false);
        DebugLog("[SELFUPDATE] test marker: http://%s/%s", host.c_str(), path.c_str());
    }
    if (!haveAddress) {
        DebugLog("[SELFUPDATE] no usable download address");
        LogError(source, dest, (int)plat::kErrInvalidParameter);
        return;
    }

    // A fresh file of our own, never one that somebody placed there; patch.exe itself
    // is replaced only by a package that passed the check.
    std::string part;
    plat::File created;
    if (!FreshPartName(dest, &part) || !created.open(part.c_str(), plat::kAccessWrite, plat::kCreateNew) ||
        !created.setOwnerOnly(false)) {
        int error = (int)plat::GetLastError();
        created.close();
        if (!part.empty()) plat::DeleteFile(part.c_str());
        LogError(source, dest, error);
        return;
    }
    created.close();

    int result;
    {
        UI_HTTP_Downloader downloader;
        TRANSFER_SESSION session;
        if (!GetAppData()->FillTransferSession(&session)) {
            // A session that does not fit sends nothing: no cut token goes anywhere.
            plat::DeleteFile(part.c_str());
            LogError(source, dest, (int)plat::kErrInvalidParameter);
            return;
        }
        // The package's server: the address's host, under the update server's scheme;
        // an https:// address is never fetched as http://.
        SERVER_ENDPOINT package;
        SetServerEndpoint(&package, host.c_str(), https || session.server.useTls);
        downloader.SetSession(session);   // the token goes only to the update server itself
        WipeTransferSession(&session);
        downloader.SetHost(package.host);
        downloader.m_useTls = package.useTls;
        downloader.m_noResume = 1;
        downloader.m_ownerOnly = true;
        downloader.m_maxUnlistedBytes = g_packageByteBound;
        downloader.m_totalTimeoutMs = g_packageTimeBoundMs;
        result = downloader.Download(path.c_str(), part.c_str(), 0, 0, 0, 1);
        downloader.Close();
    }
    if (result != 0) {
        int error = (int)plat::GetLastError();
        DebugLog("[SELFUPDATE] download result %d", result);
        plat::DeleteFile(part.c_str());
        LogError(source, dest, error);
        return;
    }

    plat::SealedCopy checked;
    result = CheckPackage(part, keyPath, (unsigned)app->m_programVersion, (unsigned)app->m_majorVersion, &checked);
    if (result != 0) {
        plat::DeleteFile(part.c_str());
        LogError(source, dest, result);
        return;
    }
    if (!plat::MoveFile(part.c_str(), dest.c_str(), true)) {
        int error = (int)plat::GetLastError();
        plat::DeleteFile(part.c_str());
        LogError(source, dest, error);
        return;
    }
#ifdef TD_TEST_HOOKS
    if (g_beforeStartHook) g_beforeStartHook();
#endif
    // What starts is the sealed copy just checked: whatever replaces or rewrites
    // patch.exe meanwhile is never run.
    if (plat::StartProcessFromCopy(checked, {dest}) < 0) {
        int error = (int)plat::GetLastError();
        plat::DeleteFile(dest.c_str());
        LogError(source, dest, error);
        return;
    }
    DebugLog("[SELFUPDATE] started %s", dest.c_str());
    ConfirmExit(0);
}
