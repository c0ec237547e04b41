#pragma once
// What the benchmarks share: pseudo-random data files, the median of the runs, and the
// update server in a child process (its memory and copies never count as ours).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/update-server/update_server.h"

namespace bench {

// `size` pseudo-random bytes (never all alike, so nothing can shortcut them).
inline bool WriteData(const std::string& path, uint64_t size, uint64_t seed = 0) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> block(1 << 17);   // 1 MiB at a time
    uint64_t x = seed * 2654435761ull + 88172645463325252ull;
    for (uint64_t done = 0; done < size;) {
        for (uint64_t& v : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = x;
        }
        size_t n = (size_t)std::min<uint64_t>(size - done, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), (std::streamsize)n);
        done += n;
    }
    return (bool)out;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Starts the update server on `content` (no token check) in a child process and
// waits for its port. Returns the child's pid (kill it when done) with *port set, or
// -1 when it did not start.
inline pid_t StartServerProcess(const std::string& content, const std::string& portFile, int* port) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        upd::ServerOptions options;
        options.contentDir = content;
        options.checkToken = false;
        upd::UpdateServer s(options);
        if (!s.Start()) _exit(2);
        std::ofstream(portFile + ".new") << s.port();
        std::filesystem::rename(portFile + ".new", portFile);
        for (;;) pause();
    }
    *port = 0;
    for (int i = 0; i < 1000 && *port == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> *port)) *port = 0;
        if (*port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (*port == 0) {
        kill(child, SIGKILL);
        return -1;
    }
    return child;
}

}  // namespace bench
