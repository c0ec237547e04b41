#pragma once
// Copies of the updater program in program folders of their own, with named objects,
// a registry store and a volume table of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "platform/process.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

class ProgramProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TOLLIVANE_VOLUMES", home.sub("volumes.txt").c_str(), 1);
        setenv("TOLLIVANE_REGISTRY", home.sub("reg").c_str(), 1);
        tdtest::WriteHostFile(home.sub("volumes.txt"), "");
        tdtest::MakeHostDirs(home.sub("reg"));
        // A server that is not there: no newer updater is found.
        tdtest::WriteHostFile(home.sub("reg/HKCU.json"),
                              "{\"Software\\\\TollivaneDunmere\\\\Updater\\\\reserved\": {"
                              "\"UPDATE_SERVER_URL\": {\"sz\": \"127.0.0.1:1\"}, \"SSL\": {\"sz\": \"0\"}}}");
    }
    void TearDown() override {
        children.endAll();
        unsetenv("TOLLIVANE_VOLUMES");
        unsetenv("TOLLIVANE_REGISTRY");
    }
    // A program folder with the binary, the skin bundle and the font.
    std::string makeProgramFolder(const std::string& name) {
        std::string dir = home.sub(name);
        tdtest::MakeHostDirs(dir + "/MARBECK/IMAGE");
        tdtest::MakeHostDirs(dir + "/USER/FONT");
        std::error_code ec;
        std::filesystem::copy_file(TD_UPDATER, dir + "/TollivaneDunmere", ec);
        EXPECT_FALSE(ec) << ec.message();
        std::filesystem::copy_file(TD_TEST_SKIN_BUNDLE, dir + "/MARBECK/IMAGE/vantrel-dunmere2022.uib", ec);
        std::filesystem::copy_file(TD_TEST_FONT, dir + "/USER/FONT/font.dat", ec);
        return dir + "/TollivaneDunmere";
    }
    int start(const std::string& program) { return children.start({program}); }
    // The running updater listens for later ones.
    static bool listening(int pid) { return tdtest::IsListening("TOLLIVANEDUNMERE", pid); }
    template <class F>
    static bool waitFor(F done, int ms = tdtest::kEventWaitMs) { return tdtest::WaitForProcess(done, ms); }

    tdtest::TempDir home;
    tdtest::ChildProcesses children;   // ended before their folder goes
};
