#include <gtest/gtest.h>

#include "platform/errors.h"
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

}  // namespace
