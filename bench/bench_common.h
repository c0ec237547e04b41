#pragma once
// What the benchmarks share: the sizes of the small-file update, pseudo-random data
// files, the median of the runs, the command line of the network benchmarks and the
// servers they measure against.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"

namespace bench {

// The sizes of the small-file update of the model and copy benchmarks: 1 KiB to
// 1 MiB, evenly spread on a log scale as in a map update (most files small, most
// bytes in the few near 1 MiB), in a fixed order.
inline std::vector<uint64_t> SmallSizes(int count) {
    std::vector<uint64_t> sizes;
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double at = (double)(x % 1000000) / 1000000.0;   // 0..1 along the log scale
        sizes.push_back((uint64_t)(1024.0 * std::pow(1024.0, at)));
    }
    return sizes;
}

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
// waits for its port; over HTTPS when `cert` and `key` are given. Returns the child's
// pid (kill it when done) with *port set, or -1 when it did not start.
inline pid_t StartServerProcess(const std::string& content, const std::string& portFile, int* port,
                                const std::string& cert = "", const std::string& key = "") {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        upd::ServerOptions options;
        options.contentDir = content;
        options.checkToken = false;
        options.certFile = cert;
        options.keyFile = key;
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

// One server the network benchmarks measure against.
struct Target {
    std::string name;     // "HTTP", "HTTPS"
    std::string hostPort;
    bool https = false;
    std::string caFile;   // the CA both sides trust for HTTPS ("" for the system's)
};

// The command line of the network benchmarks:
//   [numbers...] [--server HOST:PORT [--https] [--ca-file FILE] --content DIR]
// Without --server both the project's server over HTTP and over HTTPS (a CA made for
// the run) are measured; with it, that server only, which must serve the files the
// benchmark writes into DIR under the same routes.
struct Options {
    std::vector<std::string> numbers;
    std::string server, caFile, content;
    bool https = false;
    bool ok = true;
};

inline Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--server" && hasValue)
            o.server = argv[++i];
        else if (a == "--ca-file" && hasValue)
            o.caFile = argv[++i];
        else if (a == "--content" && hasValue)
            o.content = argv[++i];
        else if (a == "--https")
            o.https = true;
        else if (!a.empty() && a[0] != '-')
            o.numbers.push_back(a);
        else
            o.ok = false;
    }
    if (!o.server.empty() && o.content.empty()) o.ok = false;
    if (o.server.empty() && (o.https || !o.caFile.empty())) o.ok = false;
    return o;
}

// The servers of one benchmark run: the project's own in child processes (their
// memory and copies never count as ours), or the one named on the command line.
class Servers {
public:
    ~Servers() {
        for (pid_t pid : children_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // `work` is a folder for the port files and the test CA. False when one did not start.
    bool Start(const Options& o, const std::string& content, const std::string& work) {
        if (!o.server.empty()) {
            targets_.push_back({o.https ? "HTTPS" : "HTTP", o.server, o.https, o.caFile});
            return true;
        }
        upd::TestCertFiles certs;
        if (!upd::MakeTestCertificates(work, {"IP:127.0.0.1"}, &certs)) return false;
        for (int secure = 0; secure < 2; ++secure) {
            int port = 0;
            pid_t pid = StartServerProcess(content, work + "/port" + std::to_string(secure), &port,
                                           secure ? certs.serverCert : "", secure ? certs.serverKey : "");
            if (pid < 0) return false;
            children_.push_back(pid);
            targets_.push_back({secure ? "HTTPS" : "HTTP", "127.0.0.1:" + std::to_string(port), secure != 0,
                                secure ? certs.caCert : ""});
        }
        return true;
    }
    const std::vector<Target>& targets() const { return targets_; }

private:
    std::vector<pid_t> children_;
    std::vector<Target> targets_;
};

// curl's arguments for `target`: direct, and trusting the same CA as our side.
inline std::vector<std::string> CurlBase(const Target& target) {
    std::vector<std::string> args = {"curl", "-s", "-f", "--noproxy", "*"};
    if (target.https && !target.caFile.empty()) {
        args.push_back("--cacert");
        args.push_back(target.caFile);
    }
    return args;
}

inline std::string Scheme(const Target& target) { return target.https ? "https://" : "http://"; }

// Peak resident memory of this process, from the kernel's own count.
inline long PeakResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace bench
