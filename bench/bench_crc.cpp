// File CRC throughput of the CRC checkers against zlib's crc32_z over the same bytes
// in memory. With no arguments: makes a 1 GiB file in a temporary folder, reads it
// once so it sits in the page cache, then times every side several times and takes
// the median. The last line is "ratio <x>": the slower of our two file readers over
// zlib's in-memory throughput.
//   bench_crc [size-in-MiB]
#include <isa-l/crc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "platform/paths.h"

namespace {

constexpr int kRuns = 5;

double MedianSeconds(const std::function<uint32_t()>& run, uint32_t expected, const char* name) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        uint32_t crc = run();
        auto end = std::chrono::steady_clock::now();
        if (crc != expected) {
            fprintf(stderr, "%s: CRC %08x, expected %08x\n", name, crc, expected);
            exit(1);
        }
        times.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    if (mib == 0) mib = 1024;
    const uint64_t size = mib << 20;

    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / ("bench-crc-" + std::to_string(getpid()))).string();
    fs::create_directories(folder);
    std::string host = folder + "/data.bin";

    std::vector<unsigned char> data(size);
    std::mt19937_64 gen(12345);
    for (uint64_t i = 0; i + 8 <= size; i += 8) {
        uint64_t v = gen();
        memcpy(&data[i], &v, 8);
    }
    {
        std::ofstream out(host, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)size);
        if (!out) {
            fprintf(stderr, "cannot write %s\n", host.c_str());
            return 1;
        }
    }
    std::string path;
    if (!plat::ToWindowsPath(host, &path)) {
        fprintf(stderr, "no drive holds %s\n", host.c_str());
        return 1;
    }

    const uint32_t expected = (uint32_t)crc32_z(0, data.data(), size);
    DWORD warm = 0;
    CCrc32Static::CalcFileCrc(path.c_str(), warm);   // into the page cache

    double zlibTime = MedianSeconds([&] { return (uint32_t)crc32_z(0, data.data(), size); }, expected, "zlib");
    double isalTime = MedianSeconds([&] { return crc32_gzip_refl(0, data.data(), size); }, expected, "isa-l");
    double mappedTime = MedianSeconds(
        [&] {
            DWORD crc = 0;
            if (CCrc32Static::CalcFileCrcMapped(path.c_str(), crc) != 0) return ~expected;
            return (uint32_t)crc;
        },
        expected, "CalcFileCrcMapped");
    double plainTime = MedianSeconds(
        [&] {
            DWORD crc = 0;
            if (CCrc32Static::CalcFileCrc(path.c_str(), crc) != 0) return ~expected;
            return (uint32_t)crc;
        },
        expected, "CalcFileCrc");

    fs::remove_all(folder);

    const double gb = (double)size / 1e9;
    printf("data %llu MiB, median of %d runs\n", (unsigned long long)mib, kRuns);
    printf("zlib crc32_z in memory     %8.2f GB/s\n", gb / zlibTime);
    printf("ISA-L in memory            %8.2f GB/s\n", gb / isalTime);
    printf("CalcFileCrcMapped (file)   %8.2f GB/s\n", gb / mappedTime);
    printf("CalcFileCrc (file)         %8.2f GB/s\n", gb / plainTime);
    double ours = std::min(gb / mappedTime, gb / plainTime);
    printf("ratio %.2f\n", ours / (gb / zlibTime));
    return 0;
}
