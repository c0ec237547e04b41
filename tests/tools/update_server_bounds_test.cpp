// The update server against clients that never finish a request, or send far too
// much: the header block and the body are bounded (431, 413), each request has a
// deadline, and one client's connections are bounded, so that a normal request is
// still answered.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"

namespace {

// Another client than the test's own: the whole of 127/8 reaches this machine.
const char kOtherClient[] = "127.0.0.2";

// A connection to the server from `source`; -1 when it cannot be made.
int ConnectFrom(const char* source, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, (sockaddr*)&from, sizeof from) != 0 || connect(fd, (sockaddr*)&to, sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server sends until it closes the connection, or until `ms` pass without
// a byte (a bound for a server that would never answer).
std::string ReadUntilClosed(int fd, int ms = tdtest::kEventWaitMs) {
    std::string got;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return got + "<no close>";
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return got;
        got.append(buf, (size_t)n);
    }
}

// Sends `unit` over and over (at most `limit` bytes) until the server stops taking
// it; the bytes that went out.
size_t SendUntilRefused(int fd, const std::string& unit, size_t limit) {
    size_t sent = 0;
    while (sent < limit) {
        ssize_t n = send(fd, unit.data(), unit.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += (size_t)n;
    }
    return sent;
}

class UpdateServerBounds : public ::testing::Test {
protected:
    void start(const upd::ServerLimits& limits = upd::ServerLimits()) {
        upd::ServerOptions options;
        options.limits = limits;
        std::string why;
        server = upd::StartSampleServer(dir.path(), &sample, options, &why);
        ASSERT_NE(server, nullptr) << why;
    }
    // A normal request of the test's own client, within the client's usual time.
    int normalRequest() {
        httplib::Client client("127.0.0.1", server->port());
        client.set_connection_timeout(tdtest::kEventWaitMs / 1000);
        client.set_read_timeout(tdtest::kEventWaitMs / 1000);
        auto res = client.Get("/update/v1/downloader/latest");
        return res ? res->status : -1;
    }

    tdtest::TempDir dir;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
};

// Header lines without end, or one line without end: refused with 431 once past the
// bound, and the connection closed; the client could not push more than a few socket
// buffers' worth.
TEST_F(UpdateServerBounds, EndlessHeadersAreRefusedWith431) {
    start();
    struct Case {
        const char* what;
        std::string unit;
    } cases[] = {
        {"endless header lines", "X-Filler: 0123456789abcdef\r\n"},
        {"one endless header line", std::string(65536, 'h')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = ConnectFrom("127.0.0.1", server->port());
        ASSERT_GE(fd, 0);
        ASSERT_GT(send(fd, "GET /update/v1/downloader/latest HTTP/1.1\r\nHost: x\r\nX-Long: ", 60, MSG_NOSIGNAL), 0);
        size_t sent = 0;
        std::thread sender([&] { sent = SendUntilRefused(fd, c.unit, 256u << 20); });
        const std::string answer = ReadUntilClosed(fd);
        shutdown(fd, SHUT_RDWR);
        sender.join();
        close(fd);
        EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 431"), 0) << answer.substr(0, 200);
        EXPECT_LT(sent, 64u << 20);
    }
    EXPECT_EQ(normalRequest(), 200);
}

// A body past the bound is refused with 413: at once when its length says so, when
// it gets there when it comes in chunks.
TEST_F(UpdateServerBounds, AHugeBodyIsRefusedWith413) {
    start();
    const std::string head = "POST /update/v1/server/session HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    struct Case {
        const char* what;
        std::string request;
        std::string unit;   // sent after the request, over and over
    } cases[] = {
        {"a length of 1.5 GB", head + "Content-Length: 1500000000\r\n\r\n{", std::string(65536, ' ')},
        {"chunks without end", head + "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + std::string(65536, ' ') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = ConnectFrom("127.0.0.1", server->port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL), (ssize_t)c.request.size());
        size_t sent = 0;
        std::thread sender([&] { sent = SendUntilRefused(fd, c.unit, 1u << 30); });
        const std::string answer = ReadUntilClosed(fd);
        shutdown(fd, SHUT_RDWR);
        sender.join();
        close(fd);
        EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 413"), 0) << answer.substr(0, 200);
        EXPECT_LT(sent, (size_t)upd::ServerLimits().maxBodyBytes + (64u << 20));
    }
    EXPECT_EQ(normalRequest(), 200);
}

// Heads right at the bounds are answered and one past them refused, whichever way
// their bytes arrive (at once, or a byte per send); requests that follow on the same
// connection (after a body the route never reads, too) begin where the last ended; a
// head that gives its body two lengths, or a length or a line end in a form readers
// may take differently, is refused.
TEST_F(UpdateServerBounds, HeadsAtTheBoundsAndRequestsThatFollow) {
    upd::ServerLimits limits;
    limits.maxHeaderLines = 4;
    limits.maxHeaderLineBytes = 40;
    limits.maxBodyBytes = 64;
    start(limits);
    const std::string get = "GET /update/v1/downloader/latest HTTP/1.1\r\n";
    const std::string close = "Connection: close\r\n\r\n";
    const std::string line40 = "X-A: " + std::string(34, 'a') + "\r";   // 40 bytes before its \n
    struct Case {
        const char* what;
        std::string bytes;
        const char* statuses;   // the status of each answer, in order, before the close
    } cases[] = {
        {"four header lines", get + "Host: x\r\nA: 1\r\nB: 2\r\n" + close, "200"},
        {"five header lines", get + "Host: x\r\nA: 1\r\nB: 2\r\nC: 3\r\n" + close, "431"},
        {"a line at the bound", get + line40 + "\n" + close, "200"},
        {"a line past it", get + "X" + line40 + "\n" + close, "431"},
        {"two requests at once", get + "Host: x\r\n\r\n" + get + close, "200 200"},
        {"a GET body, then a request", get + "content-length: 5\r\n\r\nhello" + get + close, "200 200"},
        {"a length past the body bound", get + "Content-Length: 65\r\n\r\n" + std::string(65, 'b'), "413"},
        {"a bare LF line is no head end", get + "A: 1\n\r\n" + close, "200"},
        // Two lengths: whichever one the body is read by, the request after it would be
        // cut into or swallowed.
        {"two lengths, the longer first", get + "Content-Length: 5\r\ncontent-length: 0\r\n\r\nhello" + get + close,
         "400"},
        {"two lengths, the longer last", get + "Content-Length: 0\r\nContent-Length: 5\r\n\r\nhello" + get + close,
         "400"},
        {"the same length twice", get + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello" + get + close, "400"},
        // Each request of a connection has its own length line.
        {"a length, then a request with a length",
         get + "Content-Length: 5\r\n\r\nhello" + get + "Content-Length: 0\r\n" + close, "200 200"},
        // A length or a line end that readers may take differently: the bytes after the
        // head are never taken for a request of their own.
        {"a length with a sign", get + "Content-Length: +5\r\n\r\nhello" + get + close, "400"},
        {"a list of lengths", get + "Content-Length: 5, 5\r\n\r\nhello" + get + close, "400"},
        {"a negative length", get + "Content-Length: -1\r\n\r\nhello" + get + close, "400"},
        {"a length of 21 digits", get + "Content-Length: 100000000000000000005\r\n\r\nhello" + get + close,
         "400"},
        {"an empty length", get + "Content-Length:\r\n\r\nhello" + get + close, "400"},
        {"a folded line", get + "Content-Length: 0\r\n 5\r\n\r\nhello" + get + close, "400"},
        {"a folded line after another", get + "A: 1\r\n\t2\r\n\r\n" + get + close, "400"},
        {"a CR alone in a line", get + "A: 1\rContent-Length: 5\r\n\r\nhello" + get + close, "400"},
        {"a CR alone at a line's end", get + "Content-Length: 5\r\r\n\r\nhello" + get + close, "400"},
    };
    for (const Case& c : cases) {
        for (int bytewise = 0; bytewise < 2; ++bytewise) {
            SCOPED_TRACE(std::string(c.what) + (bytewise ? ", a byte per send" : ", at once"));
            int fd = ConnectFrom("127.0.0.1", server->port());
            ASSERT_GE(fd, 0);
            for (size_t at = 0; at < c.bytes.size();) {
                const size_t n = bytewise ? 1 : c.bytes.size() - at;
                const ssize_t sent = send(fd, c.bytes.data() + at, n, MSG_NOSIGNAL);
                if (sent <= 0) break;   // refused and closed before the end
                at += (size_t)sent;
            }
            const std::string answer = ReadUntilClosed(fd);
            ::close(fd);
            std::string statuses;
            for (size_t at = answer.find("HTTP/1.1 "); at != std::string::npos; at = answer.find("HTTP/1.1 ", at + 1))
                statuses += (statuses.empty() ? "" : " ") + answer.substr(at + 9, 3);
            EXPECT_EQ(statuses, c.statuses) << answer.substr(0, 300);
        }
    }
    EXPECT_EQ(normalRequest(), 200);
}

// Another client holds 300 idle connections and 40 that send their request a byte at
// a time: the test's own request is still answered in its time. The other client's
// connections past its bound are turned away at once (503), and a request that does
// not arrive whole by its deadline ends its connection.
TEST_F(UpdateServerBounds, SlowAndIdleClientsDoNotStarveOthers) {
    upd::ServerLimits limits;
    limits.requestDeadlineMs = 2000;
    start(limits);
    std::vector<int> idle, slow;
    for (int i = 0; i < 40; ++i) {
        int fd = ConnectFrom(kOtherClient, server->port());
        ASSERT_GE(fd, 0) << i;
        slow.push_back(fd);
    }
    for (int i = 0; i < 300; ++i) {
        int fd = ConnectFrom(kOtherClient, server->port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    const std::string request = "GET /update/v1/downloader/latest HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(4096, 's');
    std::atomic<bool> stop{false};
    std::thread slowloris([&] {
        for (size_t at = 0; !stop && at < request.size(); ++at) {
            for (int fd : slow) send(fd, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    EXPECT_EQ(normalRequest(), 200);
    EXPECT_EQ(normalRequest(), 200);

    // The connections past the other client's bound were answered 503 and closed;
    // every one it kept is let go by the deadline (a 408, or closed unanswered when it
    // never sent a byte). None stays open. How many of each depends on how fast the
    // server took them: on a busy machine the first ones reach their deadline, and free
    // their places, before the last ones arrive.
    int refused = 0, letGo = 0, ended = 0;
    for (int fd : idle) {
        const std::string answer = ReadUntilClosed(fd);
        refused += answer.compare(0, 12, "HTTP/1.1 503") == 0;
        letGo += answer.empty() || answer.compare(0, 12, "HTTP/1.1 408") == 0;
        ended += answer.find("<no close>") == std::string::npos;
    }
    for (int fd : slow) ended += ReadUntilClosed(fd).find("<no close>") == std::string::npos;
    stop = true;
    slowloris.join();
    for (int fd : idle) close(fd);
    for (int fd : slow) close(fd);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(refused + letGo, 300);
    EXPECT_EQ(ended, 340);
    EXPECT_EQ(normalRequest(), 200);
}

// The same bounds hold over HTTPS: a client that never finishes its handshake is let
// go at the deadline, and a normal request is answered meanwhile.
TEST(UpdateServerBoundsHttps, AStalledHandshakeEndsAtTheDeadline) {
    tdtest::TempDir dir;
    upd::TestCertFiles certs;
    ASSERT_EQ(upd::MakeTestCertificates(dir.path(), {"IP:127.0.0.1"}, &certs), 1);
    upd::ServerOptions options;
    options.certFile = certs.serverCert;
    options.keyFile = certs.serverKey;
    options.limits.requestDeadlineMs = 1000;
    upd::SampleContent sample;
    std::string why;
    auto server = upd::StartSampleServer(dir.path(), &sample, options, &why);
    ASSERT_NE(server, nullptr) << why;
    std::vector<int> stalled;
    for (int i = 0; i < 20; ++i) {
        int fd = ConnectFrom(kOtherClient, server->port());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, "\x16\x03\x01", 3, MSG_NOSIGNAL), 3);   // the start of a hello, no more
        stalled.push_back(fd);
    }
    httplib::SSLClient client("127.0.0.1", server->port());
    client.set_ca_cert_path(certs.caCert.c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(tdtest::kEventWaitMs / 1000);
    auto res = client.Get("/update/v1/downloader/latest");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    for (int fd : stalled) {
        EXPECT_EQ(ReadUntilClosed(fd).find("<no close>"), std::string::npos);
        close(fd);
    }
}

}  // namespace
