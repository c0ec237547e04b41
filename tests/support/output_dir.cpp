/*
 * Chooses one output folder for the process at the first request and builds paths inside it. That
 * first request also registers a gtest listener, which names the folder after a failed test and
 * cleans up at the end. The folder never changes once chosen, so the reference handed out stays
 * good after the mutex is released.
 */
#include "tests/support/output_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace tdtest {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::string g_dir;     // fixed for the process once chosen
bool g_temporary = false;

class OutputReport : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (test.result()->Failed()) printf("Pictures of this run: %s\n", g_dir.c_str());
    }
    void OnTestProgramEnd(const ::testing::UnitTest& run) override {
        // A failed run keeps its pictures. The flag is set only for a folder made by mkdtemp(), so
        // one named by the environment is never deleted.
        if (!g_temporary || !run.Passed()) return;
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    }
};

}  // namespace

const std::string& OutputDir() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A chosen folder also means the listener is registered, so later calls do not add a second.
    if (!g_dir.empty()) return g_dir;
    const char* named = getenv("TD_TEST_OUTPUT_DIR");
    if (named && *named) {
        g_dir = named;
        std::error_code ec;
        fs::create_directories(g_dir, ec);
    } else {
        std::string pattern = fs::temp_directory_path().string() + "/td-test-output-XXXXXX";
        // mkdtemp() replaces the X's in place, so it needs a writable copy ending in a null.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        // Without it the pictures cannot be written, and the cases that write them fail.
        g_temporary = mkdtemp(buf.data()) != nullptr;
        g_dir = buf.data();
    }
    // From here on the run reports the folder; gtest owns the listener.
    ::testing::UnitTest::GetInstance()->listeners().Append(new OutputReport);
    return g_dir;
}

std::string OutputPath(const std::string& file) {
    std::string path = OutputDir() + "/" + file;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return path;
}

const std::string& TestProgramPath() {
    static const std::string path = [] {
        char self[PATH_MAX];
        // readlink() adds no terminating null, so the string is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string name = n > 0 ? std::string(self, (size_t)n) : "test-program";
        // "/build/unit" becomes "unit". Without a slash rfind() gives npos, and npos + 1 is 0, so
        // the fallback name stays whole.
        name = name.substr(name.rfind('/') + 1);
        std::string program = OutputPath("program-" + name + "/" + name);
        std::ofstream(program) << "program";
        return program;
    }();
    return path;
}

}  // namespace tdtest
