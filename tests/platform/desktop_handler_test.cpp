// The desktop's default handler, found in a desktop made of folders of the test.
#include "platform/desktop_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace {

using tdtest::MakeHostDirs;
using tdtest::WriteHostFile;

// The pseudo MIME type under which desktops register the program for http links; the lists written
// below use the same key.
constexpr const char* kHttp = "x-scheme-handler/http";

// Points HOME, PATH and the XDG variables into a temporary folder, so programs installed on the
// machine cannot affect a result. A test places programs with program() and desktop entries with
// entry(), then compares found() with the Windows form of the expected path. TearDown puts the old
// environment back.
class DesktopHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                 "XDG_CURRENT_DESKTOP", "PATH", "HOME"}) {
            const char* v = getenv(name);
            // The byte 0x01 marks a variable that was not set, since an empty string would be
            // restored as set but empty.
            saved_[name] = v ? v : std::string("\x01");
        }
        setenv("HOME", dir.sub("home").c_str(), 1);
        // With these two unset, the user's folders are derived from HOME: .config and
        // .local/share.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        setenv("XDG_CONFIG_DIRS", dir.sub("etc").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir.sub("local") + ":" + dir.sub("share")).c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "Test:Other", 1);
        setenv("PATH", dir.sub("bin").c_str(), 1);
        for (const char* d : {"home/.config", "home/.local/share/applications", "etc", "local/applications",
                              "share/applications", "bin", "opt"})
            MakeHostDirs(dir.sub(d));
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value == "\x01") unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // A runnable program in bin/ (or at a path of the test).
    std::string program(const std::string& rel) {
        const std::string path = dir.sub(rel);
        WriteHostFile(path, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    void entry(const std::string& rel, const std::string& body) {
        WriteHostFile(dir.sub(rel), "[Desktop Entry]\nType=Application\nName=x\n" + body);
    }
    std::string found() {
        // Starting from a non-empty text shows whether a failed look-up clears its output: only
        // then is the result exactly "none:".
        std::string out = "unset";
        return plat::FindDefaultHandlerProgram(kHttp, &out) ? out : "none:" + out;
    }
    std::string win(const std::string& host) {
        std::string out;
        EXPECT_TRUE(plat::ToWindowsPath(host, &out));
        return out;
    }

    tdtest::TempDir dir;
    std::map<std::string, std::string> saved_;
};

}  // namespace

TEST_F(DesktopHandlerTest, NothingInstalledIsNoHandler) {
    EXPECT_EQ(found(), "none:");
}

TEST_F(DesktopHandlerTest, TheUsersDefaultComesBeforeTheSystemsAndSkipsWhatIsNotInstalled) {
    program("bin/webby");
    program("bin/other");
    entry("share/applications/webby.desktop", "Exec=webby %u\n");
    entry("share/applications/other.desktop", "Exec=other --new %U\n");
    // Only the applications declare it: their cache.
    WriteHostFile(dir.sub("share/applications/mimeinfo.cache"), "[MIME Cache]\nx-scheme-handler/http=other.desktop;\n");
    // No list names a default yet, so the cache of declared types decides, although webby is
    // installed too.
    EXPECT_EQ(found(), win(dir.sub("bin/other")));
    // The system's list, then the user's; a missing entry first in a list is passed over.
    WriteHostFile(dir.sub("etc/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=webby.desktop\n");
    // A default in the system's list outranks the cache.
    EXPECT_EQ(found(), win(dir.sub("bin/webby")));
    WriteHostFile(dir.sub("home/.config/mimeapps.list"),
                  "[Added Associations]\nx-scheme-handler/http=webby.desktop;\n"
                  "[Default Applications]\nx-scheme-handler/http = gone.desktop;other.desktop;\n");
    // gone.desktop has no entry file, so the next name in the list is taken. The added association
    // with webby does not count as a default, and blanks around the equals sign are accepted.
    EXPECT_EQ(found(), win(dir.sub("bin/other")));
    // The current desktop's own list goes first.
    WriteHostFile(dir.sub("home/.config/test-mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=webby.desktop\n");
    // The file's prefix is the first name in XDG_CURRENT_DESKTOP, "Test", in lower case.
    EXPECT_EQ(found(), win(dir.sub("bin/webby")));
}

TEST_F(DesktopHandlerTest, TheExecLineNamesTheProgram) {
    // The space in this path makes the quotes in the Exec line necessary; without them the program
    // name would end at "my".
    const std::string quoted = program("opt/my browser");
    program("bin/plain");
    struct Case {
        std::string exec;
        std::string expected;   // "" = no handler
    } cases[] = {
        {"plain %u", win(dir.sub("bin/plain"))},
        {"\"" + quoted + "\" %u", win(quoted)},
        {dir.sub("bin/plain") + " --x", win(dir.sub("bin/plain"))},
        {"missing %u", ""},
        {"relative/plain %u", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        // Each round overwrites the same two files, so a result kept from an earlier look-up would
        // fail the next case.
        entry("share/applications/b.desktop", "Exec=" + c.exec + "\n");
        WriteHostFile(dir.sub("share/applications/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=b.desktop\n");
        EXPECT_EQ(found(), c.expected.empty() ? "none:" : c.expected);
    }
    // A hidden entry counts as removed; an entry in a subfolder is found by its id.
    entry("share/applications/b.desktop", "Exec=plain\nHidden=true\n");
    EXPECT_EQ(found(), "none:");
    MakeHostDirs(dir.sub("local/applications/vendor"));
    // The id joins subfolder and file name with a dash: vendor/web.desktop is listed as
    // vendor-web.desktop. The list lies under share and the entry under local, so entries are
    // searched for in all data folders, not just beside the list.
    entry("local/applications/vendor/web.desktop", "Exec=plain %u\n");
    WriteHostFile(dir.sub("share/applications/mimeapps.list"), "[Default Applications]\nx-scheme-handler/http=vendor-web.desktop\n");
    EXPECT_EQ(found(), win(dir.sub("bin/plain")));
}
