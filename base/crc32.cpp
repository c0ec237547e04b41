/*
 * Computes the reflected CRC-32 that zlib also uses, over strings, memory and files. A fresh
 * calculation starts a register at the preset, passes the data through Feed in blocks and stores
 * the complement, so the block size does not affect the result. The file functions return 0 or an
 * error code, and set crc even on failure, to the value of the bytes fed so far. The sampled
 * variants feed only 256-byte pieces of larger files, so their result is not comparable with a
 * whole-file CRC.
 */
#include "base/crc32.h"

#include <isa-l/crc.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

namespace {

// The array is wrapped in a struct because a function cannot return a bare array.
struct CrcTable {
    DWORD v[256];
};

constexpr CrcTable MakeTable() {
    CrcTable t{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD c = i;
        // Eight steps, one per bit, lowest bit first. For i = 128, seven shifts bring c to 1 and
        // the eighth gives 0xEDB88320 ^ 0, so entry 128 is the polynomial itself.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}
constexpr CrcTable kTable = MakeTable();

// The complement of the preset is 0, so data of no bytes has the CRC 0.
constexpr DWORD kPreset = 0xFFFFFFFFu;
constexpr DWORD kBlock = 4096;
constexpr uint64_t kViewBytes = 0xA00000;   // 10 MiB
// Reads of a view go through a buffer that stays in the cache.
constexpr size_t kViewReadBytes = 256 * 1024;
constexpr DWORD kSampleBytes = 256;
constexpr DWORD kErrCrc = 23;
constexpr DWORD kErrBadLength = 24;

// Feeds bytes into the running (preset, not yet complemented) register. ISA-L's
// function works on the complemented form, as zlib's does.
inline DWORD Feed(DWORD reg, const void* data, size_t n) {
    // With no bytes the register comes back as it was, and data may be null.
    if (n == 0) return reg;
    return ~crc32_gzip_refl(~reg, static_cast<const unsigned char*>(data), n);
}

// No path is a bad argument (87), whatever the thread's last error was before.
bool OpenForReading(plat::File& file, const char* path) {
    if (!path) {
        plat::SetLastError(plat::kErrInvalidParameter);
        return false;
    }
    return file.open(path, plat::kAccessRead, plat::kOpenExisting);
}

}  // namespace

// An array member cannot be initialized from another array, so the entries are spelled out by
// macro. They are constant expressions, which puts the table in place before any constructor of a
// static object runs.
const DWORD CCrc32Static::s_crcTable[256] = {
#define TD_ROW(i) kTable.v[i], kTable.v[i + 1], kTable.v[i + 2], kTable.v[i + 3]
#define TD_ROW16(i) TD_ROW(i), TD_ROW(i + 4), TD_ROW(i + 8), TD_ROW(i + 12)
    TD_ROW16(0),   TD_ROW16(16),  TD_ROW16(32),  TD_ROW16(48),  TD_ROW16(64),  TD_ROW16(80),
    TD_ROW16(96),  TD_ROW16(112), TD_ROW16(128), TD_ROW16(144), TD_ROW16(160), TD_ROW16(176),
    TD_ROW16(192), TD_ROW16(208), TD_ROW16(224), TD_ROW16(240),
};
const DWORD CCrcSimpleStatic::s_crcTable[256] = {
    TD_ROW16(0),   TD_ROW16(16),  TD_ROW16(32),  TD_ROW16(48),  TD_ROW16(64),  TD_ROW16(80),
    TD_ROW16(96),  TD_ROW16(112), TD_ROW16(128), TD_ROW16(144), TD_ROW16(160), TD_ROW16(176),
    TD_ROW16(192), TD_ROW16(208), TD_ROW16(224), TD_ROW16(240),
#undef TD_ROW16
#undef TD_ROW
};

// Works on the raw register, without preset or complement. Starting crc at 0xFFFFFFFF and
// complementing it after the last byte gives the same value as CalcStringCrc for the same bytes.
void CCrc32Static::UpdateCrcByte(BYTE byte, DWORD& crc) { crc = (crc >> 8) ^ s_crcTable[(crc ^ byte) & 0xFF]; }

DWORD CCrc32Static::CalcStringCrc(const char* text, DWORD& crc) {
    DWORD reg = kPreset;
    // A null text counts as empty: crc becomes 0 and the call still succeeds.
    if (text) reg = Feed(reg, text, strlen(text));
    crc = ~reg;
    return 0;
}

DWORD CCrc32Static::ContinueCrc(DWORD crc, const void* data, size_t n) {
    if (!data || n == 0) return crc;
    // crc is a finished value, so complementing it restores the register where the earlier data
    // left it. Starting from 0 and passing two pieces in turn gives the CRC of both joined.
    return ~Feed(~crc, data, n);
}

DWORD CCrc32Static::CalcFileCrc(const char* path, DWORD& crc) {
    DWORD reg = kPreset;
    plat::File file;
    if (!OpenForReading(file, path)) {
        crc = ~reg;
        return plat::GetLastError();
    }
    // Blocks of 256 KiB: a read call per 4 KiB would cost more than the arithmetic.
    std::vector<unsigned char> buffer(kViewReadBytes);
    DWORD result = 0;
    for (;;) {
        int64_t n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            // The error is fetched before close(), which could replace it.
            result = plat::GetLastError();
            break;
        }
        if (n == 0) break;
        reg = Feed(reg, buffer.data(), (size_t)n);
    }
    file.close();
    crc = ~reg;
    return result;
}

DWORD CCrc32Static::CalcFileCrcMapped(const char* path, DWORD& crc) {
    DWORD reg = kPreset;
    plat::File file;
    if (!OpenForReading(file, path)) {
        crc = ~reg;
        return plat::GetLastError();
    }
    int64_t size = file.size();
    if (size < 0) {
        crc = ~reg;
        return kErrBadLength;
    }
    // An empty file succeeds with 0, the same value that CalcFileCrc reaches by reading nothing.
    if (size == 0) {
        crc = 0;
        return 0;
    }
    // The file is read in its windows with positioned reads rather than mapped: a
    // file cut short while it is mapped would kill the process, a short read only
    // fails this check.
    std::vector<unsigned char> buffer(kViewReadBytes);
    DWORD result = 0;
    uint64_t offset = 0, remaining = (uint64_t)size;
    while (remaining > 0 && result == 0) {
        // Only the size taken at the start is read, so bytes appended meanwhile are left out. A 25
        // MiB file goes in windows of 10, 10 and 5 MiB, a full window being 40 buffer reads.
        uint64_t view = remaining < kViewBytes ? remaining : kViewBytes;
        if (file.seek((int64_t)offset, plat::kSeekBegin) < 0) {
            result = plat::GetLastError();
            break;
        }
        uint64_t done = 0;
        while (done < view) {
            size_t want = (size_t)(view - done < kViewReadBytes ? view - done : kViewReadBytes);
            int64_t n = file.read(buffer.data(), want);
            if (n < 0) {
                result = plat::GetLastError();
                break;
            }
            // The end came before the expected size, so the file has shrunk. The break leaves only
            // the inner loop; the nonzero result then ends the outer one.
            if (n == 0) {
                result = plat::kErrHandleEof;
                break;
            }
            reg = Feed(reg, buffer.data(), (size_t)n);
            done += (uint64_t)n;
        }
        offset += view;
        remaining -= view;
    }
    file.close();
    crc = ~reg;
    return result;
}

DWORD CCrc32Static::CalcFileCrcStream(const char* path, DWORD& crc) {
    DWORD reg = kPreset;
    FILE* stream = path ? plat::OpenStream(path, "rb") : nullptr;
    if (!stream) {
        // A file that cannot be opened is a failure, not the CRC of no data.
        crc = ~reg;
        return path ? plat::GetLastError() : plat::kErrInvalidParameter;
    }
    unsigned char buffer[kBlock];
    DWORD result = 0;
    for (;;) {
        size_t n = fread(buffer, 1, sizeof buffer, stream);
        if (n > 0) reg = Feed(reg, buffer, n);
        // A short fread means either the end or an error, and ferror tells which. The bytes that
        // did arrive are already in the register.
        if (n < sizeof buffer) {
            if (ferror(stream)) result = kErrCrc;
            break;
        }
    }
    fclose(stream);
    crc = ~reg;
    return result;
}

DWORD CCrcSimpleStatic::GetFileSize32(const char* path) {
    plat::File file;
    if (!OpenForReading(file, path)) return 0;
    int64_t size = file.size();
    // Only the low 32 bits are returned, and 0 stands for a failure as well as for an empty file.
    return size < 0 ? 0 : (DWORD)((uint64_t)size & 0xFFFFFFFFu);
}

DWORD CCrcSimpleStatic::SampleSkip(DWORD size) {
    // Up to 2 MiB there is no gap, so the whole file is read.
    if (size <= 0x200000) return 0;
    if (size > 0x40000000) return 0xFFFFF00;
    // Each band doubles: a read and its skip cover 512 KiB << k.
    DWORD stride = 0x80000;
    DWORD top = 0x400000;
    // Top stays eight strides, so a size in these bands gets five to eight samples. For 6 MiB, one
    // doubling gives top 8 MiB and stride 1 MiB: samples start at 0, 1, 2, 3, 4 and 5 MiB.
    while (size > top) {
        top <<= 1;
        stride <<= 1;
    }
    return stride - kSampleBytes;
}

DWORD CCrcSimpleStatic::CalcFileCrcSampled(const char* path, DWORD& crc) {
    DWORD reg = kPreset;
    plat::File file;
    if (!OpenForReading(file, path)) {
        crc = ~reg;
        return plat::GetLastError();
    }
    int64_t size = file.size();
    DWORD skip = SampleSkip(size < 0 ? 0 : (DWORD)((uint64_t)size & 0xFFFFFFFFu));
    unsigned char buffer[kSampleBytes];
    DWORD result = 0;
    for (;;) {
        int64_t n = file.read(buffer, sizeof buffer);
        if (n < 0) {
            result = plat::GetLastError();
            break;
        }
        if (n == 0) break;
        reg = Feed(reg, buffer, (size_t)n);
        // The seek counts from the end of the piece just read, which is why SampleSkip subtracts
        // the 256 bytes from its stride.
        if (skip && file.seek(skip, plat::kSeekCurrent) < 0) {
            result = plat::GetLastError();
            break;
        }
    }
    file.close();
    crc = ~reg;
    return result;
}

DWORD CCrcSimpleStatic::CalcFileCrcSampledStream(const char* path, DWORD& crc) {
    DWORD reg = kPreset;
    DWORD size = GetFileSize32(path);
    // Above 1 GiB the other variant does the work, and its error codes apply.
    if (size > 0x40000000) return CalcFileCrcSampled(path, crc);
    FILE* stream = path ? plat::OpenStream(path, "rb") : nullptr;
    if (!stream) {
        crc = ~reg;
        return path ? plat::GetLastError() : plat::kErrInvalidParameter;
    }
    DWORD skip = SampleSkip(size);
    unsigned char buffer[kSampleBytes];
    DWORD result = 0;
    for (;;) {
        size_t n = fread(buffer, 1, sizeof buffer, stream);
        if (n == 0) {
            if (ferror(stream)) result = kErrCrc;
            break;
        }
        reg = Feed(reg, buffer, n);
        // fseeko may move past the end without failing; the next fread then returns 0 and ends the
        // loop.
        if (skip && fseeko(stream, (off_t)skip, SEEK_CUR) != 0) {
            result = kErrCrc;
            break;
        }
    }
    fclose(stream);
    crc = ~reg;
    return result;
}
