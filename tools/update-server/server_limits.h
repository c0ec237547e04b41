#pragma once
// What the update server takes from one client before it gives up on it.
#include <cstddef>

namespace upd {

struct ServerLimits {
    size_t maxHeaderLines = 100;          // header lines of one request (431 past them)
    size_t maxHeaderLineBytes = 8192;     // one header line
    size_t maxHeaderBytes = 64u << 10;    // the request line and its header lines (431)
    size_t maxBodyBytes = 16u << 20;      // a request body (413)
    int requestDeadlineMs = 10000;        // from its first byte, a request arrives whole by then (408)
    int maxClientConnections = 64;        // open connections of one client address (503 past them)
    int maxConnections = 1024;            // open connections in all
};

}  // namespace upd
