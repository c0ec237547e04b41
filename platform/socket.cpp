/*
 * Runs a TCP connection on a non-blocking descriptor, with poll doing the waiting. Connect tries
 * the resolved addresses in turn and keeps the first descriptor that connects; sending and
 * receiving use it until Close or the destructor releases it. System errors are turned into
 * positive socket-error numbers, which Receive returns negated to keep them apart from byte
 * counts.
 */
#include "platform/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

int SocketError(int err) {
    switch (err) {
        case ECONNREFUSED: return kSockErrRefused;
        case ETIMEDOUT: return kSockErrTimedOut;
        case ECONNRESET:
        case EPIPE: return kSockErrReset;
        case ENOTCONN: return kSockErrNotConnected;
        case ENETUNREACH: return 10051;
        case EHOSTUNREACH: return 10065;
        case EMFILE:
        case ENFILE: return kSockErrTooManySockets;
        default: return kSockErrGeneric;
    }
}

// Waits for `events` on fd: 1 ready, 0 timed out, -1 failed.
int WaitFor(int fd, short events, int timeoutMs) {
    // The returned events are not examined: an error or hang-up also counts as ready, and the
    // caller's next socket call then reports it.
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 ? 1 : r;
    }
}

}  // namespace

StreamSocket::~StreamSocket() { Close(); }

void StreamSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int StreamSocket::Connect(const std::string& host, int port, int timeoutMs, bool* notCreated) {
    // Releases an earlier connection and sets fd_ to -1, which the final return relies on to tell
    // whether an address connected.
    Close();
    if (notCreated) *notCreated = false;
    if (host.empty() || port <= 0 || port > 65535) return kSockErrHostNotFound;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return kSockErrHostNotFound;
    int error = kSockErrRefused;
    bool anyCreated = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            // Once one socket was made, a later failure to make another must not hide the connect
            // error: refused on the first address, then no socket for the second, still gives
            // 10061.
            if (!anyCreated) error = SocketError(errno);
            continue;
        }
        anyCreated = true;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // Writable means the attempt has ended, not that it succeeded, so the outcome is read from
        // SO_ERROR. The timeout applies to each address: three silent ones at 5000 ms take about
        // 15 seconds.
        if (r != 0 && errno == EINPROGRESS) {
            int w = WaitFor(fd, POLLOUT, timeoutMs);
            int soError = 0;
            socklen_t len = sizeof soError;
            if (w == 0) {
                soError = ETIMEDOUT;
            } else if (w < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
                soError = errno ? errno : ECONNREFUSED;
            }
            // Puts the delayed outcome into r and errno, so that it takes the same path below as
            // an immediate one.
            r = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (r == 0) {
            fd_ = fd;
            break;
        }
        // Read before the close, which may change errno.
        error = SocketError(errno);
        ::close(fd);
    }
    freeaddrinfo(list);
    if (notCreated) *notCreated = !anyCreated;
    return fd_ >= 0 ? 0 : error;
}

int StreamSocket::SendAll(const void* data, size_t n) {
    if (fd_ < 0) return kSockErrNotConnected;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE and by default end the
        // process; with it the call fails with EPIPE. The kernel may take only part: 600 of 1000
        // bytes leaves 400 for the next round.
        ssize_t w = ::send(fd_, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The send buffer is full; each such stall may last up to 30 seconds.
                if (WaitFor(fd_, POLLOUT, 30000) <= 0) return kSockErrTimedOut;
                continue;
            }
            return SocketError(errno);
        }
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

long StreamSocket::Receive(void* buffer, size_t n, int timeoutMs) {
    if (fd_ < 0) return -kSockErrNotConnected;
    int w = WaitFor(fd_, POLLIN, timeoutMs);
    if (w == 0) return -1;
    if (w < 0) return -SocketError(errno);
    for (;;) {
        ssize_t r = ::recv(fd_, buffer, n, 0);
        if (r >= 0) return (long)r;
        if (errno == EINTR) continue;
        // poll can report data that recv then does not find; that counts as nothing received.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        return -SocketError(errno);
    }
}

}  // namespace plat
