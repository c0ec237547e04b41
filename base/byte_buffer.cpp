#include "base/byte_buffer.h"

#include <cstring>
#include <zlib.h>

#include "base/memory.h"
#include "base/system.h"

namespace {

constexpr size_t kGrowStep = 1024;
// Start value of the checksum and the byte that the triples swap exchanges; any
// fixed choice works as long as both directions use it.
constexpr uint8_t kChecksumSeed[4] = {0x5A, 0xC3, 0x96, 0x3C};
// Deflate never packs more than about 1032 bytes into one, so inflating to this
// bound always succeeds for data that this buffer compressed.
constexpr size_t kInflateMaxRatio = 1032;

int HexDigit(char c) {
    c = ToLowerAscii(c);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

CByteBuffer::~CByteBuffer() { MemFree(data_); }

bool CByteBuffer::replace(uint8_t* block, size_t length, size_t capacity) {
    MemFree(data_);
    data_ = block;
    length_ = length;
    capacity_ = capacity;
    return true;
}

bool CByteBuffer::reserve(size_t n) {
    if (capacity_ >= n) return true;
    size_t steps = (n - capacity_ + kGrowStep - 1) / kGrowStep;
    if (steps > (SIZE_MAX - capacity_) / kGrowStep) return false;
    size_t newCapacity = capacity_ + steps * kGrowStep;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(newCapacity));
    if (!block) return false;
    if (length_) std::memcpy(block, data_, length_);
    return replace(block, length_, newCapacity);
}

// A length prefix (plen bytes, may be 0) and n bytes of body. A body taken from this
// buffer itself moves with a growth: it is found again by its offset.
bool CByteBuffer::appendRecord(const uint8_t* prefix, size_t plen, const void* body, size_t n) {
    if ((n && !body) || n > SIZE_MAX - length_ - plen) return false;
    const auto* from = static_cast<const uint8_t*>(body);
    const bool own = n && data_ && from >= data_ && from < data_ + capacity_;
    const size_t offset = own ? static_cast<size_t>(from - data_) : 0;
    if (!reserve(length_ + plen + n)) return false;
    if (own) from = data_ + offset;
    if (plen) std::memcpy(data_ + length_, prefix, plen);
    if (n) std::memmove(data_ + length_ + plen, from, n);
    length_ += plen + n;
    return true;
}

bool CByteBuffer::append(const void* bytes, size_t n) {
    if (n == 0) return true;
    if (!bytes) return false;
    return appendRecord(nullptr, 0, bytes, n);
}

bool CByteBuffer::appendShortString(const char* text, size_t n) {
    if (n > 0xFF) return false;
    const uint8_t prefix[1] = {static_cast<uint8_t>(n)};
    return appendRecord(prefix, 1, text, n);
}

bool CByteBuffer::appendString16(const char* text, size_t n) {
    if (n > 0xFFFF) return false;
    const uint8_t prefix[2] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    return appendRecord(prefix, 2, text, n);
}

namespace {

// Walks records with a `prefix`-byte little-endian length.
int GetRecord(const uint8_t* data, size_t length, int prefix, int index, char* out, int max) {
    if (length == 0 || index < 0 || length < (size_t)prefix) return -2;
    size_t pos = 0;
    for (int i = 0;; ++i) {
        if (pos == length) return -2;
        if (length - pos < (size_t)prefix) return -1;
        size_t n = data[pos];
        if (prefix == 2) n |= (size_t)data[pos + 1] << 8;
        pos += prefix;
        if (n > length - pos) return -1;
        if (i == index) {
            if (!out) return (int)n;
            size_t count = max < 0 ? 0 : (n < (size_t)max ? n : (size_t)max);
            if (count) std::memcpy(out, data + pos, count);
            return (int)count;
        }
        pos += n;
    }
}

}  // namespace

int CByteBuffer::getShortString(int index, char* out, int max) const {
    return GetRecord(data_, length_, 1, index, out, max);
}

int CByteBuffer::getString16(int index, char* out, int max) const {
    return GetRecord(data_, length_, 2, index, out, max);
}

bool CByteBuffer::readAt(size_t offset, void* out, size_t n) const {
    if (offset > length_ || n > length_ - offset || (n && !out)) return false;
    if (n) std::memcpy(out, data_ + offset, n);
    return true;
}

bool CByteBuffer::compress() {
    if (length_ == 0) return false;
    size_t size = length_ * 2 + 1024;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(size));
    if (!block) return false;
    unsigned long n = size;
    if (CompressBuffer(block, &n, data_, length_, 9) != Z_OK) {
        MemFree(block);
        return false;
    }
    return replace(block, n, size);
}

bool CByteBuffer::uncompress() {
    if (length_ == 0) return false;
    // Start at length x 4 + 1024 and grow while zlib runs out of room, up to what
    // deflate can possibly have packed into this many bytes.
    size_t limit = length_ > (SIZE_MAX - 1024) / kInflateMaxRatio ? SIZE_MAX : length_ * kInflateMaxRatio + 1024;
    size_t size = length_ > (SIZE_MAX - 1024) / 4 ? limit : length_ * 4 + 1024;
    for (;;) {
        uint8_t* block = static_cast<uint8_t*>(MemAlloc(size));
        if (!block) return false;
        unsigned long n = size;
        int r = UncompressBuffer(block, &n, data_, length_);
        if (r == Z_OK) return replace(block, n, size);
        MemFree(block);
        if (r != Z_BUF_ERROR || size >= limit) return false;
        size = size > limit / 2 ? limit : size * 2;
    }
}

void CByteBuffer::xorChecksum(uint8_t out[4]) const {
    std::memcpy(out, kChecksumSeed, 4);
    for (size_t i = 0; i < length_; ++i) out[i & 3] ^= data_[i];
}

void CByteBuffer::reverse() {
    for (size_t i = 0, j = length_; i + 1 < j; ++i, --j) {
        uint8_t t = data_[i];
        data_[i] = data_[j - 1];
        data_[j - 1] = t;
    }
}

void CByteBuffer::swapTriples() {
    // The first and the third byte of each whole group trade places.
    for (size_t i = 0; i + 3 <= length_; i += 3) {
        uint8_t t = data_[i];
        data_[i] = data_[i + 2];
        data_[i + 2] = t;
    }
}

bool CByteBuffer::toHexXor(uint8_t key) {
    static const char kDigits[] = "0123456789abcdef";
    if (length_ > (SIZE_MAX - 1) / 2) return false;
    size_t size = length_ * 2 + 1;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(size));
    if (!block) return false;
    for (size_t i = 0; i < length_; ++i) {
        uint8_t b = data_[i] ^ key;
        block[2 * i] = (uint8_t)kDigits[b >> 4];
        block[2 * i + 1] = (uint8_t)kDigits[b & 15];
    }
    block[size - 1] = 0;
    return replace(block, size, size);
}

bool CByteBuffer::fromHexXor(uint8_t key) {
    size_t digits = 0;
    while (digits < length_ && data_[digits]) ++digits;   // the text ends at its zero
    size_t n = digits / 2;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(n ? n : 1));
    if (!block) return false;
    for (size_t i = 0; i < n; ++i) {
        int hi = HexDigit((char)data_[2 * i]), lo = HexDigit((char)data_[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            MemFree(block);
            return false;
        }
        block[i] = (uint8_t)((hi << 4 | lo) ^ key);
    }
    return replace(block, n, n ? n : 1);
}

namespace {

// Byte i is masked with the checksum byte of the next lane, never its own: a changed
// checksum byte then changes data of another lane, so the check cannot come out
// equal again (with its own lane, an odd number of bytes there would carry the
// change into the recomputed sum exactly as into the stored one).
void MaskWithChecksum(uint8_t* data, size_t n, const uint8_t sum[4]) {
    for (size_t i = 0; i < n; ++i) data[i] ^= sum[(i + 1) & 3];
}

}  // namespace

bool CByteBuffer::seal() {
    uint8_t sum[4];
    xorChecksum(sum);
    if (!reserve(length_ + 4)) return false;
    MaskWithChecksum(data_, length_, sum);
    std::memcpy(data_ + length_, sum, 4);
    length_ += 4;
    return true;
}

bool CByteBuffer::unseal() {
    if (length_ < 4) return false;
    uint8_t stored[4];
    length_ -= 4;
    std::memcpy(stored, data_ + length_, 4);
    MaskWithChecksum(data_, length_, stored);
    uint8_t sum[4];
    xorChecksum(sum);
    return std::memcmp(sum, stored, 4) == 0;
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

uint32_t HexValue(const char* text) {
    uint32_t value = 0;
    for (int i = 0; text && i < 8; ++i) {
        int d = HexDigit(text[i]);
        if (d < 0) break;
        value = value << 4 | (uint32_t)d;
    }
    return value;
}
