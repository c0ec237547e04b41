#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/state/app_data.h"
#include "platform/version.h"
#include "tests/support/app_folder.h"
#include "tests/support/program_state.h"
#include "tests/support/temp_dir.h"
#include "transfer/card_threads.h"
#include "transfer/transfer_session.h"

namespace {

class AppData : public AppFolder {
protected:
    void SetUp() override {
        AppFolder::SetUp();
        tdtest::ResetProgramState();   // the HTTP switch an earlier case turned off
    }
    void TearDown() override {
        plat::ResetVersionBlockForTesting();
        ResetAppDataForTesting();
        tdtest::ResetProgramState();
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
    ASSERT_FALSE(plat::GetProgramVersionStrings().empty());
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

TEST_F(AppData, DownloadRootAndModelPath) {
    CAppData* app = GetAppData();
    snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", "D:\\다운로드");
    snprintf(app->m_selectedCar.modelFolder, sizeof app->m_selectedCar.modelFolder, "ABC");
    EXPECT_EQ(app->GetDownloadRoot(), app->m_downloadPath);
    EXPECT_STREQ(app->BuildModelPath(), "D:\\다운로드\\ABC");
    EXPECT_EQ(app->BuildModelPath(), app->m_modelPath);
    // A long root is cut at 511 bytes, never inside a character.
    std::string root = "D:\\";
    while (root.size() < 508) root += "\xea\xb0\x80";
    root += "x";   // 511 bytes: the model folder's part goes
    snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", root.c_str());
    EXPECT_EQ(std::string(app->BuildModelPath()), root);
    root.pop_back();   // 510 bytes, and a folder of one syllable across the cut
    snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", root.c_str());
    snprintf(app->m_selectedCar.modelFolder, sizeof app->m_selectedCar.modelFolder, "\xea\xb0\x80");
    EXPECT_EQ(std::string(app->BuildModelPath()), root + "\\");
}

// The transfer engine works from a copy of these fields; the card threads' results
// come back into the application data's own fields.
TEST_F(AppData, TransferSessionAndCardResultsMirrorTheFields) {
    ResetAppDataForTesting();
    CAppData* app = GetAppData();
    app->m_serverHost = "127.0.0.1:8443";
    app->m_accessToken = "token";
    app->m_updateIdText = "101";
    snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", (home_ + "\\dl").c_str());
    snprintf(app->m_selectedCar.modelFolder, sizeof app->m_selectedCar.modelFolder, "%s", "M1");
    snprintf(app->m_sdRoot, sizeof app->m_sdRoot, "%s", "E:\\");
    snprintf(app->m_setting.installRoot, sizeof app->m_setting.installRoot, "%s", "F:\\");
    snprintf(app->m_latest.firmware, sizeof app->m_latest.firmware, "%s", "CT01.M01.1.0.0");

    TRANSFER_SESSION s;
    ASSERT_TRUE(app->FillTransferSession(&s));
    EXPECT_STREQ(s.server.host, "127.0.0.1:8443");
    EXPECT_EQ(s.server.useTls, 1);
    EXPECT_STREQ(s.accessToken, "token");
    EXPECT_STREQ(s.updateId, "101");
    EXPECT_STREQ(s.downloadRoot, app->m_downloadPath);
    EXPECT_STREQ(s.modelFolder, "M1");
    EXPECT_STREQ(s.cardRoot, "E:\\");
    EXPECT_STREQ(s.installRoot, "F:\\");
    EXPECT_STREQ(s.latest.firmware, "CT01.M01.1.0.0");
    EXPECT_EQ(s.downloadList, &app->m_downloadList);

    ASSERT_EQ(app->PrepareDownloadFolder(), 1);
    EXPECT_STREQ(app->m_modelPath, (home_ + "\\dl\\M1").c_str());
    EXPECT_TRUE(tdtest::HostExists(dir_.sub("dl/M1")));
    EXPECT_STREQ(app->m_downloadList.GetSession().accessToken, "");   // the list keeps no token
    app->m_selectedCar.modelFolder[0] = 0;
    EXPECT_EQ(app->PrepareDownloadFolder(), 0);
    EXPECT_STREQ(app->m_modelPath, "");

    SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, 1);
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, kSdCleanTooSmall);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, kCopyCancelled);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyGoodCount, 2);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyFailedCount, 3);
    app->ReadCardThreadResults();
    EXPECT_EQ(app->m_formatResult, 1);
    EXPECT_EQ(app->m_sdCleanResult, kSdCleanTooSmall);
    EXPECT_EQ(app->m_copyResult, kCopyCancelled);
    EXPECT_EQ(app->m_copyGoodCount, 2);
    EXPECT_EQ(app->m_copyFailedCount, 3);
}

// A text that does not fit its field of the session refuses the session: the engine
// never gets a cut update id (the lists would use the whole one, the downloads the
// cut one), a cut token or a cut server address, and the download folder is not
// prepared. Texts that just fit go whole.
TEST_F(AppData, ASessionThatDoesNotFitIsRefusedNeverCut) {
    const struct {
        const char* what;
        size_t idBytes, tokenBytes, hostBytes;
        bool fits;
    } cases[] = {
        {"all at their limits", 63, 4095, 511, true},
        {"an update id of 64 bytes", 64, 10, 20, false},
        {"an update id of 500 bytes", 500, 10, 20, false},
        {"a token of 4096 bytes", 3, 4096, 20, false},
        {"a server address of 512 bytes", 3, 10, 512, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAppDataForTesting();
        CAppData* app = GetAppData();
        app->m_updateIdText = std::string(c.idBytes, '7');
        app->m_accessToken = std::string(c.tokenBytes, 't');
        app->m_serverHost = std::string(c.hostBytes, 'h');
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", (home_ + "\\dl").c_str());
        snprintf(app->m_selectedCar.modelFolder, sizeof app->m_selectedCar.modelFolder, "%s", "M1");
        TRANSFER_SESSION s;
        s.updateId[0] = 'x';
        EXPECT_EQ(app->FillTransferSession(&s), c.fits);
        if (c.fits) {
            EXPECT_EQ(std::string(s.updateId), app->m_updateIdText);
            EXPECT_EQ(std::string(s.accessToken), app->m_accessToken);
            EXPECT_EQ(std::string(s.server.host), app->m_serverHost);
        } else {
            // Nothing of it is handed on.
            EXPECT_STREQ(s.updateId, "");
            EXPECT_STREQ(s.accessToken, "");
            EXPECT_STREQ(s.server.host, "");
            EXPECT_EQ(s.downloadList, nullptr);
        }
        EXPECT_EQ(app->PrepareDownloadFolder(), c.fits ? 1 : -1);
        EXPECT_EQ(tdtest::HostExists(dir_.sub("dl/M1")), c.fits);
        std::filesystem::remove_all(dir_.sub("dl"));
    }
}

// What an earlier case's run left (a download left incomplete, a failed run, a card
// step, a finished copy, the final screen's outcome) is set back by the fixtures as a
// fresh program has it: a case that never opens the vehicle information screen, such
// as an exit question on the final screen, would otherwise tell of that run.
TEST_F(AppData, TheFixturesResetLeavesNoOutcomeOfAnEarlierRun) {
    SetCopyDoneFlag(true);
    SetCardStepFlag(true);
    SetRunFailedFlag(true);
    SetDownloadIncompleteFlag(true);
    NoteFinishScreenOutcome(kFinishFailure);
    tdtest::ResetProgramState();
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_FALSE(GetCardStepFlag());
    EXPECT_FALSE(GetRunFailedFlag());
    EXPECT_FALSE(GetDownloadIncompleteFlag());
    EXPECT_EQ(GetFinishOutcome(), RunOutcomeNow());
    EXPECT_NE(GetFinishOutcome(), kFinishDownloadIncomplete);
}

}  // namespace
