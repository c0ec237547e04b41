// Download throughput of UI_HTTP_Downloader against the curl command line, both
// fetching the same file from the update server over loopback, and the downloader's
// peak resident memory. With no arguments: makes a 1 GiB file in a temporary folder,
// runs the server in a child process (its memory is not ours), then times each side
// several times, alternating, and takes the median. The last line is "ratio <x>":
// our throughput over curl's.
//   bench_download [size-in-MiB]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "bench/bench_common.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/downloader.h"
#include "transfer/transfer_control.h"

namespace {

constexpr int kRuns = 3;
namespace fs = std::filesystem;

uint64_t g_eventBytes = 0;
int CountBytes(int code, DWORD low, DWORD, const char*) {
    if (code == DL_EVENT_BYTES) g_eventBytes += low;
    return 0;
}

// Peak resident memory of this process, from the kernel's own count.
long PeakResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return atol(line.c_str() + 6);
    }
    return -1;
}

uint64_t HostSize(const std::string& path) {
    std::error_code ec;
    uint64_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    if (mib == 0) mib = 1024;
    const uint64_t size = mib << 20;

    std::string folder = (fs::temp_directory_path() / ("bench-download-" + std::to_string(getpid()))).string();
    std::string content = folder + "/content";
    fs::create_directories(content);
    upd::SampleContent info;
    if (!upd::WriteSampleContent(content, &info) || !bench::WriteData(content + "/updates/101/map/DATA/big.bin", size)) {
        fprintf(stderr, "cannot write the content folder %s\n", content.c_str());
        return 1;
    }

    // The server lives in a child process so that its copies of the file never count
    // as the downloader's memory.
    int port = 0;
    pid_t server = bench::StartServerProcess(content, folder + "/port", &port);
    if (server < 0) {
        fprintf(stderr, "the update server did not start\n");
        return 1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string path = "update/v1/updates/101/map/files/downloads?path=/DATA/big.bin";
    const std::string url = "http://" + host + "/" + path;

    SetDownloadCallback(CountBytes);
    std::string oursHost = folder + "/ours.bin", curlHost = folder + "/curl.bin", oursPath;
    if (!plat::ToWindowsPath(oursHost, &oursPath)) {
        fprintf(stderr, "no drive holds %s\n", oursHost.c_str());
        kill(server, SIGKILL);
        return 1;
    }

    int status = 0;
    std::vector<double> ours, curl;
    for (int run = 0; run < kRuns && status == 0; ++run) {
        fs::remove(oursHost);
        fs::remove(curlHost);
        UI_HTTP_Downloader downloader;
        downloader.SetHost(host.c_str());
        downloader.m_useTls = 0;
        g_eventBytes = 0;
        auto start = std::chrono::steady_clock::now();
        int r = downloader.Download(path.c_str(), oursPath.c_str(), (DWORD)size, (DWORD)(size >> 32), 0, 0);
        ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (r != 0 || HostSize(oursHost) != size || g_eventBytes != size) {
            fprintf(stderr, "downloader: result %d, %llu bytes\n", r, (unsigned long long)HostSize(oursHost));
            status = 1;
        }

        start = std::chrono::steady_clock::now();
        int pid = plat::StartProcess({"curl", "-s", "--noproxy", "*", "-o", curlHost, url});
        int exitCode = -1;
        if (pid < 0 || !plat::WaitProcess(pid, 600000, &exitCode) || exitCode != 0) {
            fprintf(stderr, "curl failed (%d)\n", exitCode);
            status = 1;
        }
        curl.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status == 0 && HostSize(curlHost) != size) {
            fprintf(stderr, "curl: %llu bytes\n", (unsigned long long)HostSize(curlHost));
            status = 1;
        }
    }
    long peakKiB = PeakResidentKiB();

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    fs::remove_all(folder);
    if (status != 0) return status;

    const double mb = (double)size / (1024.0 * 1024.0);
    double oursRate = mb / bench::Median(ours), curlRate = mb / bench::Median(curl);
    printf("file %llu MiB over loopback, median of %d runs\n", (unsigned long long)mib, kRuns);
    printf("UI_HTTP_Downloader   %8.1f MiB/s\n", oursRate);
    printf("curl command line    %8.1f MiB/s\n", curlRate);
    printf("peak resident memory %8.1f MiB (target < 64)\n", peakKiB / 1024.0);
    printf("ratio %.2f\n", oursRate / curlRate);
    return 0;
}
