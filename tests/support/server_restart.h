#pragma once
// The update server of a test stopped and started again on its port, as the real one
// restarts under a running program: the same content and address, every session it
// handed out forgotten.
#include <memory>
#include <string>

#include "tools/update-server/update_server.h"

namespace tdtest {

// False with *why when the server did not come back on its port.
inline bool RestartServer(std::unique_ptr<upd::UpdateServer>* server, const std::string& contentDir,
                          std::string* why) {
    const int port = (*server)->port();
    server->reset();
    upd::ServerOptions options;
    options.contentDir = contentDir;
    options.port = port;
    *server = std::make_unique<upd::UpdateServer>(options);
    if ((*server)->Start() == 1) return true;
    *why = (*server)->error();
    return false;
}

}  // namespace tdtest
