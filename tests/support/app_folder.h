#pragma once
// A program folder in a temporary folder, with its own registry store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/folders.h"
#include "platform/paths.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"

class AppFolder : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = dir_.sub("TollivaneDunmere");
        tdtest::WriteHostFile(program_, "program");
        plat::SetModulePathForTesting(program_);
        ASSERT_TRUE(plat::ToWindowsPath(dir_.path(), &home_));
        SetHomeDirectory(home_.c_str());
        setenv("TOLLIVANE_REGISTRY", dir_.sub("reg").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TOLLIVANE_REGISTRY");
        ClearProgramDirectories();
        plat::SetModulePathForTesting(tdtest::TestProgramPath());
    }
    tdtest::TempDir dir_;
    std::string program_;
    std::string home_;   // the program folder in Windows form
};
