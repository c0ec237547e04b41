/*
 * Checks the byte buffer through its public calls: growth, length-prefixed records, positioned
 * reads, compression, checksum and sealing, masked hex, and reorderings. Most transforms rewrite
 * the buffer in place, so the usual pattern is to append known bytes, apply a transform, apply its
 * inverse and compare with the start. The failure cases also pin what is left in the buffer, which
 * differs between operations. Expected values are written out by hand or built from a separate
 * copy of the input, so the buffer is not compared with itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "base/memory.h"

namespace {

// Built from pointer and length, so zero bytes inside the contents count in a comparison; the
// masked hex checks depend on this.
std::string Contents(const CByteBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.length());
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& x : v) x = (uint8_t)gen();
    return v;
}

}  // namespace

TEST(ByteBuffer, ReserveGrowsInKilobyteSteps) {
    CByteBuffer b;
    EXPECT_EQ(b.capacity(), 0u);
    // Capacity rounds up to whole 1024-byte steps: 5000 becomes 5 * 1024 = 5120, and 5121, one
    // byte past that, becomes 6 * 1024 = 6144.
    ASSERT_TRUE(b.reserve(5000));
    EXPECT_EQ(b.capacity(), 5120u);
    ASSERT_TRUE(b.reserve(5121));
    EXPECT_EQ(b.capacity(), 6144u);
    ASSERT_TRUE(b.append("abc", 3));
    // A failed growth keeps what was there.
    SetAllocFailureForTesting(1);
    // The request has to exceed the 6144 bytes already held, otherwise no allocation would be
    // needed and nothing could fail.
    EXPECT_FALSE(b.reserve(100000));
    SetAllocFailureForTesting(0);
    EXPECT_EQ(Contents(b), "abc");
    EXPECT_EQ(b.capacity(), 6144u);
}

TEST(ByteBuffer, StringRecords) {
    CByteBuffer b;
    ASSERT_TRUE(b.appendShortString("abc", 3));
    ASSERT_TRUE(b.appendShortString("", 0));
    ASSERT_TRUE(b.appendShortString("hello", 5));
    // A null destination with a maximum of 0 asks only for the record's length.
    EXPECT_EQ(b.getShortString(0, nullptr, 0), 3);
    EXPECT_EQ(b.getShortString(1, nullptr, 0), 0);
    char out[8] = {};
    EXPECT_EQ(b.getShortString(2, out, 3), 3);   // cut to max, no terminator
    EXPECT_EQ(std::string(out, 3), "hel");
    EXPECT_EQ(b.getShortString(3, out, 8), -2);  // past the last record
    // The length prefix is a single byte, so 255 is the longest short string and 256 is refused.
    EXPECT_FALSE(b.appendShortString(std::string(256, 'x').c_str(), 256));

    CByteBuffer bad;
    const uint8_t claim[] = {2, 'a', 'b', 9, 'c'};   // second record claims 9 bytes
    ASSERT_TRUE(bad.append(claim, sizeof claim));
    EXPECT_EQ(bad.getShortString(0, nullptr, 0), 2);
    EXPECT_EQ(bad.getShortString(1, nullptr, 0), -1);
    // Records are found by walking the prefixes from the start, so a damaged record also hides
    // those after it: index 2 gives -1 (damaged) and not -2 (no such record).
    EXPECT_EQ(bad.getShortString(2, nullptr, 0), -1);

    CByteBuffer empty;
    EXPECT_EQ(empty.getShortString(0, nullptr, 0), -2);
    EXPECT_EQ(empty.getString16(0, nullptr, 0), -2);

    CByteBuffer wide;
    std::string big(300, 'q');
    ASSERT_TRUE(wide.appendString16(big.c_str(), big.size()));
    ASSERT_TRUE(wide.appendString16("xy", 2));
    // 300 is 0x012C, so the prefix bytes are 0x2C and then 0x01.
    EXPECT_EQ(wide.data()[0], 300 & 0xFF);   // little-endian length
    EXPECT_EQ(wide.data()[1], 300 >> 8);
    EXPECT_EQ(wide.getString16(0, nullptr, 0), 300);
    EXPECT_EQ(wide.getString16(1, out, 8), 2);
    EXPECT_EQ(std::string(out, 2), "xy");
    EXPECT_EQ(wide.getString16(2, nullptr, 0), -2);
    CByteBuffer one;
    ASSERT_TRUE(one.append("z", 1));
    EXPECT_EQ(one.getString16(0, nullptr, 0), -2);   // fewer than 2 bytes
}

// Bytes taken from the buffer itself, with and without a growth that moves them.
TEST(ByteBuffer, AppendOfItsOwnBytes) {
    const std::vector<uint8_t> start = RandomBytes(1024, 7);   // fills the first 1 KiB step
    struct Case {
        const char* name;
        // Each case adds at least 24 bytes to a full 1024-byte buffer, so each one must grow while
        // its source still points into the old storage.
        size_t from, n;
        int record;   // 0 raw, 1 short string, 2 long string
    } cases[] = {
        {"all of it, growing", 0, 1024, 0},
        {"a tail, growing", 1000, 24, 0},
        {"a short string of it, growing", 10, 200, 1},
        {"a long string of it, growing", 0, 1024, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuffer b;
        ASSERT_TRUE(b.append(start.data(), start.size()));
        ASSERT_EQ(b.capacity(), 1024u);
        const char* own = reinterpret_cast<const char*>(b.data()) + c.from;
        const bool ok = c.record == 0 ? b.append(own, c.n)
                        : c.record == 1 ? b.appendShortString(own, c.n)
                                        : b.appendString16(own, c.n);
        ASSERT_TRUE(ok);
        // Expected bytes come from the separate start vector, because the pointer into the buffer
        // may be stale once the append has grown it.
        std::vector<uint8_t> expected = start;
        if (c.record == 1) expected.push_back(static_cast<uint8_t>(c.n));
        if (c.record == 2) {
            expected.push_back(static_cast<uint8_t>(c.n & 0xFF));
            expected.push_back(static_cast<uint8_t>(c.n >> 8));
        }
        expected.insert(expected.end(), start.begin() + c.from, start.begin() + c.from + c.n);
        ASSERT_EQ(b.length(), expected.size());
        EXPECT_EQ(std::memcmp(b.data(), expected.data(), expected.size()), 0);
    }
    // Without a growth the bytes stay where they are.
    CByteBuffer b;
    ASSERT_TRUE(b.append("abcdef", 6));
    ASSERT_TRUE(b.append(b.data() + 2, 3));
    EXPECT_EQ(Contents(b), "abcdefcde");
}

TEST(ByteBuffer, ReadAt) {
    CByteBuffer b;
    ASSERT_TRUE(b.append("0123456789", 10));
    char out[4];
    EXPECT_TRUE(b.readAt(6, out, 4));
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_FALSE(b.readAt(7, out, 4));
    // An offset plus length check would wrap here: SIZE_MAX + 2 is 1, which looks as if it lay
    // within the 10 bytes.
    EXPECT_FALSE(b.readAt(SIZE_MAX, out, 2));
}

// Whatever the buffer compressed, it uncompresses again, however well it packed.
TEST(ByteBuffer, CompressionRoundTrips) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"random", RandomBytes(20000, 1)},
        {"zeros", std::vector<uint8_t>(1 << 20, 0)},
        {"text", {}},
        {"one byte", {42}},
    };
    // Fills the text case, found by its index 2 in the table, with 2000 * 7 = 14000 bytes.
    for (int i = 0; i < 2000; ++i) {
        const char* word = "record ";
        cases[2].data.insert(cases[2].data.end(), word, word + 7);
    }
    for (const auto& c : cases) {
        CByteBuffer b;
        ASSERT_TRUE(b.append(c.data.data(), c.data.size()));
        ASSERT_TRUE(b.compress()) << c.name;
        // Random bytes do not pack and one byte is too short to gain, so only the other two cases
        // have a size limit: the 14000 bytes of text must pack to under (14000 - 1024) / 4 = 3244.
        if (c.data.size() > 1000 && std::string(c.name) != "random") {
            EXPECT_LT(b.length() * 4 + 1024, c.data.size()) << c.name;
        }
        ASSERT_TRUE(b.uncompress()) << c.name;
        ASSERT_EQ(b.length(), c.data.size()) << c.name;
        EXPECT_EQ(std::memcmp(b.data(), c.data.data(), c.data.size()), 0) << c.name;
    }
}

TEST(ByteBuffer, CompressionFailuresKeepData) {
    CByteBuffer empty;
    EXPECT_FALSE(empty.compress());
    EXPECT_FALSE(empty.uncompress());
    CByteBuffer junk;
    ASSERT_TRUE(junk.append("not zlib data", 13));
    EXPECT_FALSE(junk.uncompress());
    EXPECT_EQ(Contents(junk), "not zlib data");
}

// Each data byte folds into one of the four checksum bytes (byte i into i mod 4), from
// a fixed start: zero bytes change nothing, a changed byte changes its own lane only,
// two equal bytes four apart cancel; the sealed form carries it at its end.
TEST(ByteBuffer, XorChecksumFoldsEachByteIntoItsLane) {
    auto sum = [](const std::vector<uint8_t>& data) {
        CByteBuffer b;
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns a vector.
        if (!data.empty()) {
            EXPECT_TRUE(b.append(data.data(), data.size()));
        }
        std::vector<uint8_t> out(4);
        b.xorChecksum(out.data());
        return out;
    };
    const std::vector<uint8_t> start = sum({});
    EXPECT_EQ(sum({0, 0, 0, 0, 0, 0}), start);
    EXPECT_EQ(sum({0x5A, 0, 0, 0, 0x5A}), start) << "lane 0 twice";
    const std::vector<uint8_t> data = RandomBytes(37, 3);
    const std::vector<uint8_t> base = sum(data);
    // These indexes fall into lanes 0, 1, 2 and 0; 36 is the last of the 37 bytes.
    for (size_t i : {size_t{0}, size_t{1}, size_t{6}, size_t{36}}) {
        std::vector<uint8_t> changed = data;
        changed[i] ^= 0x81;
        std::vector<uint8_t> expected = base;
        expected[i % 4] ^= 0x81;
        EXPECT_EQ(sum(changed), expected) << "byte " << i;
    }
    CByteBuffer sealed;
    ASSERT_TRUE(sealed.append(data.data(), data.size()));
    ASSERT_TRUE(sealed.seal());
    // The trailing four bytes equal the checksum of the plain data, so seal must compute it before
    // it alters the data bytes, and store it unchanged.
    EXPECT_EQ(std::vector<uint8_t>(sealed.data() + data.size(), sealed.data() + data.size() + 4), base);
}

TEST(ByteBuffer, SealAndUnseal) {
    const std::string record = "user record \x01\x02\x00\x03 tail";
    CByteBuffer b;
    ASSERT_TRUE(b.append(record.data(), record.size()));
    ASSERT_TRUE(b.seal());
    EXPECT_EQ(b.length(), record.size() + 4);
    EXPECT_NE(Contents(b).substr(0, record.size()), record);
    ASSERT_TRUE(b.unseal());
    EXPECT_EQ(Contents(b), record);

    ASSERT_TRUE(b.seal());
    b.data()[3] ^= 0x10;
    EXPECT_FALSE(b.unseal());
    // A failed unseal still drops the four checksum bytes, unlike a failed uncompress, so the
    // sealed form cannot be tried again from the same buffer.
    EXPECT_EQ(b.length(), record.size());

    CByteBuffer tiny;
    ASSERT_TRUE(tiny.append("abc", 3));
    EXPECT_FALSE(tiny.unseal());
}

// Any one changed byte of the sealed form, in the data or in the checksum, and with
// any number of data bytes in each checksum lane, fails unseal.
TEST(ByteBuffer, EveryOneByteChangeOfTheSealedFormFails) {
    // Sizes 0 to 8 cover every remainder modulo 4; with size 0 the sealed form is the checksum
    // alone.
    for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 37}) {
        const std::vector<uint8_t> data = RandomBytes(n, (unsigned)n + 20);
        CByteBuffer sealed;
        if (n) {
            ASSERT_TRUE(sealed.append(data.data(), n));
        }
        ASSERT_TRUE(sealed.seal());
        const std::vector<uint8_t> form(sealed.data(), sealed.data() + n + 4);
        int accepted = 0;
        for (size_t at = 0; at < form.size(); ++at) {
            // Starts at 1 because XOR with 0 would leave the byte intact; 1 to 255 reach every
            // other value of it.
            for (int change = 1; change < 256; ++change) {
                CByteBuffer b;
                ASSERT_TRUE(b.append(form.data(), form.size()));
                b.data()[at] ^= (uint8_t)change;
                if (b.unseal()) ++accepted;
            }
        }
        EXPECT_EQ(accepted, 0) << n << " data bytes";
        // The unchanged form must still open, or an unseal that refused everything would pass the
        // loop above.
        CByteBuffer intact;
        ASSERT_TRUE(intact.append(form.data(), form.size()));
        ASSERT_TRUE(intact.unseal()) << n;
        EXPECT_EQ(std::vector<uint8_t>(intact.data(), intact.data() + intact.length()), data);
    }
}

TEST(ByteBuffer, MaskedHex) {
    CByteBuffer b;
    const uint8_t two[] = {0x00, 0xAB};
    ASSERT_TRUE(b.append(two, 2));
    ASSERT_TRUE(b.toHexXor(0x5C));
    EXPECT_EQ(b.length(), 5u);
    // 0x00 ^ 0x5C is 5c and 0xAB ^ 0x5C is f7; the fifth byte is a terminator that counts in the
    // length. Decoding then ignores it as an odd trailing digit.
    EXPECT_EQ(Contents(b), std::string("5cf7") + '\0');
    ASSERT_TRUE(b.fromHexXor(0x5C));
    EXPECT_EQ(Contents(b), std::string("\x00\xAB", 2));

    CByteBuffer upper;   // upper case accepted, a trailing odd digit ignored
    ASSERT_TRUE(upper.append("5CF7A", 5));
    ASSERT_TRUE(upper.fromHexXor(0x5C));
    EXPECT_EQ(Contents(upper), std::string("\x00\xAB", 2));

    CByteBuffer bad;
    ASSERT_TRUE(bad.append("zz12", 4));
    // The first pair is not hex, so the call fails and leaves the buffer whole, the valid digits
    // 12 included.
    EXPECT_FALSE(bad.fromHexXor(0));
    EXPECT_EQ(Contents(bad), "zz12");
}

TEST(ByteBuffer, Scrambles) {
    CByteBuffer b;
    ASSERT_TRUE(b.append("abcdefgh", 8));
    b.reverse();
    EXPECT_EQ(Contents(b), "hgfedcba");
    b.reverse();
    b.swapTriples();
    EXPECT_NE(Contents(b), "abcdefgh");
    EXPECT_EQ(b.length(), 8u);
    // Applying it twice must restore the order; the test pins this and the unchanged length, not
    // the intermediate layout.
    b.swapTriples();
    EXPECT_EQ(Contents(b), "abcdefgh");
}

TEST(ByteBuffer, HexHelpers) {
    EXPECT_EQ(ToLowerAscii('Q'), 'q');
    EXPECT_EQ(ToLowerAscii('5'), '5');
    EXPECT_EQ(HexValue("ff"), 0xFFu);
    EXPECT_EQ(HexValue("1aB"), 0x1ABu);
    // Parsing ends at the first character that is not a hex digit, and with no digits at all the
    // result is 0, the same as for a real zero.
    EXPECT_EQ(HexValue("12x4"), 0x12u);
    EXPECT_EQ(HexValue("123456789"), 0x12345678u);   // stops at 8 digits
    EXPECT_EQ(HexValue(""), 0u);
}
