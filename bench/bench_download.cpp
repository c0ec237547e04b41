// Download throughput of UI_HTTP_Downloader against the curl command line, both
// fetching the same 1 GiB file over loopback, over HTTP and over HTTPS in one run, and
// the downloader's peak resident memory. With no server named: makes the file in a
// temporary folder and runs the project's server (in child processes, over HTTP and
// over HTTPS with a CA made for the run); each side runs several times, alternating,
// and the medians count. The last line is "ratio <x>": our throughput over curl's,
// the worse of the two cases.
//   bench_download [size-in-MiB] [--server HOST:PORT [--https] [--ca-file FILE] --content DIR]
// With --server the file is written into DIR (as updates/101/map/DATA/big.bin, the
// update server's layout) and fetched from that server at
// /update/v1/updates/101/map/files/downloads?path=/DATA/big.bin.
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
#include <vector>

#include "bench/bench_common.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/update-server/sample_content.h"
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

uint64_t HostSize(const std::string& path) {
    std::error_code ec;
    uint64_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options = bench::ParseOptions(argc, argv);
    uint64_t mib = options.numbers.empty() ? 1024 : strtoull(options.numbers[0].c_str(), nullptr, 10);
    if (!options.ok || mib == 0) {
        fprintf(stderr, "usage: bench_download [size-in-MiB] [--server HOST:PORT [--https] [--ca-file FILE] "
                        "--content DIR]\n");
        return 2;
    }
    const uint64_t size = mib << 20;

    std::string folder = (fs::temp_directory_path() / ("bench-download-" + std::to_string(getpid()))).string();
    std::string content = options.content.empty() ? folder + "/content" : options.content;
    fs::create_directories(folder);
    fs::create_directories(content);
    upd::SampleContent info;
    const std::string big = content + "/updates/101/map/DATA/big.bin";
    if (!upd::WriteSampleContent(content, &info) || (HostSize(big) != size && !bench::WriteData(big, size))) {
        fprintf(stderr, "cannot write the content folder %s\n", content.c_str());
        return 1;
    }
    bench::Servers servers;
    auto finish = [&](int status) {
        fs::remove_all(folder);
        return status;
    };
    if (!servers.Start(options, content, folder)) {
        fprintf(stderr, "the update server did not start\n");
        return finish(1);
    }
    const std::string path = "update/v1/updates/101/map/files/downloads?path=/DATA/big.bin";

    SetDownloadCallback(CountBytes);
    std::string oursHost = folder + "/ours.bin", curlHost = folder + "/curl.bin", oursPath;
    if (!plat::ToWindowsPath(oursHost, &oursPath)) {
        fprintf(stderr, "no drive holds %s\n", oursHost.c_str());
        return finish(1);
    }

    const double mb = (double)size / (1024.0 * 1024.0);
    printf("file %llu MiB over loopback, median of %d runs\n", (unsigned long long)mib, kRuns);
    double worst = 0;
    for (const bench::Target& target : servers.targets()) {
        plat::SetHttpExtraCaFile(target.caFile);
        std::vector<std::string> curlArgs = bench::CurlBase(target);
        curlArgs.insert(curlArgs.end(), {"-o", curlHost, bench::Scheme(target) + target.hostPort + "/" + path});
        std::vector<double> ours, curl;
        for (int run = 0; run < kRuns; ++run) {
            fs::remove(oursHost);
            fs::remove(curlHost);
            UI_HTTP_Downloader downloader;
            downloader.SetHost(target.hostPort.c_str());
            downloader.m_useTls = target.https ? 1 : 0;
            g_eventBytes = 0;
            auto start = std::chrono::steady_clock::now();
            int r = downloader.Download(path.c_str(), oursPath.c_str(), (DWORD)size, (DWORD)(size >> 32), 0, 0);
            ours.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (r != 0 || HostSize(oursHost) != size || g_eventBytes != size) {
                fprintf(stderr, "%s downloader: result %d, %llu bytes\n", target.name.c_str(), r,
                        (unsigned long long)HostSize(oursHost));
                return finish(1);
            }

            start = std::chrono::steady_clock::now();
            int pid = plat::StartProcess(curlArgs);
            int exitCode = -1;
            if (pid < 0 || !plat::WaitProcess(pid, 600000, &exitCode) || exitCode != 0 || HostSize(curlHost) != size) {
                fprintf(stderr, "%s curl failed (%d)\n", target.name.c_str(), exitCode);
                return finish(1);
            }
            curl.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        fs::remove(oursHost);
        fs::remove(curlHost);
        double oursRate = mb / bench::Median(ours), curlRate = mb / bench::Median(curl);
        double ratio = oursRate / curlRate;
        printf("%-5s UI_HTTP_Downloader %8.1f MiB/s, curl to a file %8.1f MiB/s, ratio %.2f\n", target.name.c_str(),
               oursRate, curlRate, ratio);
        worst = worst == 0 ? ratio : std::min(worst, ratio);
    }
    SetDownloadCallback(nullptr);
    long peakKiB = bench::PeakResidentKiB();
    printf("peak resident memory %8.1f MiB (target < 32)\n", peakKiB / 1024.0);
    finish(0);
    printf("ratio %.2f\n", worst);
    return 0;
}
