/*
 * Looks up version strings for the running program, for other files and for substituted blocks. A
 * temporary file is made the module path, and each lookup then goes through size, copy and value
 * query. The module path and the substituted block outlive a test, so teardown resets both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/version.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"

namespace {

class VersionBlock : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = dir_.sub("TollivaneDunmere");
        tdtest::WriteHostFile(program_, "program");
        // Must precede the next call, which reads the module name that the tests query.
        plat::SetModulePathForTesting(program_);
        ASSERT_TRUE(plat::GetModuleFileName(&module_));
    }
    void TearDown() override {
        plat::SetModulePathForTesting(tdtest::TestProgramPath());
        plat::ResetVersionBlockForTesting();
    }
    // Folds the three steps into one string; each failing step returns its own marker, so a
    // mismatch shows where the lookup stopped.
    std::string query(const char* file, const char* sub) {
        DWORD size = plat::GetFileVersionInfoSize(file);
        if (size == 0) return "<no block>";
        std::vector<char> block(size);
        if (!plat::GetFileVersionInfo(file, size, block.data())) return "<no copy>";
        const char* value = nullptr;
        UINT length = 0;
        if (!plat::VerQueryValue(block.data(), sub, &value, &length)) return "<missing>";
        // The length counts the terminating null: "1203" gives 5.
        EXPECT_EQ(length, std::string(value).size() + 1);
        return value;
    }

    tdtest::TempDir dir_;
    std::string program_, module_;
};

TEST_F(VersionBlock, TheProgramCarriesTheProjectVersion) {
    char expected[16];
    // The parts are joined without separators: 1, 2, 0 and 3 give "1203".
    snprintf(expected, sizeof expected, "%d%d%d%d", TD_TEST_VERSION_MAJOR, TD_TEST_VERSION_MINOR,
             TD_TEST_VERSION_PATCH, TD_TEST_VERSION_TWEAK);
    EXPECT_EQ(query(module_.c_str(), "\\StringFileInfo\\041204B0\\PrivateBuild"), expected);
    // Key and value names match whatever their case.
    EXPECT_EQ(query(module_.c_str(), "\\stringfileinfo\\041204b0\\productname"), "Tollivane Dunmere");
    // Same language, different code page: both halves of the key must match.
    EXPECT_EQ(query(module_.c_str(), "\\StringFileInfo\\041204E4\\PrivateBuild"), "<missing>");
    EXPECT_EQ(plat::GetUserDefaultLangID(), 0x0412);
}

TEST_F(VersionBlock, OtherFilesAndMissingFilesHaveNone) {
    std::string other = dir_.sub("other.exe"), otherWin;
    tdtest::WriteHostFile(other, "x");
    ASSERT_TRUE(plat::ToWindowsPath(other, &otherWin));
    EXPECT_EQ(plat::GetFileVersionInfoSize(otherWin.c_str()), 0u);
    EXPECT_EQ(plat::GetFileVersionInfoSize((otherWin + ".missing").c_str()), 0u);
    // With an empty list even the program has no block.
    plat::SetVersionBlockForTesting({});
    EXPECT_EQ(plat::GetFileVersionInfoSize(module_.c_str()), 0u);
}

TEST_F(VersionBlock, FixtureBlocksAnswerUnderTheirOwnLanguage) {
    // Code page 1252 is 0x04E4, hence the key 040904E4.
    plat::SetVersionBlockForTesting({{0x0409, 1252, "PrivateBuild", "1203"}});
    EXPECT_EQ(query(module_.c_str(), "\\StringFileInfo\\040904E4\\PrivateBuild"), "1203");
    EXPECT_EQ(query(module_.c_str(), "\\StringFileInfo\\041204B0\\PrivateBuild"), "<missing>");
    DWORD size = plat::GetFileVersionInfoSize(module_.c_str());
    std::vector<char> small(size - 1);
    // A buffer one byte short is refused, not filled partway.
    EXPECT_FALSE(plat::GetFileVersionInfo(module_.c_str(), size - 1, small.data()));
}

}  // namespace
