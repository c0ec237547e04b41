/*
 * Pins down the text helpers: replacing, trimming, bounded copying, URL splitting, encoding
 * conversion and reading files by line. Most tests feed literals straight in, with inputs chosen
 * at the edges, such as empty text, broken UTF-8 and cuts inside a letter. The line-reading test
 * needs real files, so its fixture maps drive E: to a temporary folder; files are written by host
 * path and read back by Windows path.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/string_util.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(StringUtil, ReplaceTrimCopy) {
    std::string s = "a/b/c";
    ReplaceAll(s, "/", "\\");
    EXPECT_EQ(s, "a\\b\\c");
    s = "aa";
    // The replacement contains the searched text, so a scan that went back over its own output
    // would never end.
    ReplaceAll(s, "a", "aa");
    EXPECT_EQ(s, "aaaa");
    ReplaceAll(s, "", "x");
    EXPECT_EQ(s, "aaaa");
    EXPECT_EQ(TrimWhitespace("\t\r\n inner text \r\n\t"), "inner text");
    EXPECT_EQ(TrimWhitespace(" \r\n\t "), "");

    char dst[32];
    // The result is the full source length, 20, not the 16 bytes copied; the terminator comes on
    // top of the limit.
    EXPECT_EQ(CopyStringN(dst, "abcdefghijklmnopqrst", 16), 20);
    EXPECT_STREQ(dst, "abcdefghijklmnop");
    // Each letter takes 3 bytes, so a limit of 4 would split the second one and the copy stops
    // after the first.
    EXPECT_EQ(CopyStringN(dst, "가나다", 4), 9);
    EXPECT_STREQ(dst, "가");
    EXPECT_EQ(SafeStrlen(nullptr), 0);
}

TEST(StringUtil, SplitUrl) {
    struct {
        const char* url;
        const char* host;
        const char* path;
    } cases[] = {
        {" https://server:8080/dir/file.zip?x=1#top", "server", "dir/file.zip"},
        {"http://server", "server", ""},
        {"http://server/", "server", ""},
        {"server/a/b", "server", "a/b"},
        {"https://h?x=1", "h?x=1", ""},
    };
    // Without a slash after the host nothing is cut off, which is why "h?x=1" stays whole as the
    // host.
    for (const auto& c : cases) {
        std::string host, path;
        SplitUrl(c.url, host, path);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

TEST(StringUtil, BomTimeAndIds) {
    EXPECT_TRUE(HasUtf8Bom("\xEF\xBB\xBF"));
    EXPECT_FALSE(HasUtf8Bom("\xEF\xBB"));
    EXPECT_EQ(GetLocalTimeText(false).size(), 19u);
    EXPECT_EQ(GetLocalTimeText(true).size(), 23u);
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        std::string id = MakeRandomId();
        int v[4];
        ASSERT_EQ(sscanf(id.c_str(), "%d-%d-%d-%d", &v[0], &v[1], &v[2], &v[3]), 4) << id;
        for (int x : v) EXPECT_TRUE(x >= 0 && x <= 32767);
        ids.insert(id);
    }
    EXPECT_GT(ids.size(), 15u);  // same second, still different
}

TEST(StringUtil, ConvertersCheckAndBound) {
    EXPECT_EQ(Utf8ToAnsi("a\xFF" "b"), "a?b");
    EXPECT_EQ(Utf8ToAnsi("\xED\xA0\x80"), "???");  // an encoded surrogate
    std::string hangul;
    for (int i = 0; i < 2000; ++i) hangul += "가";
    std::string cut = Utf8ToAnsi(hangul);
    // 6000 bytes go in and 1497 = 499 * 3 come out: the cut falls between letters.
    EXPECT_EQ(cut.size(), 1497u);
    EXPECT_EQ(Utf8ToAnsiLarge(hangul).size(), hangul.size());
    char inplace[] = "x\xC3y";
    Utf8ToAnsiInPlace(inplace);
    EXPECT_STREQ(inplace, "x?y");
    EXPECT_EQ(Utf8ToUtf16("A가😀"), (std::u16string{u'A', 0xAC00, 0xD83D, 0xDE00}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'A', 0xAC00, 0xD83D, 0xDE00}), "A가😀");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'b'}), "?b");
}

class LinesTest : public ::testing::Test {
protected:
    void SetUp() override { table.set("E: type=fixed root=" + dir.path() + "\n"); }
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
};

TEST_F(LinesTest, ReadTextLines) {
    std::vector<std::string> lines;
    EXPECT_FALSE(ReadTextLines("E:\\missing.txt", lines));
    tdtest::MakeHostDirs(dir.sub("folder"));
    EXPECT_FALSE(ReadTextLines("E:\\folder", lines));

    tdtest::WriteHostFile(dir.sub("a.txt"), "one\r\ntwo\n" + std::string(2000, 'x') + "\nfour\n");
    ASSERT_TRUE(ReadTextLines("E:\\a.txt", lines));
    // The 2000-character line ends the reading, so "four" is not reached, yet the call succeeds.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));

    lines.clear();
    std::string exact(1023, 'y');
    tdtest::WriteHostFile(dir.sub("b.txt"), exact + "\r\n" + exact + "\nlast");
    ASSERT_TRUE(ReadTextLines("E:\\b.txt", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{exact, exact, "last"}));
}

}  // namespace
