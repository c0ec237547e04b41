#pragma once
// A plain TCP stream socket for the older HTTP/1.0 download path. Connect and
// receive are bounded in time, so a silent peer never holds the caller forever.
// Errors come back in the socket-error numbering the callers log (10061 refused,
// 10060 timed out, 11001 host not found, ...).
#include <cstddef>
#include <string>

namespace plat {

enum : int {
    kSockErrTimedOut = 10060,
    kSockErrRefused = 10061,
    kSockErrReset = 10054,
    kSockErrNotConnected = 10057,
    kSockErrHostNotFound = 11001,
    kSockErrGeneric = 10004,
    kSockErrTooManySockets = 10024,
};

class StreamSocket {
public:
    StreamSocket() = default;
    ~StreamSocket();
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    // 0, or the socket error. The host is a name or an address. *notCreated (when
    // given) tells a failure to make any socket at all (10024 for want of
    // descriptors) from one to reach the host.
    int Connect(const std::string& host, int port, int timeoutMs, bool* notCreated = nullptr);
    // 0 once every byte went out, else the socket error.
    int SendAll(const void* data, size_t n);
    // Bytes received (> 0), 0 when the peer closed, -1 when nothing came within
    // timeoutMs, or -(socket error).
    long Receive(void* buffer, size_t n, int timeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace plat
