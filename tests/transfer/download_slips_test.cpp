// Answers and kept files that must not pass for a good download: a range answer that
// starts at another byte than the one asked for, and a kept file longer than its list
// entry when the list gives no CRC to catch it. Through the downloader's and the
// download thread's public calls against the test server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/event_recorder.h"
#include "tests/support/recording_transfer_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/download_list.h"
#include "transfer/download_thread.h"
#include "transfer/downloader.h"
#include "transfer/server_api.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

tdtest::EventRecorder& g_recorder = tdtest::EventRecorder::Get();

const char kModel[] = "CT01_M01";
const char kBigPath[] = "/DATA/big.bin";
constexpr size_t kBigSize = 300000;

// The sample update on the test server, a download root with the model folder, and
// the session both the downloader and the thread take.
class DownloadSlips : public ::testing::Test {
protected:
    void SetUp() override {
        content_ = dir_.sub("content");
        tdtest::MakeHostDirs(content_);
        tdtest::MakeHostDirs(dir_.sub("dl"));
        upd::SampleContent info;
        ASSERT_EQ(upd::WriteSampleContent(content_, &info), 1);
        big_ = upd::SampleBytes(kBigPath, kBigSize);
        tdtest::WriteHostFile(content_ + "/updates/101/map" + kBigPath, big_);
        upd::ServerOptions options;
        options.contentDir = content_;
        server_ = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server_->Start(), 1) << server_->error();
        server_->AddToken("T");

        ASSERT_TRUE(plat::ToWindowsPath(dir_.sub("dl"), &root_));
        ClearTransferSession(&session_);
        snprintf(session_.server.host, sizeof session_.server.host, "%s", server_->hostPort().c_str());
        snprintf(session_.downloadRoot, sizeof session_.downloadRoot, "%s", root_.c_str());
        snprintf(session_.modelFolder, sizeof session_.modelFolder, "%s", kModel);
        snprintf(session_.latest.firmware, sizeof session_.latest.firmware, "%s", "CT01.M01.1.0.0");
        snprintf(session_.latest.map, sizeof session_.latest.map, "%s", "22.1");
        snprintf(session_.updateId, sizeof session_.updateId, "%s", "101");
        snprintf(session_.accessToken, sizeof session_.accessToken, "%s", "T");
        session_.server.useTls = 0;
        session_.downloadList = &list_;
        SetWorkerSession(session_);
        folder_ = root_ + "\\" + kModel;

        RegisterDownloadThread();
        g_recorder.Reset();
        SetDownloadCallback(tdtest::EventRecorder::Record);
        SetTransferUi(&ui_);
    }
    void TearDown() override {
        StopAllThreads();
        SetTransferUi(nullptr);
        SetDownloadCallback(nullptr);
        server_->Stop();
    }

    std::string ModelHost(const std::string& rel) const { return dir_.sub(std::string("dl/") + kModel + rel); }
    std::vector<std::string> DownloadPaths() const {
        std::vector<std::string> out;
        for (const auto& r : server_->Requests(upd::Route::kDownload))
            for (const auto& q : r.query)
                if (q.first == "path") out.push_back(q.second);
        return out;
    }

    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
    tdtest::TempDir dir_;
    std::string content_, big_, root_, folder_;
    std::unique_ptr<upd::UpdateServer> server_;
    tdtest::RecordingTransferUi ui_;
    TRANSFER_SESSION session_;
    CDownloadFileList list_;
};

// The server's answer for byte 70 on is a range from another byte: no data for the
// file, which keeps the 70 bytes it had.
TEST_F(DownloadSlips, ARangeAnswerFromAnotherByteIsRefused) {
    const std::string host = dir_.sub("dl/big.bin");
    std::string dest;
    ASSERT_TRUE(plat::ToWindowsPath(host, &dest));
    UI_HTTP_Downloader downloader;
    downloader.SetSession(session_);
    const std::string url = std::string("update/v1/updates/101/map/files/downloads?path=") + kBigPath;
    for (const char* range : {"bytes 0-7/300000", "bytes 69-76/300000", "bytes 71-78/300000", "bytes 100-107/300000"}) {
        SCOPED_TRACE(range);
        tdtest::WriteHostFile(host, big_.substr(0, 70));
        upd::DownloadFaults f;
        f.contentRange = range;
        f.times = 1;
        server_->SetDownloadFaults(f);
        server_->ClearRequests();
        EXPECT_EQ(downloader.Download(url.c_str(), dest.c_str(), (DWORD)kBigSize, 0, 0, 1), 206);
        auto requests = server_->Requests(upd::Route::kDownload);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Header("Range"), "bytes=70-");
        EXPECT_EQ(tdtest::ReadHostFile(host), big_.substr(0, 70));
        DWORD crc = 0;
        EXPECT_EQ(downloader.WrittenCrc(&crc), 0);
    }
    // The same answer starting at the byte asked for is data.
    tdtest::WriteHostFile(host, big_.substr(0, 70));
    upd::DownloadFaults f;
    f.contentRange = "bytes 70-77/300000";
    f.times = 1;
    server_->SetDownloadFaults(f);
    downloader.Download(url.c_str(), dest.c_str(), (DWORD)kBigSize, 0, 0, 1);
    EXPECT_EQ(tdtest::ReadHostFile(host), big_.substr(0, 70) + std::string(8, 'R'));
}

// A file of the model folder longer than its list entry, with no CRC listed to tell
// it, is fetched again whole; with a CRC listed too.
TEST_F(DownloadSlips, AKeptFileLongerThanListedIsFetchedAgain) {
    const char kPath[] = "/DATA/poi.bin";
    const size_t kSize = 5000;   // as the sample lists it
    for (bool listedCrc : {false, true}) {
        SCOPED_TRACE(listedCrc ? "CRC listed" : "CRC 0");
        // Every other file complete; this one with its right bytes and more behind.
        for (const char* p : {"/NAVI/VANTREL/DATA/KOR/map_version.set", "/NAVI/VANTREL/DATA/KOR/roads.bin",
                              "/swupdate/app.bin", "/swupdate/empty.bin", kBigPath}) {
            const std::string src = content_ + "/updates/101/" + (p[1] == 's' ? "firmware" : "map") + p;
            if (!tdtest::HostExists(src)) continue;
            const std::string to = ModelHost(p);
            tdtest::MakeHostDirs(to.substr(0, to.rfind('/')));
            tdtest::WriteHostFile(to, tdtest::ReadHostFile(src));
        }
        const std::string kept = ModelHost(kPath);
        tdtest::MakeHostDirs(kept.substr(0, kept.rfind('/')));
        tdtest::WriteHostFile(kept, upd::SampleBytes(kPath, kSize) + "older bytes past the listed end");

        // The server's lists, with the entry's CRC taken out when none is listed.
        SVAPI_SERVER server;
        server.host = session_.server.host;
        server.ssl = false;
        Json::Value mapList;
        Json::Reader reader;
        ASSERT_TRUE(reader.parse(SvapiFileList(server, 1, "101", "T"), mapList));
        bool found = false;
        for (Json::Value& e : mapList["files"]) {
            if (e.isObject() && e["path"].asString() == kPath) {
                if (!listedCrc) e["crc"] = 0;
                found = true;
            }
        }
        ASSERT_TRUE(found) << Json::FastWriter().write(mapList);
        list_.SetSession(session_);
        ASSERT_EQ(list_.PrepareDownloadFolder(), 1);
        list_.BuildDownloadFileList(Json::FastWriter().write(mapList).c_str(), 1);
        list_.BuildDownloadFileList(SvapiFileList(server, 0, "101", "T").c_str(), 0);

        server_->ClearRequests();
        g_recorder.Clear();
        SetDownloadCallback(tdtest::EventRecorder::Record);
        ASSERT_EQ(StartDownloadThread(&list_.m_fileList, "", folder_.c_str(), &session_), 1);
        ASSERT_TRUE(tdtest::WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_DOWNLOAD); }, tdtest::kEventWaitMs, 2));

        EXPECT_EQ(tdtest::ReadHostFile(kept), upd::SampleBytes(kPath, kSize));
        // Only the long file is asked for (its resume past the server's end may come
        // first and be answered 416).
        const std::vector<std::string> paths = DownloadPaths();
        EXPECT_FALSE(paths.empty());
        for (const std::string& p : paths) EXPECT_EQ(p, kPath);
        std::vector<uint64_t> results;
        for (const auto& e : g_recorder.Events(DL_EVENT_FILE_RESULT))
            if (e.name.find("poi.bin") != std::string::npos) results.push_back(e.value);
        EXPECT_EQ(results, std::vector<uint64_t>{0});
        EXPECT_EQ(g_recorder.Codes(DL_EVENT_END).size(), 1u);
    }
}

}  // namespace
