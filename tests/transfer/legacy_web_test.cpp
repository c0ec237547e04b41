// The older web requests against the project's update server on 127.0.0.1.
#include "transfer/legacy_web.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/net.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "tools/update-server/sample_content.h"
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
        EXPECT_FALSE(HostExists(dir.sub("local/PDA_LIST.txt.part"))) << c.what;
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
    EXPECT_FALSE(HostExists(dir.sub("local/PDA_LIST.txt.part")));

    // A server that answers nothing at all.
    plat::SetHttpTimeoutDefaults(10000, 1000);
    upd::RouteFaults silent;
    silent.stallMs = 600000;
    server->SetRouteFaults(upd::Route::kContent, silent);
    EXPECT_EQ(DownloadUrlToFile(Url("/content/Download_info/PDA_LIST.txt").c_str(), dest.c_str(), kLimit), 0);
    plat::SetHttpTimeoutDefaults(0, 0);
    EXPECT_EQ(ReadHostFile(dir.sub("local/PDA_LIST.txt")), list);
    EXPECT_FALSE(HostExists(dir.sub("local/PDA_LIST.txt.part")));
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

TEST_F(LegacyWebTest, UsageLogSendsNothing) {
    server->ClearRequests();
    EXPECT_EQ(SendUsageLog(1), -99);
    EXPECT_EQ(SendUsageLog(0), -99);
    EXPECT_TRUE(server->Requests().empty());
}

}  // namespace
