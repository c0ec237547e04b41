/*
 * Checks the rules for paths from a file list, for model folder names, and for showing either in a
 * log. Each test runs a table of inputs through one function and compares the result code, and for
 * list paths the normalised output too. The refusal tables use the printable form in their failure
 * messages, so raw control bytes stay out of the test output.
 */
#include "transfer/path_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathCheck, ListPathsAcceptedAndNormalised) {
    // A leading separator is added only where there is none, and backslashes are kept. Two dots
    // inside a name are fine. The last case, 259 characters with its slash, is the longest
    // accepted.
    struct {
        std::string in, out;
    } cases[] = {
        {"/NAVI/a.bin", "/NAVI/a.bin"},
        {"NAVI/a.bin", "/NAVI/a.bin"},
        {"\\NAVI\\a.bin", "\\NAVI\\a.bin"},
        {"/a.bin", "/a.bin"},
        {"/DATA/지도/x..y.dat", "/DATA/지도/x..y.dat"},
        {"/" + std::string(258, 'a'), "/" + std::string(258, 'a')},
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that the output is really written.
        std::string out = "junk";
        EXPECT_EQ(CheckListPath(c.in, &out), kPathOk) << c.in;
        EXPECT_EQ(out, c.out);
    }
}

TEST(PathCheck, ListPathsRefused) {
    struct {
        std::string in;
        int result;
    } cases[] = {
        {"", kPathEmpty},
        {"/", kPathEmpty},
        {"/../x", kPathDotPart},
        {"/a/../../b", kPathDotPart},
        {"/a/./b", kPathDotPart},
        {"..\\x", kPathDotPart},
        {"C:/x", kPathDrive},
        {"/C:\\x", kPathDrive},
        {"//server/share/x", kPathEmptyPart},
        {"\\\\server\\share", kPathEmptyPart},
        {"/a//b", kPathEmptyPart},
        {"/NAVI/", kPathEmptyPart},
        {"/a\x01" "b", kPathControl},
        {"/a\nb", kPathControl},
        {std::string("/a\0b", 4), kPathControl},
        {"/a|b", kPathBadChar},
        {"/a*.bin", kPathBadChar},
        {"/a?.bin", kPathBadChar},
        {"/" + std::string(259, 'a'), kPathTooLong},
        {std::string(259, 'a'), kPathTooLong},   // 260 once the '/' is put in front
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(CheckListPath(c.in, &out), c.result) << PrintablePath(c.in);
        // A refusal clears the output, so no unchecked path is left in it.
        EXPECT_TRUE(out.empty());
    }
}

TEST(PathCheck, ModelFolderNames) {
    EXPECT_EQ(CheckModelFolderName("VELMOR_2022"), kPathOk);
    EXPECT_EQ(CheckModelFolderName("벨모르 VX4"), kPathOk);
    struct {
        std::string in;
        int result;
    } refused[] = {
        {"", kPathEmpty},
        {".", kPathDotPart},
        {"..", kPathDotPart},
        {"a/b", kPathSeparator},
        {"\\x", kPathSeparator},
        {"C:", kPathDrive},
        {"a\tb", kPathControl},
        {std::string(128, 'm'), kPathTooLong},
    };
    for (const auto& c : refused) EXPECT_EQ(CheckModelFolderName(c.in), c.result) << PrintablePath(c.in);
}

TEST(PathCheck, PrintableForLogs) {
    EXPECT_EQ(PrintablePath("/a\x01\nb"), "/a??b");
    EXPECT_EQ(PrintablePath(std::string(400, 'x')).size(), 300u);
    // Cut on a character: 'a' and 99 three-byte characters, never a half one.
    std::string korean;
    for (int i = 0; i < 150; ++i) korean += "가";
    // 1 + 99 * 3 = 298 bytes; one more character would make 301, over the limit of 300.
    EXPECT_EQ(PrintablePath("a" + korean).size(), 298u);
}

}  // namespace
