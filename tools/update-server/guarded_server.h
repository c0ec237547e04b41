#pragma once
// The HTTP library's server, bounded against clients that misbehave. Each connection
// runs on a thread of its own, up to a bound per client address and in all (one more
// is answered 503 and closed), so that idle or slow clients never hold the others'
// turn. A request must arrive whole by its deadline (408), its header block and its
// body are bounded (431, 413), and a connection waits for its next request only as
// long as the keep-alive time. The routes, faults and answers stay the library's.
#include <httplib.h>

#include <memory>
#include <string>

#include "tools/update-server/server_limits.h"

namespace upd {

// A plain server, or an HTTPS one when both files are given (check is_valid()).
std::unique_ptr<httplib::Server> MakeGuardedServer(const ServerLimits& limits, const std::string& certFile,
                                                   const std::string& keyFile);

}  // namespace upd
