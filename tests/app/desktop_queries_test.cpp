// The final screen's questions to the machine: room on a drive, the default browser.
#include "app/state/desktop_queries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

TEST(DesktopQueries, FreeSpaceIsWhatTheUserMayTake) {
    tdtest::TempDir dir;
    tdtest::MakeHostDirs(dir.sub("card"));
    tdtest::VolumeTable table;
    // 1000 bytes are free out of 4000, so an answer taken from the total would wrongly accept the
    // 1001 row below.
    table.set("E: type=removable fs=FAT32 free=1000 total=4000 root=" + dir.sub("card") + "\n" +
              "F: type=removable media=0 root=" + dir.sub("none") + "\n");
    // The limit is inclusive: 1000 fits into 1000 free bytes, 1001 does not. A folder such as
    // E:\NAVI is answered for its drive. An unknown drive, an empty root and null give false even
    // for size 0.
    struct Case {
        const char* root;
        uint64_t size;
        bool room;
    } cases[] = {{"E:\\", 0, true},     {"E:\\", 999, true},  {"E:\\", 1000, true}, {"E:\\", 1001, false},
                 {"E:\\NAVI", 10, true}, {"Q:\\", 0, false},   {"", 0, false},       {nullptr, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root ? c.root : "(null)");
        EXPECT_EQ(HasFreeSpace(c.root, c.size), c.room) << c.size;
    }
}

TEST(DesktopQueries, TheDefaultBrowserIsTheDesktopsHttpHandler) {
    tdtest::TempDir dir;
    // getenv gives null for an unset variable, so unset and empty both become "" here, and restore
    // turns either back into unset.
    const std::string keep = getenv("XDG_DATA_DIRS") ? getenv("XDG_DATA_DIRS") : "";
    const std::string keepHome = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    const std::string keepConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const std::string keepConfigDirs = getenv("XDG_CONFIG_DIRS") ? getenv("XDG_CONFIG_DIRS") : "";
    setenv("XDG_DATA_DIRS", dir.sub("share").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.sub("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.sub("config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", dir.sub("etc").c_str(), 1);
    // None of the four directories exists yet, so the lookup must end in an empty path.
    EXPECT_EQ(GetDefaultBrowserPath(), "");
    tdtest::MakeHostDirs(dir.sub("share/applications"));
    tdtest::MakeHostDirs(dir.sub("bin"));
    tdtest::WriteHostFile(dir.sub("bin/browser"), "#!/bin/sh\n");
    chmod(dir.sub("bin/browser").c_str(), 0755);
    tdtest::WriteHostFile(dir.sub("share/applications/browser.desktop"),
                          "[Desktop Entry]\nType=Application\nExec=" + dir.sub("bin/browser") + " %u\n");
    tdtest::MakeHostDirs(dir.sub("config"));
    // The lookup is a chain: this list names browser.desktop for http, that entry lies under
    // share/applications, and its Exec line names bin/browser. The trailing %u must not appear in
    // the result.
    tdtest::WriteHostFile(dir.sub("config/mimeapps.list"),
                          "[Default Applications]\nx-scheme-handler/http=browser.desktop\n");
    std::string expected;
    // The answer is a Windows path, so the host path is converted before comparing.
    ASSERT_TRUE(plat::ToWindowsPath(dir.sub("bin/browser"), &expected));
    EXPECT_EQ(GetDefaultBrowserPath(), expected);
    auto restore = [](const char* name, const std::string& value) {
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    };
    restore("XDG_DATA_DIRS", keep);
    restore("XDG_DATA_HOME", keepHome);
    restore("XDG_CONFIG_HOME", keepConfig);
    restore("XDG_CONFIG_DIRS", keepConfigDirs);
}
