/*
 * Serves loopback connections one after the other on a background thread and keeps what each of
 * them sent. Run accepts and passes the descriptor to Serve, which reads a request, appends it to
 * requests_, then sends answer_ or stalls. The mutex guards requests_, answer_ and stall_, which
 * the caller's thread touches as well. The waiting loops poll for at most 50 ms at a time and look
 * at stopping_ in between, so Stop can join the thread soon.
 */
#include "tools/update-server/raw_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <strings.h>

namespace upd {

namespace {

constexpr size_t kMaxRequestBytes = 1 << 20;
constexpr int kReadDeadlineMs = 5000;

// Content-Length of a request head, 0 when absent.
size_t ContentLength(const std::string& head) {
    // The search starts at the first line break, so the request line itself is not looked at. The
    // caller keeps the last header's line break in `head`.
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "content-length:", 15) == 0) {
            return (size_t)std::strtoull(head.c_str() + at + 15, nullptr, 10);
        }
    }
    return 0;
}

}  // namespace

RawCapture::~RawCapture() { Stop(); }

int RawCapture::Start() {
    // Port 0 lets the kernel choose a free port, and getsockname reads back which one. Stop has to
    // come between two calls, since assigning to a joinable std::thread ends the program.
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) return 0;
    int yes = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(listenFd_, (sockaddr*)&addr, sizeof addr) != 0 || listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, (sockaddr*)&addr, &len) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return 0;
    }
    port_ = ntohs(addr.sin_port);
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return 1;
}

void RawCapture::Stop() {
    stopping_ = true;
    // The join comes before the close, so Run does not poll or accept on a descriptor already
    // given back. A second call finds nothing to join or close.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
}

void RawCapture::SetAnswer(const std::string& raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = raw;
}

void RawCapture::SetAnswer(int status, const std::string& headerLines, const std::string& body) {
    SetAnswer("HTTP/1.1 " + std::to_string(status) + " Status\r\n" + headerLines +
              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void RawCapture::SetStall(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    stall_ = on;
}

std::vector<std::string> RawCapture::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool RawCapture::Request(size_t i, std::vector<std::string>* headLines, std::string* body) const {
    // Works on a copy, so the lock is not held while splitting. For "GET / HTTP/1.1\r\nA:
    // b\r\n\r\nxy" `end` is 20: the lines end at 14 and 20, and the body starts at 24. The outputs
    // stay as they were on false.
    std::vector<std::string> all = Requests();
    if (i >= all.size()) return false;
    const std::string& raw = all[i];
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    headLines->clear();
    for (size_t at = 0; at < end;) {
        size_t next = raw.find("\r\n", at);
        headLines->push_back(raw.substr(at, next - at));
        at = next + 2;
    }
    *body = raw.substr(end + 4);
    return true;
}

void RawCapture::Run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        Serve(fd);
        close(fd);
    }
}

void RawCapture::Serve(int fd) {
    std::string raw;
    size_t need = std::string::npos;  // total bytes, known once the head is in
    auto start = std::chrono::steady_clock::now();
    char buf[4096];
    // The deadline counts from the start of Serve and arriving bytes do not extend it. Whatever
    // has come by then, even nothing, is recorded and answered like a whole request.
    while (!stopping_ && raw.size() < kMaxRequestBytes && (need == std::string::npos || raw.size() < need)) {
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > std::chrono::milliseconds(kReadDeadlineMs)) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, (size_t)n);
        size_t headEnd = raw.find("\r\n\r\n");
        if (need == std::string::npos && headEnd != std::string::npos) {
            // With a 14-byte request line and "Content-Length: 2", headEnd is 33 and need is 33 +
            // 4 + 2 = 39.
            need = headEnd + 4 + ContentLength(raw.substr(0, headEnd + 2));
        }
    }
    std::string answer;
    bool stall;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the answer goes out, so a client that has its answer finds its request
        // in Requests.
        requests_.push_back(raw);
        answer = answer_;
        stall = stall_;
    }
    if (stall) {
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(fd, buf, sizeof buf, 0) <= 0) return;  // the client gave up
        }
        return;
    }
    for (size_t sent = 0; sent < answer.size();) {
        // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
        // would end the process.
        ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += (size_t)n;
    }
    shutdown(fd, SHUT_WR);
}

}  // namespace upd
