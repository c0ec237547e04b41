#include "tools/update-server/guarded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace upd {

namespace {

using Clock = std::chrono::steady_clock;

// No wait is longer than this, so that a stopping server is noticed.
constexpr int kSliceMs = 100;

int MsUntil(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : (int)std::min<long long>(left, 1 << 30);
}

// Waits until the socket is ready for `events`; false at `until` or once `running`
// says no more.
bool WaitReady(int fd, short events, Clock::time_point until, const std::function<bool()>& running) {
    for (;;) {
        if (!running()) return false;
        const int left = MsUntil(until);
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, std::min(left, kSliceMs));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (left == 0) return false;
    }
}

// Open connections by client address, and in all.
class ConnectionGate {
public:
    explicit ConnectionGate(const ServerLimits& limits) : limits_(limits) {}
    bool enter(const std::string& client) {
        std::lock_guard<std::mutex> lock(mutex_);
        int& mine = perClient_[client];
        if (total_ >= limits_.maxConnections || mine >= limits_.maxClientConnections) {
            if (mine == 0) perClient_.erase(client);
            return false;
        }
        ++mine;
        ++total_;
        return true;
    }
    void leave(const std::string& client) {
        std::lock_guard<std::mutex> lock(mutex_);
        --total_;
        auto it = perClient_.find(client);
        if (it != perClient_.end() && --it->second <= 0) perClient_.erase(it);
    }

private:
    const ServerLimits limits_;
    std::mutex mutex_;
    std::map<std::string, int> perClient_;
    int total_ = 0;
};

// Set while a connection is handled on the accepting thread: there is no thread
// left for it, so it is only turned away.
thread_local bool t_noThreadLeft = false;

// A thread for each connection, up to a bound. Shut down, it waits for all of them.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(int maxThreads) : state_(std::make_shared<State>()), max_(maxThreads) {}
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->running < max_) {
                ++state_->running;
                try {
                    // The thread holds the state itself: it may outlive this queue's
                    // wait by the moment it takes to leave.
                    std::thread([state = state_, fn] {
                        fn();
                        std::lock_guard<std::mutex> done(state->mutex);
                        if (--state->running == 0) state->idle.notify_all();
                    }).detach();
                    return;
                } catch (const std::system_error&) {
                    --state_->running;
                }
            }
        }
        t_noThreadLeft = true;
        fn();
        t_noThreadLeft = false;
    }
    void shutdown() override {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->idle.wait(lock, [&] { return state_->running == 0; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
    };
    std::shared_ptr<State> state_;
    const int max_;
};

// How a connection's bytes move. recv and send give a count of bytes (recv: 0 when
// the peer closed), or one of these.
constexpr ssize_t kBroken = -1, kWantRead = -2, kWantWrite = -3;

class Transport {
public:
    virtual ~Transport() = default;
    virtual ssize_t recv(char* data, size_t n) = 0;
    virtual ssize_t send(const char* data, size_t n) = 0;
    // Whether sendFile works: not where the bytes must pass through this process (to
    // be enciphered).
    virtual bool sendsFiles() const { return false; }
    // Up to n bytes of the file `fd` from `offset`, straight from the file.
    virtual ssize_t sendFile(int /*fd*/, uint64_t /*offset*/, size_t /*n*/) { return kBroken; }
    virtual bool buffered() const { return false; }
};

class PlainTransport : public Transport {
public:
    explicit PlainTransport(int fd) : fd_(fd) {}
    ssize_t recv(char* data, size_t n) override {
        for (;;) {
            ssize_t r = ::recv(fd_, data, n, 0);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? kWantRead : kBroken;
        }
    }
    ssize_t send(const char* data, size_t n) override {
        for (;;) {
            ssize_t r = ::send(fd_, data, n, MSG_NOSIGNAL);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? kWantWrite : kBroken;
        }
    }
    bool sendsFiles() const override { return true; }
    ssize_t sendFile(int fd, uint64_t offset, size_t n) override {
        for (;;) {
            off_t at = (off_t)offset;
            ssize_t r = ::sendfile(fd_, fd, &at, n);
            if (r > 0) return r;
            if (r == 0) return kBroken;   // the file is shorter than it was
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? kWantWrite : kBroken;
        }
    }

private:
    int fd_;
};

class TlsTransport : public Transport {
public:
    explicit TlsTransport(SSL* ssl) : ssl_(ssl) {}
    ssize_t recv(char* data, size_t n) override {
        int r = SSL_read(ssl_, data, (int)std::min<size_t>(n, 1 << 30));
        return r > 0 ? r : Outcome(r, true);
    }
    ssize_t send(const char* data, size_t n) override {
        int r = SSL_write(ssl_, data, (int)std::min<size_t>(n, 1 << 30));
        return r > 0 ? r : Outcome(r, false);
    }
    bool buffered() const override { return SSL_pending(ssl_) > 0; }

private:
    ssize_t Outcome(int r, bool reading) {
        switch (SSL_get_error(ssl_, r)) {
            case SSL_ERROR_WANT_READ: return kWantRead;
            case SSL_ERROR_WANT_WRITE: return kWantWrite;
            case SSL_ERROR_ZERO_RETURN: return reading ? 0 : kBroken;
            default: return kBroken;
        }
    }
    SSL* ssl_;
};

bool HeaderIs(const std::string& line, const char* name, std::string* value) {
    const size_t n = strlen(name);
    if (line.size() <= n || line[n] != ':' || strncasecmp(line.c_str(), name, n) != 0) return false;
    size_t from = line.find_first_not_of(" \t", n + 1);
    size_t to = line.find_last_not_of(" \t\r");
    *value = from == std::string::npos || to < from ? "" : line.substr(from, to - from + 1);
    return true;
}

// What a content provider hands the sink in place of a file's bytes (see
// SendFileBody): never read, only the place of a write within it counts.
char g_filePiece[kFileBodyPieceBytes];

bool IsFilePiece(const char* data, size_t n) {
    const uintptr_t at = (uintptr_t)data, begin = (uintptr_t)g_filePiece;
    return at >= begin && n <= kFileBodyPieceBytes && at - begin <= kFileBodyPieceBytes - n;
}

// The stream the library reads a request from and writes its answer to, with the
// bounds of ServerLimits. Past a bound it sends the refusal itself, and from then on
// every read and write fails, so that the library stops and the connection ends.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int fd, Transport& transport, const ServerLimits& limits, int writeTimeoutMs,
                  std::function<bool()> running)
        : fd_(fd), transport_(transport), limits_(limits), writeTimeoutMs_(writeTimeoutMs),
          running_(std::move(running)), buffer_(16384) {}

    // True once a byte of the next request is there (within `ms`).
    bool waitForRequest(int ms) {
        if (begin_ < end_ || transport_.buffered()) return true;
        return WaitReady(fd_, POLLIN, Clock::now() + std::chrono::milliseconds(ms), running_);
    }
    // A request begins: its deadline runs from now.
    void beginRequest() {
        deadline_ = Clock::now() + std::chrono::milliseconds(limits_.requestDeadlineMs);
        inHead_ = true;
        headDone_ = false;
        scanned_ = begin_;
        keepLine_ = false;
        line_.clear();
        headBytes_ = 0;
        bodyTooLong_ = false;
        tail_ = 0;
        lineBytes_ = 0;
        lines_ = 0;
        lastWasCr_ = false;
        bodyRead_ = 0;
        declaredLength_ = 0;
        lengthLines_ = 0;
        chunked_ = false;
    }
    bool ended() const { return refused_ || broken_; }
    // The body the library left unread (it reads none of a GET): skipped, so that the
    // next request starts where it does. False when the connection cannot go on.
    bool skipUnreadBody() {
        if (ended() || inHead_) return false;   // a head the library gave up on: no next request
        if (chunked_ && bodyRead_ == 0) return false;   // its end is not known here
        deadline_ = Clock::now() + std::chrono::milliseconds(limits_.requestDeadlineMs);
        char scratch[4096];
        while (bodyRead_ < declaredLength_) {
            ssize_t n = read(scratch, (size_t)std::min<uint64_t>(sizeof scratch, declaredLength_ - bodyRead_));
            if (n <= 0) return false;
        }
        return true;
    }

    bool is_readable() const override {
        return !ended() && (begin_ < end_ || transport_.buffered() || WaitReady(fd_, POLLIN, deadline_, running_));
    }
    bool is_writable() const override {
        return !ended() &&
               WaitReady(fd_, POLLOUT, Clock::now() + std::chrono::milliseconds(writeTimeoutMs_), running_);
    }

    ssize_t read(char* ptr, size_t size) override {
        // The library reads a head one byte at a time: its bytes are looked at once, as
        // a whole buffer of them comes, and then only handed out (the last one below,
        // where the head may end).
        if (size == 1 && begin_ + 1 < scanned_) {
            *ptr = buffer_[begin_++];
            return 1;
        }
        return readMore(ptr, size);
    }

    ssize_t readMore(char* ptr, size_t size) {
        if (ended()) return -1;
        if (begin_ == end_ && !fill()) return ended() ? -1 : 0;
        if (inHead_) {
            if (begin_ == scanned_) {
                scanned_ = begin_ + scanHead(end_ - begin_);
                if (ended()) {
                    scanned_ = begin_;   // nothing more is handed out
                    return -1;
                }
            }
            size_t n = 1;
            if (size == 1)
                *ptr = buffer_[begin_];
            else
                memcpy(ptr, buffer_.data() + begin_, n = std::min(size, scanned_ - begin_));
            begin_ += n;
            if (begin_ == scanned_ && headDone_) inHead_ = false;
            return (ssize_t)n;
        }
        size_t n = std::min(size, end_ - begin_);
        bodyRead_ += n;
        if (bodyRead_ > limits_.maxBodyBytes) {
            refuse(413, "Payload Too Large");
            return -1;
        }
        memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        return (ssize_t)n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (ended()) return -1;
        if (fileFd_ >= 0 && IsFilePiece(ptr, size))
            return sendFileAll(fileOffset_ + (uint64_t)(ptr - g_filePiece), size) ? (ssize_t)size : -1;
        return sendAll(ptr, size) ? (ssize_t)size : -1;
    }

    // The next writes of g_filePiece's bytes carry those of the file `fd` from
    // `offset` on (-1: none); false when the connection cannot send them so.
    bool expectFile(int fd, uint64_t offset) {
        if (fd >= 0 && !transport_.sendsFiles()) return false;
        fileFd_ = fd;
        fileOffset_ = offset;
        return true;
    }

    // Asked for each request; a connection's two ends never change, so they are
    // looked up once.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        if (!addressesKnown_) knowAddresses();
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        if (!addressesKnown_) knowAddresses();
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return fd_; }

private:
    void knowAddresses() const {
        Address(true, &remoteIp_, &remotePort_);
        Address(false, &localIp_, &localPort_);
        addressesKnown_ = true;
    }
    void Address(bool remote, std::string* ip, int* port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ip->clear();
        *port = 0;
        if ((remote ? getpeername(fd_, (sockaddr*)&a, &len) : getsockname(fd_, (sockaddr*)&a, &len)) != 0) return;
        char text[INET6_ADDRSTRLEN] = {0};
        if (a.ss_family == AF_INET) {
            const sockaddr_in* in = (const sockaddr_in*)&a;
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
            *port = ntohs(in->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const sockaddr_in6* in = (const sockaddr_in6*)&a;
            inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
            *port = ntohs(in->sin6_port);
        }
        *ip = text;
    }

    // More bytes into the empty buffer, by the request's deadline.
    bool fill() {
        begin_ = end_ = scanned_ = 0;
        for (;;) {
            ssize_t r = transport_.recv(buffer_.data(), buffer_.size());
            if (r > 0) {
                end_ = (size_t)r;
                return true;
            }
            if (r == 0) return false;   // the client closed
            if (r == kBroken) {
                broken_ = true;
                return false;
            }
            if (!WaitReady(fd_, r == kWantWrite ? POLLOUT : POLLIN, deadline_, running_)) {
                if (running_() && Clock::now() >= deadline_) {
                    refuse(408, "Request Timeout");
                } else {
                    broken_ = true;
                }
                return false;
            }
        }
    }

    // Looks at the `n` buffered bytes from begin_ as the head's, up to its end (the
    // empty line): how many of them are the head's. Its lines and bytes count against
    // the bounds; the lines that may speak of the body are kept and read as they end.
    size_t scanHead(size_t n) {
        const char* p = buffer_.data() + begin_;
        for (size_t at = 0; at < n;) {
            const char* newline = (const char*)memchr(p + at, '\n', n - at);
            const size_t stop = newline ? (size_t)(newline - p) + 1 : n;   // past this line's bytes here
            const size_t len = stop - at;
            if (lineBytes_ == 0 && len > 0) {
                const char c = p[at];
                keepLine_ = c == 'C' || c == 'c' || c == 'T' || c == 't';
                // A header line folded onto the one before: readers disagree on what it
                // adds to which line.
                if (lines_ > 0 && (c == ' ' || c == '\t')) {
                    refuse(400, "Bad Request");
                    return 0;
                }
            }
            // A CR ends a line only before its LF: a CR alone inside a header line is
            // a line end to some readers and none to others.
            if (lines_ > 0 && HasBareCr(p + at, len)) {
                refuse(400, "Bad Request");
                return 0;
            }
            for (size_t i = stop - std::min<size_t>(len, 4); i < stop; ++i) tail_ = (tail_ << 8) | (uint8_t)p[i];
            headBytes_ += len;
            lineBytes_ += newline ? len - 1 : len;
            // The request line is bounded by the head alone (the library answers 414).
            if (headBytes_ > limits_.maxHeaderBytes || (lineBytes_ > limits_.maxHeaderLineBytes && lines_ > 0)) {
                refuse(431, "Request Header Fields Too Large");
                return 0;
            }
            if (keepLine_) line_.append(p + at, newline ? len - 1 : len);
            at = stop;
            if (!newline) break;
            lineBytes_ = 0;
            if (keepLine_ && !readBodyHeader(line_)) {
                refuse(400, "Bad Request");
                return 0;
            }
            keepLine_ = false;
            line_.clear();
            if (++lines_ > limits_.maxHeaderLines + 2) {   // the request line and the empty line besides
                refuse(431, "Request Header Fields Too Large");
                return 0;
            }
            if ((tail_ & 0xFFFFFFFFu) == 0x0D0A0D0Au) {
                headDone_ = true;
                // Two lengths leave the body's end in doubt: the library reads by the first,
                // so a request after it would be taken for body bytes or cut into.
                if (lengthLines_ > 1) refuse(400, "Bad Request");
                // A length past the bound is refused once the head is whole.
                else if (bodyTooLong_) refuse(413, "Payload Too Large");
                return stop;
            }
        }
        return n;
    }

    // Whether the `n` bytes of a line from `p` on hold a CR that no LF follows; a CR
    // at their end is settled by the next byte.
    bool HasBareCr(const char* p, size_t n) {
        if (n > 0 && lastWasCr_ && p[0] != '\n') return true;
        for (const char* cr = (const char*)memchr(p, '\r', n); cr;
             cr = (const char*)memchr(cr + 1, '\r', n - (size_t)(cr + 1 - p))) {
            if (cr + 1 < p + n && cr[1] != '\n') return true;
        }
        if (n > 0) lastWasCr_ = p[n - 1] == '\r';
        return false;
    }

    // What a line of the head says of the body; false when it says it in a form that
    // readers may take differently (a length that is not one number of digits).
    bool readBodyHeader(const std::string& line) {
        std::string value;
        if (HeaderIs(line, "Content-Length", &value)) {
            ++lengthLines_;
            if (!ParseLength(value, &declaredLength_)) return false;
            bodyTooLong_ = bodyTooLong_ || declaredLength_ > limits_.maxBodyBytes;
        } else if (HeaderIs(line, "Transfer-Encoding", &value)) {
            chunked_ = strcasestr(value.c_str(), "chunked") != nullptr;
        }
        return true;
    }

    // Digits only, at least one, within 64 bits.
    static bool ParseLength(const std::string& text, uint64_t* value) {
        if (text.empty()) return false;
        uint64_t v = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return false;
            const unsigned d = (unsigned)(c - '0');
            if (v > (UINT64_MAX - d) / 10) return false;
            v = v * 10 + d;
        }
        *value = v;
        return true;
    }

    bool sendAll(const char* data, size_t n) {
        size_t done = 0;
        while (done < n) {
            ssize_t r = transport_.send(data + done, n - done);
            if (r > 0) {
                done += (size_t)r;
                continue;
            }
            if (r == kBroken || r == 0 ||
                !WaitReady(fd_, r == kWantRead ? POLLIN : POLLOUT,
                           Clock::now() + std::chrono::milliseconds(writeTimeoutMs_), running_)) {
                broken_ = true;
                return false;
            }
        }
        return true;
    }

    bool sendFileAll(uint64_t offset, size_t n) {
        size_t done = 0;
        while (done < n) {
            ssize_t r = transport_.sendFile(fileFd_, offset + done, n - done);
            if (r > 0) {
                done += (size_t)r;
                continue;
            }
            if (r != kWantWrite ||
                !WaitReady(fd_, POLLOUT, Clock::now() + std::chrono::milliseconds(writeTimeoutMs_), running_)) {
                broken_ = true;
                return false;
            }
        }
        return true;
    }

    // Our own answer, then the end of the connection.
    void refuse(int status, const char* reason) {
        const std::string body = std::string(reason) + "\n";
        const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                                   "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n" + body;
        sendAll(answer.data(), answer.size());
        refused_ = true;
    }

    const int fd_;
    Transport& transport_;
    const ServerLimits& limits_;
    const int writeTimeoutMs_;
    std::function<bool()> running_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    Clock::time_point deadline_ = Clock::now();
    bool inHead_ = true;
    bool headDone_ = false;   // the head's end is buffered, at scanned_
    size_t scanned_ = 0;      // the buffered bytes before it are the head's, looked at
    bool keepLine_ = false;   // the line being read may speak of the body
    std::string line_;        // ... and is kept
    size_t headBytes_ = 0;
    bool bodyTooLong_ = false;
    uint32_t tail_ = 0;
    size_t lineBytes_ = 0, lines_ = 0;
    bool lastWasCr_ = false;  // the last byte looked at was a CR
    uint64_t bodyRead_ = 0, declaredLength_ = 0;
    int lengthLines_ = 0;     // Content-Length lines of the head
    bool chunked_ = false;
    bool refused_ = false, broken_ = false;
    int fileFd_ = -1;
    uint64_t fileOffset_ = 0;
    mutable bool addressesKnown_ = false;
    mutable std::string remoteIp_, localIp_;
    mutable int remotePort_ = 0, localPort_ = 0;
};

// The stream of the answer this thread is writing, for SendFileBody: each connection
// is served on a thread of its own, its handlers and content providers on that thread.
thread_local GuardedStream* t_answering = nullptr;

// One request after the other on a connection, as long as keep-alive lets it.
using ProcessRequest = std::function<bool(httplib::Stream&, bool closeConnection, bool& connectionClosed)>;

void ServeRequests(int fd, Transport& transport, const ServerLimits& limits, size_t keepAliveMax, int keepAliveMs,
                   int writeTimeoutMs, const std::function<bool()>& running, const ProcessRequest& process) {
    GuardedStream stream(fd, transport, limits, writeTimeoutMs, running);
    // The first request may take until its deadline to begin; later ones, the
    // keep-alive time.
    int waitMs = limits.requestDeadlineMs;
    for (size_t left = keepAliveMax; left > 0 && running(); --left) {
        if (!stream.waitForRequest(waitMs)) return;
        stream.beginRequest();
        bool connectionClosed = false, ok = false;
        t_answering = &stream;
        try {
            ok = process(stream, left == 1, connectionClosed);
        } catch (...) {
            ok = false;
        }
        t_answering = nullptr;
        if (!ok || connectionClosed || !stream.skipUnreadBody()) return;
        waitMs = keepAliveMs;
    }
}

// Who is at the other end, for the per-client bound ("" when unknown).
std::string ClientAddress(int fd) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, (sockaddr*)&a, &len) != 0) return "";
    char text[INET6_ADDRSTRLEN] = {0};
    if (a.ss_family == AF_INET) inet_ntop(AF_INET, &((const sockaddr_in*)&a)->sin_addr, text, sizeof text);
    if (a.ss_family == AF_INET6) inet_ntop(AF_INET6, &((const sockaddr_in6*)&a)->sin6_addr, text, sizeof text);
    return text;
}

// A connection's place under the bounds, held while it is served.
class Admission {
public:
    Admission(ConnectionGate& gate, int fd) : gate_(gate), client_(ClientAddress(fd)) {
        admitted_ = !t_noThreadLeft && gate_.enter(client_);
    }
    ~Admission() {
        if (admitted_) gate_.leave(client_);
    }
    bool admitted() const { return admitted_; }

private:
    ConnectionGate& gate_;
    std::string client_;
    bool admitted_ = false;
};

void PrepareSocket(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void CloseSocket(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// The bounds and the thread for each connection, for both kinds of server.
template <typename Base>
class Guarded : public Base {
public:
    template <typename... Args>
    Guarded(const ServerLimits& limits, Args&&... args)
        : Base(std::forward<Args>(args)...), limits_(limits), gate_(limits) {
        this->set_payload_max_length(limits.maxBodyBytes);
        // Made when listening begins: a good moment to let the kernel queue more than
        // the library's handful of connections not yet taken.
        this->new_task_queue = [this] {
            ::listen(this->svr_sock_, SOMAXCONN);
            return new ConnectionThreads(limits_.maxConnections);
        };
    }

protected:
    bool running() const { return this->svr_sock_ != INVALID_SOCKET; }
    void serve(int fd, Transport& transport) {
        ServeRequests(fd, transport, limits_, this->keep_alive_max_count_, (int)this->keep_alive_timeout_sec_ * 1000,
                      (int)this->write_timeout_sec_ * 1000 + (int)(this->write_timeout_usec_ / 1000),
                      [this] { return running(); },
                      [this](httplib::Stream& s, bool closeConnection, bool& connectionClosed) {
                          return this->process_request(s, closeConnection, connectionClosed, nullptr);
                      });
    }

    const ServerLimits limits_;
    ConnectionGate gate_;
};

class GuardedPlainServer : public Guarded<httplib::Server> {
public:
    explicit GuardedPlainServer(const ServerLimits& limits) : Guarded<httplib::Server>(limits) {}

private:
    bool process_and_close_socket(socket_t fd) override {
        PrepareSocket(fd);
        Admission admission(gate_, fd);
        if (admission.admitted()) {
            PlainTransport transport(fd);
            serve(fd, transport);
        } else {
            static const char kBusy[] =
                "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
            ssize_t r = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
            (void)r;
        }
        CloseSocket(fd);
        return true;
    }
};

class GuardedTlsServer : public Guarded<httplib::SSLServer> {
public:
    GuardedTlsServer(const ServerLimits& limits, const std::string& cert, const std::string& key)
        : Guarded<httplib::SSLServer>(limits, cert.c_str(), key.c_str()) {}

private:
    bool process_and_close_socket(socket_t fd) override {
        PrepareSocket(fd);
        Admission admission(gate_, fd);
        SSL* ssl = admission.admitted() ? SSL_new(ssl_context()) : nullptr;
        if (ssl && SSL_set_fd(ssl, fd) == 1 && Handshake(ssl, fd)) {
            SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            TlsTransport transport(ssl);
            serve(fd, transport);
            SSL_shutdown(ssl);
        }
        if (ssl) SSL_free(ssl);
        CloseSocket(fd);
        return true;
    }
    // The handshake, by the request deadline.
    bool Handshake(SSL* ssl, int fd) {
        const auto until = Clock::now() + std::chrono::milliseconds(limits_.requestDeadlineMs);
        std::function<bool()> going = [this] { return running(); };
        for (;;) {
            const int r = SSL_accept(ssl);
            if (r == 1) return true;
            const int e = SSL_get_error(ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return false;
            if (!WaitReady(fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until, going)) return false;
        }
    }
};

}  // namespace

int SendFileBody(httplib::DataSink& sink, int fd, uint64_t offset, size_t n) {
    GuardedStream* stream = t_answering;
    if (!stream || fd < 0 || !stream->expectFile(fd, offset)) return 0;
    const bool sent = sink.write(g_filePiece, std::min(n, kFileBodyPieceBytes));
    stream->expectFile(-1, 0);
    return sent ? 1 : -1;
}

std::unique_ptr<httplib::Server> MakeGuardedServer(const ServerLimits& limits, const std::string& certFile,
                                                   const std::string& keyFile) {
    if (!certFile.empty() && !keyFile.empty()) return std::make_unique<GuardedTlsServer>(limits, certFile, keyFile);
    return std::make_unique<GuardedPlainServer>(limits);
}

}  // namespace upd
