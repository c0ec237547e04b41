/*
 * Downloads one file over a plain connection from an update server started in the same process,
 * then checks the bytes on disk, the reported events and the returned code. SetUp writes the
 * content, starts the server and hooks the recorder in before Get() runs a download. Faults set on
 * the server, or a stop requested from inside the recorder's hook, turn a good run into a failed
 * one. The callback, the recorder and the default host outlive the fixture, so TearDown has to put
 * them back for the next test.
 */
#include "transfer/raw_downloader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/app_log.h"

#include "platform/paths.h"
#include "tests/support/event_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/downloader.h"
#include "transfer/transfer_control.h"

namespace {

tdtest::EventRecorder& g_recorder = tdtest::EventRecorder::Get();

// The bytes the blocks of a run reported.
uint64_t BlockBytes() {
    // Adds up only the low part of the byte counts, which is enough for the 100000-byte file used
    // here.
    uint64_t n = 0;
    for (const auto& e : g_recorder.Events(DL_EVENT_BYTES)) n += e.low;
    return n;
}

class RawDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string content = dir_.sub("content");
        tdtest::MakeHostDirs(content);
        upd::SampleContent info;
        ASSERT_EQ(upd::WriteSampleContent(content, &info), 1);
        // Long enough that the drop after 30000 bytes in FailuresKeepTheOldFile falls inside the
        // body.
        source_ = upd::SampleBytes("/DATA/raw.bin", 100000);
        tdtest::WriteHostFile(content + "/updates/101/map/DATA/raw.bin", source_);
        upd::ServerOptions options;
        options.contentDir = content;
        options.checkToken = false;   // the plain path sends no token
        server_ = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server_->Start(), 1) << server_->error();
        downloader_.SetHost(server_->hostPort().c_str());
        // Emptied before the callback is set, so BlockBytes() counts nothing from an earlier test.
        g_recorder.Reset();
        SetDownloadCallback(tdtest::EventRecorder::Record);
        tdtest::MakeHostDirs(dir_.sub("dl"));
        host_ = dir_.sub("dl/raw.bin");
        // dest_ and host_ name the same file: the downloader takes the Windows form, the checks
        // read the host form.
        ASSERT_TRUE(plat::ToWindowsPath(host_, &dest_));
    }
    void TearDown() override {
        SetDownloadCallback(nullptr);
        // Drops the hook StopRequest installs; left in place it would ask a later test's download
        // to stop.
        g_recorder.OnEvent(nullptr);
        SetRawDownloadDefaultHost("");   // none, as the process started
        server_->Stop();
    }
    // Returns 0 for a complete file, otherwise a negated HTTP status or transfer code.
    int Get(const char* path = "/DATA/raw.bin") {
        std::string url = std::string("update/v1/updates/101/map/files/downloads?path=") + path;
        return downloader_.Download2(url.c_str(), dest_.c_str());
    }

    // Declared first, so it is built before the server and the downloader and destroyed after
    // them.
    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
    tdtest::TempDir dir_;
    std::string source_, dest_, host_;
    std::unique_ptr<upd::UpdateServer> server_;
    UI_HTTP_Downloader downloader_;
};

TEST_F(RawDownloaderTest, WholeFileReplacesTheOldOne) {
    tdtest::WriteHostFile(host_, "old");
    ASSERT_EQ(Get(), 0);
    EXPECT_EQ(tdtest::ReadHostFile(host_), source_);
    EXPECT_FALSE(tdtest::HostExists(host_ + ".tmp"));
    EXPECT_EQ(BlockBytes(), source_.size());
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    auto requests = server_->Requests(upd::Route::kDownload);
    ASSERT_EQ(requests.size(), 1u);
    // The Host line has to carry the port as well, exactly as SetHost was given it.
    EXPECT_EQ(requests[0].Header("HOST"), server_->hostPort());
}

// A failed run leaves the old file as it was and no temporary file behind.
// Hard links planted where the body goes first (the ".tmp" name) or at the name it
// takes: the files they stand for keep their bytes.
TEST_F(RawDownloaderTest, HardLinksWhereItWritesAreNeverWrittenThrough) {
    const std::string other = dir_.sub("other.bin");
    for (const std::string& planted : {host_ + ".tmp", host_}) {
        SCOPED_TRACE(planted);
        // link() fails on a name that exists, and the second round would find the file the first
        // one downloaded, so both names are cleared.
        std::remove((host_ + ".tmp").c_str());
        std::remove(host_.c_str());
        tdtest::WriteHostFile(other, "other");
        ASSERT_EQ(link(other.c_str(), planted.c_str()), 0);
        ASSERT_EQ(Get(), 0);
        // Both names share one file after link(), so these bytes survive only if the body goes
        // into a new file instead of the one found under the planted name.
        EXPECT_EQ(tdtest::ReadHostFile(other), "other");
        EXPECT_EQ(tdtest::ReadHostFile(host_), source_);
        EXPECT_FALSE(tdtest::HostExists(host_ + ".tmp"));
    }
}

TEST_F(RawDownloaderTest, FailuresKeepTheOldFile) {
    struct Case {
        const char* what;
        const char* path;
        int status;          // forced status of the route
        // -1 lets the whole body through; 30000 ends the connection with 70000 of the 100000 bytes
        // still to come.
        long long dropAfter;
        int expected;
    } cases[] = {
        {"404 page", "/DATA/missing.bin", 0, -1, -404},
        {"500", "/DATA/raw.bin", 500, -1, -500},
        {"dropped", "/DATA/raw.bin", 0, 30000, -TRANSFER_CONNECTION_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server_->ClearFaults();
        upd::RouteFaults f;
        f.status = c.status;
        server_->SetRouteFaults(upd::Route::kDownload, f);
        upd::DownloadFaults d;
        d.dropAfter = c.dropAfter;
        server_->SetDownloadFaults(d);
        // Written anew in each round, so damage done by one case cannot show up as a failure of
        // the next.
        tdtest::WriteHostFile(host_, "old");
        EXPECT_EQ(Get(c.path), c.expected);
        EXPECT_EQ(tdtest::ReadHostFile(host_), "old");
        EXPECT_FALSE(tdtest::HostExists(host_ + ".tmp"));
        EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
    }
}

TEST_F(RawDownloaderTest, StopRequest) {
    upd::DownloadFaults slow;
    slow.trickleBytes = 1000;
    // 100000 bytes in pieces of 1000, 10 ms apart, take about a second, so the stop arrives long
    // before the end.
    slow.trickleDelayMs = 10;
    server_->SetDownloadFaults(slow);
    g_recorder.OnEvent([](const tdtest::TransferEvent& e) {
        // Runs inside the download's own callback, so the request falls after the first bytes were
        // reported and needs no second thread.
        if (e.code == DL_EVENT_BYTES && e.low > 0) SetDownloadState(DOWNLOAD_STATE_STOP_REQUEST);
    });
    EXPECT_EQ(Get(), -TRANSFER_STOP_REQUEST);
    EXPECT_FALSE(tdtest::HostExists(host_));
    EXPECT_FALSE(tdtest::HostExists(host_ + ".tmp"));
}

TEST_F(RawDownloaderTest, NoHostOrNoServer) {
    UI_HTTP_Downloader none;
    EXPECT_EQ(none.Connect(), -11001);   // no host and no default host
    // Read before the stop: a port nobody listens on any more is what gets the connection refused.
    int port = server_->port();
    server_->Stop();
    UI_HTTP_Downloader refused;
    refused.SetHost(("127.0.0.1:" + std::to_string(port)).c_str());
    EXPECT_EQ(refused.Connect(), -10061);
    SetRawDownloadDefaultHost(("127.0.0.1:" + std::to_string(port)).c_str());
    // The object was made before the default host was set, so the default is looked up at
    // Connect().
    EXPECT_EQ(none.Connect(), -10061);
}

// The output hook is a lambda without captures, so it can reach the child's text only through a
// global.
std::string* g_childLog = nullptr;

// Without a descriptor left no socket can be made: the log says so as the first step's
// failure, not as a failure to reach the host. In a process of its own, which runs out
// of descriptors on purpose.
TEST_F(RawDownloaderTest, NoSocketToBeMadeIsTheFirstStepsFailure) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        g_childLog = new std::string;
        SetDebugOutputForTesting([](const char* line) { g_childLog->append(line); });
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
        limit.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
        // Uses up the descriptors below the lowered limit, until open() itself fails.
        while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
        }
        const int result = downloader_.Connect();
        const bool logged = g_childLog->find("[Connect][ERR] : [10024]") != std::string::npos &&
                            g_childLog->find("[Connect2]") == std::string::npos;
        // _exit runs no destructors, so the child's copy of the fixture does not tear down what
        // the parent still uses.
        _exit(result == -10024 && logged ? 0 : 1);
    }
    int status = 0;
    // Polls with WNOHANG, so a child that hangs becomes a failed assertion instead of a hung test
    // run.
    const bool ended = tdtest::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2/3: no limit to set; 1: not the first step's failure";

    // A socket that is made and finds nobody: the second step's.
    server_->Stop();
    std::string log;
    static std::string* parentLog;
    parentLog = &log;
    SetDebugOutputForTesting([](const char* line) { parentLog->append(line); });
    EXPECT_EQ(downloader_.Connect(), -10061);
    // The hook has to go before log leaves scope, or parentLog would point at a dead string.
    SetDebugOutputForTesting(nullptr);
    EXPECT_NE(log.find("[Connect2][ERR] : [10061]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Connect][ERR]"), std::string::npos);
}

// A missing port means 80 and brackets around an IPv6 address are taken off. An empty host, an
// empty port, one above 65535 or one with trailing letters is refused.
TEST(SplitHostPort, Forms) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 80},  {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"[::1]:81", true, "::1", 81},         {"host:", false, "", 0},
        {"host:99999", false, "", 0},          {"host:8a", false, "", 0},
        {"", false, "", 0},                    {":80", false, "", 0},
    };
    for (const Case& c : cases) {
        char host[64] = "";
        int port = 0;
        EXPECT_EQ(SplitHostPort(c.text, host, sizeof host, &port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

}  // namespace
