// The launcher's decisions: the close switch, the edition's updater, the card's model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tray/launcher_rules.h"

using namespace tray;

namespace {

TEST(LauncherRules, CloseSwitch) {
    struct Case {
        std::vector<std::string> args;
        bool close;
    };
    const Case cases[] = {
        {{"C:\\Program Files\\Tollivane\\TollivaneDunmere_TrayApp"}, false},
        {{"TrayApp", "close"}, true},
        {{"TrayApp", "/close"}, true},
        {{"TrayApp", "close", "now"}, false},  // only the last argument counts
        {{"TrayApp", "Close"}, false},         // case matters
        // A path that holds "close" is never a switch.
        {{"C:\\Program Files\\Foreclosed\\TrayApp"}, false},
        {{"/opt/close/TrayApp"}, false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasCloseSwitch(c.args), c.close) << (c.args.empty() ? "" : c.args.back());
}

TEST(LauncherRules, EditionNames) {
    EXPECT_STREQ(EditionUpdaterName("TollivaneDunmere_TrayApp"), "TollivaneDunmere");
    EXPECT_STREQ(EditionUpdaterName("DunmereHarrowby"), "TollivaneDunmere");  // Dunmere is looked for first
    EXPECT_STREQ(EditionUpdaterName("TollivaneHarrowby_TrayApp"), "TollivaneHarrowby");
    EXPECT_STREQ(EditionUpdaterName("tollivanedunmere_trayapp"), "Tollivane");
    EXPECT_STREQ(EditionUpdaterName("TrayApp"), "Tollivane");
}

TEST(LauncherRules, CardFirstLine) {
    struct Case {
        std::string line;
        bool start;
    };
    const Case cases[] = {
        {"VELMOR.1.0", true},
        {"FARLOWSPIRE.x", true},
        {"PELLORA.", true},
        {"velmor.1", false},
        {"VELMOR\n", false},  // no '.': the line end is part of the code
        {"VELMOR", true},     // no line end either: the whole text is the code
        {"VELMORX.1", false},
        {".VELMOR", false},
        {"", false},
        {"\xEF\xBB\xBFVELMOR.1", false},
        {" VELMOR.1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSupportedModelLine(c.line), c.start) << c.line;
    // Each of the ten codes, in its order.
    const std::vector<std::string> expected = {"VELMOR",   "QUINDAR",  "BRASKEN", "TOLVEN",  "FARLOWBRISK",
                                               "SOVRENNA", "TARQUILL", "CALDRIX", "PELLORA", "FARLOWSPIRE"};
    EXPECT_EQ(SupportedModels(), expected);
    for (const auto& m : expected) EXPECT_TRUE(IsSupportedModelLine(m + ".3.2")) << m;
}

TEST(LauncherRules, ReadsABoundedFirstLine) {
    tdtest::TempDir dir;
    std::string host = dir.sub("info");
    std::string win = "C:" + host;  // C: is the host root
    for (char& c : win)
        if (c == '/') c = '\\';
    std::string line;

    tdtest::WriteHostFile(host, "VELMOR.1.0\nsecond line");
    ASSERT_TRUE(ReadCardFirstLine(win, &line));
    EXPECT_EQ(line, "VELMOR.1.0\n");

    // A long line without '.' in its first 511 bytes never matches, whatever follows.
    tdtest::WriteHostFile(host, std::string(600, 'A') + ".1");
    ASSERT_TRUE(ReadCardFirstLine(win, &line));
    EXPECT_EQ(line.size(), 511u);
    EXPECT_FALSE(IsSupportedModelLine(line));

    tdtest::WriteHostFile(host, "");
    ASSERT_TRUE(ReadCardFirstLine(win, &line));
    EXPECT_EQ(line, "");

    EXPECT_FALSE(ReadCardFirstLine(win + ".missing", &line));
}

TEST(LauncherRules, ProgramBesideModuleIsBounded) {
    std::string out;
    EXPECT_TRUE(ProgramBesideModule("C:\\opt\\td\\TollivaneDunmere_TrayApp", "TollivaneDunmere", &out));
    EXPECT_EQ(out, "C:\\opt\\td\\TollivaneDunmere");
    EXPECT_FALSE(ProgramBesideModule("TrayApp", "TollivaneDunmere", &out));  // no folder
    EXPECT_EQ(out, "");

    // A folder that leaves room for the name fits; one character more does not.
    std::string name = "TollivaneDunmere";
    std::string folder = "C:\\" + std::string(kLauncherPathMax - name.size() - 4, 'd') + "\\";
    ASSERT_EQ(folder.size() + name.size(), kLauncherPathMax);
    EXPECT_TRUE(ProgramBesideModule(folder + "x", name.c_str(), &out));
    EXPECT_EQ(out.size(), kLauncherPathMax);
    std::string longer = "C:\\" + std::string(kLauncherPathMax - name.size() - 3, 'd') + "\\";
    EXPECT_FALSE(ProgramBesideModule(longer + "x", name.c_str(), &out));
    // A launcher path longer than the limit is not cut either.
    EXPECT_FALSE(ProgramBesideModule("C:\\a\\" + std::string(kLauncherPathMax, 'x'), "T", &out));
}

}  // namespace
