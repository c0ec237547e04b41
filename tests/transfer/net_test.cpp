// The platform's HTTP exchange, against the update server and a bare listener.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <set>
#include <thread>

#include "tests/support/ca_file.h"
#include "tests/support/temp_dir.h"
#include "tools/update-server/raw_capture.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"

namespace {

// The server is declared after the directory, so it is destroyed first, while the directory object
// holding its content still exists.
class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = upd::StartSampleServer(dir.path(), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;
        // Registers the token that Download() puts in its header line.
        server->AddToken("T");
    }
    // Builds the request without sending it, so a test can still change limits or hooks. The path
    // goes into the query unescaped, so pass only characters that may stand there as they are. An
    // empty range leaves the Range line out and asks for the whole file.
    plat::HttpRequest Download(const std::string& path, const std::string& range) {
        plat::HttpRequest r;
        r.url = server->baseUrl() + "/update/v1/updates/101/map/files/downloads?path=" + path;
        r.headerLines = {"x-access-token: T"};
        if (!range.empty()) r.headerLines.push_back("Range: " + range);
        return r;
    }
    tdtest::TempDir dir;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
};

TEST_F(NetTest, StatusHeadersAndBodyOfARangedDownload) {
    const std::string path = "/NAVI/VANTREL/DATA/KOR/roads.bin";
    plat::HttpAnswer a;
    // An open range runs to the last byte: of 70000 bytes, offsets 1000 to 69999 come back, 69000
    // in all, which is what substr(1000) leaves of the sample.
    ASSERT_EQ(plat::HttpExchange(Download(path, "bytes=1000-"), &a), plat::kHttpOk) << a.errorText;
    EXPECT_EQ(a.status, 206);
    EXPECT_EQ(a.rawHeaders.rfind("HTTP/1.1 206", 0), 0u);
    EXPECT_NE(a.rawHeaders.find("Content-Range: bytes 1000-69999/70000\r\n"), std::string::npos);
    EXPECT_TRUE(a.body == upd::SampleBytes(path, 70000).substr(1000));

    // A status other than 200 is still an answer at this level.
    ASSERT_EQ(plat::HttpExchange(Download("/none", ""), &a), plat::kHttpOk);
    // The answer object still held 206 from the exchange before, so this also shows that a reused
    // one is overwritten.
    EXPECT_EQ(a.status, 404);
    EXPECT_NE(a.body.find("404 Not Found"), std::string::npos);
}

TEST_F(NetTest, StreamedBodyInBlocksAndStoppedByTheReceiver) {
    const std::string path = "/NAVI/VANTREL/DATA/KOR/roads.bin";
    plat::HttpRequest r = Download(path, "");
    // At no more than 20480 bytes a block, 70000 bytes need at least four calls (three carry
    // 61440), so the stop at the second call below comes well before the end.
    r.bufferBytes = 20480;
    std::string got;
    size_t largest = 0;
    r.onBody = [&](const char* data, size_t n) {
        got.append(data, n);
        largest = std::max(largest, n);
        return true;
    };
    plat::HttpAnswer a;
    ASSERT_EQ(plat::HttpExchange(r, &a), plat::kHttpOk);
    EXPECT_TRUE(got == upd::SampleBytes(path, 70000));
    // With a receiver set the bytes go to it alone, and the answer's own body stays empty.
    EXPECT_TRUE(a.body.empty());
    EXPECT_LE(largest, 20480u);

    size_t calls = 0;
    // Returns true for the first block and false for the second. The count staying at 2 shows that
    // the receiver is not called again once it has refused.
    r.onBody = [&](const char*, size_t) { return ++calls < 2; };
    EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpAborted);
    EXPECT_EQ(calls, 2u);
}

TEST_F(NetTest, AnswerCapAndCallerStop) {
    plat::HttpRequest r = Download("/NAVI/VANTREL/DATA/KOR/roads.bin", "");
    r.maxAnswerBytes = 1000;
    plat::HttpAnswer a;
    EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpTooLarge);
    // Only an upper bound: what was received before the cap may remain in the body, so the result
    // code is what marks it as incomplete.
    EXPECT_LE(a.body.size(), 1000u);

    // A trickling download stopped from the polling hook ends at once.
    upd::DownloadFaults slow;
    // At 100 bytes every 200 ms the 70000 bytes would take about 140 seconds, so the exchange is
    // still running when the hook refuses.
    slow.trickleBytes = 100;
    slow.trickleDelayMs = 200;
    server->SetDownloadFaults(slow);
    // Raised above the file's size so that the cap cannot end this exchange before the hook does.
    r.maxAnswerBytes = 1 << 20;
    std::atomic<int> polls{0};
    // The third poll returns false. The request reports this as aborted, the same code as for a
    // refusing receiver.
    r.keepGoing = [&] { return ++polls < 3; };
    EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpAborted);
}

TEST_F(NetTest, DroppedConnectionIsAFailureWithThePartKept) {
    upd::DownloadFaults drop;
    drop.dropAfter = 5000;
    server->SetDownloadFaults(drop);
    plat::HttpAnswer a;
    EXPECT_EQ(plat::HttpExchange(Download("/NAVI/VANTREL/DATA/KOR/roads.bin", ""), &a), plat::kHttpFailed);
    // The status line came in before the drop, so a failed exchange can still show 200. Callers
    // have to look at the returned code first, not at the status.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.size(), 5000u);
}

TEST(Net, StallBoundEndsASilentServer) {
    upd::RawCapture capture;
    ASSERT_EQ(capture.Start(), 1);
    capture.SetStall(true);
    plat::HttpRequest r;
    r.url = "http://" + capture.hostPort() + "/";
    r.stallTimeoutMs = 1000;
    plat::HttpAnswer a;
    EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpTimeout);
    // No status line ever arrived, so the status stays 0.
    EXPECT_EQ(a.status, 0);
}

// A line with an empty value goes out as written (libcurl drops "Name:" lines).
TEST(Net, AnEmptyHeaderValueIsStillSent) {
    upd::RawCapture capture;
    ASSERT_EQ(capture.Start(), 1);
    capture.SetAnswer(200, "", "{}");
    plat::HttpRequest r;
    r.url = "http://" + capture.hostPort() + "/";
    // Three spellings: empty after a space, empty straight after the colon, and a normal value as
    // a control. The first is expected at the listener without its trailing space.
    r.headerLines = {"x-access-token: ", "X-Empty:", "X-Full: v"};
    plat::HttpAnswer a;
    ASSERT_EQ(plat::HttpExchange(r, &a), plat::kHttpOk);
    std::vector<std::string> head;
    std::string body;
    ASSERT_TRUE(capture.Request(0, &head, &body));
    // Compares whole lines, so a count of 1 rules out both a lost line and one sent twice.
    auto count = [&](const std::string& line) { return std::count(head.begin(), head.end(), line); };
    EXPECT_EQ(count("x-access-token:"), 1);
    EXPECT_EQ(count("X-Empty:"), 1);
    EXPECT_EQ(count("X-Full: v"), 1);
}

// A control byte in a header line, the agent or the referer (a line break that would
// start lines of its own among them) sends nothing at all.
TEST(Net, AControlByteInAHeaderSendsNothing) {
    upd::RawCapture capture;
    ASSERT_EQ(capture.Start(), 1);
    capture.SetAnswer(200, "", "{}");
    // The value with a zero byte needs its explicit length of 3. Built from the literal alone it
    // would end at the zero and become plain "T", which is accepted. A tab is refused too,
    // although HTTP itself permits it inside a value.
    const std::string bad[] = {"T\r\nX-Injected: 1", "T\nX-Injected: 1", "T\rX", std::string("T\0X", 3), "T\tX",
                               "T\x7f"};
    for (const std::string& value : bad) {
        // Each value is tried in one place at a time: 0 is a header line, 1 the agent, 2 the
        // referer.
        for (int where = 0; where < 3; ++where) {
            SCOPED_TRACE(value + " #" + std::to_string(where));
            plat::HttpRequest r;
            r.url = "http://" + capture.hostPort() + "/";
            r.headerLines = {"X-Full: v"};
            if (where == 0) r.headerLines.push_back("x-access-token: " + value);
            if (where == 1) r.agent = value;
            if (where == 2) r.referer = value;
            plat::HttpAnswer a;
            EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpBadHeader);
        }
    }
    // The control for the loop: a clean request does arrive, so the count of 1 means that the
    // refused ones sent nothing, not that the listener failed to record them.
    plat::HttpRequest good;
    good.url = "http://" + capture.hostPort() + "/";
    good.headerLines = {"x-access-token: T"};
    plat::HttpAnswer a;
    ASSERT_EQ(plat::HttpExchange(good, &a), plat::kHttpOk);
    EXPECT_EQ(capture.Requests().size(), 1u);
}

TEST(Net, OnlyHttpAndHttpsAddresses) {
    plat::HttpAnswer a;
    // An address without a scheme is refused as well, not completed to http.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/x", ""}) {
        plat::HttpRequest r;
        r.url = url;
        EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpBadUrl) << url;
    }
}

TEST_F(NetTest, ASessionKeepsOneConnectionForItsRun) {
    // The program's session (no scope) and a worker's scope each keep one connection;
    // a scope on another thread makes its own.
    plat::HttpAnswer a;
    const std::string path = "/NAVI/VANTREL/DATA/KOR/roads.bin";
    // Collects the client-side ports and then clears the record, so each call covers just the
    // requests since the last one. One port for several requests means they shared a connection.
    auto ports = [&] {
        std::set<int> seen;
        for (const upd::RecordedRequest& r : server->Requests()) seen.insert(r.remotePort);
        server->ClearRequests();
        return seen;
    };
    for (int i = 0; i < 5; ++i) ASSERT_EQ(plat::HttpExchange(Download(path, "bytes=100-"), &a), plat::kHttpOk);
    std::set<int> program = ports();
    EXPECT_EQ(program.size(), 1u);

    std::set<int> worker;
    // Joined at once, so the record is not read or cleared from two threads and the worker's set
    // is complete before it is checked.
    std::thread([&] {
        plat::HttpSessionScope scope;
        for (int i = 0; i < 5; ++i) {
            plat::HttpAnswer b;
            EXPECT_EQ(plat::HttpExchange(Download(path, ""), &b), plat::kHttpOk);
            EXPECT_EQ(b.body.size(), 70000u);
        }
        worker = ports();
    }).join();
    EXPECT_EQ(worker.size(), 1u);
    EXPECT_NE(*worker.begin(), *program.begin());

    // A download cut short leaves no half-read connection behind for the next one.
    upd::DownloadFaults drop;
    drop.dropAfter = 5000;
    // The fault applies to one download, so the next exchange is served whole.
    drop.times = 1;
    server->SetDownloadFaults(drop);
    EXPECT_EQ(plat::HttpExchange(Download(path, ""), &a), plat::kHttpFailed);
    ASSERT_EQ(plat::HttpExchange(Download(path, ""), &a), plat::kHttpOk);
    EXPECT_TRUE(a.body == upd::SampleBytes(path, 70000));
}

// The connection a session keeps to the server is close-on-exec: no program started
// later inherits it (the library itself opens its sockets without).
TEST_F(NetTest, TheKeptConnectionIsCloseOnExec) {
    plat::HttpAnswer a;
    ASSERT_EQ(plat::HttpExchange(Download("/NAVI/VANTREL/DATA/KOR/roads.bin", ""), &a), plat::kHttpOk);
    ASSERT_EQ(server->Requests().size(), 1u);
    const int clientPort = server->Requests()[0].remotePort;
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Entries here are named by descriptor number. Those that are no IPv4 socket, such as the
        // one open on this directory, drop out in the check below.
        const int fd = std::stoi(e.path().filename().string());
        sockaddr_in local{}, peer{};
        socklen_t n = sizeof local, m = sizeof peer;
        // Matches both ports in this direction, which picks the client's end; the server's end of
        // the same connection has them swapped.
        if (getsockname(fd, (sockaddr*)&local, &n) != 0 || local.sin_family != AF_INET ||
            getpeername(fd, (sockaddr*)&peer, &m) != 0 || ntohs(local.sin_port) != clientPort ||
            ntohs(peer.sin_port) != server->port())
            continue;
        ++found;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    }
    // Without this, a search that matched nothing would pass with no flag checked.
    EXPECT_EQ(found, 1);
}

TEST(NetHttps, ASessionReusesItsTlsConnectionUntilTheTrustChanges) {
    tdtest::CaFileGuard caFile;
    tdtest::TempDir dir, otherDir;
    upd::SampleContent sample;
    upd::TestCertFiles certs, other;
    ASSERT_EQ(upd::MakeTestCertificates(dir.path(), {"IP:127.0.0.1"}, &certs), 1);
    // Issued for the same address by a separate authority, so trust is the only thing that
    // differs.
    ASSERT_EQ(upd::MakeTestCertificates(otherDir.path(), {"IP:127.0.0.1"}, &other), 1);
    upd::ServerOptions o;
    o.certFile = certs.serverCert;
    o.keyFile = certs.serverKey;
    std::string why;
    std::unique_ptr<upd::UpdateServer> started = upd::StartSampleServer(dir.path(), &sample, o, &why);
    ASSERT_NE(started, nullptr) << why;
    upd::UpdateServer& server = *started;

    plat::HttpSession session;
    plat::HttpRequest r;
    r.url = server.baseUrl() + "/update/v1/downloader/latest";
    plat::HttpAnswer a;
    plat::SetHttpExtraCaFile(certs.caCert);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(session.Exchange(r, &a), plat::kHttpOk) << a.errorText;
        EXPECT_EQ(a.status, 200);
    }
    std::set<int> ports;
    for (const upd::RecordedRequest& q : server.Requests()) ports.insert(q.remotePort);
    EXPECT_EQ(ports.size(), 1u);

    // The connection checked under the old trust is not used under the new one.
    plat::SetHttpExtraCaFile(other.caCert);
    EXPECT_EQ(session.Exchange(r, &a), plat::kHttpTlsFailed);
    plat::SetHttpExtraCaFile("");
    EXPECT_EQ(session.Exchange(r, &a), plat::kHttpTlsFailed);
    plat::SetHttpExtraCaFile(certs.caCert);
    EXPECT_EQ(session.Exchange(r, &a), plat::kHttpOk);
    // Four requests before the trust changed and one after it was restored. The two refused
    // exchanges add none, so neither went out over the kept connection.
    EXPECT_EQ(server.Requests().size(), 5u);
}

}  // namespace
