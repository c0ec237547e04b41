#pragma once
// A bare HTTP listener on 127.0.0.1 for tests that need the exact bytes a client
// sends (header lines in order, GET bodies) or a server that never answers. Each
// connection: read the request head and its Content-Length body, record them, send
// the canned answer (or nothing, when stalling), close.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace upd {

class RawCapture {
public:
    RawCapture() = default;
    ~RawCapture();
    RawCapture(const RawCapture&) = delete;
    RawCapture& operator=(const RawCapture&) = delete;

    // 1 when it listens on a free port.
    int Start();
    void Stop();
    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // The whole answer, status line to body, as bytes.
    void SetAnswer(const std::string& raw);
    // Convenience: a status, extra header lines ("Name: value\r\n" each) and a body.
    void SetAnswer(int status, const std::string& headerLines, const std::string& body);
    // Hold every connection open without a byte of answer until Stop.
    void SetStall(bool on);

    // Every request so far: head (through the empty line) and body, as received.
    std::vector<std::string> Requests() const;
    // Head and body of request i split for checks; false when there is none.
    bool Request(size_t i, std::vector<std::string>* headLines, std::string* body) const;

private:
    void Run();
    void Serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string answer_;
    bool stall_ = false;
    std::vector<std::string> requests_;
};

}  // namespace upd
