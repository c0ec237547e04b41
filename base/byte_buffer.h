#pragma once
// A growable byte buffer for building and parsing small binary records: raw bytes,
// length-prefixed strings, in-place zlib compression, a masked hex form, byte-order
// scrambles and a sealed form with a 4-byte checksum. The masking and sealing only
// keep casual eyes off a record: never use them for passwords or tokens.
#include <cstddef>
#include <cstdint>

class CByteBuffer {
public:
    CByteBuffer() = default;
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    const uint8_t* data() const { return data_; }
    uint8_t* data() { return data_; }
    size_t length() const { return length_; }
    size_t capacity() const { return capacity_; }

    // Grows in 1 KiB steps until `n` bytes fit; false (contents kept) when it cannot.
    bool reserve(size_t n);
    bool append(const void* bytes, size_t n);
    // Records: 1-byte length (n <= 255) or 2-byte little-endian length (n <= 65535),
    // then the bytes. A longer text is refused.
    bool appendShortString(const char* text, size_t n);
    bool appendString16(const char* text, size_t n);
    // Record `index`: its length when `out` is NULL, else min(max, n) bytes copied (no
    // terminator) and that count. -1 when a record claims more bytes than remain, -2
    // when the buffer is empty or holds fewer records.
    int getShortString(int index, char* out, int max) const;
    int getString16(int index, char* out, int max) const;
    bool readAt(size_t offset, void* out, size_t n) const;

    // zlib in place; false (data unchanged) when empty or on a zlib error.
    bool compress();
    bool uncompress();

    void xorChecksum(uint8_t out[4]) const;
    void reverse();
    void swapTriples();   // applying it twice restores the data
    // Two lower-case hex digits per masked byte and a terminating zero (2n + 1).
    bool toHexXor(uint8_t key);
    // Inverse of toHexXor; upper case is accepted, a trailing odd digit ignored. False
    // (data unchanged) on a character that is not a hex digit.
    bool fromHexXor(uint8_t key);
    // The data masked with its checksum, then the 4 checksum bytes.
    bool seal();
    // Drops and checks the checksum; the data is unmasked either way. Any one changed
    // byte, of the data or of the checksum, fails it.
    bool unseal();

private:
    bool replace(uint8_t* block, size_t length, size_t capacity);
    bool appendRecord(const uint8_t* prefix, size_t plen, const void* body, size_t n);

    uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

char ToLowerAscii(char c);
// Value of up to 8 hex digits (a-f, A-F accepted); stops at the first other character.
uint32_t HexValue(const char* text);
