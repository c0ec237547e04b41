/*
 * Checks how the registry values of the updater become its application data, and what is written
 * back to the store. A test first points TOLLIVANE_REGISTRY at a folder of its own, where the
 * store is the JSON file HKCU.json, then runs LoadRegistrySettings or ToggleStagingMode and
 * compares the fields of the shared CAppData with the row's expectations. That object and the SSL
 * switch outlive a row, so the loops over stores reset the data before they load. Where a write
 * matters, the store is read back too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <regex>
#include <string>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "base/registry.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tests/support/app_folder.h"

namespace {

// As the hive of a row: useStore then makes neither folder nor file, so the load meets a store
// that does not exist.
const char* const kNoStore = nullptr;
// Recognised by its address, not its text: rows must name this constant, as an equal literal
// elsewhere need not compare equal.
const char* const kNew = "<new>";   // a fresh identifier, also in the store

class RegistrySettings : public AppFolder {
protected:
    // Points the store at a folder of its own, holding `hive` (when given).
    void useStore(const std::string& name, const char* hive, bool readOnly) {
        std::string folder = dir_.sub(name);
        setenv("TOLLIVANE_REGISTRY", folder.c_str(), 1);
        if (hive) {
            tdtest::MakeHostDirs(folder);
            tdtest::WriteHostFile(folder + "/HKCU.json", hive);
            // Made read-only after the text is in place, since the fixture has to write the file
            // first.
            if (readOnly) chmod((folder + "/HKCU.json").c_str(), 0444);
        }
    }
    std::string storedText(const char* name) {
        np_Vantrel::CRegistry reg;
        char buf[260] = "";
        if (!reg.Open(plat::kHkeyCurrentUser, kSettingsKey) || !reg.ReadString(name, buf, sizeof buf)) return "<none>";
        return buf;
    }
};

// `values` is the inside of a JSON object, already escaped by the caller. The four backslashes
// here are two in the JSON text and one in the key's name.
std::string Hive(const std::string& values) {
    return "{\"Software\\\\TollivaneDunmere\\\\Updater\\\\reserved\": {" + values + "}}";
}

// The whole text must be four decimal groups joined by hyphens, each from 0 to 32767. Groups have
// no fixed width, so "7-120-32767-0" passes and "1-2-3-32768" does not.
bool IsRandomId(const std::string& id) {
    std::smatch m;
    if (!std::regex_match(id, m, std::regex("(\\d+)-(\\d+)-(\\d+)-(\\d+)"))) return false;
    for (int i = 1; i <= 4; ++i) {
        if (std::stoi(m[i]) > 32767) return false;
    }
    return true;
}

// Each row pairs a store with the data expected after loading. In the first hive the dword 5
// becomes the flag 1, and "D:\Updates\" loses its closing backslash. SSL goes off for the text "0"
// or the dword 0, while "0 " and "00" leave it on. A mode longer than 20 characters is cut to 20,
// and a map flag stored as text counts as 0.
TEST_F(RegistrySettings, StoreContentsToApplicationData) {
    const std::string defaultFolder = home_ + "\\Download";
    struct Row {
        const char* hive;
        bool readOnly;
        const char* host;
        const char* uuid;   // kNew: made and stored
        const char* mode;
        bool ssl;
        std::string downloadPath;
        int map, sw;
    };
    const std::string longPath = "D:\\" + std::string(300, 'p');
    const std::string sHive[] = {
        Hive(R"("UPDATE_SERVER_URL": {"sz": "127.0.0.1:8080"}, "UUID": {"sz": "11-22-33-44"},
                "MODE": {"sz": "staging"}, "SSL": {"sz": "0"}, "DOWNLOAD_PATH": {"sz": "D:\\Updates\\"},
                "IS_DW_MAP": {"dword": 5}, "IS_DW_SW": {"dword": 0})"),
        Hive(R"("UUID": {"sz": "0000-0000-0000-0000"}, "SSL": {"sz": "0 "}, "DOWNLOAD_PATH": {"sz": "D:\\"})"),
        Hive(R"("UUID": {"sz": "0000-0000-0000-0000"}, "SSL": {"sz": "00"})"),
        Hive(R"("UUID": {"sz": ""}, "SSL": {"dword": 0}, "IS_DW_MAP": {"sz": "1"}, "MODE": {"binary": "7374"})"),
        Hive(R"("UPDATE_SERVER_URL": {"sz": "http://evil.example/x"}, "UUID": {"binary": ""},
                "MODE": {"sz": "STAGING-and-much-longer-than-twenty"})"),
        Hive(R"("UPDATE_SERVER_URL": {"sz": "user@host"}, "DOWNLOAD_PATH": {"sz": ")" + longPath + R"("})"),
        Hive(R"("UPDATE_SERVER_URL": {"sz": "[::1]:443"}, "DOWNLOAD_PATH": {"sz": ""})"),
        Hive(R"("UPDATE_SERVER_URL": {"sz": "host:99999"}, "SSL": {"sz": "1"})"),
        // An empty value of another type never hands the host on as the identifier.
        Hive(R"("UPDATE_SERVER_URL": {"sz": "srv:81"}, "UUID": {"binary": ""})"),
    };
    // The rows keep bare pointers into the strings of sHive, which therefore has to outlive them
    // unchanged.
    const Row rows[] = {
        // First run: defaults, and a new identifier in the store.
        {kNoStore, false, "", kNew, "", true, defaultFolder, 0, 0},
        {sHive[0].c_str(), false, "127.0.0.1:8080", "11-22-33-44", "staging", false, "D:\\Updates", 1, 0},
        {sHive[1].c_str(), false, "", kNew, "", true, "D:", 0, 0},
        // A placeholder in a read-only store stays.
        {sHive[2].c_str(), true, "", "0000-0000-0000-0000", "", true, defaultFolder, 0, 0},
        {sHive[3].c_str(), false, "", kNew, "", false, defaultFolder, 0, 0},
        {sHive[4].c_str(), false, "", kNew, "STAGING-and-much-lon", true, defaultFolder, 0, 0},
        {sHive[5].c_str(), false, "", kNew, "", true, defaultFolder, 0, 0},
        {sHive[6].c_str(), false, "[::1]:443", kNew, "", true, defaultFolder, 0, 0},
        {sHive[7].c_str(), false, "", kNew, "", true, defaultFolder, 0, 0},
        {sHive[8].c_str(), false, "srv:81", kNew, "", true, defaultFolder, 0, 0},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("row " + std::to_string(index));
        // A new folder for each row: an identifier stored by one row is not found by the next.
        useStore("reg" + std::to_string(index++), row.hive, row.readOnly);
        ResetAppDataForTesting();
        // The row with SSL "0" leaves the switch off, and the following row expects it on, so each
        // starts from on.
        SetSslEnabled(true);
        LoadRegistrySettings();
        CAppData* app = GetAppData();
        EXPECT_EQ(app->m_serverHost, row.host);
        if (row.uuid == kNew) {
            EXPECT_TRUE(IsRandomId(app->m_uuid)) << app->m_uuid;
            // The identifier cannot be known beforehand, so its form is checked and then that the
            // store holds the same one, ready for the next start.
            EXPECT_EQ(storedText("UUID"), app->m_uuid);
        } else {
            EXPECT_EQ(app->m_uuid, row.uuid);
        }
        EXPECT_STREQ(app->m_mode, row.mode);
        EXPECT_EQ(IsSslEnabled(), row.ssl);
        EXPECT_EQ(app->m_downloadPath, row.downloadPath);
        EXPECT_EQ(app->m_isDownloadMap, row.map);
        EXPECT_EQ(app->m_isDownloadSw, row.sw);
    }
}

TEST_F(RegistrySettings, DownloadHostIsCheckedLikeTheServerHost) {
    const struct {
        const char* value;
        const char* host;
    } rows[] = {
        {"127.0.0.1:8081", "127.0.0.1:8081"},
        {"files.example", "files.example"},
        {"http://files.example/x", ""},
        {"host:99999", ""},
        {"a b", ""},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string hive = Hive(std::string(R"("DOWNLOAD_SERVER_URL": {"sz": ")") + row.value + "\"}");
        useStore("dl" + std::to_string(index++), hive.c_str(), false);
        // Without the reset, the accepted "files.example" could still stand when the next row
        // expects a refused value to give an empty host.
        ResetAppDataForTesting();
        LoadRegistrySettings();
        EXPECT_EQ(GetAppData()->m_downloadServerHost, row.host);
        EXPECT_EQ(GetAppData()->m_serverHost, "") << "the update server stays unset";
    }
}

TEST_F(RegistrySettings, UsageLogHostIsCheckedLikeTheServerHosts) {
    const struct {
        const char* value;
        const char* host;
    } rows[] = {
        {"log.example:8443", "log.example:8443"},
        {"https://log.example", ""},
        {"log.example/98_log", ""},
        {"", ""},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string hive = Hive(std::string(R"("USAGE_LOG_SERVER_URL": {"sz": ")") + row.value + "\"}");
        useStore("log" + std::to_string(index++), hive.c_str(), false);
        ResetAppDataForTesting();
        LoadRegistrySettings();
        EXPECT_EQ(GetAppData()->m_usageLogHost, row.host);
        // The usage log's host must not spill into the web host, which has a value of its own in
        // the store.
        EXPECT_EQ(GetAppData()->m_webHost, "");
    }
}

TEST_F(RegistrySettings, WebHostIsCheckedLikeTheServerHosts) {
    const struct {
        const char* value;
        const char* host;
    } rows[] = {
        {"web.example:8443", "web.example:8443"},
        {"https://web.example/", ""},
        {"a b", ""},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string hive = Hive(std::string(R"("WEB_SERVER_URL": {"sz": ")") + row.value + "\"}");
        useStore("web" + std::to_string(index++), hive.c_str(), false);
        ResetAppDataForTesting();
        LoadRegistrySettings();
        EXPECT_EQ(GetAppData()->m_webHost, row.host);
    }
}

TEST_F(RegistrySettings, AKeptIdentifierIsNeverRewritten) {
    const std::string hive = Hive(R"("UUID": {"sz": "1-2-3-4"})");
    useStore("reg", hive.c_str(), false);
    LoadRegistrySettings();
    EXPECT_EQ(GetAppData()->m_uuid, "1-2-3-4");
    // Compares the file's whole text, so even writing the same identifier back in another JSON
    // layout would show.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("reg/HKCU.json")), hive);
}

TEST_F(RegistrySettings, ToggleStagingMode) {
    // No hive is given, so the first toggle has to create the store itself.
    useStore("reg", nullptr, false);
    CAppData* app = GetAppData();
    ToggleStagingMode();
    EXPECT_STREQ(app->m_mode, "staging");
    EXPECT_EQ(storedText("MODE"), "staging");
    ToggleStagingMode();
    EXPECT_STREQ(app->m_mode, "");
    EXPECT_EQ(storedText("MODE"), "");
    // A stored value in capitals counts as staging.
    snprintf(app->m_mode, sizeof app->m_mode, "STAGING");
    // The store holds an empty mode at this point and only the field says "STAGING". Ending at ""
    // shows that the toggle decides from the field, ignoring case.
    ToggleStagingMode();
    EXPECT_STREQ(app->m_mode, "");
}

// A store that cannot take the change leaves the mode as it was: the requests of the
// run carry what the next start reads.
TEST_F(RegistrySettings, ToggleStagingModeChangesOnlyWhatIsStored) {
    useStore("reg", nullptr, false);
    CAppData* app = GetAppData();
    ToggleStagingMode();
    ASSERT_STREQ(app->m_mode, "staging");
    // Fails one file operation on HKCU.json per pass with a disk-full error; other operations go
    // through. Every pass must end in staging, which is also where the next one starts.
    for (const char* op : {"open", "write", "rename"}) {
        SCOPED_TRACE(op);
        plat::SetFaultHookForTesting([op](const char* what, const std::string& host) -> DWORD {
            return strcmp(what, op) == 0 && host.find("HKCU.json") != std::string::npos ? (DWORD)plat::kErrDiskFull
                                                                                        : 0u;
        });
        ToggleStagingMode();
        // Removed before the checks, because storedText reads the same file and would meet the
        // fault as well.
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_STREQ(app->m_mode, "staging");
        EXPECT_EQ(storedText("MODE"), "staging");
    }
    // With the faults gone the same call succeeds, so the failed attempts left nothing behind that
    // blocks a later change.
    ToggleStagingMode();
    EXPECT_STREQ(app->m_mode, "");
}

// A host may carry a port from 1 to 65535, so "h:0" and "h:65536" both fail, as does a colon with
// nothing after it. An IPv6 address needs its closing bracket; a scheme, path, query, user part or
// white space is refused.
TEST_F(RegistrySettings, ServerHostRule) {
    struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"update.example", true}, {"update.example:8443", true}, {"127.0.0.1", true}, {"[::1]:80", true},
        {"", false}, {"http://h", false}, {"h/p", false}, {"u@h", false}, {"h h", false}, {"h\t", false},
        {"h:", false}, {"h:0", false}, {"h:65536", false}, {":80", false}, {"[::1", false}, {"h?x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidServerHost(c.text), c.ok) << c.text;
}

}  // namespace
