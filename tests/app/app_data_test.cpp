#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_data.h"
#include "app_fixture.h"
#include "platform/version.h"

namespace {

class AppData : public AppFolder {
protected:
    void TearDown() override {
        plat::ResetVersionBlockForTesting();
        AppFolder::TearDown();
    }
};

TEST_F(AppData, VersionTextFollowsTheVersionNumber) {
    struct {
        const char* privateBuild;   // NULL: no block at all
        int number;
        const char* text;
    } cases[] = {
        {nullptr, 0, "Ver 0."},
        {"12", 12, "Ver 1.2."},
        {"1203", 1203, "Ver 1.2.0.3"},
        {"12034", 12034, "Ver 1.2.0.3"},
        {"7b", 7, "Ver 7."},
    };
    for (const auto& c : cases) {
        if (c.privateBuild) {
            plat::SetVersionBlockForTesting({{plat::GetUserDefaultLangID(), 1200, "PrivateBuild", c.privateBuild}});
        } else {
            plat::SetVersionBlockForTesting({});
        }
        ResetAppDataForTesting();
        EXPECT_EQ(GetAppData()->m_programVersion, c.number) << c.privateBuild;
        EXPECT_STREQ(GetAppData()->m_versionText, c.text);
    }
    // Only the Western code page: still found. Another language: not.
    plat::SetVersionBlockForTesting({{plat::GetUserDefaultLangID(), 1252, "PrivateBuild", "1203"}});
    ResetAppDataForTesting();
    EXPECT_EQ(GetAppData()->m_programVersion, 1203);
    plat::SetVersionBlockForTesting({{0x0409, 1200, "PrivateBuild", "1203"}});
    ResetAppDataForTesting();
    EXPECT_EQ(GetAppData()->m_programVersion, 0);
}

TEST_F(AppData, CompiledInVersionAndDefaults) {
    plat::ResetVersionBlockForTesting();
    ResetAppDataForTesting();
    CAppData* app = GetAppData();
    char expected[16];
    snprintf(expected, sizeof expected, "%d", app->m_programVersion);
    EXPECT_EQ(plat::GetProgramVersionStrings()[0].value, expected);
    EXPECT_GT(app->m_programVersion, 0);
    EXPECT_STREQ(app->m_title, "Tollivane Dunmere");
    EXPECT_STREQ(app->m_versionTexts[0], "MARBECK 2.5.2 (2009.06.04)");
    EXPECT_STREQ(app->m_versionTexts[4], "v1.3 (2009.06.04)");
    EXPECT_EQ(app->m_pressUnused, -999);
    EXPECT_STREQ(app->GetServerDirectory(), "Quillmarsh");
    EXPECT_EQ(app, GetAppData());
}

TEST_F(AppData, LayoutTableForTheMainWindow) {
    GetAppData();
    const int expected[12] = {12, 56, 888, 538, 12, 56, 888, 593, 60, 59, 840, 268};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(UI_LAYOUT[i], expected[i]) << i;
    EXPECT_EQ(UI_LAYOUT[41], 14);
    EXPECT_EQ(UI_LAYOUT[44], 40);
    EXPECT_EQ(UI_COLORS[16], 0xff5d1000u);
    EXPECT_EQ(UI_COLORS[112], 0xff000000u);
}

TEST_F(AppData, MakeModelFileName) {
    CAppData* app = GetAppData();
    snprintf(app->m_selectedCar.modelFolder, sizeof app->m_selectedCar.modelFolder, "ABC");
    struct {
        std::string path, result;
    } cases[] = {
        {"\\version.json", "\\ABC_version.json"},
        {"version.json", "ABC_version.json"},
        {"D:\\Down\\sub\\crc.dat", "D:\\Down\\sub\\ABC_crc.dat"},
        {"D:\\Down\\", "D:\\Down\\ABC_"},
    };
    for (const auto& c : cases) EXPECT_EQ(app->MakeModelFileName(c.path.c_str()), c.result) << c.path;
    // Cut to 511 bytes, never inside a character.
    std::string longPath = "\\" + std::string(506, 'x');
    std::string cut = app->MakeModelFileName(longPath.c_str());
    EXPECT_EQ(cut.size(), 511u);
    std::string hangul = "\\";
    while (hangul.size() < 520) hangul += "\xea\xb0\x80";
    cut = app->MakeModelFileName(hangul.c_str());
    EXPECT_LE(cut.size(), 511u);
    EXPECT_EQ((cut.size() - 5) % 3, 0u);   // "\ABC_" then whole syllables
}

}  // namespace
