// A whole model through the download thread against curl, in two cases: a model of
// 1 GiB in 1,000 files of mixed sizes, and 1,000 small files of 1 KiB to 1 MiB (sizes
// spread evenly on a log scale, as the many small files of a map update are), where
// the cost per file decides. The update server (in a child process) serves them over
// loopback.
// Our side: the file list is built as the vehicle screen builds it, then the download
// thread runs from its start to its end event, with the size and CRC check of every
// file, the file times and the CRC cache. The peer: one curl process fetching the same
// URLs one after another over one reused connection. Each side runs several times,
// alternating, from an empty folder; the medians count. Both run over HTTP and over
// HTTPS (a CA made for the run) in one run. Last line "ratio <x>": our throughput over
// curl's, the worst of the four (two cases, two protocols).
//   bench_model [total-MiB [files [small-files]]] [--server HOST:PORT [--https] [--ca-file FILE] --content DIR]
// A total of 0 leaves the large model out, small-files 0 the small-file case.
// With --server the model is written into DIR in the update server's layout
// (updates/101/map/MODEL/...), with the two file-list answers beside it as
// lists/101-map.json and lists/101-firmware.json for a static server to send at
// /update/v1/updates/101/{map|firmware}/files.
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
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "bench/bench_common.h"
#include "tools/update-server/content.h"
#include "tools/update-server/content_index.h"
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

// The model's files in 20 folders; the small files in 40, as a map update spreads them.
std::string FileName(const char* top, int folders, int i) {
    char name[64];
    snprintf(name, sizeof name, "/%s/D%02d/F%04d.bin", top, i % folders, i);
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

// The file-list answers the update server gives, written for a static server.
bool WriteListAnswers(const std::string& content) {
    upd::ContentIndex index;
    fs::create_directories(content + "/lists");
    for (const char* type : {"map", "firmware"}) {
        std::vector<upd::ContentFile> files;
        if (!index.List(content, content + "/updates/101/" + type, &files)) return false;
        Json::Value answer(Json::objectValue);
        answer["files"] = upd::FileListValue(files);
        std::ofstream(content + "/lists/101-" + type + ".json") << upd::JsonText(answer);
    }
    return true;
}

// One case of the benchmark: its files written as the whole update, then the download
// thread and curl in turn over HTTP and HTTPS. Returns the worse ratio, 0 on failure.
struct Case {
    std::string name;
    std::vector<std::string> paths;
    std::vector<uint64_t> sizes;
};

struct Bench {
    bench::Options options;
    std::string folder, content;
    TRANSFER_SESSION session;
    CDownloadFileList list;
};

double RunCase(Bench& b, const Case& c) {
    const int count = (int)c.paths.size();
    uint64_t total = 0;
    for (uint64_t s : c.sizes) total += s;
    fs::remove_all(b.content + "/updates/101/map");
    fs::remove_all(b.content + "/updates/101/firmware");
    fs::create_directories(b.content + "/updates/101/firmware");
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        std::string path = b.content + "/updates/101/map" + c.paths[i];
        fs::create_directories(fs::path(path).parent_path());
        ok = bench::WriteData(path, c.sizes[i], (uint64_t)i + 1);
    }
    if (ok && !b.options.server.empty()) ok = WriteListAnswers(b.content);
    if (!ok) {
        fprintf(stderr, "cannot write the content folder %s\n", b.content.c_str());
        return 0;
    }
    // The servers of an earlier case left their port files: each case waits for its own.
    for (const char* name : {"/port0", "/port1"}) fs::remove(b.folder + name);
    bench::Servers servers;
    if (!servers.Start(b.options, b.content, b.folder)) {
        fprintf(stderr, "the update server did not start\n");
        return 0;
    }
    TRANSFER_SESSION& session = b.session;
    CDownloadFileList& list = b.list;
    const std::string oursHost = b.folder + "/ours";
    const std::string curlHost = b.folder + "/curl";
    const std::string config = b.folder + "/curl.cfg";
    const double mb = (double)total / (1024.0 * 1024.0);
    printf("%s: %.1f MiB in %d files over loopback, median of %d runs\n", c.name.c_str(), mb, count, kRuns);

    double worst = 0;
    for (const bench::Target& target : servers.targets()) {
        plat::SetHttpExtraCaFile(target.caFile);
        SetServerEndpoint(&session.server, target.hostPort.c_str(), target.https);
        const SVAPI_SERVER api = MakeSvapiServer(session.server, "");
        const std::string mapAnswer = SvapiFileList(api, 1, "101", "T");
        const std::string swAnswer = SvapiFileList(api, 0, "101", "T");

        // The peer: one curl process, one URL after another on one connection.
        {
            std::ofstream cfg(config);
            for (int i = 0; i < count; ++i) {
                cfg << "url = \"" << bench::Scheme(target) << target.hostPort
                    << "/update/v1/updates/101/map/files/downloads?path=" << c.paths[i] << "\"\n";
                cfg << "output = \"" << curlHost << c.paths[i] << "\"\n";
            }
        }
        std::vector<std::string> curlArgs = bench::CurlBase(target);
        curlArgs.insert(curlArgs.end(), {"--create-dirs", "-K", config});

        std::vector<double> ours, curl;
        for (int run = 0; run < kRuns; ++run) {
            fs::remove_all(oursHost);
            fs::create_directories(oursHost);
            list.SetSession(session);
            list.PrepareDownloadFolder();
            list.BuildDownloadFileList(mapAnswer.c_str(), 1);
            list.BuildDownloadFileList(swAnswer.c_str(), 0);
            if (list.GetDownloadCount() != count) {
                fprintf(stderr, "%s: the list holds %d files to fetch, not %d\n", target.name.c_str(),
                        list.GetDownloadCount(), count);
                return 0;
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
                return 0;
            }
            {
                std::unique_lock<std::mutex> lock(g_mutex);
                g_cv.wait(lock, [] { return g_ended; });
            }
            ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            while (IsWorkerRunning(WORKER_SLOT_DOWNLOAD)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            SetDownloadCallback(nullptr);
            int files = 0;
            uint64_t bytes = TreeBytes(oursHost + "/" + kModel, &files);
            // The tree also holds the two version files.
            if (g_good != count || g_bad != 0 || bytes < total) {
                fprintf(stderr, "%s download thread: %d good, %d failed, %llu bytes\n", target.name.c_str(), g_good,
                        g_bad, (unsigned long long)bytes);
                return 0;
            }

            fs::remove_all(curlHost);
            start = Clock::now();
            int pid = plat::StartProcess(curlArgs);
            int exitCode = -1;
            if (pid < 0 || !plat::WaitProcess(pid, 1200000, &exitCode) || exitCode != 0) {
                fprintf(stderr, "%s curl failed (%d)\n", target.name.c_str(), exitCode);
                return 0;
            }
            curl.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (TreeBytes(curlHost, &files) != total || files != count) {
                fprintf(stderr, "%s curl: %d files\n", target.name.c_str(), files);
                return 0;
            }
        }
        fs::remove_all(oursHost);
        fs::remove_all(curlHost);
        const double oursTime = bench::Median(ours), curlTime = bench::Median(curl);
        const double ratio = curlTime / oursTime;
        printf("%-5s download thread   %8.1f files/s %8.1f MiB/s  (%.2f s)\n", target.name.c_str(), count / oursTime,
               mb / oursTime, oursTime);
        printf("%-5s curl -K, one conn %8.1f files/s %8.1f MiB/s  (%.2f s), ratio %.2f\n", target.name.c_str(),
               count / curlTime, mb / curlTime, curlTime, ratio);
        worst = worst == 0 ? ratio : std::min(worst, ratio);
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    Bench b;
    b.options = bench::ParseOptions(argc, argv);
    const auto& numbers = b.options.numbers;
    uint64_t mib = numbers.size() > 0 ? strtoull(numbers[0].c_str(), nullptr, 10) : 1024;
    int count = numbers.size() > 1 ? atoi(numbers[1].c_str()) : 1000;
    int smallCount = numbers.size() > 2 ? atoi(numbers[2].c_str()) : 1000;
    if (!b.options.ok || (mib > 0 && count <= 0) || smallCount < 0 || (mib == 0 && smallCount == 0)) {
        fprintf(stderr, "usage: bench_model [total-MiB [files [small-files]]] [--server HOST:PORT [--https] "
                        "[--ca-file FILE] --content DIR]\n");
        return 2;
    }

    b.folder = (fs::temp_directory_path() / ("bench-model-" + std::to_string(getpid()))).string();
    b.content = b.options.content.empty() ? b.folder + "/content" : b.options.content;
    fs::create_directories(b.folder);
    fs::create_directories(b.content);
    upd::SampleContent info;
    auto finish = [&](int status) {
        fs::remove_all(b.folder);
        return status;
    };
    if (upd::WriteSampleContent(b.content, &info) == 0) {
        fprintf(stderr, "cannot write the content folder %s\n", b.content.c_str());
        return finish(1);
    }

    // The program's side as the vehicle screen leaves it before the download.
    SetDebugOutputForTesting(Quiet);
    TRANSFER_SESSION& session = b.session;
    ClearTransferSession(&session);
    std::string oursHost = b.folder + "/ours", root;
    fs::create_directories(oursHost);
    if (!plat::ToWindowsPath(oursHost, &root)) {
        fprintf(stderr, "no drive holds %s\n", oursHost.c_str());
        return finish(1);
    }
    snprintf(session.downloadRoot, sizeof session.downloadRoot, "%s", root.c_str());
    snprintf(session.modelFolder, sizeof session.modelFolder, "%s", kModel);
    snprintf(session.latest.firmware, sizeof session.latest.firmware, "%s", "CT01.M01.1.0.0");
    snprintf(session.latest.map, sizeof session.latest.map, "%s", "22.1");
    snprintf(session.updateId, sizeof session.updateId, "%s", "101");
    snprintf(session.accessToken, sizeof session.accessToken, "%s", "T");
    session.downloadList = &b.list;
    RegisterDownloadThread();
    printf("the download thread (size and CRC check, file times, CRC cache, logs) against one curl -K process\n");

    std::vector<Case> cases;
    if (mib > 0) {
        Case model{"model", {}, MixedSizes(mib << 20, count)};
        for (int i = 0; i < count; ++i) model.paths.push_back(FileName("MODEL", 20, i));
        cases.push_back(model);
    }
    if (smallCount > 0) {
        Case small{"small files", {}, bench::SmallSizes(smallCount)};
        for (int i = 0; i < smallCount; ++i) small.paths.push_back(FileName("SMALL", 40, i));
        cases.push_back(small);
    }
    double worst = 0;
    for (const Case& c : cases) {
        double ratio = RunCase(b, c);
        if (ratio == 0) return finish(1);
        worst = worst == 0 ? ratio : std::min(worst, ratio);
    }
    SetDebugOutputForTesting(nullptr);
    printf("peak resident memory %8.1f MiB\n", bench::PeakResidentKiB() / 1024.0);
    finish(0);
    printf("ratio %.2f\n", worst);
    return 0;
}
