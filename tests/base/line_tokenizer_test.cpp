#include <gtest/gtest.h>

#include "base/line_tokenizer.h"
#include "base/memory.h"

namespace {

std::vector<std::string> Fields(const CLineTokenizer& t) {
    std::vector<std::string> out;
    for (int i = 0; i < t.getCount(); ++i) out.push_back(t.getField(i));
    return out;
}

using V = std::vector<std::string>;

TEST(LineTokenizer, DelimiterAndWhitespaceModes) {
    struct {
        const char* preset;   // "csv", "tsv" or a delimiter set
        const char* line;
        int maxFields;
        V fields;
    } cases[] = {
        {"+ ", "ㄱ+word", 8, {"ㄱ", "word"}},
        {"+ ", "ㄱ + word", 8, {"ㄱ", "", "", "word"}},
        {"csv", "a,\"b,c\",d", 8, {"a", "b,c", "d"}},
        {"csv", "key = value", 8, {"key", "=", "value"}},
        {"csv", "x,,y", 8, {"x", "", "y"}},
        {"csv", "a (b c) d", 8, {"a", "b c", "d"}},
        {"csv", "k=v;#c", 8, {"k", "=", "v", ";", "", "#", "c"}},  // two tokens in a row: an empty field between
        {"tsv", "\"a\"\"b\",c", 8, {"a\"b", "c"}},
        {"tsv", "one\ttwo  words ,", 8, {"one", "two  words", ""}},  // each inner blank is kept as one blank
        {"tsv", "\" keep  \r\n\",x", 8, {" keep  \r\n", "x"}},
        {"tsv", "a,b\r\nignored", 8, {"a", "b"}},
        {";", "a;b;c", 2, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CLineTokenizer t;
        std::string p = c.preset;
        if (p == "csv")
            t.presetCsv();
        else if (p == "tsv")
            t.presetTsv();
        else
            t.setDelimiters(c.preset);
        EXPECT_EQ(t.split(c.line, c.maxFields), (int)c.fields.size());
        EXPECT_EQ(Fields(t), c.fields);
    }
}

TEST(LineTokenizer, EmptyLinesColumnsAndMemory) {
    CLineTokenizer t;
    t.presetTsv();
    EXPECT_EQ(t.split("", 4), 0);
    EXPECT_EQ(t.split("\r\nx", 4), 0);

    const int widths[] = {3, 2, -1, 4};
    t.setColumns(4, widths);
    EXPECT_EQ(t.split("abcde!fghi\r\n", 8), 2);
    EXPECT_EQ(Fields(t), (V{"abc", "de"}));

    CLineTokenizer m;
    m.presetCsv();
    SetAllocFailureForTesting(1);
    EXPECT_EQ(m.split("a,b", 4), -1);
    SetAllocFailureForTesting(0);
    EXPECT_EQ(m.getCount(), 0);
}

TEST(LineTokenizer, LookupsAndTruncate) {
    CLineTokenizer t;
    t.setDelimiters(" ");
    ASSERT_EQ(t.split("Alpha beta Gamma", 8), 3);
    EXPECT_EQ(t.findField(0, "GAMMA", false), 2);
    EXPECT_EQ(t.findField(0, "GAMMA", true), -1);
    EXPECT_EQ(t.findField(-3, "alpha", false), 0);
    EXPECT_EQ(t.equalsJoined("alpha BETA gamma", false), 1);
    EXPECT_EQ(t.equalsJoined("alpha BETA gamma", true), 0);
    EXPECT_EQ(t.equalsJoinedRange(1, "beta gamma", true, 5), 0);  // "Gamma" differs in case
    EXPECT_EQ(t.equalsJoinedRange(1, "beta Gamma", true, 5), 1);
    EXPECT_EQ(t.equalsJoinedRange(7, "x", true, 1), 0);
    t.truncate(1);
    EXPECT_EQ(Fields(t), (V{"Alpha"}));
    t.truncate(0);
    EXPECT_EQ(t.getCount(), 0);
    EXPECT_EQ(t.equalsJoined("", true), 0);
}

TEST(SplitLine, InPlace) {
    char line[] = "a,b,c,d";
    char* f[4];
    ASSERT_EQ(SplitLine(line, ',', f, 3), 3);
    EXPECT_STREQ(f[0], "a");
    EXPECT_STREQ(f[1], "b");
    EXPECT_STREQ(f[2], "c,d");
    char crlf[] = "k=v\r\n";
    ASSERT_EQ(SplitLine(crlf, '=', f, 2), 2);
    EXPECT_STREQ(f[1], "v");
    char one[] = "x,y";
    EXPECT_EQ(SplitLine(one, ',', f, 1), 1);
    EXPECT_STREQ(f[0], "x,y");
    EXPECT_EQ(SplitLine(one, ',', f, 0), 0);
    char empty[] = "";
    EXPECT_EQ(SplitLine(empty, ',', f, 3), 1);
    char trim[] = " \t text \t\r\n";
    TrimLine(trim);
    EXPECT_STREQ(trim, "text");
}

}  // namespace
