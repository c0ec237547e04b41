/*
 * Checks how lines are cut into fields. A CLineTokenizer is first set up with a preset, its own
 * character sets or a column table; split then stores the fields, and the lookups and truncate
 * work on that stored result until the next split. SplitLine and TrimLine are separate functions
 * that work directly in the caller's buffer.
 */
#include <gtest/gtest.h>

#include "base/line_tokenizer.h"
#include "base/memory.h"

namespace {

// Copies the stored fields out so that a whole split can be compared in one step.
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
        {";", "a;b;c", 0x7FFFFFFF, {"a", "b", "c"}},   // "all of them": the table is the line's size
        // Sets of its own: delimiters | quote pairs | token characters.
        {"set:,|[]|", "[a,b],c", 8, {"a,b", "c"}},
        {"set:,|[]|", "x[a],c", 8, {"x[a]", "c"}},     // a quote opens only a field
        {"set:,|'|", "'x,y", 8, {"'x", "y"}},          // the set's last character closes nothing
        {"set:,|\"\"|:", "a:\"b:c\",d", 8, {"a", ":", "b:c", "d"}},
        {"set:,||:", "a::b", 8, {"a", ":", "", ":", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CLineTokenizer t;
        std::string p = c.preset;
        if (p == "csv")
            t.presetCsv();
        else if (p == "tsv")
            t.presetTsv();
        else if (p.compare(0, 4, "set:") == 0) {
            // For "set:,|[]|" the bars are at 5 and 8, giving the delimiter ",", the quote pair
            // "[]" and no token characters. A set in this notation cannot contain a bar itself.
            const size_t bar1 = p.find('|'), bar2 = p.find('|', bar1 + 1);
            t.setDelimiters(p.substr(4, bar1 - 4).c_str());
            t.setQuotePairs(p.substr(bar1 + 1, bar2 - bar1 - 1).c_str());
            t.setTokenChars(p.substr(bar2 + 1).c_str());
        } else
            t.setDelimiters(c.preset);
        // Fields beyond the maximum are dropped, not joined to the last one: "a;b;c" with a limit
        // of 2 gives a and b.
        EXPECT_EQ(t.split(c.line, c.maxFields), (int)c.fields.size());
        EXPECT_EQ(Fields(t), c.fields);
    }
}

TEST(LineTokenizer, EmptyLinesColumnsAndMemory) {
    CLineTokenizer t;
    t.presetTsv();
    EXPECT_EQ(t.split("", 4), 0);
    EXPECT_EQ(t.split("\r\nx", 4), 0);

    // The negative width ends the column table. The line yields three characters, then two, and
    // the 4 behind the -1 is not used.
    const int widths[] = {3, 2, -1, 4};
    t.setColumns(4, widths);
    EXPECT_EQ(t.split("abcde!fghi\r\n", 8), 2);
    EXPECT_EQ(Fields(t), (V{"abc", "de"}));

    CLineTokenizer m;
    m.presetCsv();
    SetAllocFailureForTesting(1);
    // A failed allocation answers -1, distinct from the 0 of an empty line, and leaves no fields
    // to read.
    EXPECT_EQ(m.split("a,b", 4), -1);
    SetAllocFailureForTesting(0);
    EXPECT_EQ(m.getCount(), 0);
}

// Each set keeps at most 64 characters, and setting one drops a column table.
TEST(LineTokenizer, SetsAreCutAndDropTheColumns) {
    CLineTokenizer t;
    const int widths[] = {2, 2};
    t.setColumns(2, widths);
    t.setTokenChars(":");
    EXPECT_EQ(t.split("ab:cd", 8), 3) << "no columns any more";
    EXPECT_EQ(Fields(t), (V{"ab", ":", "cd"}));
    const std::string long64 = std::string(64, '#') + "!";
    t.setTokenChars(long64.c_str());
    EXPECT_EQ(t.split("a!b#c", 8), 3);
    EXPECT_EQ(Fields(t), (V{"a!b", "#", "c"})) << "the 65th character is not kept";
    t.setTokenChars("");
    t.setColumns(2, widths);
    // The brackets are characters 65 and 66 and are cut off, so the comma in "[a,b]" splits the
    // text. Had the pair been kept, the result would be one field.
    t.setQuotePairs(std::string(64, 'x').append("[]").c_str());
    t.setDelimiters(",");
    EXPECT_EQ(t.split("[a,b]", 8), 2) << "the pair past 64 characters is gone";
}

TEST(LineTokenizer, LookupsAndTruncate) {
    CLineTokenizer t;
    t.setDelimiters(" ");
    ASSERT_EQ(t.split("Alpha beta Gamma", 8), 3);
    EXPECT_EQ(t.findField(0, "GAMMA", false), 2);
    EXPECT_EQ(t.findField(0, "GAMMA", true), -1);
    // A negative start index searches from the first field.
    EXPECT_EQ(t.findField(-3, "alpha", false), 0);
    EXPECT_EQ(t.equalsJoined("alpha BETA gamma", false), 1);
    EXPECT_EQ(t.equalsJoined("alpha BETA gamma", true), 0);
    // Only two fields exist from index 1 on, so the requested 5 is cut down to those two before
    // comparing.
    EXPECT_EQ(t.equalsJoinedRange(1, "beta gamma", true, 5), 0);  // "Gamma" differs in case
    EXPECT_EQ(t.equalsJoinedRange(1, "beta Gamma", true, 5), 1);
    EXPECT_EQ(t.equalsJoinedRange(7, "x", true, 1), 0);
    t.truncate(1);
    EXPECT_EQ(Fields(t), (V{"Alpha"}));
    t.truncate(0);
    EXPECT_EQ(t.getCount(), 0);
    // With no fields left, even the empty string does not compare equal.
    EXPECT_EQ(t.equalsJoined("", true), 0);
}

// The lines are arrays because the call takes a writable buffer. When the slots run out, the last
// one takes the rest uncut: three slots turn "a,b,c,d" into a, b and "c,d". A trailing line end is
// removed from the last field.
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
    // One slot leaves the text whole, so the same buffer can serve the next call, where zero slots
    // give 0.
    EXPECT_EQ(SplitLine(one, ',', f, 1), 1);
    EXPECT_STREQ(f[0], "x,y");
    EXPECT_EQ(SplitLine(one, ',', f, 0), 0);
    char empty[] = "";
    // An empty line counts as one field here, whereas CLineTokenizer answers 0 for it.
    EXPECT_EQ(SplitLine(empty, ',', f, 3), 1);
    char trim[] = " \t text \t\r\n";
    TrimLine(trim);
    EXPECT_STREQ(trim, "text");
}

}  // namespace
