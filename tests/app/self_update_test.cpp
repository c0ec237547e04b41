#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/shell/self_update.h"
#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "platform/signature.h"
#include "platform/ui/headless/headless_ui.h"
#include "transfer/transfer_control.h"
#include "tests/app/server_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/signing_key.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"

namespace {

using plat::ui::kIdNo;
using plat::ui::kIdYes;

// The started package writes its marker line; the shell creates the file before it
// writes the line, so wait for the whole line.
bool WaitForHostFile(const std::string& path) {
    return tdtest::WaitFor([&] { return tdtest::ReadHostFile(path) == "started\n"; }, tdtest::kEventWaitMs, 10);
}

class SelfUpdateTest : public AppWithServer {
protected:
    void SetUp() override {
        AppWithServer::SetUp();
        ResetDebugLogForTesting();   // the debug log of this test's program folder
        CAppData* app = GetAppData();
        app->m_programVersion = 6;
        app->m_majorVersion = 7;   // what the server announced
        key.writePublic(dir_.sub("update-signing.pem"));
        started = dir_.sub("started.txt");
        payload = "#!/bin/sh\necho started > '" + started + "'\n";
        app->m_selfUpdateUrl = server->baseUrl() + "/content/patch.exe";
    }
    void TearDown() override {
        ResetDebugLogForTesting();
        AppWithServer::TearDown();
    }
    void Serve(const std::string& bytes) { tdtest::WriteHostFile(content.sub("patch.exe"), bytes); }
    // Files the self-update left beside the program besides the package itself.
    int LeftoverParts() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            n += e.path().extension() == ".part";
        }
        return n;
    }
    // The bytes of those files.
    uintmax_t PartBytes() const {
        uintmax_t n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path(), ec)) {
            if (e.path().extension() == ".part") n += std::filesystem::file_size(e.path(), ec);
        }
        return n;
    }
    std::string DebugText() const {
        return tdtest::HostExists(dir_.sub("__DEBUG__.txt")) ? tdtest::ReadHostFile(dir_.sub("__DEBUG__.txt")) : "";
    }
    plat::ui::HeadlessUi ui;
    tdtest::SigningKey key;
    std::string started;
    std::string payload;
};

TEST_F(SelfUpdateTest, TheServersNumberDecidesWhetherToAsk) {
    struct Row {
        const char* name;
        const char* downloader;   // the manifest's "downloader"; null: none (the server says 404)
        int answer;
        int result;
        int majorVersion;
    } rows[] = {
        {"greater, yes", R"({"id": 3, "major_version": 7, "download_url": "{base}/content/patch.exe"})", kIdYes, 0, 7},
        {"greater, no", R"({"id": 3, "major_version": 7, "download_url": "{base}/content/patch.exe"})", kIdNo, -1, 7},
        {"equal", R"({"id": 3, "major_version": 6, "download_url": "x"})", 0, 1, 6},
        {"smaller", R"({"id": 3, "major_version": 5})", 0, 1, 5},
        {"absent", R"({"id": 3, "download_url": "x"})", 0, 1, 6},
        {"null", R"({"id": 3, "major_version": null})", 0, 1, 6},
        {"a string", R"({"id": 3, "major_version": "7"})", 0, 1, 6},
        {"negative", R"({"id": 3, "major_version": -1})", 0, 1, 6},
        {"not an integer", R"({"id": 3, "major_version": 7.5})", 0, 1, 6},
        {"too large", R"({"id": 3, "major_version": 4294967296})", 0, 1, 6},
        {"no answer", nullptr, 0, 1, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetQuitFlagForTesting();
        Json::Value manifest;
        ASSERT_TRUE(Json::Reader().parse(tdtest::ReadHostFile(content.sub("manifest.json")), manifest));
        manifest.removeMember("downloader");
        if (row.downloader) {
            ASSERT_TRUE(Json::Reader().parse(row.downloader, manifest["downloader"]));
        }
        tdtest::WriteHostFile(content.sub("manifest.json"), Json::StyledWriter().write(manifest));
        upd::ServerOptions options;
        options.contentDir = content.path();
        upd::UpdateServer rowServer(options);
        ASSERT_EQ(rowServer.Start(), 1) << rowServer.error();
        CAppData* app = GetAppData();
        app->m_serverHost = rowServer.hostPort();
        app->m_selfUpdateUrl.clear();
        app->m_updateId = 0;

        size_t asked = ui.AskedBoxes().size();
        if (row.answer) ui.PushMessageBoxAnswer(row.answer);
        EXPECT_EQ(CheckProgramUpdate(), row.result);
        EXPECT_EQ(app->m_majorVersion, row.majorVersion);
        EXPECT_EQ(app->m_updateId, row.downloader ? 3 : 0);
        ASSERT_EQ(ui.AskedBoxes().size(), asked + (row.answer ? 1 : 0));
        if (row.answer) {
            const auto& box = ui.AskedBoxes().back();
            EXPECT_EQ(box.text,
                      "퀼마시 프로그램이 변경되었습니다.\n정상적인 사용을 위하여 최신버전으로 변경하여야 "
                      "합니다.\n변경하시겠습니까?");
            EXPECT_EQ(box.caption, "프로그램 업데이트");
            EXPECT_EQ(box.owner, 0u);
            EXPECT_EQ(box.type, (unsigned)plat::ui::kMbYesNo);
            // The address keeps the server's port.
            EXPECT_EQ(app->m_selfUpdateUrl, rowServer.baseUrl() + "/content/patch.exe");
        }
        // A No leaves at once, without the exit question.
        EXPECT_EQ(IsQuitRequested() != 0, row.result == -1);
    }
}

TEST_F(SelfUpdateTest, AGoodPackageReplacesTheOldOneAndIsStarted) {
    tdtest::WriteHostFile(dir_.sub("patch.exe"), "an older package");
    Serve(key.package(payload, 7));
    SELFUPDATE();

    ASSERT_TRUE(WaitForHostFile(started)) << DebugText();
    EXPECT_EQ(tdtest::ReadHostFile(started), "started\n");
    // What was started is the payload alone, runnable by its owner only.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("patch.exe")), payload);
    struct stat st;
    ASSERT_EQ(stat(dir_.sub("patch.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(LeftoverParts(), 0);
    EXPECT_TRUE(IsQuitRequested());
    auto fetched = server->Requests(upd::Route::kContent);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].path, "/content/patch.exe");
}

// Packages signed with the key, for this program or another, older or newer, served
// where the server announces version 8 (the program is 6): only this program's
// package of exactly the announced version is taken. Whoever answers for the server
// can bring back no older signed build, nor one it did not announce.
TEST_F(SelfUpdateTest, OnlyThisProgramsPackageOfTheAnnouncedNewerVersionIsTaken) {
    upd::RouteFaults announce;
    announce.body = R"({"id": 3, "major_version": 8, "download_url": ")" + server->baseUrl() + R"(/content/patch.exe"})";
    server->SetRouteFaults(upd::Route::kDownloader, announce);
    struct Row {
        const char* name;
        uint32_t version;
        const char* program;
        int refusal;   // 0: started
    } rows[] = {
        {"an older build", 5, "TollivaneDunmere", kPackageNotNewer},
        {"the running build", 6, "TollivaneDunmere", kPackageNotNewer},
        {"newer, not the one announced", 7, "TollivaneDunmere", kPackageNotAnnounced},
        {"newer than the one announced", 9, "TollivaneDunmere", kPackageNotAnnounced},
        {"another program", 8, "TollivaneDunmere_TrayApp", kPackageOtherProgram},
        {"another program, same start", 8, "TollivaneDunmer", kPackageOtherProgram},
        {"the one announced", 8, "TollivaneDunmere", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetQuitFlagForTesting();
        std::remove(started.c_str());
        tdtest::WriteHostFile(dir_.sub("patch.exe"), "an older package");
        Serve(key.package(payload, row.version, row.program));
        ui.PushMessageBoxAnswer(kIdYes);
        ASSERT_EQ(CheckProgramUpdate(), 0);
        ASSERT_EQ(GetAppData()->m_majorVersion, 8);
        std::string logBefore = DebugText();
        SELFUPDATE();
        if (row.refusal == 0) {
            ASSERT_TRUE(WaitForHostFile(started)) << DebugText();
            EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("patch.exe")), payload);
            EXPECT_TRUE(IsQuitRequested());
            continue;
        }
        EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("patch.exe")), "an older package");
        EXPECT_EQ(LeftoverParts(), 0);
        EXPECT_FALSE(IsQuitRequested());
        std::string log = DebugText().substr(logBefore.size());
        size_t err = log.find("[SELFUPDATE][ERR]");
        ASSERT_NE(err, std::string::npos) << log;
        EXPECT_NE(log.find("[" + std::to_string(row.refusal) + "]", err), std::string::npos) << log;
        EXPECT_FALSE(tdtest::HostExists(started));
    }
}

#ifdef TD_TEST_HOOKS
// Another process of the user replaces patch.exe between the check and the start
// (here a second thread, at exactly that moment): the checked bytes run, never its.
std::string g_swapPath, g_swapEvil;
void SwapPackage() {
    std::thread([] {
        std::string tmp = g_swapPath + ".swap";
        tdtest::WriteHostFile(tmp, g_swapEvil);
        chmod(tmp.c_str(), 0700);
        rename(tmp.c_str(), g_swapPath.c_str());
    }).join();
}

TEST_F(SelfUpdateTest, ThePackageSwappedAfterTheCheckIsNeverStarted) {
    const std::string evilMark = dir_.sub("evil.txt");
    g_swapPath = dir_.sub("patch.exe");
    g_swapEvil = "#!/bin/sh\necho evil > '" + evilMark + "'\n";
    Serve(key.package(payload, 7));
    SetSelfUpdateBeforeStartHookForTesting(SwapPackage);
    SELFUPDATE();
    SetSelfUpdateBeforeStartHookForTesting(nullptr);
    ASSERT_TRUE(WaitForHostFile(started)) << DebugText();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(tdtest::HostExists(evilMark));
    EXPECT_EQ(tdtest::ReadHostFile(g_swapPath), g_swapEvil);   // the swap did happen
}

// Another process of the user rewrites patch.exe in place (the same file, other
// bytes) between the check and the start: the checked bytes run, never the new ones.
void RewritePackageInPlace() {
    std::thread([] {
        FILE* f = fopen(g_swapPath.c_str(), "r+");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(g_swapEvil.data(), 1, g_swapEvil.size(), f), g_swapEvil.size());
        fclose(f);
    }).join();
}

TEST_F(SelfUpdateTest, ThePackageRewrittenInPlaceAfterTheCheckIsNeverStarted) {
    const std::string evilMark = dir_.sub("evil.txt");
    g_swapPath = dir_.sub("patch.exe");
    g_swapEvil = "#!/bin/sh\necho evil > '" + evilMark + "'\n";
    g_swapEvil.resize(payload.size(), '#');
    Serve(key.package(payload, 7));
    SetSelfUpdateBeforeStartHookForTesting(RewritePackageInPlace);
    SELFUPDATE();
    SetSelfUpdateBeforeStartHookForTesting(nullptr);
    ASSERT_TRUE(WaitForHostFile(started)) << DebugText();
    EXPECT_FALSE(tdtest::HostExists(evilMark));
    EXPECT_EQ(tdtest::ReadHostFile(g_swapPath), g_swapEvil);   // the rewrite did happen
}
#endif

#ifdef TD_TEST_HOOKS
// The server names no size for the package: a body without end stops at the
// package's byte bound, a body that would take for ever at its time bound (both set
// small here), and an answer that declares more than the byte bound (the program's
// own here) is refused before a byte of its body is written. Nothing is left beside
// the program and nothing starts.
TEST_F(SelfUpdateTest, AnEndlessOrEverlastingPackageIsGivenUpAndRemoved) {
    // No earlier quit or stop may end the download before its bounds do.
    ResetQuitFlagForTesting();
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    upd::ServerOptions options;
    options.contentDir = content.path();
    options.checkToken = false;
    upd::UpdateServer faulty(options);
    ASSERT_EQ(faulty.Start(), 1) << faulty.error();
    // A good package, padded so that a trickle of it outlasts any wait here.
    tdtest::WriteHostFile(content.sub("updates/101/map/patch.exe"),
                          key.package(payload + "#" + std::string(8000, 'p') + "\n", 7));
    GetAppData()->m_selfUpdateUrl = faulty.baseUrl() + "/update/v1/updates/101/map/files/downloads?path=/patch.exe";

    struct Row {
        const char* name;
        upd::DownloadFaults faults;
        uint64_t bytes;
        long ms;
        bool noBodyWritten = false;
    } rows[3];
    rows[0].name = "endless";
    rows[0].faults.endless = true;
    rows[0].bytes = 4u << 20;
    rows[0].ms = 0;
    rows[1].name = "four bytes a second";
    rows[1].faults.trickleBytes = 4;
    rows[1].faults.trickleDelayMs = 1000;
    rows[1].bytes = 0;
    rows[1].ms = 1500;
    rows[2].name = "declares 3000 MB";
    rows[2].faults.declaredLength = 3000ll << 20;
    rows[2].bytes = 0;
    rows[2].ms = 0;
    rows[2].noBodyWritten = true;
    SetDownloadCallback(tdtest::EventRecorder::Record);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        faulty.SetDownloadFaults(row.faults);
        faulty.ClearRequests();
        SetSelfUpdateBoundsForTesting(row.bytes, row.ms);
        tdtest::EventRecorder::Get().Clear();
        std::atomic<bool> done{false};
        std::thread run([&] {
            SELFUPDATE();
            done = true;
        });
        // Far longer than either bound, or far more bytes: past that the download is
        // stopped from here.
        tdtest::WaitFor([&] { return done || PartBytes() >= (64u << 20); }, tdtest::kEventWaitMs, 20);
        const bool ended = done;
        if (!ended) SetDownloadState(DOWNLOAD_STATE_STOP_REQUEST);
        run.join();
        SetSelfUpdateBoundsForTesting(0, 0);
        SetDownloadState(DOWNLOAD_STATE_IDLE);
        ASSERT_TRUE(ended) << "the download never ended by itself";
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("patch.exe")));
        EXPECT_EQ(LeftoverParts(), 0);
        EXPECT_FALSE(IsQuitRequested());
        EXPECT_EQ(faulty.Requests(upd::Route::kDownload).size(), 1u);
        if (row.noBodyWritten) {
            EXPECT_TRUE(tdtest::EventRecorder::Get().Events(DL_EVENT_FILE_TOTAL).empty());
        }
    }
    SetDownloadCallback(nullptr);
    EXPECT_FALSE(tdtest::HostExists(started));
}
#endif

// The package from another host is fetched without the access token; from the update
// server itself with it. An https:// address is never fetched as http://.
TEST_F(SelfUpdateTest, TheTokenStaysWithTheUpdateServerAndHttpsStaysHttps) {
    GetAppData()->m_accessToken = "secret-token";
    tdtest::TempDir otherContent;
    std::string why;
    upd::SampleContent otherSample;
    auto other = upd::StartSampleServer(otherContent.path(), &otherSample, upd::ServerOptions(), &why);
    ASSERT_NE(other, nullptr) << why;
    tdtest::WriteHostFile(otherContent.sub("patch.exe"), key.package(payload, 7));
    GetAppData()->m_selfUpdateUrl = other->baseUrl() + "/content/patch.exe";
    SELFUPDATE();
    ASSERT_TRUE(WaitForHostFile(started)) << DebugText();
    auto fetched = other->Requests(upd::Route::kContent);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].HeaderCount("x-access-token"), 0);

    std::remove(started.c_str());
    ResetQuitFlagForTesting();
    Serve(key.package(payload, 7));
    GetAppData()->m_selfUpdateUrl = server->baseUrl() + "/content/patch.exe";
    SELFUPDATE();
    ASSERT_TRUE(WaitForHostFile(started)) << DebugText();
    ASSERT_EQ(server->Requests(upd::Route::kContent).size(), 1u);
    EXPECT_EQ(server->Requests(upd::Route::kContent)[0].Header("x-access-token"), "secret-token");

    // SSL is off, the address says https: the plain server is never asked in plain.
    std::remove(started.c_str());
    ResetQuitFlagForTesting();
    server->ClearRequests();
    GetAppData()->m_selfUpdateUrl = "https://" + server->hostPort() + "/content/patch.exe";
    SELFUPDATE();
    EXPECT_TRUE(server->Requests(upd::Route::kContent).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(tdtest::HostExists(started));
    GetAppData()->m_accessToken.clear();
}

// A program folder that others may write to: nothing is fetched and nothing starts.
TEST_F(SelfUpdateTest, AProgramFolderWritableByOthersIsRefused) {
    Serve(key.package(payload, 7));
    for (mode_t mode : {0777, 0775, 0757}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(dir_.path().c_str(), mode), 0);
        SELFUPDATE();
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("patch.exe")));
        EXPECT_TRUE(server->Requests(upd::Route::kContent).empty());
        EXPECT_FALSE(IsQuitRequested());
        EXPECT_NE(DebugText().find("the program folder is writable by others"), std::string::npos);
    }
    ASSERT_EQ(chmod(dir_.path().c_str(), 0700), 0);
    SELFUPDATE();
    EXPECT_TRUE(WaitForHostFile(started)) << DebugText();
}

TEST_F(SelfUpdateTest, ARefusedPackageIsDeletedAndNothingStarts) {
    tdtest::SigningKey other;
    std::string good = key.package(payload, 7);
    std::string flipped = good;
    flipped[5] ^= 1;
    std::string badSignature = good;
    badSignature[good.size() - 3] ^= 1;
    struct Row {
        const char* name;
        std::string served;
        bool withKey;
        int refusal;   // the check's result, as logged
    } rows[] = {
        {"one flipped payload byte", flipped, true, plat::kSignatureBad},
        {"one flipped signature byte", badSignature, true, plat::kSignatureBad},
        {"no trailer", payload, true, plat::kSignatureNoTrailer},
        // The earlier form, its signature over the payload alone, is taken no more.
        {"the earlier form", payload + key.sign(payload) + std::string("TDSIGv1\0", 8), true,
         plat::kSignatureNoTrailer},
        {"signed with another key", other.package(payload, 7), true, plat::kSignatureBad},
        {"no key file", good, false, plat::kSignatureNoKey},
        {"truncated", good.substr(0, good.size() - 9), true, plat::kSignatureNoTrailer},
        {"shorter than a trailer", "#!/bin/sh\n", true, plat::kSignatureNoTrailer},
        {"empty", "", true, plat::kSignatureNoTrailer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tdtest::WriteHostFile(dir_.sub("patch.exe"), "an older package");
        if (row.withKey) {
            key.writePublic(dir_.sub("update-signing.pem"));
        } else {
            std::filesystem::remove(dir_.sub("update-signing.pem"));
        }
        Serve(row.served);
        std::string logBefore = DebugText();
        SELFUPDATE();
        EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("patch.exe")), "an older package");
        EXPECT_EQ(LeftoverParts(), 0);
        EXPECT_FALSE(IsQuitRequested());
        std::string log = DebugText().substr(logBefore.size());
        size_t err = log.find("[SELFUPDATE][ERR]");
        ASSERT_NE(err, std::string::npos);
        EXPECT_NE(log.find("[" + std::to_string(row.refusal) + "]", err), std::string::npos) << log;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(tdtest::HostExists(started));
}

TEST_F(SelfUpdateTest, AFailedDownloadStartsNothing) {
    const std::string rows[] = {
        server->baseUrl() + "/content/missing.exe",   // the 404 page
        "http://127.0.0.1:1/patch.exe",               // nobody listens
        "http://bad host/patch.exe",                  // not a host
        "",
    };
    Serve(key.package(payload, 7));
    for (const std::string& url : rows) {
        SCOPED_TRACE(url);
        GetAppData()->m_selfUpdateUrl = url;
        std::string logBefore = DebugText();
        SELFUPDATE();
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("patch.exe")));
        EXPECT_EQ(LeftoverParts(), 0);
        EXPECT_FALSE(IsQuitRequested());
        EXPECT_NE(DebugText().find("[SELFUPDATE][ERR]", logBefore.size()), std::string::npos);
    }
    EXPECT_FALSE(tdtest::HostExists(started));
}

TEST_F(SelfUpdateTest, TheTestMarkerCountsOnlyInATestBuild) {
    tdtest::WriteHostFile(dir_.sub("@patch_test.txt"), server->hostPort() + "\n");
    Serve(key.package(payload, 7));
#ifdef TD_TEST_HOOKS
    // Plain http from the marker's host, whatever the address and the SSL setting say.
    SetSslEnabled(true);
    GetAppData()->m_selfUpdateUrl = "https://elsewhere.invalid/patch.exe";
    SELFUPDATE();
    EXPECT_FALSE(IsSslEnabled());
    auto asked = server->Requests(upd::Route::kUnknown);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, "/test_update/patch.exe");
    EXPECT_TRUE(server->Requests(upd::Route::kContent).empty());
    EXPECT_FALSE(tdtest::HostExists(dir_.sub("patch.exe")));   // the test host has no package
#else
    SELFUPDATE();
    EXPECT_EQ(server->Requests(upd::Route::kContent).size(), 1u);
    EXPECT_TRUE(server->Requests(upd::Route::kUnknown).empty());
    EXPECT_TRUE(WaitForHostFile(started));
#endif
}

TEST(SelfUpdateUrlTest, HostWithItsPortAndThePath) {
    struct Row {
        const char* url;
        bool ok;
        const char* host;
        const char* path;
    } rows[] = {
        {"http://127.0.0.1:8080/content/patch.exe", true, "127.0.0.1:8080", "content/patch.exe"},
        {"HTTPS://update.example/a/b.exe?v=2", true, "update.example", "a/b.exe?v=2"},
        {"update.example:8443/patch.exe", true, "update.example:8443", "patch.exe"},
        {"http://[::1]:81/p", true, "[::1]:81", "p"},
        {"http://update.example", true, "update.example", ""},
        {"http://user@evil.example/p", false, "", ""},
        {"http://update.example:99999/p", false, "", ""},
        {"http:///patch.exe", false, "", ""},
        {"", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        std::string host = "unchanged", path = "unchanged";
        EXPECT_EQ(SplitDownloadUrl(row.url, &host, &path), row.ok);
        if (row.ok) {
            EXPECT_EQ(host, row.host);
            EXPECT_EQ(path, row.path);
        }
    }
}

}  // namespace
