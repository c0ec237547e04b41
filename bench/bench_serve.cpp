// The update server's file bodies (the update-server program of this build, as it
// runs on its own) against nginx (when it is installed: package nginx-light) serving the same files from the same folder over plain HTTP, in the
// same run: one file of 1 GiB, and 1,000 small files of 1 KiB to 1 MiB (sizes spread
// evenly on a log scale, as in a map update), each to one curl client and to eight at
// once (each client fetches all of them, the small ones over one connection), the
// bodies to /dev/null. Both servers run on the same two processor cores, the clients
// on the others; nginx with sendfile and two workers. Each case runs several times,
// alternating between the servers, and the medians count. The last line "ratio <x>"
// is our throughput over nginx's, the worst of the four cases. Without nginx only our
// figures are printed, with a message, and no ratio.
//   bench_serve [size-in-MiB [small-files]]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_common.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;
constexpr int kManyClients = 8;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kRoute[] = "/update/v1/updates/101/map/files/downloads?path=";

// Starts `argv` (found on the PATH) with its output to /dev/null; the pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

// True when the process ended on its own with status 0.
bool Reap(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A port nobody listens on now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, (sockaddr*)&a, sizeof a) == 0 && getsockname(s, (sockaddr*)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    return port;
}

// Waits (bounded) until something listens on the port.
bool Listening(int port) {
    for (int i = 0; i < 500; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)port);
        const bool up = s >= 0 && connect(s, (sockaddr*)&a, sizeof a) == 0;
        if (s >= 0) close(s);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string FindNginx() {
    const char* env = getenv("PATH");
    std::string path = std::string(env ? env : "") + ":/usr/sbin:/sbin";
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        const std::string candidate = path.substr(at, end - at) + "/nginx";
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// The update-server program of this build (beside the benchmarks' folder), serving
// `content` on a port it picks and writes to `portFile`; its pid, or -1.
pid_t StartOurs(const std::string& content, const std::string& portFile, int* port) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    const std::string program = fs::path(self).parent_path().parent_path() / "tools/update-server/update-server";
    const pid_t pid = Spawn({program, "--content", content, "--port-file", portFile, "--no-token-check"});
    *port = 0;
    for (int i = 0; i < 500 && pid > 0 && *port == 0; ++i) {
        std::ifstream in(portFile);
        if (!(in >> *port)) *port = 0;
        if (*port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (*port == 0 || !Listening(*port)) {
        Stop(pid);
        return -1;
    }
    return pid;
}

// nginx on `port` in the foreground, serving the download route from `files`.
pid_t StartNginx(const std::string& nginx, const std::string& work, const std::string& files, int port) {
    const std::string conf = work + "/nginx.conf";
    std::ofstream(conf) << "worker_processes 2;\n"
                           "daemon off;\n"
                           "pid " << work << "/nginx.pid;\n"
                           "error_log " << work << "/nginx-error.log;\n"
                           "events { worker_connections 1024; }\n"
                           "http {\n"
                           "  access_log off;\n"
                           "  sendfile on;\n"
                           "  keepalive_requests 1000000;\n"
                           "  client_body_temp_path " << work << "/nginx-body;\n"
                           "  server {\n"
                           "    listen 127.0.0.1:" << port << ";\n"
                           "    location = /update/v1/updates/101/map/files/downloads {\n"
                           "      root " << files << ";\n"
                           "      default_type application/octet-stream;\n"
                           "      try_files $arg_path =404;\n"
                           "    }\n"
                           "  }\n"
                           "}\n";
    const pid_t pid = Spawn({nginx, "-p", work, "-e", work + "/nginx-error.log", "-c", conf});
    if (pid < 0 || !Listening(port)) {
        Stop(pid);
        return -1;
    }
    return pid;
}

// Runs `clients` curl processes at once, each with `args`; seconds until the last
// ended, or -1 when one failed.
double Fetch(int clients, const std::vector<std::string>& args) {
    const auto t0 = Clock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; ++i) pids.push_back(Spawn(args));
    bool ok = true;
    for (pid_t pid : pids) ok = Reap(pid) && ok;
    return ok ? std::chrono::duration<double>(Clock::now() - t0).count() : -1;
}

struct Case {
    int clients;
    bool small;
};

// The processors the servers share and the ones the clients run on: the last two of
// those this process may use, and the rest. Empty when there are too few to split.
bool SplitCores(cpu_set_t* servers, cpu_set_t* clients) {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 4) return false;
    CPU_ZERO(servers);
    *clients = all;
    for (int cpu = CPU_SETSIZE - 1, left = 2; cpu >= 0 && left > 0; --cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, servers);
        CPU_CLR(cpu, clients);
        --left;
    }
    return true;
}

void PrintLoad(const char* when) {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    if (in >> a >> b >> c) printf("load average %s: %s %s %s\n", when, a.c_str(), b.c_str(), c.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    const int smallCount = argc > 2 ? atoi(argv[2]) : 1000;
    if (mib == 0 || smallCount <= 0) {
        fprintf(stderr, "usage: bench_serve [size-in-MiB [small-files]]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string work = (fs::temp_directory_path() / "bench-serve-XXXXXX").string();
    std::vector<char> tmpl(work.begin(), work.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data())) return 1;
    work = tmpl.data();
    // nginx's workers may run as another user: the files are readable by all.
    chmod(work.c_str(), 0755);
    const std::string content = work + "/content", files = content + "/updates/101/map";
    fs::create_directories(files + "/DATA");
    fs::create_directories(files + "/SMALL");
    std::ofstream(content + "/manifest.json") << "{\"updates\": {\"101\": {\"map\": \"updates/101/map\"}}}\n";
    const std::vector<uint64_t> sizes = bench::SmallSizes(smallCount);
    bool made = bench::WriteData(files + "/DATA/big.bin", mib << 20, 1);
    uint64_t smallBytes = 0;
    std::vector<std::string> smallNames;
    for (int i = 0; i < smallCount && made; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/SMALL/D%02d/F%04d.bin", i % 40, i);
        fs::create_directories(fs::path(files + name).parent_path());
        made = bench::WriteData(files + name, sizes[(size_t)i], (uint64_t)i + 2);
        smallNames.push_back(name);
        smallBytes += sizes[(size_t)i];
    }
    for (auto& e : fs::recursive_directory_iterator(work))
        if (e.is_directory()) chmod(e.path().c_str(), 0755);
    if (!made) {
        fprintf(stderr, "bench_serve: cannot write the files into %s\n", work.c_str());
        return 1;
    }

    cpu_set_t serverCores, clientCores;
    const bool split = SplitCores(&serverCores, &clientCores);
    if (split) sched_setaffinity(0, sizeof serverCores, &serverCores);   // the servers inherit it
    int ourPort = 0;
    const pid_t ours = StartOurs(content, work + "/port", &ourPort);
    const std::string nginx = FindNginx();
    const int nginxPort = nginx.empty() ? 0 : FreePort();
    const pid_t peer = nginx.empty() ? -1 : StartNginx(nginx, work, files, nginxPort);
    if (split) sched_setaffinity(0, sizeof clientCores, &clientCores);   // the clients, this one
    if (ours < 0) {
        fprintf(stderr, "bench_serve: the update server did not start (is tools/update-server/update-server built?)\n");
        Stop(peer);
        return 1;
    }
    if (!nginx.empty() && peer < 0)
        fprintf(stderr, "bench_serve: nginx did not start (see %s/nginx-error.log)\n", work.c_str());

    // One curl configuration per server for the small files: every URL over one connection.
    std::vector<int> ports = {ourPort};
    if (peer > 0) ports.push_back(nginxPort);
    std::vector<std::string> lists;
    for (int port : ports) {
        const std::string list = work + "/small-" + std::to_string(port) + ".txt";
        std::ofstream out(list);
        for (const std::string& n : smallNames)
            out << "url = \"http://127.0.0.1:" << port << kRoute << n << "\"\noutput = \"/dev/null\"\n";
        lists.push_back(list);
    }

    printf("%llu MiB file and %d small files (%llu bytes) over plain HTTP on loopback, median of %d runs\n",
           (unsigned long long)mib, smallCount, (unsigned long long)smallBytes, kRuns);
    printf(split ? "both servers on two cores of their own, the clients on the others\n"
                 : "too few cores to keep the servers apart from the clients\n");
    PrintLoad("at the start");
    const Case cases[] = {{1, false}, {kManyClients, false}, {1, true}, {kManyClients, true}};
    double worst = 1e9;
    bool ok = true;
    for (const Case& c : cases) {
        std::vector<double> times[2];
        for (int run = 0; run < kRuns && ok; ++run) {
            for (size_t side = 0; side < ports.size() && ok; ++side) {
                std::vector<std::string> args = {"curl", "-s", "-f", "--noproxy", "*"};
                if (c.small) {
                    args.push_back("-K");
                    args.push_back(lists[side]);
                } else {
                    args.push_back("-o");
                    args.push_back("/dev/null");
                    args.push_back("http://127.0.0.1:" + std::to_string(ports[side]) + kRoute + "/DATA/big.bin");
                }
                const double t = Fetch(c.clients, args);
                if (t < 0) {
                    fprintf(stderr, "bench_serve: a curl client failed against %s\n", side ? "nginx" : "ours");
                    ok = false;
                }
                times[side].push_back(t);
            }
        }
        if (!ok) break;
        const double bytes = (double)c.clients * (double)(c.small ? smallBytes : mib << 20);
        const double tOurs = bench::Median(times[0]);
        if (c.small)
            printf("%d small files, %d client%s:\n", smallCount, c.clients, c.clients > 1 ? "s" : "");
        else
            printf("%llu MiB file, %d client%s:\n", (unsigned long long)mib, c.clients, c.clients > 1 ? "s" : "");
        printf("  update server: %.3f s, %.1f MiB/s\n", tOurs, bytes / (1 << 20) / tOurs);
        if (ports.size() > 1) {
            const double tPeer = bench::Median(times[1]);
            printf("  nginx: %.3f s, %.1f MiB/s\n  ours over nginx: %.3f\n", tPeer, bytes / (1 << 20) / tPeer,
                   tPeer / tOurs);
            worst = std::min(worst, tPeer / tOurs);
        }
    }
    PrintLoad("at the end");
    Stop(ours);
    Stop(peer);
    std::error_code ec;
    fs::remove_all(work, ec);
    if (!ok) return 1;
    if (ports.size() < 2) {
        printf("nginx is not installed (package nginx-light): no peer to measure against, no ratio\n");
        return 0;
    }
    printf("ratio %.3f\n", worst);
    return 0;
}
