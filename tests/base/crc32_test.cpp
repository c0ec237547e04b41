#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace {

uint32_t Oracle(const std::string& bytes) {
    return (uint32_t)crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, 0);
    for (auto& c : s) c = (char)(gen() & 0xFF);
    return s;
}

class Crc32 : public ::testing::Test {
protected:
    // A host file and its program path.
    std::string make(const std::string& name, const std::string& bytes) {
        std::string host = dir_.sub(name);
        tdtest::WriteHostFile(host, bytes);
        return win(host);
    }
    std::string win(const std::string& host) {
        std::string w;
        EXPECT_TRUE(plat::ToWindowsPath(host, &w));
        return w;
    }
    tdtest::TempDir dir_;
};

TEST_F(Crc32, StandardCheckValues) {
    struct {
        const char* text;
        DWORD crc;
    } cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        DWORD crc = 1;
        EXPECT_EQ(CCrc32Static::CalcStringCrc(c.text, crc), 0u);
        EXPECT_EQ(crc, c.crc) << c.text;
        // The byte step gives the same.
        DWORD reg = 0xFFFFFFFFu;
        for (const char* p = c.text; *p; ++p) CCrc32Static::UpdateCrcByte((BYTE)*p, reg);
        EXPECT_EQ(~reg, c.crc) << c.text;
    }
    EXPECT_EQ(CCrc32Static::s_crcTable[1], 0x77073096u);
    EXPECT_EQ(CCrcSimpleStatic::s_crcTable[255], 0x2D02EF8Du);
}

TEST_F(Crc32, FilesMatchZlibThroughEveryReader) {
    // Empty, one block, odd sizes, exactly one 10 MiB view and one byte past it.
    const size_t sizes[] = {0, 1, 4096, 4097, 300000, 0xA00000, 0xA00001};
    for (size_t size : sizes) {
        std::string bytes = RandomBytes(size, (unsigned)size);
        std::string path = make("f" + std::to_string(size), bytes);
        DWORD expected = Oracle(bytes);
        DWORD crc = 1;
        EXPECT_EQ(CCrc32Static::CalcFileCrc(path.c_str(), crc), 0u);
        EXPECT_EQ(crc, expected) << size;
        crc = 1;
        EXPECT_EQ(CCrc32Static::CalcFileCrcMapped(path.c_str(), crc), 0u);
        EXPECT_EQ(crc, expected) << size;
        crc = 1;
        EXPECT_EQ(CCrc32Static::CalcFileCrcStream(path.c_str(), crc), 0u);
        EXPECT_EQ(crc, expected) << size;
    }
}

TEST_F(Crc32, MissingFilesAndFoldersFail) {
    std::string missing = win(dir_.sub("none.bin"));
    DWORD crc = 1;
    EXPECT_EQ(CCrc32Static::CalcFileCrc(missing.c_str(), crc), 2u);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(CCrc32Static::CalcFileCrcMapped(missing.c_str(), crc), 2u);
    // A file that cannot be opened is reported, not taken as the CRC of no data.
    EXPECT_EQ(CCrc32Static::CalcFileCrcStream(missing.c_str(), crc), 2u);
    EXPECT_EQ(CCrcSimpleStatic::CalcFileCrcSampled(missing.c_str(), crc), 2u);
    EXPECT_EQ(CCrcSimpleStatic::CalcFileCrcSampledStream(missing.c_str(), crc), 2u);
    EXPECT_EQ(CCrcSimpleStatic::GetFileSize32(missing.c_str()), 0u);
    std::string folder = win(dir_.path());
    EXPECT_NE(CCrc32Static::CalcFileCrc(folder.c_str(), crc), 0u);
    EXPECT_NE(CCrc32Static::CalcFileCrcMapped(folder.c_str(), crc), 0u);
}

// No path is a bad argument (87) for every form, whatever the thread's last error.
TEST_F(Crc32, NoPathIsABadArgumentForEveryForm) {
    using Form = DWORD (*)(const char*, DWORD&);
    const struct {
        const char* name;
        Form form;
    } forms[] = {
        {"blocks", CCrc32Static::CalcFileCrc},
        {"mapped", CCrc32Static::CalcFileCrcMapped},
        {"stream", CCrc32Static::CalcFileCrcStream},
        {"sampled", CCrcSimpleStatic::CalcFileCrcSampled},
        {"sampled stream", CCrcSimpleStatic::CalcFileCrcSampledStream},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        plat::SetLastError(0);
        DWORD crc = 1;
        EXPECT_EQ(f.form(nullptr, crc), (DWORD)plat::kErrInvalidParameter);
        EXPECT_EQ(crc, 0u);
    }
}

// A read that fails part way is the failure of the CRC, never the end of the file: the
// read's own error through a handle, 23 through a stream, 38 when the file is cut
// short under the windowed read. The file layer's hook fails the second read of the
// file, or cuts the file to 1,000 bytes at its first.
TEST_F(Crc32, AReadThatFailsPartWayFailsTheCrc) {
    using Form = DWORD (*)(const char*, DWORD&);
    const std::string bytes = RandomBytes(0x300000, 3);
    const std::string host = dir_.sub("failing.bin");
    const std::string path = make("failing.bin", bytes);
    // A regular file whose every read fails: the process's own memory at address 0.
    const std::string unreadable = win("/proc/self/mem");
    const struct {
        const char* name;
        Form form;
        const char* fault;   // "read" fails the second read, "cut" cuts at the first
        bool fromUnreadable;
        DWORD result;
    } cases[] = {
        {"blocks", CCrc32Static::CalcFileCrc, "read", false, plat::kErrWriteFault},
        {"mapped", CCrc32Static::CalcFileCrcMapped, "read", false, plat::kErrWriteFault},
        {"mapped, cut short", CCrc32Static::CalcFileCrcMapped, "cut", false, plat::kErrHandleEof},
        {"sampled", CCrcSimpleStatic::CalcFileCrcSampled, "read", false, plat::kErrWriteFault},
        {"stream", CCrc32Static::CalcFileCrcStream, nullptr, true, 23},
        {"sampled stream", CCrcSimpleStatic::CalcFileCrcSampledStream, nullptr, true, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::WriteHostFile(host, bytes);
        int reads = 0;
        plat::SetFaultHookForTesting([&](const char* op, const std::string& p) -> DWORD {
            if (!c.fault || strcmp(op, "read") != 0 || p != host) return 0;
            ++reads;
            if (strcmp(c.fault, "cut") == 0) {
                if (reads == 1) {
                    EXPECT_EQ(truncate(host.c_str(), 1000), 0);
                }
                return 0;
            }
            return reads == 2 ? (DWORD)plat::kErrWriteFault : 0u;
        });
        struct HookGone {
            ~HookGone() { plat::SetFaultHookForTesting(nullptr); }
        } undo;
        DWORD crc = 1;
        EXPECT_EQ(c.form((c.fromUnreadable ? unreadable : path).c_str(), crc), c.result);
        if (c.fault) {
            EXPECT_GE(reads, 2) << "read part way";
        }
    }
}

TEST_F(Crc32, SampleSkipAtTheBandLimits) {
    struct {
        DWORD size, skip;
    } cases[] = {
        {0, 0},
        {0x200000, 0},
        {0x200001, 0x7FF00},
        {0x400000, 0x7FF00},
        {0x400001, 0xFFF00},
        {0x800001, 0x1FFF00},
        {0x10000000, 0x1FFFF00},
        {0x20000001, 0x7FFFF00},
        {0x40000000, 0x7FFFF00},
        {0x40000001, 0xFFFFF00},
        {0xFFFFFFFF, 0xFFFFF00},
    };
    for (const auto& c : cases) EXPECT_EQ(CCrcSimpleStatic::SampleSkip(c.size), c.skip) << std::hex << c.size;
}

// A sparse file with a tag at every 256 KiB, so that reading the wrong places shows.
std::string MakeTaggedSparse(const std::string& host, uint64_t size) {
    { std::ofstream create(host, std::ios::binary); }
    std::filesystem::resize_file(host, size);
    std::fstream f(host, std::ios::binary | std::ios::in | std::ios::out);
    for (uint64_t off = 0; off + 16 <= size; off += 0x40000) {
        char tag[17];
        snprintf(tag, sizeof tag, "@%014llx@", (unsigned long long)off);
        f.seekp((std::streamoff)off);
        f.write(tag, 16);
    }
    return host;
}

// The CRC of 256-byte pieces taken every `stride` bytes from 0.
DWORD SampledOracle(const std::string& host, uint64_t size, uint64_t stride) {
    std::ifstream f(host, std::ios::binary);
    uLong crc = crc32_z(0, nullptr, 0);
    for (uint64_t off = 0; off < size; off += stride) {
        char piece[256];
        f.seekg((std::streamoff)off);
        uint64_t n = std::min<uint64_t>(256, size - off);
        f.read(piece, (std::streamsize)n);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece), n);
    }
    return (DWORD)crc;
}

TEST_F(Crc32, SampledCrcReadsThePiecesOfItsBand) {
    // 2 MiB is read whole; 3 MiB at 0, 512 KiB, ... 2.5 MiB; the rest at band edges.
    const uint64_t sizes[] = {0x200000, 0x300000, 0x400001, 0x40000000, 0x40000001};
    for (uint64_t size : sizes) {
        std::string host = MakeTaggedSparse(dir_.sub("s" + std::to_string(size)), size);
        std::string path = win(host);
        DWORD skip = CCrcSimpleStatic::SampleSkip((DWORD)size);
        DWORD expected = SampledOracle(host, size, skip + 256);
        DWORD crc = 1;
        EXPECT_EQ(CCrcSimpleStatic::CalcFileCrcSampled(path.c_str(), crc), 0u);
        EXPECT_EQ(crc, expected) << std::hex << size;
        crc = 1;
        EXPECT_EQ(CCrcSimpleStatic::CalcFileCrcSampledStream(path.c_str(), crc), 0u);
        EXPECT_EQ(crc, expected) << std::hex << size;
        if (size == 0x200000) {
            DWORD whole = 0;
            EXPECT_EQ(CCrc32Static::CalcFileCrc(path.c_str(), whole), 0u);
            EXPECT_EQ(crc, whole);
        }
        if (size == 0x300000) {
            EXPECT_EQ(skip + 256, 0x80000u);
        }
        std::filesystem::remove(host);
    }
}

TEST_F(Crc32, FileSize32KeepsTheLowBits) {
    std::string host = dir_.sub("big");
    { std::ofstream create(host, std::ios::binary); }
    std::filesystem::resize_file(host, 0x100000007ull);
    EXPECT_EQ(CCrcSimpleStatic::GetFileSize32(win(host).c_str()), 7u);
}

}  // namespace
