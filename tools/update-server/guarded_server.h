#pragma once
// The HTTP library's server, bounded against clients that misbehave. Each connection
// runs on a thread of its own, up to a bound per client address and in all (one more
// is answered 503 and closed), so that idle or slow clients never hold the others'
// turn. A request must arrive whole by its deadline (408), its header block and its
// body are bounded (431, 413), a head whose framing readers could take differently
// (two lengths of its body, a length that is not plain digits, a folded line, a CR
// alone) is refused (400) and its connection closed, and a connection waits for its
// next request only as long as the keep-alive time.
// The routes, faults and answers stay the library's; a file's bytes may go from the
// file to a plain connection's socket in the kernel.
#include <httplib.h>

#include <memory>
#include <string>

#include "tools/update-server/server_limits.h"

namespace upd {

// A plain server, or an HTTPS one when both files are given (check is_valid()).
std::unique_ptr<httplib::Server> MakeGuardedServer(const ServerLimits& limits, const std::string& certFile,
                                                   const std::string& keyFile);

// The most SendFileBody sends in one call.
constexpr size_t kFileBodyPieceBytes = 2u << 20;
// For a content provider of an answer this server's thread is writing: the body bytes
// [offset, offset + n) of the open file `fd` (n at most kFileBodyPieceBytes) handed
// from the file to the socket in the kernel, on a plain connection. They go through
// `sink`, so that the library counts them as written, under the same write bounds as
// any other bytes. 1 sent, 0 not this way (a TLS connection: the caller writes the
// bytes through the sink itself), -1 the connection failed or the file ended early.
int SendFileBody(httplib::DataSink& sink, int fd, uint64_t offset, size_t n);

}  // namespace upd
