// Each case of a test program starts with the program standing in a folder of this
// run's output (output_dir.h): what the code under test writes beside the program,
// its debug log and its Save folder, never lands in the build tree, where another run
// of the same build, or a user's run of that program folder, would write too.
// Fixtures that put the program somewhere else still do so in their SetUp. Linked
// into every test program by the functions that make them.
#include <gtest/gtest.h>
#include "platform/paths.h"
#include "tests/support/output_dir.h"

namespace {

// Chosen before the first case, outside gtest's calls to its listeners (choosing
// the output folder adds one).
class ChooseProgramFolder : public ::testing::Environment {
    void SetUp() override {
        tdtest::TestProgramPath();
        chosen = true;
    }

public:
    static bool chosen;
};

bool ChooseProgramFolder::chosen = false;

class PutTheProgramThere : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (ChooseProgramFolder::chosen) plat::SetModulePathForTesting(tdtest::TestProgramPath());
    }
};

const bool g_registered = [] {
    ::testing::AddGlobalTestEnvironment(new ChooseProgramFolder);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PutTheProgramThere);
    return true;
}();

}  // namespace
