// What reading a large file list costs in memory, counted at the allocator: this
// program stands in for malloc and its kin (forwarding to the C library's own), so
// that every byte the list's reader holds, in our code and in the JSON library, is
// counted together with the highest count reached. A program of its own, so that no
// other test runs on the counting allocator. Not under AddressSanitizer, which owns
// the allocator itself.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "transfer/download_list.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TD_COUNTING_ALLOCATOR 0
#else
#define TD_COUNTING_ALLOCATOR 1
#endif

#if TD_COUNTING_ALLOCATOR
namespace {

std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

void Took(void* p) {
    if (!p) return;
    const long long now = g_held += (long long)malloc_usable_size(p);
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Gave(void* p) {
    if (p) g_held -= (long long)malloc_usable_size(p);
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    Took(p);
    return p;
}
void* calloc(size_t count, size_t n) {
    void* p = __libc_calloc(count, n);
    Took(p);
    return p;
}
void* realloc(void* old, size_t n) {
    Gave(old);
    void* p = __libc_realloc(old, n);
    // A failed realloc leaves the old block as it was.
    Took(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p) {
    Gave(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    Took(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

// A list of `files` entries of about `entryBytes` each, as a large map update has them.
std::string LargeList(int files, size_t entryBytes) {
    std::string a = "{\"files\":[";
    char entry[1024];
    for (int i = 0; i < files; ++i) {
        const int n = snprintf(entry, sizeof entry,
                               "%s{\"path\":\"/NAVI/VANTREL/DATA/KOR/%06d/", i ? "," : "", i / 1000);
        std::string e(entry, (size_t)n);
        char tail[128];
        snprintf(tail, sizeof tail, "file%06d.bin\",\"modified_date\":1609459200123,\"size\":%d,\"crc\":\"%u\"}", i,
                 1000 + i, 4000000000u + (unsigned)i);
        // Long names, so that the entry has its size.
        const size_t pad = entryBytes > e.size() + strlen(tail) ? entryBytes - e.size() - strlen(tail) : 0;
        e += std::string(pad, 'n') + tail;
        a += e;
    }
    return a + "]}";
}

// The highest number of bytes held above what was held at its start.
template <typename F>
long long PeakOf(F&& run) {
    const long long start = g_held.load();
    g_peak = start;
    run();
    return g_peak.load() - start;
}

}  // namespace
#endif

// A file list of 30 MB (100,000 files of 300 bytes): what reading it holds at most is
// a small multiple of the list itself, its 568-byte records and its path lists
// included, instead of the parsed whole list on top of them.
TEST(FileListMemory, ALargeListPeaksAtASmallMultipleOfItsSize) {
#if !TD_COUNTING_ALLOCATOR
    GTEST_SKIP() << "the sanitizer owns the allocator";
#else
    tdtest::TempDir dir;
    // A drive of its own: the entries' paths fit the path limit below the download
    // root, however long the temporary folder's name.
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    std::string root;
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("dl"), &root));
    ASSERT_EQ(root, "E:\\dl");
    TRANSFER_SESSION session;
    ClearTransferSession(&session);
    snprintf(session.downloadRoot, sizeof session.downloadRoot, "%s", root.c_str());
    snprintf(session.modelFolder, sizeof session.modelFolder, "%s", "M1");
    CDownloadFileList list;
    list.SetSession(session);
    ASSERT_EQ(list.PrepareDownloadFolder(), 1);

    const std::string answer = LargeList(100000, 300);
    ASSERT_GE(answer.size(), 30000000u);
    // The counting sees the allocations at all: a megabyte held shows as one.
    EXPECT_GE(PeakOf([] { std::string held(1u << 20, 'x'); }), 1 << 20);

    int count = 0;
    const long long peak = PeakOf([&] { count = list.BuildDownloadFileList(answer.c_str(), 1); });
    ASSERT_EQ(count, 100000);
    EXPECT_EQ(list.GetRefusedCount(), 0);
    const double multiple = (double)peak / (double)answer.size();
    printf("list %zu bytes, reading it held at most %lld bytes more (%.2f times)\n", answer.size(), peak, multiple);
    EXPECT_LE(multiple, 3.5);
#endif
}
