// A whole model through the download thread against curl. The update server (in a
// child process) serves a model of 1 GiB in 1,000 files of mixed sizes over loopback.
// Our side: the file list is built as the vehicle screen builds it, then the download
// thread runs from its start to its end event, with the size and CRC check of every
// file, the file times and the CRC cache. The peer: one curl process fetching the same
// URLs one after another over one reused connection. Each side runs several times,
// alternating, from an empty folder; the medians count. Last line "ratio <x>": our
// throughput over curl's.
//   bench_model [total-MiB [files]]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/app_log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "bench/bench_common.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/crc_cache.h"
#include "transfer/download_list.h"
#include "transfer/download_thread.h"
#include "transfer/server_api.h"
#include "transfer/transfer_session.h"
#include "transfer/transfer_control.h"

namespace {

constexpr int kRuns = 3;
const char kModel[] = "BENCH_MODEL";
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the thread reported in the current run.
std::mutex g_mutex;
std::condition_variable g_cv;
bool g_ended = false;
int g_good = 0, g_bad = 0;

int OnEvent(int code, DWORD low, DWORD, const char*) {
    if (code == DL_EVENT_FILE_RESULT) {
        std::lock_guard<std::mutex> lock(g_mutex);
        (low == 0 ? g_good : g_bad) += 1;
    } else if (code == DL_EVENT_END || code == DL_EVENT_FILE_FAILED) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_ended = true;
        if (code == DL_EVENT_FILE_FAILED) ++g_bad;
        g_cv.notify_all();
    }
    return 1;
}

void Quiet(const char*) {}

// File sizes of the model: a few large files, some middle ones, many small ones,
// adding up to exactly `total`.
std::vector<uint64_t> MixedSizes(uint64_t total, int count) {
    std::vector<uint64_t> weights;
    uint64_t x = 0x9E3779B97F4A7C15ull, sum = 0;
    for (int i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        uint64_t w;
        if (i % 100 == 0)
            w = 2000 + x % 2000;   // 1 in 100: large
        else if (i % 10 == 0)
            w = 200 + x % 300;     // 1 in 10: middle
        else
            w = 1 + x % 40;        // the rest: small
        weights.push_back(w);
        sum += w;
    }
    std::vector<uint64_t> sizes;
    uint64_t given = 0;
    for (int i = 0; i < count; ++i) {
        uint64_t s = i + 1 == count ? total - given : total * weights[i] / sum;
        sizes.push_back(s);
        given += s;
    }
    return sizes;
}

std::string FileName(int i) {
    char name[64];
    snprintf(name, sizeof name, "/MODEL/D%02d/F%04d.bin", i % 20, i);
    return name;
}

uint64_t TreeBytes(const std::string& folder, int* files) {
    uint64_t n = 0;
    *files = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            n += it->file_size(ec);
            ++*files;
        }
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    int count = argc > 2 ? atoi(argv[2]) : 1000;
    if (mib == 0) mib = 1024;
    if (count <= 0) count = 1000;
    const uint64_t total = mib << 20;

    std::string folder = (fs::temp_directory_path() / ("bench-model-" + std::to_string(getpid()))).string();
    std::string content = folder + "/content";
    fs::create_directories(content);
    upd::SampleContent info;
    bool ok = upd::WriteSampleContent(content, &info) != 0;
    // Only the bench model's files in the update: the sample's own go.
    fs::remove_all(content + "/updates/101/map");
    fs::remove_all(content + "/updates/101/firmware");
    fs::create_directories(content + "/updates/101/firmware");
    std::vector<uint64_t> sizes = MixedSizes(total, count);
    for (int i = 0; i < count && ok; ++i) {
        std::string path = content + "/updates/101/map" + FileName(i);
        fs::create_directories(fs::path(path).parent_path());
        ok = bench::WriteData(path, sizes[i], (uint64_t)i + 1);
    }
    if (!ok) {
        fprintf(stderr, "cannot write the content folder %s\n", content.c_str());
        fs::remove_all(folder);
        return 1;
    }

    int port = 0;
    pid_t server = bench::StartServerProcess(content, folder + "/port", &port);
    if (server < 0) {
        fprintf(stderr, "the update server did not start\n");
        fs::remove_all(folder);
        return 1;
    }
    auto finish = [&](int status) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        fs::remove_all(folder);
        return status;
    };
    const std::string host = "127.0.0.1:" + std::to_string(port);

    // The program's side as the vehicle screen leaves it before the download.
    SetDebugOutputForTesting(Quiet);
    TRANSFER_SESSION session;
    ClearTransferSession(&session);
    session.useTls = 0;
    std::string oursHost = folder + "/ours", root;
    fs::create_directories(oursHost);
    if (!plat::ToWindowsPath(oursHost, &root)) {
        fprintf(stderr, "no drive holds %s\n", oursHost.c_str());
        return finish(1);
    }
    snprintf(session.downloadRoot, sizeof session.downloadRoot, "%s", root.c_str());
    snprintf(session.modelFolder, sizeof session.modelFolder, "%s", kModel);
    snprintf(session.latest.firmware, sizeof session.latest.firmware, "%s", "CT01.M01.1.0.0");
    snprintf(session.latest.map, sizeof session.latest.map, "%s", "22.1");
    snprintf(session.serverHost, sizeof session.serverHost, "%s", host.c_str());
    snprintf(session.updateId, sizeof session.updateId, "%s", "101");
    snprintf(session.accessToken, sizeof session.accessToken, "%s", "T");
    CDownloadFileList list;
    session.downloadList = &list;
    RegisterDownloadThread();
    SVAPI_SERVER api;
    api.host = host;
    api.ssl = false;
    const std::string mapAnswer = SvapiFileList(api, 1, "101", "T");
    const std::string swAnswer = SvapiFileList(api, 0, "101", "T");

    // The peer: one curl process, one URL after another on one connection.
    const std::string curlHost = folder + "/curl";
    const std::string config = folder + "/curl.cfg";
    {
        std::ofstream cfg(config);
        for (int i = 0; i < count; ++i) {
            cfg << "url = \"http://" << host << "/update/v1/updates/101/map/files/downloads?path=" << FileName(i)
                << "\"\n";
            cfg << "output = \"" << curlHost << FileName(i) << "\"\n";
        }
    }

    int status = 0;
    std::vector<double> ours, curl;
    for (int run = 0; run < kRuns && status == 0; ++run) {
        fs::remove_all(oursHost);
        fs::create_directories(oursHost);
        list.SetSession(session);
        list.PrepareDownloadFolder();
        list.BuildDownloadFileList(mapAnswer.c_str(), 1);
        list.BuildDownloadFileList(swAnswer.c_str(), 0);
        if (list.GetDownloadCount() != count) {
            fprintf(stderr, "the list holds %d files to fetch, not %d\n", list.GetDownloadCount(), count);
            status = 1;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_ended = false;
            g_good = g_bad = 0;
        }
        SetDownloadCallback(OnEvent);
        auto start = Clock::now();
        if (!StartDownloadThread(&list.m_fileList, "", list.GetFolder().c_str(), &session)) {
            fprintf(stderr, "the download thread did not start\n");
            status = 1;
            break;
        }
        {
            std::unique_lock<std::mutex> lock(g_mutex);
            g_cv.wait(lock, [] { return g_ended; });
        }
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        while (IsWorkerRunning(WORKER_SLOT_DOWNLOAD)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int files = 0;
        uint64_t bytes = TreeBytes(oursHost + "/" + kModel, &files);
        // The tree also holds the two version files.
        if (g_good != count || g_bad != 0 || bytes < total) {
            fprintf(stderr, "download thread: %d good, %d failed, %llu bytes\n", g_good, g_bad,
                    (unsigned long long)bytes);
            status = 1;
        }

        fs::remove_all(curlHost);
        start = Clock::now();
        int pid = plat::StartProcess({"curl", "-s", "-f", "--noproxy", "*", "--create-dirs", "-K", config});
        int exitCode = -1;
        if (pid < 0 || !plat::WaitProcess(pid, 1200000, &exitCode) || exitCode != 0) {
            fprintf(stderr, "curl failed (%d)\n", exitCode);
            status = 1;
        }
        curl.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (status == 0 && (TreeBytes(curlHost, &files) != total || files != count)) {
            fprintf(stderr, "curl: %d files\n", files);
            status = 1;
        }
    }
    SetDownloadCallback(nullptr);
    SetDebugOutputForTesting(nullptr);
    if (status != 0) return finish(status);
    finish(0);

    const double mb = (double)total / (1024.0 * 1024.0);
    const double oursTime = bench::Median(ours), curlTime = bench::Median(curl);
    printf("model of %llu MiB in %d files over loopback, median of %d runs\n", (unsigned long long)mib, count, kRuns);
    printf("download thread   %8.1f files/s %8.1f MiB/s  (%.2f s)\n", count / oursTime, mb / oursTime, oursTime);
    printf("curl, one process %8.1f files/s %8.1f MiB/s  (%.2f s)\n", count / curlTime, mb / curlTime, curlTime);
    printf("ratio %.2f\n", curlTime / oursTime);
    return 0;
}
