// The heap wrappers: a grown block keeps its bytes, a failed growth leaves the old
// block as it was, and a UTF-16 copy ends at its terminator.
#include "base/memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MemoryTest, ReallocKeepsTheBytesAndAFailureLeavesTheOldBlock) {
    char* p = static_cast<char*>(MemAlloc(8));
    ASSERT_NE(p, nullptr);
    memcpy(p, "abcdefg", 8);
    char* grown = static_cast<char*>(MemRealloc(p, 1 << 20));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abcdefg");
    grown[(1 << 20) - 1] = 'z';   // the whole new size is there
    p = grown;

    // Refused: NULL, and the block is still the caller's, untouched.
    SetAllocFailureForTesting(1);
    EXPECT_EQ(MemRealloc(p, 2 << 20), nullptr);
    SetAllocFailureForTesting(0);
    EXPECT_STREQ(p, "abcdefg");
    EXPECT_EQ(p[(1 << 20) - 1], 'z');

    // Shrunk to nothing it is still a block that can be freed; from NULL it is a new one.
    void* empty = MemRealloc(p, 0);
    EXPECT_NE(empty, nullptr);
    MemFree(empty);
    void* fresh = MemRealloc(nullptr, 16);
    EXPECT_NE(fresh, nullptr);
    MemFree(fresh);
}

TEST(MemoryTest, WcsDupCopiesUpToTheTerminatorAndFailsCleanly) {
    const char16_t text[] = {u'한', u'글', 0xD83D, 0xDE00, u'x', 0, u'y', 0};   // a pair, then a terminator
    char16_t* copy = MemWcsDup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), std::u16string(text));
    EXPECT_EQ(std::u16string(copy).size(), 5u);
    EXPECT_NE(copy, text);
    MemFree(copy);

    char16_t* blank = MemWcsDup(u"");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank[0], 0);
    MemFree(blank);

    EXPECT_EQ(MemWcsDup(nullptr), nullptr);
    SetAllocFailureForTesting(1);
    EXPECT_EQ(MemWcsDup(u"abc"), nullptr);
    SetAllocFailureForTesting(0);
}
