#pragma once
// CRC-32 (reflected 0xEDB88320, as zlib's) of texts and files, and a sampled CRC of a
// few 256-byte pieces of a large file. Static functions only; no instance is made.
// File functions return 0 or a Win32 error code (87 for no path) and always write
// *some* value to crc: test the result first.
#include <cstddef>

#include "platform/types.h"

class CCrc32Static {
public:
    virtual ~CCrc32Static() = default;

    // One table step on the caller's register.
    static void UpdateCrcByte(BYTE byte, DWORD& crc);
    // CRC of the bytes before the terminator; returns 0.
    static DWORD CalcStringCrc(const char* text, DWORD& crc);
    // Whole file read in blocks (2 when the file is missing).
    static DWORD CalcFileCrc(const char* path, DWORD& crc);
    // Whole file in windows of at most 10 MiB; an empty file gives 0 and CRC 0.
    // 24 when the size cannot be read, 38 when the file shrinks meanwhile.
    static DWORD CalcFileCrcMapped(const char* path, DWORD& crc);
    // Whole file through a binary stream; 23 on a read error.
    static DWORD CalcFileCrcStream(const char* path, DWORD& crc);
    // Running CRC of a byte stream in pieces, as zlib's crc32(): start with 0, hand
    // each piece with the value of the previous call; the result is the CRC so far.
    static DWORD ContinueCrc(DWORD crc, const void* data, size_t n);

    static const DWORD s_crcTable[256];
};

class CCrcSimpleStatic {
public:
    virtual ~CCrcSimpleStatic() = default;

    // Low 32 bits of the file's size; 0 when it cannot be opened.
    static DWORD GetFileSize32(const char* path);
    // 256-byte reads, each followed by a skip chosen from the size (see
    // SampleSkip); a file up to 2 MiB is read whole.
    static DWORD CalcFileCrcSampled(const char* path, DWORD& crc);
    // The same through a stream; files above 1 GiB go to CalcFileCrcSampled.
    static DWORD CalcFileCrcSampledStream(const char* path, DWORD& crc);
    // Bytes skipped after each 256-byte read for a file of `size` bytes.
    static DWORD SampleSkip(DWORD size);

    static const DWORD s_crcTable[256];
};
