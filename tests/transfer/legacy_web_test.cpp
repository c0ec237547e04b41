// The older web requests against the project's update server on 127.0.0.1.
#include "transfer/legacy_web.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/net.h"
#include "platform/paths.h"
#include "tests/support/ca_file.h"
#include "tests/support/temp_dir.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"

namespace {

using tdtest::HostExists;
using tdtest::ReadHostFile;
using tdtest::WriteHostFile;

constexpr uint64_t kLimit = 1u << 20;

class LegacyWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = dir.sub("content");
        tdtest::MakeHostDirs(content + "/Download_info");
        upd::SampleContent info;
        ASSERT_EQ(upd::WriteSampleContent(content, &info), 1);
        WriteHostFile(content + "/Download_info/PDA_LIST.txt", list);
        WriteHostFile(content + "/Download_info/lost.html", "<html><h1>404 Not Found</h1></html>");
        upd::ServerOptions options;
        options.contentDir = content;
        server = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server->Start(), 1) << server->error();
        tdtest::MakeHostDirs(dir.sub("local"));
        ASSERT_TRUE(plat::ToWindowsPath(dir.sub("local/PDA_LIST.txt"), &dest));
    }
    std::string Url(const std::string& path) const { return server->baseUrl() + path; }

    const std::string list = std::string(50000, 'p') + "\r\nend";
    tdtest::TempDir dir;
    std::string content, dest;
    std::unique_ptr<upd::UpdateServer> server;
};

TEST_F(LegacyWebTest, DownloadUrlToFileKeepsOnlyAWholeGoodAnswer) {
    ASSERT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), kLimit), 1);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);
    EXPECT_EQ(server->Requests(upd::Route::kContent).back().Header("User-Agent"), "MARBECK_DOWN");

    // Failures leave the file that was there as it was, and no part file.
    struct Case {
        const char* what;
        std::string url;
    };
    for (const Case& c : {Case{"unknown path", Url("/content/none.txt")},
                          Case{"not-found page with 200", Url("/content/Download_info/lost.html")},
                          Case{"not http", "file:///etc/passwd"}, Case{"ftp", "ftp://127.0.0.1/x"},
                          Case{"nobody listening", "http://127.0.0.1:1/x"}}) {
        EXPECT_EQ(DownloadUrlToFile(c.url.c_str(), dest.c_str(), kLimit), 0) << c.what;
        EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list) << c.what;
        EXPECT_FALSE(HostExists(dir.sub("local/PDA_LIST.txt.tmp"))) << c.what;
    }
    upd::RouteFaults faults;
    faults.status = 500;
    server->SetRouteFaults(upd::Route::kContent, faults);
    EXPECT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), kLimit), 0);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);
}

// The caller's size limit and the stall bound end an answer that would never end:
// an endless body stops at the limit, a silent server at the stall time. Either way
// the file that was there stays and no part file is left.
TEST_F(LegacyWebTest, DownloadUrlToFileStopsAtTheLimitAndAtAStall) {
    WriteHostFile(dir.sub("local/PDA_LIST.txt"), "kept");
    EXPECT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), list.size() - 1), 0);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), "kept");
    EXPECT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), 0), 0);
    ASSERT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), list.size()), 1);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);

    // A body without end (the server's endless download), well past the limit.
    upd::ServerOptions options;
    options.contentDir = content;
    options.checkToken = false;
    upd::UpdateServer endless(options);
    ASSERT_EQ(endless.Start(), 1) << endless.error();
    upd::DownloadFaults faults;
    faults.endless = true;
    endless.SetDownloadFaults(faults);
    const std::string url =
        endless.baseUrl() + "/update/v1/updates/101/map/files/downloads?path=/NAVI/VANTREL/DATA/KOR/roads.bin";
    EXPECT_EQ(DownloadUrlToFile(url.c_str(), dest.c_str(), kLimit), 0);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);
    EXPECT_FALSE(HostExists(dir.sub("local/PDA_LIST.txt.tmp")));

    // A server that answers nothing at all.
    plat::SetHttpTimeoutDefaults(10000, 1000);
    upd::RouteFaults silent;
    silent.stallMs = 600000;
    server->SetRouteFaults(upd::Route::kContent, silent);
    EXPECT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), kLimit), 0);
    plat::SetHttpTimeoutDefaults(0, 0);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);
    EXPECT_FALSE(HostExists(dir.sub("local/PDA_LIST.txt.tmp")));
}

// Hard links to another file planted at the file's name and where a temporary file of
// it might go: the answer is written into a new file, the other one keeps its bytes,
// and the link that is not at the name stays, as it is no file of the download's.
TEST_F(LegacyWebTest, DownloadUrlToFileWritesNoFileThroughAHardLink) {
    const std::string other = dir.sub("other.txt");
    WriteHostFile(other, "someone's file");
    for (const char* name : {"local/PDA_LIST.txt", "local/PDA_LIST.txt.part", "local/PDA_LIST.txt.tmp"})
        ASSERT_EQ(link(other.c_str(), dir.sub(name).c_str()), 0) << name;
    ASSERT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), kLimit), 1);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);
    EXPECT_EQ(ReadHostFile(other), "someone's file");
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt.tmp")), "someone's file");
}

TEST_F(LegacyWebTest, PostJsonRequestSendsTheBodyAsItIs) {
    const std::string body = "{\"uuid\":\"1-2-3-4\",\"version\":\"1203\"}";
    char* answer = PostJsonRequest(Url("/update/v1/server/session").c_str(), body.c_str());
    ASSERT_NE(answer, nullptr);
    EXPECT_NE(std::string(answer).find("x-access-token"), std::string::npos);
    delete[] answer;
    const auto sent = server->Requests(upd::Route::kSessionCreate);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, body);   // no terminating zero
    EXPECT_EQ(sent[0].Header("Content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent[0].Header("User-Agent"), "UPDATE_CLIENT");

    // Any other status, or no server: nothing.
    EXPECT_EQ(PostJsonRequest(Url("/update/v1/server/session").c_str(), "{}"), nullptr);
    EXPECT_EQ(PostJsonRequest("http://127.0.0.1:1/x", "{}"), nullptr);
}

// The usage report goes to its own host over HTTPS only, as a query of the fields.
class UsageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = dir.sub("content");
        tdtest::MakeHostDirs(content + "/98_log");
        upd::SampleContent info;
        ASSERT_EQ(upd::WriteSampleContent(content, &info), 1);
        ASSERT_EQ(upd::MakeTestCertificates(dir.path(), {"IP:127.0.0.1"}, &certs), 1);
        upd::ServerOptions options;
        options.contentDir = content;
        options.certFile = certs.serverCert;
        options.keyFile = certs.serverKey;
        server = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server->Start(), 1) << server->error();
        plat::SetHttpExtraCaFile(certs.caCert);
        std::memset(&g_fields, 0, sizeof g_fields);
        snprintf(g_fields.host, sizeof g_fields.host, "127.0.0.1:%d", server->port());
        strcpy(g_fields.user, "kim lee");
        g_fields.power = 21050;
        strcpy(g_fields.device, "VELMOR V22");
        strcpy(g_fields.size, "8GB");
        strcpy(g_fields.appVersion, "MARBECK 2.5.2 (2009.06.04)");
        strcpy(g_fields.mapVersion, "V4.0 & more");
        SetUsageLogSource([](USAGE_LOG_FIELDS* out) { *out = g_fields; });
    }
    void TearDown() override { SetUsageLogSource(nullptr); }
    void answer(const std::string& text) { WriteHostFile(content + "/98_log/user_log.asp", text); }

    static USAGE_LOG_FIELDS g_fields;
    tdtest::CaFileGuard caFile;
    tdtest::TempDir dir;
    std::string content;
    upd::TestCertFiles certs;
    std::unique_ptr<upd::UpdateServer> server;
};
USAGE_LOG_FIELDS UsageLogTest::g_fields;

TEST_F(UsageLogTest, TheQueryAndTheAnswers) {
    answer("1000");
    EXPECT_EQ(SendUsageLog(1), 1);
    auto sent = server->Requests(upd::Route::kContent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/98_log/user_log.asp");
    EXPECT_EQ(sent[0].target,
              "/98_log/user_log.asp?id=kim+lee&power=21050&device=VELMOR+V22&flag=0&size=8GB"
              "&ver_app=MARBECK+2%2e5%2e2+%282009%2e06%2e04%29&ver_map=V4%2e0+%26+more");
    EXPECT_EQ(SendUsageLog(0), 1);
    sent = server->Requests(upd::Route::kContent);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].target.find("&flag=1&"), std::string::npos);

    struct Case {
        const char* page;   // nullptr: no page, the server's 404 text
        int result;
    } cases[] = {{"1000\r\n", 0}, {"0", 0}, {"", -99}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page ? c.page : "(none)");
        if (c.page) answer(c.page);
        else std::remove((content + "/98_log/user_log.asp").c_str());
        EXPECT_EQ(SendUsageLog(1), c.result);
    }
}

TEST_F(UsageLogTest, NothingWithoutAHostAndMinusSevenWhenTheExchangeFails) {
    answer("1000");
    server->ClearRequests();
    g_fields.host[0] = 0;
    EXPECT_EQ(SendUsageLog(1), -99);
    SetUsageLogSource(nullptr);
    EXPECT_EQ(SendUsageLog(1), -99);
    EXPECT_TRUE(server->Requests().empty());

    // HTTPS only: a certificate nobody trusts, or no server at all, is a failed exchange.
    SetUsageLogSource([](USAGE_LOG_FIELDS* out) { *out = g_fields; });
    snprintf(g_fields.host, sizeof g_fields.host, "127.0.0.1:%d", server->port());
    plat::SetHttpExtraCaFile("");
    EXPECT_EQ(SendUsageLog(1), -7);
    EXPECT_TRUE(server->Requests().empty());
    strcpy(g_fields.host, "127.0.0.1:1");
    EXPECT_EQ(SendUsageLog(1), -7);
}

}  // namespace
