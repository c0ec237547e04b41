// The copy onto the card: the copy thread against `cp -r` of the same tree, in the
// same run, for three updates: 1 GiB in 1,000 files; 1,000 small files of 1 KiB to
// 1 MiB, their sizes spread evenly on a log scale as in a map update (most are small,
// most bytes are in the large ones); and 10,000 files of 64 MiB in all, where the cost
// of each file decides. Each is made in a temporary folder with a folder there mapped
// as a removable FAT32 card; then each side is timed several times, alternating, and
// the median taken.
//
// The copy thread reads every byte into its buffer for the CRC, and flushes the card
// before it writes the version files that mark it updated; `cp -r` leaves its bytes
// in the page cache.
// So the peer with the same durability is `cp -r` followed by one `sync -f` of the
// card's file system: the last line "ratio <x>" is our throughput over that peer's,
// the worst of the three updates. The figures against `cp -r` alone come before it.
//   bench_copy [size-in-MiB [files [many-files [many-MiB]]]]
// (the first two of the large update, the last two of the update of many files; a
// count of 0 leaves that update out).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "bench/bench_common.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/volumes.h"
#include "transfer/card_threads.h"
#include "transfer/download_list.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"

namespace {

constexpr int kRuns = 3;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Pseudo-random bytes (never all alike, so nothing can shortcut them).
std::string MakeBytes(size_t n, uint64_t seed) {
    std::string out(n, 0);
    uint64_t x = seed * 2654435761u + 88172645463325252ull;
    for (size_t i = 0; i + 8 <= n; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(&out[i], &x, 8);
    }
    return out;
}

bool Run(const std::vector<std::string>& argv) {
    int pid = plat::StartProcess(argv);
    int code = -1;
    return pid > 0 && plat::WaitProcess(pid, 600000, &code) && code == 0;
}

// Flushes everything dirty so that one side's leftovers do not slow the other.
void Settle() { Run({"sync"}); }

void EmptyFolder(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

struct CaseResult {
    bool ok = false;
    double ratio = 0, ratioNoSync = 0;
};

// One update: made, copied by both sides kRuns times, timed.
CaseResult RunCase(const char* name, const std::vector<uint64_t>& sizes) {
    CaseResult out;
    std::string base = (fs::temp_directory_path() / "bench-copy-XXXXXX").string();
    std::vector<char> tmpl(base.begin(), base.end());
    tmpl.push_back(0);
    if (!mkdtemp(tmpl.data())) return out;
    base = tmpl.data();
    const std::string src = base + "/dl/M1", card = base + "/card", peer = base + "/peer";
    fs::create_directories(src);
    fs::create_directories(card);
    fs::create_directories(peer);

    const std::string table = base + "/volumes.txt";
    std::ofstream(table) << "E: type=removable fs=FAT32 label=BENCH serial=1 root=" << card << "\n";
    plat::SetVolumeTableFile(table);

    std::string winBase;
    if (!plat::ToWindowsPath(base, &winBase)) return out;
    TRANSFER_SESSION session;
    ClearTransferSession(&session);
    snprintf(session.downloadRoot, sizeof session.downloadRoot, "%s\\dl", winBase.c_str());
    snprintf(session.latest.firmware, sizeof session.latest.firmware, "%s", "CT01.M01.1.0.0");
    SetWorkerSession(session);

    // The update: files spread over a few folders, each listed with its size and CRC,
    // in the order of their paths as the server lists them (folder by folder).
    CDownloadFileList list;
    uint64_t totalBytes = 0;
    const int files = (int)sizes.size();
    std::vector<int> order;
    for (int i = 0; i < files; ++i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [](int a, int b) { return a % 20 < b % 20; });
    for (int i : order) {
        char rel[64];
        snprintf(rel, sizeof rel, "/NAVI/DATA/d%02d/f%05d.bin", i % 20, i);
        std::string bytes = MakeBytes((size_t)sizes[i], (uint64_t)i + 1);
        fs::create_directories(fs::path(src + rel).parent_path());
        std::ofstream(src + rel, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        FILE_LIST_ITEM e;
        memset(&e, 0, sizeof e);
        snprintf(e.path, sizeof e.path, "%s", rel);
        snprintf(e.localPath, sizeof e.localPath, "%s", rel);
        e.size = sizes[i];
        e.crc = (DWORD)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
        list.m_fileList.add(&e);
        totalBytes += sizes[i];
    }
    printf("%s: %d files, %llu bytes\n", name, files, (unsigned long long)totalBytes);

    THREAD_PARAM param;
    memset(&param, 0, sizeof param);
    param.list = &list.m_fileList;
    snprintf(param.sourceRoot, sizeof param.sourceRoot, "%s\\dl\\M1", winBase.c_str());
    snprintf(param.targetRoot, sizeof param.targetRoot, "%s", "E:\\");
    SetCopyEndPauseForTesting(0);

    const std::vector<std::string> syncArgs = {"sync", "-f", peer};

    // One warm-up of each side brings the source into the page cache for both.
    Run({"cp", "-r", src, peer + "/"});
    EmptyFolder(peer);
    std::vector<double> ours, cp, cpSync;
    bool ok = true;
    for (int r = 0; r < kRuns && ok; ++r) {
        EmptyFolder(card);
        Settle();
        auto t0 = Clock::now();
        thread_InstallToSDcard(&param);
        ours.push_back(Seconds(t0));
        CARD_THREAD_RESULTS results;
        GetCardThreadResults(&results);
        if (results.copyResult != kCopySucceeded) {
            fprintf(stderr, "the copy thread failed (%d good, %d failed)\n", results.copyGoodCount,
                    results.copyFailedCount);
            ok = false;
        }

        EmptyFolder(peer);
        Settle();
        t0 = Clock::now();
        ok = Run({"cp", "-r", src, peer + "/"}) && ok;
        cp.push_back(Seconds(t0));
        ok = Run(syncArgs) && ok;
        cpSync.push_back(Seconds(t0));
        printf("  run %d: copy thread %.3f s, cp -r %.3f s, cp -r + sync -f %.3f s\n", r + 1, ours.back(), cp.back(),
               cpSync.back());
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    plat::SetVolumeTableFile("");
    if (!ok) return out;
    const double mib = (double)totalBytes / (1 << 20);
    const double tOurs = bench::Median(ours), tCp = bench::Median(cp), tCpSync = bench::Median(cpSync);
    printf("  copy thread (checked, flushed): %.3f s, %.1f MiB/s\n", tOurs, mib / tOurs);
    printf("  cp -r: %.3f s, %.1f MiB/s\n", tCp, mib / tCp);
    printf("  cp -r + one sync -f: %.3f s, %.1f MiB/s\n", tCpSync, mib / tCpSync);
    out.ok = true;
    out.ratioNoSync = tCp / tOurs;
    out.ratio = tCpSync / tOurs;
    printf("  %s: ratio against cp -r without flushing %.3f, against cp -r + sync -f %.3f\n", name, out.ratioNoSync,
           out.ratio);
    return out;
}

// `count` files of `totalBytes` in all, of one size (the last one takes the rest).
std::vector<uint64_t> EvenSizes(uint64_t totalBytes, int count) {
    std::vector<uint64_t> sizes((size_t)count, totalBytes / (uint64_t)count);
    sizes.back() = totalBytes - sizes.front() * (uint64_t)(count - 1);
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t totalBytes = (argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024) << 20;
    const int files = argc > 2 ? atoi(argv[2]) : 1000;
    const int manyFiles = argc > 3 ? atoi(argv[3]) : 10000;
    const uint64_t manyBytes = (argc > 4 ? strtoull(argv[4], nullptr, 10) : 64) << 20;
    if (totalBytes == 0 || files < 0 || manyFiles < 0 || (manyFiles > 0 && manyBytes == 0)) {
        fprintf(stderr, "usage: bench_copy [size-in-MiB [files [many-files [many-MiB]]]]\n");
        return 2;
    }
    printf("median of %d alternating runs per side, the page cache warm, everything synced before each run\n",
           kRuns);
    std::vector<CaseResult> results;
    if (files > 0) results.push_back(RunCase("large files", EvenSizes(totalBytes, files)));
    results.push_back(RunCase("small files", bench::SmallSizes(1000)));
    if (manyFiles > 0) results.push_back(RunCase("many files", EvenSizes(manyBytes, manyFiles)));
    double ratio = 1e9, ratioNoSync = 1e9;
    for (const CaseResult& r : results) {
        if (!r.ok) {
            fprintf(stderr, "bench_copy: a run failed\n");
            return 1;
        }
        ratio = std::min(ratio, r.ratio);
        ratioNoSync = std::min(ratioNoSync, r.ratioNoSync);
    }
    printf("ratio against cp -r without flushing (worst case): %.3f\n", ratioNoSync);
    printf("ratio %.3f\n", ratio);
    return 0;
}
