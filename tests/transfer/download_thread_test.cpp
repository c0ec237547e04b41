#include "transfer/download_thread.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "tests/support/event_recorder.h"
#include "tests/support/recording_transfer_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/crc_cache.h"
#include "transfer/download_list.h"
#include "transfer/legacy_context.h"
#include "transfer/server_api.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t Crc(const std::string& bytes) {
    return (uint32_t)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

using Event = tdtest::TransferEvent;
tdtest::EventRecorder& g_recorder = tdtest::EventRecorder::Get();

std::mutex g_mutex;
std::vector<std::string> g_debugger;

void Debugger(const char* line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_debugger.emplace_back(line);
}

using Box = tdtest::UiBox;

using RecordingUi = tdtest::RecordingTransferUi;

const char kModel[] = "CT01_M01";
const char kFirmware[] = "CT01.M01.1.0.0";

// The sample update as the server lists it, in list order (map first, by path).
struct Listed {
    const char* path;
    size_t size;
    int isMap;
};
const Listed kSample[] = {
    {"/DATA/poi.bin", 5000, 1},
    {"/NAVI/VANTREL/DATA/KOR/map_version.set", 40, 1},
    {"/NAVI/VANTREL/DATA/KOR/roads.bin", 70000, 1},
    {"/swupdate/app.bin", 30000, 0},
    {"/swupdate/empty.bin", 0, 0},
};

class DownloadThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        content_ = dir_.sub("content");
        tdtest::MakeHostDirs(content_);
        tdtest::MakeHostDirs(dir_.sub("dl"));
        upd::SampleContent info;
        ASSERT_EQ(upd::WriteSampleContent(content_, &info), 1);

        ASSERT_TRUE(plat::ToWindowsPath(dir_.sub("dl"), &root_));
        ClearTransferSession(&session_);
        snprintf(session_.downloadRoot, sizeof session_.downloadRoot, "%s", root_.c_str());
        snprintf(session_.modelFolder, sizeof session_.modelFolder, "%s", kModel);
        snprintf(session_.latest.firmware, sizeof session_.latest.firmware, "%s", kFirmware);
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
        SetDebugOutputForTesting(Debugger);
    }
    void TearDown() override {
        StopAllThreads();
        SetTransferUi(nullptr);
        SetDownloadCallback(nullptr);
        SetDebugOutputForTesting(nullptr);
        g_recorder.OnEvent(nullptr);
        // What a case leaves of the run's state is not the next case's.
        SetDownloadState(DOWNLOAD_STATE_IDLE);
        SetDownloadPaused(0);
        ResetQuitFlagForTesting();
        if (server_) server_->Stop();
    }

    // The server on the content folder as it stands (the manifest is read at start).
    void StartServer() {
        upd::ServerOptions options;
        options.contentDir = content_;
        server_ = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server_->Start(), 1) << server_->error();
        server_->AddToken("T");
        snprintf(session_.server.host, sizeof session_.server.host, "%s", server_->hostPort().c_str());
        SetWorkerSession(session_);
    }
    // The server sends each body `bytes` at a time, 5 ms apart: a file is still arriving
    // when the test acts.
    void StartSlowServer(int bytes) {
        StartServer();
        upd::DownloadFaults slow;
        slow.trickleBytes = bytes;
        slow.trickleDelayMs = 5;
        server_->SetDownloadFaults(slow);
    }
    // Extra list entries for the map list of the update.
    void AddMapExtra(const Json::Value& entries) {
        Json::Value manifest;
        Json::Reader reader;
        ASSERT_TRUE(reader.parse(tdtest::ReadHostFile(content_ + "/manifest.json"), manifest));
        manifest["updates"]["101"]["map_extra"] = entries;
        tdtest::WriteHostFile(content_ + "/manifest.json", Json::StyledWriter().write(manifest));
    }
    void AddContentFile(const std::string& path, size_t size) {
        std::string host = content_ + "/updates/101/map" + path;
        tdtest::MakeHostDirs(host.substr(0, host.rfind('/')));
        tdtest::WriteHostFile(host, upd::SampleBytes(path, size));
    }

    // The list a run of the vehicle screen builds: both answers of the server.
    CDownloadFileList& BuildList() {
        CDownloadFileList& list = list_;
        list.SetSession(session_);
        EXPECT_EQ(list.PrepareDownloadFolder(), 1);
        SVAPI_SERVER server;
        server.host = session_.server.host;
        server.ssl = false;
        list.BuildDownloadFileList(SvapiFileList(server, 1, "101", "T").c_str(), 1);
        list.BuildDownloadFileList(SvapiFileList(server, 0, "101", "T").c_str(), 0);
        return list;
    }
    // The thread in a process of its own, killed as by a power cut once `path` holds
    // `bytes`: what a kill leaves behind. `inChild` runs first in the child.
    void RunKilledOnceFileHolds(CDownloadFileList& list, const std::string& path, size_t bytes,
                                const std::function<void()>& inChild = {}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (inChild) inChild();
            SetTransferUi(nullptr);
            SetDownloadCallback(nullptr);
            SetDebugOutputForTesting(nullptr);
            THREAD_PARAM param;
            memset(&param, 0, sizeof param);
            param.list = &list.m_fileList;
            snprintf(param.targetRoot, sizeof param.targetRoot, "%s", folder_.c_str());
            downloadfiles(&param);
            _exit(0);
        }
        // Bounded for a thread that never gets there.
        tdtest::WaitFor([&] { return tdtest::HostExists(path) && tdtest::ReadHostFile(path).size() >= bytes; },
                        tdtest::kEventWaitMs, 2);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    // A run that the user pauses once `path` holds `bytes` (bounded), to its end.
    void PauseOnceHolds(CDownloadFileList& list, const std::string& path, size_t bytes) {
        ClearEvents();
        ASSERT_EQ(StartDownloadThread(&list.m_fileList, "", folder_.c_str(), &session_), 1);
        EXPECT_TRUE(tdtest::WaitFor(
            [&] { return tdtest::HostExists(path) && tdtest::ReadHostFile(path).size() >= bytes; },
            tdtest::kEventWaitMs, 2))
            << path << " never held " << bytes << " bytes";
        UI_PauseDownload();
        ASSERT_TRUE(WaitEnded());
    }
    // One run of the thread through the worker control, to its end.
    void Run(CItemPtrArray* list) {
        ClearEvents();
        SetDownloadCallback(tdtest::EventRecorder::Record);
        ASSERT_EQ(StartDownloadThread(list, "", folder_.c_str(), &session_), 1);
        ASSERT_TRUE(WaitEnded());
    }
    bool WaitEnded() {
        return tdtest::WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_DOWNLOAD); }, tdtest::kEventWaitMs, 2);
    }

    std::string Host(const std::string& rel) const { return dir_.sub(std::string("dl/") + kModel + rel); }
    std::string Dest(const std::string& rel) const {
        std::string d = folder_ + rel;
        for (char& c : d)
            if (c == '/') c = '\\';
        return d;
    }
    bool VersionFilesWritten() const {
        std::string base = dir_.sub(std::string("dl/") + kModel + "/swversion/");
        return tdtest::HostExists(base + "swversion.info") && tdtest::ReadHostFile(base + "swversion.info") == kFirmware &&
               tdtest::HostExists(base + "sdversion.info");
    }
    void PutVersionFiles() {
        std::string base = dir_.sub(std::string("dl/") + kModel + "/swversion/");
        tdtest::MakeHostDirs(base);
        tdtest::WriteHostFile(base + "swversion.info", "old");
        tdtest::WriteHostFile(base + "sdversion.info", "old");
    }
    // Every sample file is in the model folder with its bytes.
    void ExpectAllFilesRight() {
        for (const Listed& f : kSample) {
            SCOPED_TRACE(f.path);
            ASSERT_TRUE(tdtest::HostExists(Host(f.path)));
            EXPECT_EQ(tdtest::ReadHostFile(Host(f.path)), upd::SampleBytes(f.path, f.size));
        }
    }

    std::vector<Event> Events() { return g_recorder.Events(); }
    // The codes of the run, without the downloader's block events (40 and 41 with a
    // block, 81) unless asked for.
    std::vector<int> Codes(bool blocks = false) {
        std::vector<int> out;
        for (const Event& e : Events()) {
            bool block = e.code == DL_EVENT_FILE_TOTAL || e.code == DL_EVENT_RESUME_OFFSET ||
                         (e.code == DL_EVENT_BYTES && e.name.empty());
            if (blocks || !block) out.push_back(e.code);
        }
        return out;
    }
    // The value of event 90 for each dest, in order.
    std::vector<std::pair<std::string, uint64_t>> Results() {
        std::vector<std::pair<std::string, uint64_t>> out;
        for (const Event& e : Events())
            if (e.code == DL_EVENT_FILE_RESULT) out.emplace_back(e.name, e.value);
        return out;
    }
    void ClearEvents() {
        g_recorder.Clear();
        std::lock_guard<std::mutex> lock(g_mutex);
        g_debugger.clear();
    }
    bool DebuggerSaw(const std::string& line) {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const std::string& l : g_debugger)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> DownloadPaths() {
        std::vector<std::string> out;
        for (const auto& r : server_->Requests(upd::Route::kDownload))
            for (const auto& q : r.query)
                if (q.first == "path") out.push_back(q.second);
        return out;
    }

    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
    tdtest::TempDir dir_;
    std::string content_, root_, folder_;
    std::unique_ptr<upd::UpdateServer> server_;
    RecordingUi ui_;
    TRANSFER_SESSION session_;
    CDownloadFileList list_;
};

TEST_F(DownloadThreadTest, FreshDownloadFillsTheModelFolder) {
    StartServer();
    PutVersionFiles();
    CDownloadFileList& list = BuildList();
    ASSERT_EQ(list.GetDownloadCount(), 5);
    Run(&list.m_fileList);

    ExpectAllFilesRight();
    EXPECT_TRUE(VersionFilesWritten());
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    EXPECT_FALSE(IsDownloadPaused());
    EXPECT_TRUE(ui_.Boxes().empty());
    EXPECT_TRUE(DebuggerSaw("___LOG_DOWN_START_\n"));
    EXPECT_TRUE(DebuggerSaw("___LOG_DOWN_END_\n"));

    // One request per file, in list order, each from byte 0 with the token.
    std::vector<std::string> expected;
    for (const Listed& f : kSample) expected.push_back(f.path);
    EXPECT_EQ(DownloadPaths(), expected);
    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].path, "/update/v1/updates/101/map/files/downloads");
    EXPECT_EQ(requests[3].path, "/update/v1/updates/101/firmware/files/downloads");
    for (const auto& r : requests) {
        EXPECT_EQ(r.Header("Range"), "bytes=0-");
        EXPECT_EQ(r.Header("x-access-token"), "T");
    }

    // Per file: 30 (size), 90 (0); the run: 10 first, 20 last.
    std::vector<int> codes = Codes();
    std::vector<int> golden = {DL_EVENT_START};
    for (int i = 0; i < 5; ++i) {
        golden.push_back(DL_EVENT_FILE_SIZE);
        golden.push_back(DL_EVENT_FILE_RESULT);
    }
    golden.push_back(DL_EVENT_END);
    EXPECT_EQ(codes, golden);
    auto results = Results();
    ASSERT_EQ(results.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i].first, Dest(kSample[i].path));
        EXPECT_EQ(results[i].second, 0u);
    }

    // Times from the list, CRCs in the entries, in the cache and in its file.
    const std::string cacheText = tdtest::ReadHostFile(dir_.sub(std::string("dl/") + kModel + "_crc.dat"));
    for (int i = 0; i < list.GetCount(); ++i) {
        const FILE_LIST_ITEM* e = list.GetItem(i);
        SCOPED_TRACE(e->localPath);
        const uint32_t crc = Crc(upd::SampleBytes(e->path, e->size));
        EXPECT_EQ(e->localCrc, crc);
        DWORD cached = 0;
        ASSERT_TRUE(GetCrcCache().FindFileCrc(Dest(e->localPath).c_str(), &cached, e->isMap));
        EXPECT_EQ(cached, crc);
        std::string line = Dest(e->localPath).substr(folder_.size()) + "|" + std::to_string(crc) + "\n";
        EXPECT_NE(cacheText.find(line), std::string::npos) << line;

        struct stat st;
        ASSERT_EQ(stat(Host(e->localPath).c_str(), &st), 0);
        uint64_t ft = ((uint64_t)e->writeTime.dwHighDateTime << 32) | e->writeTime.dwLowDateTime;
        ASSERT_NE(ft, 0u);
        EXPECT_EQ((int64_t)st.st_mtime, (int64_t)(ft / 10000000ull) - 11644473600LL);
        struct stat src;
        ASSERT_EQ(stat((content_ + "/updates/101/" + (e->isMap ? "map" : "firmware") + e->path).c_str(), &src), 0);
        EXPECT_EQ(st.st_mtime, src.st_mtime);
    }
}

TEST_F(DownloadThreadTest, SecondRunDownloadsNothing) {
    StartServer();
    Run(&BuildList().m_fileList);
    ASSERT_TRUE(VersionFilesWritten());
    server_->ClearRequests();

    // A new list (the next start of the program): everything passes.
    CDownloadFileList& list = BuildList();
    EXPECT_EQ(list.GetDownloadCount(), 0);
    Run(&list.m_fileList);
    EXPECT_EQ(Codes(), (std::vector<int>{DL_EVENT_START, DL_EVENT_END}));
    EXPECT_TRUE(server_->Requests(upd::Route::kDownload).empty());
    EXPECT_TRUE(VersionFilesWritten());
    ExpectAllFilesRight();
}

// A resume on the same list after every file was completed: 30, 40, 90 per file.
TEST_F(DownloadThreadTest, FilesCompletedByAnEarlierRunAreNotFetchedAgain) {
    StartServer();
    CDownloadFileList& list = BuildList();
    Run(&list.m_fileList);
    server_->ClearRequests();
    Run(&list.m_fileList);
    EXPECT_TRUE(server_->Requests(upd::Route::kDownload).empty());
    std::vector<int> golden = {DL_EVENT_START};
    for (int i = 0; i < 5; ++i) {
        golden.push_back(DL_EVENT_FILE_SIZE);
        golden.push_back(DL_EVENT_BYTES);
        golden.push_back(DL_EVENT_FILE_RESULT);
    }
    golden.push_back(DL_EVENT_END);
    EXPECT_EQ(Codes(true), golden);
    auto events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].value, 5000u);   // 30: the listed size
    EXPECT_EQ(events[2].value, 5000u);   // 40: the bytes on disk
    EXPECT_TRUE(VersionFilesWritten());
}

// A file that fails its check is reported, the run goes on, and the folder is not
// marked complete; the next run fetches that file again and completes it.
TEST_F(DownloadThreadTest, WrongBytesAndShortFileFailTheirChecks) {
    struct Case {
        const char* name;
        bool wrongBytes;
        long long lengthDelta;
        uint64_t result;
    } cases[] = {
        {"wrong bytes", true, 0, TRANSFER_CRC_DIFFERS},
        {"short body", false, -100, TRANSFER_SIZE_DIFFERS},
    };
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean model folder for each case.
        std::filesystem::remove_all(dir_.sub("dl"));
        tdtest::MakeHostDirs(dir_.sub("dl"));
        upd::DownloadFaults faults;
        faults.wrongBytes = c.wrongBytes;
        faults.lengthDelta = c.lengthDelta;
        faults.times = 1;   // the first file of the list: /DATA/poi.bin
        server_->SetDownloadFaults(faults);
        server_->ClearRequests();
        CDownloadFileList& list = BuildList();
        Run(&list.m_fileList);

        auto results = Results();
        ASSERT_EQ(results.size(), 5u);
        EXPECT_EQ(results[0], std::make_pair(Dest("/DATA/poi.bin"), c.result));
        for (size_t i = 1; i < 5; ++i) EXPECT_EQ(results[i].second, 0u);
        ASSERT_FALSE(Codes().empty());
        EXPECT_EQ(Codes().back(), DL_EVENT_END);
        EXPECT_FALSE(VersionFilesWritten());
        EXPECT_NE(tdtest::ReadHostFile(Host("/DATA/poi.bin")), upd::SampleBytes("/DATA/poi.bin", 5000));
        EXPECT_TRUE(ui_.Boxes().empty());

        // The next start on the same list: only that file is fetched, and now it is right.
        server_->ClearRequests();
        Run(&list.m_fileList);
        EXPECT_EQ(DownloadPaths(), (std::vector<std::string>{"/DATA/poi.bin"}));
        ExpectAllFilesRight();
        EXPECT_TRUE(VersionFilesWritten());
        DWORD cached = 0;
        ASSERT_TRUE(GetCrcCache().FindFileCrc(Dest("/DATA/poi.bin").c_str(), &cached, 1));
        EXPECT_EQ(cached, Crc(upd::SampleBytes("/DATA/poi.bin", 5000)));
    }
}

// A partial file whose kept bytes are damaged: the resume completes its length, the
// CRC tells the truth, and the file is a failed one.
TEST_F(DownloadThreadTest, ResumedFileWithABadPrefixIsAFailedFile) {
    StartServer();
    std::string good = upd::SampleBytes("/NAVI/VANTREL/DATA/KOR/roads.bin", 70000);
    std::string bad = good.substr(0, 1000);
    bad[10] ^= 0x01;
    tdtest::MakeHostDirs(Host("/NAVI/VANTREL/DATA/KOR"));
    tdtest::WriteHostFile(Host("/NAVI/VANTREL/DATA/KOR/roads.bin"), bad);
    CDownloadFileList& list = BuildList();
    Run(&list.m_fileList);

    // 40 (bytes kept) and 30 (size) before the request, which starts at byte 1000.
    auto events = Events();
    std::string dest = Dest("/NAVI/VANTREL/DATA/KOR/roads.bin");
    size_t i = 0;
    while (i < events.size() && !(events[i].code == DL_EVENT_BYTES && events[i].name == dest)) ++i;
    ASSERT_LT(i + 1, events.size());
    EXPECT_EQ(events[i].value, 1000u);
    EXPECT_EQ(events[i + 1].code, DL_EVENT_FILE_SIZE);
    EXPECT_EQ(events[i + 1].value, 70000u);
    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].Header("Range"), "bytes=1000-");

    auto results = Results();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[2], std::make_pair(dest, (uint64_t)TRANSFER_CRC_DIFFERS));
    EXPECT_FALSE(VersionFilesWritten());

    // The next start fetches the whole file anew.
    server_->ClearRequests();
    Run(&list.m_fileList);
    requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-");
    ExpectAllFilesRight();
    EXPECT_TRUE(VersionFilesWritten());
}

// Paths that would leave the model folder are never fetched, and the run that lacks
// their files ends as a failed one.
TEST_F(DownloadThreadTest, RefusedListPathIsAFailedFile) {
    Json::Value extra(Json::arrayValue);
    for (const char* path : {"/../evil.bin", "C:/evil.bin", "/DATA/../../evil.bin"}) {
        Json::Value e(Json::objectValue);
        e["path"] = path;
        e["modified_date"] = 1609459200;
        e["size"] = 10;
        e["crc"] = 1;
        extra.append(e);
    }
    AddMapExtra(extra);
    StartServer();
    CDownloadFileList& list = BuildList();
    ASSERT_EQ(list.GetRefusedCount(), 3);
    Run(&list.m_fileList);

    ExpectAllFilesRight();
    EXPECT_EQ(server_->Requests(upd::Route::kDownload).size(), 5u);
    for (const char* where : {"evil.bin", "dl/evil.bin", "content/evil.bin"})
        EXPECT_FALSE(tdtest::HostExists(dir_.sub(where))) << where;

    std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), DL_EVENT_FILE_FAILED);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_END), 0);
    EXPECT_EQ(Events().back().value, (uint64_t)TRANSFER_PATH_REFUSED);
    EXPECT_FALSE(VersionFilesWritten());
    EXPECT_TRUE(IsDownloadPaused());
    auto boxes = ui_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "파일 다운로드에 실패하였습니다.\n\n잠시후에 다시 시도해 주세요.");
}

// An entry of the thread's own list that holds such a path ends the run at that entry.
TEST_F(DownloadThreadTest, BadPathInTheThreadsListEndsTheRun) {
    StartServer();
    CDownloadFileList& list = BuildList();
    for (const char* bad : {"/a/../../evil.bin", "D:\\evil.bin", "/a//b.bin"}) {
        SCOPED_TRACE(bad);
        CItemPtrArray items;
        items.init(kFileListItemSize, 10);
        items.setFreeCallback([](void*) {});
        FILE_LIST_ITEM e = *list.GetItem(0);
        snprintf(e.path, sizeof e.path, "%s", bad);
        snprintf(e.localPath, sizeof e.localPath, "%s", bad);
        items.add(&e);
        items.add(list.GetItem(1));
        server_->ClearRequests();
        Run(&items);
        EXPECT_TRUE(server_->Requests(upd::Route::kDownload).empty());
        ASSERT_EQ(Codes(), (std::vector<int>{DL_EVENT_START, DL_EVENT_FILE_FAILED}));
        EXPECT_EQ(Events().back().value, (uint64_t)TRANSFER_PATH_REFUSED);
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("evil.bin")));
        EXPECT_FALSE(tdtest::HostExists(dir_.sub("dl/evil.bin")));
    }
}

// One file that cannot be fetched ends the thread: event 50, the start button, the
// paused flag, the box the result calls for, no end event, no later file.
TEST_F(DownloadThreadTest, FailedFileEndsTheThread) {
    struct Case {
        const char* name;
        int status;         // the download route's answer, 0: normal
        long long drop;     // the connection drops after this many bytes
        uint64_t result;
        const char* box;    // the thread's own box, "" none
    } cases[] = {
        {"not found", 0, -1, (DWORD)TRANSFER_NOT_FOUND,
         "파일 다운로드에 실패하였습니다. (HTTP 404 ERROR)\n\n잠시후에 다시 시도해 주세요."},
        {"server error", 500, -1, 500, "파일 다운로드에 실패하였습니다.\n\n잠시후에 다시 시도해 주세요."},
        {"connection dropped", 0, 100, TRANSFER_CONNECTION_FAILED, ""},
    };
    Json::Value extra(Json::arrayValue);
    Json::Value missing(Json::objectValue);
    missing["path"] = "/DATA/zz_missing.bin";   // listed after the map files
    missing["modified_date"] = 1609459200;
    missing["size"] = 1000;
    missing["crc"] = 7;
    extra.append(missing);
    AddMapExtra(extra);
    StartServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.sub("dl"));
        tdtest::MakeHostDirs(dir_.sub("dl"));
        server_->ClearFaults();
        CDownloadFileList& list = BuildList();
        ASSERT_EQ(list.GetCount(), 6);
        const std::string failing = c.name == std::string("not found") ? "/DATA/zz_missing.bin" : "/DATA/poi.bin";
        if (c.status) {
            upd::RouteFaults f;
            f.status = c.status;
            server_->SetRouteFaults(upd::Route::kDownload, f);
        }
        if (c.drop >= 0) {
            upd::DownloadFaults f;
            f.dropAfter = c.drop;
            f.times = 1;
            server_->SetDownloadFaults(f);
        }
        server_->ClearRequests();
        ui_.boxes.clear();
        ui_.startButton.clear();
        PutVersionFiles();   // of an earlier complete download: gone once the thread starts
        Run(&list.m_fileList);
        EXPECT_FALSE(tdtest::HostExists(Host("/swversion/swversion.info")));
        EXPECT_FALSE(tdtest::HostExists(Host("/swversion/sdversion.info")));

        std::vector<std::string> paths = DownloadPaths();
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths.back(), failing);   // nothing after the failed file
        std::vector<int> codes = Codes();
        EXPECT_EQ(codes.back(), DL_EVENT_FILE_FAILED);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_END), 0);
        EXPECT_EQ(Events().back().value, c.result);
        EXPECT_EQ(Events().back().name, failing);
        EXPECT_TRUE(IsDownloadPaused());
        EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
        EXPECT_EQ(GetDownloadCallback(), nullptr);
        EXPECT_EQ(ui_.startButton, std::vector<int>{1});
        EXPECT_FALSE(VersionFilesWritten());
        std::vector<std::string> threadBoxes;
        for (const Box& b : ui_.Boxes()) {
            if (!b.system) continue;
            threadBoxes.push_back(b.text);
            EXPECT_EQ(b.caption, "톨리베인");
            EXPECT_EQ(b.type, (UINT)(UI_MB_OK | UI_MB_ICONERROR));
        }
        EXPECT_EQ(threadBoxes, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
}

// The user pauses in the middle of a file and starts again: the file is resumed
// where it stopped and the run completes.
TEST_F(DownloadThreadTest, PauseInAFileAndResume) {
    StartSlowServer(2048);
    CDownloadFileList& list = BuildList();
    const std::string roads = Host("/NAVI/VANTREL/DATA/KOR/roads.bin");
    PauseOnceHolds(list, roads, 20000);
    if (HasFatalFailure()) return;

    EXPECT_TRUE(IsDownloadPaused());
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back().code, DL_EVENT_FILE_FAILED);
    EXPECT_EQ(Events().back().value, (uint64_t)(DWORD)TRANSFER_PAUSED);
    EXPECT_TRUE(ui_.Boxes().empty());
    const size_t partial = tdtest::ReadHostFile(roads).size();
    ASSERT_GT(partial, 0u);
    ASSERT_LT(partial, 70000u);
    EXPECT_FALSE(VersionFilesWritten());

    server_->ClearFaults();
    server_->ClearRequests();
    Run(&list.m_fileList);
    EXPECT_FALSE(IsDownloadPaused());
    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 3u);   // roads.bin and the two software files
    EXPECT_EQ(requests[0].Header("Range"), "bytes=" + std::to_string(partial) + "-");
    ExpectAllFilesRight();
    EXPECT_TRUE(VersionFilesWritten());
    ASSERT_FALSE(Codes().empty());
    EXPECT_EQ(Codes().back(), DL_EVENT_END);
}

// The new session of a refused token, as the application opens it: on the test's server.
std::string g_sessionHost;
std::atomic<int> g_renewals{0};
std::string OpenTestSession() {
    ++g_renewals;
    SVAPI_SERVER server;
    server.host = g_sessionHost;
    server.ssl = false;
    Json::Value answer;
    ParseSvapiAnswer(SvapiSessionCreate(server, "uuid-1", 1000), &answer);
    return answer["x-access-token"].isString() ? answer["x-access-token"].asString() : std::string();
}

std::string OversizedSession() {
    ++g_renewals;
    return std::string(sizeof(TRANSFER_SESSION{}.accessToken), 't');
}

// The user resumes after a pause and the server no longer takes the session's token
// (it was restarted meanwhile): one new session, and the paused file goes on from
// where it stopped, with the new token.
TEST_F(DownloadThreadTest, ARefusedSessionIsOpenedAgainOnceAndThePausedFileGoesOn) {
    struct Case {
        const char* name;
        int failFirst;        // the first N downloads answer 401
        int always;           // every download answers this
        int sessionStatus;    // the session route's answer, 0: normal
        bool completes;
        int roadsRequests;    // roads.bin asked for, the refused one included
        SessionRenewal renew = OpenTestSession;
    } cases[] = {
        {"refused once", 1, 0, 0, true, 2},
        {"refused again with the new session", 0, 401, 0, false, 2},
        {"no new session comes", 0, 401, 500, false, 1},
        // A cut token would be another one: it is not sent.
        {"the new token does not fit the session", 1, 0, 0, false, 1, OversizedSession},
    };
    StartSlowServer(2048);
    g_sessionHost = server_->hostPort();
    const std::string roads = Host("/NAVI/VANTREL/DATA/KOR/roads.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.sub("dl"));
        tdtest::MakeHostDirs(dir_.sub("dl"));
        server_->ClearFaults();
        upd::DownloadFaults slow;
        slow.trickleBytes = 2048;
        slow.trickleDelayMs = 5;
        server_->SetDownloadFaults(slow);
        CDownloadFileList& list = BuildList();
        PauseOnceHolds(list, roads, 20000);
        if (HasFatalFailure()) return;
        const size_t partial = tdtest::ReadHostFile(roads).size();
        ASSERT_GT(partial, 0u);
        ASSERT_LT(partial, 70000u);

        server_->ClearFaults();
        upd::RouteFaults refused;
        refused.failFirst = c.failFirst;
        refused.failStatus = 401;
        refused.status = c.always;
        server_->SetRouteFaults(upd::Route::kDownload, refused);
        if (c.sessionStatus) {
            upd::RouteFaults f;
            f.status = c.sessionStatus;
            server_->SetRouteFaults(upd::Route::kSessionCreate, f);
        }
        server_->ClearRequests();
        ui_.boxes.clear();
        g_renewals = 0;
        SetSessionRenewal(c.renew);
        Run(&list.m_fileList);

        EXPECT_EQ(g_renewals.load(), 1);
        const auto requests = server_->Requests(upd::Route::kDownload);
        ASSERT_GE(requests.size(), (size_t)c.roadsRequests);
        for (int i = 0; i < c.roadsRequests; ++i) {
            EXPECT_EQ(requests[i].Header("Range"), "bytes=" + std::to_string(partial) + "-") << i;
        }
        EXPECT_EQ(requests[0].Header("x-access-token"), "T");
        const std::vector<std::string> issued = server_->IssuedTokens();
        if (c.roadsRequests == 2) {
            ASSERT_FALSE(issued.empty());
            for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].Header("x-access-token"), issued.back());
        }
        if (c.completes) {
            ExpectAllFilesRight();
            EXPECT_TRUE(VersionFilesWritten());
            EXPECT_EQ(Codes().back(), DL_EVENT_END);
            EXPECT_TRUE(ui_.Boxes().empty());
        } else {
            EXPECT_EQ((int)requests.size(), c.roadsRequests);   // nothing after the failed file
            EXPECT_EQ(Codes().back(), DL_EVENT_FILE_FAILED);
            EXPECT_EQ(Events().back().value, 401u);
            EXPECT_EQ(tdtest::ReadHostFile(roads).size(), partial);   // kept for the next try
            ASSERT_EQ(ui_.Boxes().size(), 1u);
            EXPECT_EQ(ui_.Boxes()[0].text, "파일 다운로드에 실패하였습니다.\n\n잠시후에 다시 시도해 주세요.");
        }
    }
    SetSessionRenewal(nullptr);
}

// A stop or the quit asked while the thread opens a new session for a refused token
// (the state word idle between the refusal and the second try): the thread ends
// there, quietly, and asks the server for nothing more.
std::atomic<bool> g_quitInRenewal{false};
std::atomic<bool> g_stopperDone{false};
std::thread g_stopper;   // the screen's close, on a thread of its own: it waits for the download
std::string StopDuringRenewal() {
    if (g_quitInRenewal) {
        SetQuitFlag(1);
    } else {
        g_stopperDone = false;
        g_stopper = std::thread([] {
            UI_StopDownload();
            g_stopperDone = true;
        });
        tdtest::WaitFor([] { return GetDownloadState() == DOWNLOAD_STATE_STOP_REQUEST || g_stopperDone.load(); });
    }
    return OpenTestSession();
}

TEST_F(DownloadThreadTest, AStopOrQuitDuringTheSessionsRenewalEndsTheRun) {
    StartServer();
    g_sessionHost = server_->hostPort();
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "the quit" : "a stop");
        std::filesystem::remove_all(dir_.sub("dl"));
        tdtest::MakeHostDirs(dir_.sub("dl"));
        CDownloadFileList& list = BuildList();
        upd::RouteFaults refused;
        refused.failFirst = 1;
        refused.failStatus = 401;
        server_->SetRouteFaults(upd::Route::kDownload, refused);
        server_->ClearRequests();
        g_quitInRenewal = quit;
        SetSessionRenewal(StopDuringRenewal);
        Run(&list.m_fileList);
        SetSessionRenewal(nullptr);
        if (g_stopper.joinable()) g_stopper.join();
        // Nothing after the refused file; no end, no failure, no box.
        EXPECT_EQ(server_->Requests(upd::Route::kDownload).size(), 1u);
        const std::vector<int> codes = Codes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_END), 0);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_FILE_FAILED), 0);
        if (quit) {
            ASSERT_FALSE(codes.empty());
            EXPECT_EQ(codes.back(), DL_EVENT_QUIT);
        }
        EXPECT_TRUE(ui_.Boxes().empty());
        EXPECT_FALSE(VersionFilesWritten());
        for (const Listed& f : kSample) EXPECT_FALSE(tdtest::HostExists(Host(f.path))) << f.path;
        ResetQuitFlagForTesting();
        SetDownloadState(DOWNLOAD_STATE_IDLE);
        server_->ClearFaults();
    }
}

// A pause asked for while a file completes: that file is good (31003) and the
// thread ends before the next one, without an event 50.
TEST_F(DownloadThreadTest, PauseBetweenFiles) {
    StartServer();
    CDownloadFileList& list = BuildList();
    // Asked for right after the last block of map_version.set.
    g_recorder.OnEvent([](const Event& e) {
        if (e.code == DL_EVENT_FILE_TOTAL && e.name == "map_version.set") SetDownloadState(DOWNLOAD_STATE_PAUSE_REQUEST);
    });
    Run(&list.m_fileList);
    g_recorder.OnEvent(nullptr);
    // poi.bin good, map_version.set good with the pause pending, then the pause end.
    auto results = Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].second, 0u);
    EXPECT_EQ(results[1].second, (uint64_t)TRANSFER_GOOD_PAUSE_PENDING);
    std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_FILE_FAILED), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_END), 0);
    EXPECT_TRUE(IsDownloadPaused());
    EXPECT_EQ(ui_.startButton, std::vector<int>{1});
    EXPECT_EQ(GetDownloadCallback(), nullptr);

    Run(&list.m_fileList);
    EXPECT_EQ(DownloadPaths(), (std::vector<std::string>{"/DATA/poi.bin", "/NAVI/VANTREL/DATA/KOR/map_version.set",
                                                         "/NAVI/VANTREL/DATA/KOR/roads.bin", "/swupdate/app.bin",
                                                         "/swupdate/empty.bin"}));
    ExpectAllFilesRight();
    EXPECT_TRUE(VersionFilesWritten());
}

// The process dies in the middle of a file; the next run of the program (a new list)
// resumes it and finishes with every file right.
TEST_F(DownloadThreadTest, KilledProcessThenANewRunFinishes) {
    StartSlowServer(1024);
    CDownloadFileList& list = BuildList();
    const std::string roads = Host("/NAVI/VANTREL/DATA/KOR/roads.bin");

    ASSERT_NO_FATAL_FAILURE(RunKilledOnceFileHolds(list, roads, 20000));
    const size_t partial = tdtest::ReadHostFile(roads).size();
    ASSERT_GE(partial, 20000u);
    ASSERT_LT(partial, 70000u);
    EXPECT_FALSE(VersionFilesWritten());

    server_->ClearFaults();
    server_->ClearRequests();
    CDownloadFileList& again = BuildList();
    EXPECT_EQ(again.GetDownloadCount(), 3);   // poi.bin and map_version.set were complete
    Run(&again.m_fileList);
    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=" + std::to_string(partial) + "-");
    ExpectAllFilesRight();
    EXPECT_TRUE(VersionFilesWritten());
    for (const auto& r : Results()) EXPECT_EQ(r.second, 0u) << r.first;
}

// The cache is written after the 11th CRC stored by a run (and at the end), so that
// an interrupted run keeps most of its work.
TEST_F(DownloadThreadTest, CacheIsSavedAtTheEleventhStoredCrc) {
    for (int i = 0; i < 10; ++i) AddContentFile("/MORE/f" + std::to_string(i) + ".bin", 100 + i);
    StartServer();
    CDownloadFileList& list = BuildList();
    ASSERT_EQ(list.GetDownloadCount(), 15);
    const std::string cacheFile = dir_.sub(std::string("dl/") + kModel + "_crc.dat");
    std::remove(cacheFile.c_str());
    std::vector<std::pair<int, bool>> seen;   // file results so far, cache file present
    g_recorder.OnEvent([&](const Event& e) {
        if (e.code == DL_EVENT_FILE_RESULT) seen.emplace_back((int)seen.size() + 1, tdtest::HostExists(cacheFile));
    });
    Run(&list.m_fileList);
    g_recorder.OnEvent(nullptr);
    ASSERT_EQ(seen.size(), 15u);
    for (const auto& s : seen) EXPECT_EQ(s.second, s.first >= 11) << "file " << s.first;
    EXPECT_EQ(GetCrcCache().GetEntryCount(1) + GetCrcCache().GetEntryCount(0), 15);
}

// After the first save of a run the cache is written by the clock, not every tenth
// file: with a clock that stands still it is not written again until the end; with
// one that moves on by more than the interval at each look, at every stored CRC.
uint64_t g_tick = 0;
uint64_t StandingClock() { return 1000000; }
uint64_t RunningClock() { return g_tick += kCrcSaveIntervalMs; }

TEST_F(DownloadThreadTest, LaterCacheSavesComeByTheClock) {
    for (int i = 0; i < 20; ++i) AddContentFile("/MORE/f" + std::to_string(i) + ".bin", 100 + i);
    StartServer();
    const std::string cacheFile = dir_.sub(std::string("dl/") + kModel + "_crc.dat");
    auto entriesInFile = [&]() {
        if (!tdtest::HostExists(cacheFile)) return -1;
        std::string text = tdtest::ReadHostFile(cacheFile);
        int n = 0;
        for (size_t at = text.find("FILE_"); at != std::string::npos; at = text.find("FILE_", at + 1)) ++n;
        return n;
    };
    struct {
        plat::TickSource clock;
        bool everyFileAfterThe11th;
    } cases[] = {{StandingClock, false}, {RunningClock, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.everyFileAfterThe11th ? "running clock" : "standing clock");
        // Each case from an empty model folder and an empty cache.
        std::filesystem::remove_all(dir_.sub(std::string("dl/") + kModel));
        CDownloadFileList& list = BuildList();
        GetCrcCache().Reset();
        std::remove(cacheFile.c_str());
        ASSERT_EQ(list.GetDownloadCount(), 25);
        std::vector<int> seen;   // entries in the file at each file result
        g_recorder.OnEvent([&](const Event& e) {
            if (e.code == DL_EVENT_FILE_RESULT) seen.push_back(entriesInFile());
        });
        plat::SetTickSourceForTesting(c.clock);
        Run(&list.m_fileList);
        plat::SetTickSourceForTesting(nullptr);
        g_recorder.OnEvent(nullptr);
        ASSERT_EQ(seen.size(), 25u);
        for (int k = 1; k <= 25; ++k) {
            int expected = k < 11 ? -1 : c.everyFileAfterThe11th ? k : 11;
            EXPECT_EQ(seen[k - 1], expected) << "file " << k;
        }
        EXPECT_EQ(entriesInFile(), 25);   // the end of the run saves it whole
    }
}

// The process dies while a file arrives: every line logged before the request is in
// the debug log, down to the address of the file being fetched.
TEST_F(DownloadThreadTest, TheLastLinesBeforeAKillAreInTheLog) {
    StartSlowServer(1024);
    CDownloadFileList& list = BuildList();
    const std::string roads = Host("/NAVI/VANTREL/DATA/KOR/roads.bin");
    tdtest::MakeHostDirs(dir_.sub("prog"));

    ASSERT_NO_FATAL_FAILURE(RunKilledOnceFileHolds(list, roads, 10000, [&] {
        // The child's own debug log, which the parent never writes.
        plat::SetModulePathForTesting(dir_.sub("prog/TollivaneDunmere"));
        ResetDebugLogForTesting();
    }));

    std::vector<std::string> lines;
    {
        std::istringstream in(tdtest::ReadHostFile(dir_.sub("prog/__DEBUG__.txt")));
        for (std::string l; std::getline(in, l);)
            if (l.size() > 24) lines.push_back(l.substr(24));
    }
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l == text; });
    };
    // The two files done before, each with its lines.
    const std::string poi = Dest("/DATA/poi.bin"), set = Dest("/NAVI/VANTREL/DATA/KOR/map_version.set");
    EXPECT_TRUE(has("[downloadfiles] " + poi + ", destsize : 5000, filesize : 5000"));
    EXPECT_TRUE(has(" 1 다운완료. localCrc 저장. " + poi));
    EXPECT_TRUE(has(" 2 다운완료. localCrc 저장. " + set));
    // The last line: the request of the file that was arriving.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().find("UI_HTTP_Downloader::Download() : http://"), 0u) << lines.back();
    EXPECT_NE(lines.back().find("roads.bin"), std::string::npos) << lines.back();
}

// The exit path: the thread is stopped in the middle of a file and waited for, then
// the cache is saved. The stop ends the run without a box or a failure event.
TEST_F(DownloadThreadTest, ExitStopsTheThreadBeforeTheCacheIsSaved) {
    StartServer();
    CDownloadFileList& list = BuildList();
    const std::string roads = Host("/NAVI/VANTREL/DATA/KOR/roads.bin");
    const std::string cacheFile = dir_.sub(std::string("dl/") + kModel + "_crc.dat");
    std::remove(cacheFile.c_str());
    upd::DownloadFaults slow;
    slow.trickleBytes = 1024;
    slow.trickleDelayMs = 5;
    server_->SetDownloadFaults(slow);
    ClearEvents();
    ASSERT_EQ(StartDownloadThread(&list.m_fileList, "", folder_.c_str(), &session_), 1);
    EXPECT_TRUE(tdtest::WaitFor(
        [&] { return tdtest::HostExists(roads) && tdtest::ReadHostFile(roads).size() >= 10000; },
        tdtest::kEventWaitMs, 2))
        << "the download never came 10000 bytes into " << roads;

    EXPECT_EQ(StopDownloadAndSaveCrcCache(), 1);
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    std::vector<int> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_FILE_FAILED), 0);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_END), 0);
    EXPECT_TRUE(ui_.Boxes().empty());
    EXPECT_FALSE(VersionFilesWritten());
    // The two files done before the stop are in the saved cache.
    const std::string text = tdtest::ReadHostFile(cacheFile);
    EXPECT_NE(text.find("\\DATA\\poi.bin|" + std::to_string(Crc(upd::SampleBytes("/DATA/poi.bin", 5000)))),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("roads.bin"), std::string::npos);
    EXPECT_FALSE(GetCrcCache().IsDirty());
}

// The quit flag inside a file ends the run with event 60 and nothing else.
TEST_F(DownloadThreadTest, QuitFlagEndsTheRunQuietly) {
    StartServer();
    CDownloadFileList& list = BuildList();
    g_recorder.OnEvent([](const Event& e) {
        if (e.code == DL_EVENT_FILE_TOTAL && e.value >= 20480 && e.name == "roads.bin") SetQuitFlag(1);
    });
    Run(&list.m_fileList);
    g_recorder.OnEvent(nullptr);
    std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), DL_EVENT_QUIT);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), (int)DL_EVENT_FILE_FAILED), 0);
    EXPECT_TRUE(ui_.Boxes().empty());
    EXPECT_EQ(DownloadPaths().size(), 3u);
    EXPECT_FALSE(VersionFilesWritten());
}

TEST(DownloadThreadPaths, DestinationAndAddress) {
    EXPECT_EQ(MakeDownloadDest("C:\\dl\\M", "/NAVI/a.bin"), "C:\\dl\\M\\NAVI\\a.bin");
    EXPECT_EQ(MakeDownloadDest("C:\\dl\\M\\", "/NAVI/a.bin"), "C:\\dl\\M\\NAVI\\a.bin");
    EXPECT_EQ(MakeDownloadDest("C:\\dl\\M", "NAVI\\a.bin"), "C:\\dl\\M\\NAVI\\a.bin");
    EXPECT_EQ(MakeDownloadDest("C:\\dl", std::string(260, 'a').c_str()), "");

    struct Case {
        const char* path;
        int isMap;
        const char* url;
    } cases[] = {
        {"/NAVI/a.bin", 1, "update/v1/updates/7/map/files/downloads?path=/NAVI/a.bin"},
        {"NAVI/a.bin", 0, "update/v1/updates/7/firmware/files/downloads?path=/NAVI/a.bin"},
        {"/a b&c=d#e?f+g%h.bin", 1, "update/v1/updates/7/map/files/downloads?path=/a%20b%26c%3Dd%23e%3Ff%2Bg%25h.bin"},
        {"/지도.bin", 1, "update/v1/updates/7/map/files/downloads?path=/%EC%A7%80%EB%8F%84.bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeDownloadUrlPath("7", c.isMap, c.path), c.url) << c.path;
}

}  // namespace

// With an older table file loaded, a local path below the table's root goes into the
// model folder without that root; a path that only holds the root further inside, or
// lies in a sibling folder whose name begins with the root's last part, is taken
// whole. A later run on the same list looks where the files went.
TEST_F(DownloadThreadTest, LocalPathsBelowTheTableRootLoseThatRoot) {
    StartServer();
    CDownloadFileList& list = BuildList();
    ASSERT_EQ(list.GetCount(), 5);
    LEGACY_CONTEXT context{};
    snprintf(context.tblRoot, sizeof context.tblRoot, "%s", "\\ROOT\\SET");
    struct Undo {
        ~Undo() { ResetLegacyContext(); }
    } undo;
    SetLegacyContext(context);
    CItemPtrArray items;
    items.init(kFileListItemSize, 10);
    items.setFreeCallback([](void*) {});
    FILE_LIST_ITEM below = *list.GetItem(0);     // /DATA/poi.bin
    snprintf(below.localPath, sizeof below.localPath, "%s",
             ("/ROOT/SET" + std::string(list.GetItem(0)->localPath)).c_str());
    FILE_LIST_ITEM inside = *list.GetItem(3);    // /swupdate/app.bin
    snprintf(inside.localPath, sizeof inside.localPath, "%s",
             ("/x/ROOT/SET" + std::string(list.GetItem(3)->localPath)).c_str());
    FILE_LIST_ITEM sibling = *list.GetItem(1);   // /NAVI/VANTREL/DATA/KOR/map_version.set
    snprintf(sibling.localPath, sizeof sibling.localPath, "%s", "/ROOT/SETUP/map_version.set");
    items.add(&below);
    items.add(&inside);
    items.add(&sibling);
    Run(&items);
    ResetLegacyContext();

    EXPECT_EQ(tdtest::ReadHostFile(Host("/DATA/poi.bin")), upd::SampleBytes("/DATA/poi.bin", 5000));
    EXPECT_FALSE(tdtest::HostExists(Host("/ROOT/SET")));
    EXPECT_EQ(tdtest::ReadHostFile(Host("/x/ROOT/SET/swupdate/app.bin")), upd::SampleBytes("/swupdate/app.bin", 30000));
    EXPECT_EQ(tdtest::ReadHostFile(Host("/ROOT/SETUP/map_version.set")),
              upd::SampleBytes("/NAVI/VANTREL/DATA/KOR/map_version.set", 40));
    EXPECT_FALSE(tdtest::HostExists(Host("/UP")));
    auto results = Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], std::make_pair(Dest("/DATA/poi.bin"), (uint64_t)0));
    EXPECT_EQ(results[1], std::make_pair(Dest("/x/ROOT/SET/swupdate/app.bin"), (uint64_t)0));
    EXPECT_EQ(results[2], std::make_pair(Dest("/ROOT/SETUP/map_version.set"), (uint64_t)0));

    // Again on the same list: both are found complete where they went.
    SetLegacyContext(context);
    server_->ClearRequests();
    Run(&items);
    ResetLegacyContext();
    EXPECT_TRUE(server_->Requests(upd::Route::kDownload).empty());
    EXPECT_EQ(Codes().back(), DL_EVENT_END);
}
