#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "tests/support/temp_dir.h"

using tdtest::TempDir;
using tdtest::VolumeTable;

namespace {

struct PathCase {
    const char* win;
    const char* hostSuffix;  // appended to the card root; nullptr when translation fails
    DWORD error;
};

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tdtest::MakeHostDirs(card.sub("NAVI/Data"));
        table.set("E: type=removable fs=FAT32 label=CARD root=" + card.path() + "\n" +
                  "F: type=removable media=0 root=" + card.path() + "/none\n");
    }
    TempDir card;
    VolumeTable table;
};

TEST_F(PathsTest, WindowsFormToHost) {
    const PathCase cases[] = {
        {"E:\\", "", 0},
        {"E:", "", 0},
        {"E:\\NAVI\\Data\\x.bin", "/NAVI/Data/x.bin", 0},
        {"E:/NAVI/Data", "/NAVI/Data", 0},
        {"e:\\NAVI\\\\Data\\\\", "/NAVI/Data", 0},
        {"E:\\NAVI\\.\\Data\\..\\Data", "/NAVI/Data", 0},
        {"E:\\..\\..\\etc\\passwd", "/etc/passwd", 0},  // never above the volume root
        {"E:\\navi\\data\\new.txt", "/NAVI/Data/new.txt", 0},  // case-insensitive lookup
        {"Q:\\x", nullptr, plat::kErrPathNotFound},
        {"F:\\x", nullptr, plat::kErrNotReady},
        {"\\\\server\\share\\x", nullptr, plat::kErrBadNetPath},
        {"E:\\a*b", nullptr, plat::kErrInvalidName},
        {"E:\\a\x01" "b", nullptr, plat::kErrInvalidName},
        {"", nullptr, plat::kErrPathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.win);
        std::string host;
        plat::SetLastError(0);
        bool ok = plat::ToHostPath(c.win, &host);
        if (c.hostSuffix) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(host, card.path() + c.hostSuffix);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(plat::GetLastError(), c.error);
        }
    }
}

TEST_F(PathsTest, HostToWindowsFormByLongestRoot) {
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(card.path() + "/NAVI/Data/x.bin", &win));
    EXPECT_EQ(win, "E:\\NAVI\\Data\\x.bin");
    ASSERT_TRUE(plat::ToWindowsPath(card.path(), &win));
    EXPECT_EQ(win, "E:\\");
    // A name outside every card lies on C:, the host root.
    ASSERT_TRUE(plat::ToWindowsPath("/usr/share/x", &win));
    EXPECT_EQ(win, "C:\\usr\\share\\x");
    // A folder that only shares a prefix of the card's name is not on the card.
    ASSERT_TRUE(plat::ToWindowsPath(card.path() + "x/y", &win));
    EXPECT_EQ(win[0], 'C');
}

TEST_F(PathsTest, RelativeNamesAndDriveLessRootFollowTheCurrentFolder) {
    std::string cwd = plat::GetCurrentDirectory();
    ASSERT_GE(cwd.size(), 3u);
    std::string host, expected;
    ASSERT_TRUE(plat::ToHostPath("sub\\file.txt", &host));
    ASSERT_TRUE(plat::ToHostPath((cwd + "\\sub\\file.txt").c_str(), &expected));
    EXPECT_EQ(host, expected);
    ASSERT_TRUE(plat::ToHostPath("\\tmp", &host));
    EXPECT_EQ(host, "/tmp");  // the current folder is on C:
}

TEST_F(PathsTest, ModulePathOverrideGivesWindowsForm) {
    plat::SetModulePathForTesting(card.sub("App/TollivaneDunmere"));
    std::string win;
    ASSERT_TRUE(plat::GetModuleFileName(&win));
    EXPECT_EQ(win, "E:\\App\\TollivaneDunmere");
    plat::SetModulePathForTesting("");
    ASSERT_TRUE(plat::GetModuleFileName(&win));
    EXPECT_EQ(win.substr(0, 3), "C:\\");
}

// Inside a lookup scope every translation gives what it gives outside, also when asked
// again (then from what the scope keeps).
TEST_F(PathsTest, ALookupScopeTranslatesAsWithout) {
    tdtest::WriteHostFile(card.sub("NAVI/Data/Map.BIN"), "m");
    const char* const paths[] = {"E:\\NAVI\\Data\\x.bin", "E:\\navi\\data\\map.bin", "E:\\navi\\DATA\\new.txt",
                                 "E:\\NAVI\\Gone\\y.bin", "E:\\NAVI", "E:\\", "F:\\x", "E:\\a*b"};
    std::vector<std::pair<bool, std::string>> outside;
    for (const char* p : paths) {
        std::string host;
        bool ok = plat::ToHostPath(p, &host);
        outside.emplace_back(ok, ok ? host : std::to_string(plat::GetLastError()));
    }
    plat::LookupScope scope;
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
            SCOPED_TRACE(paths[i]);
            std::string host;
            bool ok = plat::ToHostPath(paths[i], &host);
            EXPECT_EQ(std::make_pair(ok, ok ? host : std::to_string(plat::GetLastError())), outside[i]);
        }
    }
}

// A scope reads a folder once: a name that turns up later in another case is not
// seen, while a name the scope handed out stays that folder's name in any case.
TEST_F(PathsTest, ALookupScopeKeepsWhatItReadAndWhatItHandedOut) {
    std::string host;
    {
        plat::LookupScope scope;
        ASSERT_TRUE(plat::ToHostPath("E:\\NAVI\\Data\\New.txt", &host));
        EXPECT_EQ(host, card.path() + "/NAVI/Data/New.txt");
        ASSERT_TRUE(plat::ToHostPath("E:\\navi\\data\\NEW.TXT", &host));
        EXPECT_EQ(host, card.path() + "/NAVI/Data/New.txt");
        tdtest::WriteHostFile(card.sub("NAVI/Data/LATE.BIN"), "x");
        ASSERT_TRUE(plat::ToHostPath("E:\\NAVI\\Data\\late.bin", &host));
        EXPECT_EQ(host, card.path() + "/NAVI/Data/late.bin");
    }
    // Outside the scope the disk is looked at again.
    ASSERT_TRUE(plat::ToHostPath("E:\\NAVI\\Data\\late.bin", &host));
    EXPECT_EQ(host, card.path() + "/NAVI/Data/LATE.BIN");
}

// A folder missing when first met is read once the run made it.
TEST_F(PathsTest, ALookupScopeReadsAFolderThatAppears) {
    plat::LookupScope scope;
    std::string host;
    ASSERT_TRUE(plat::ToHostPath("E:\\NAVI\\Later\\x.bin", &host));
    EXPECT_EQ(host, card.path() + "/NAVI/Later/x.bin");
    ASSERT_TRUE(plat::CreateDirectory("E:\\NAVI\\Later"));
    tdtest::WriteHostFile(card.sub("NAVI/Later/X.BIN"), "x");
    ASSERT_TRUE(plat::ToHostPath("E:\\NAVI\\Later\\x.bin", &host));
    EXPECT_EQ(host, card.path() + "/NAVI/Later/X.BIN");
    // Asked in another case while it was missing, it is found once the run made it.
    ASSERT_TRUE(plat::ToHostPath("E:\\navi\\soon\\a.bin", &host));
    ASSERT_TRUE(plat::CreateDirectory("E:\\NAVI\\Soon"));
    ASSERT_TRUE(plat::ToHostPath("E:\\navi\\soon\\a.bin", &host));
    EXPECT_EQ(host, card.path() + "/NAVI/Soon/a.bin");
}

// On a card no folder on the way may be a link, inside a scope as outside, each time.
TEST_F(PathsTest, ALookupScopeStillRefusesALinkOnTheWay) {
    ASSERT_EQ(symlink(card.sub("NAVI").c_str(), card.sub("LINK").c_str()), 0);
    plat::LookupScope scope;
    for (int round = 0; round < 2; ++round) {
        std::string host;
        plat::SetLastError(0);
        EXPECT_FALSE(plat::ToHostPath("E:\\LINK\\Data\\x.bin", &host));
        EXPECT_EQ(plat::GetLastError(), plat::kErrCantAccessFile);
    }
}

}  // namespace
