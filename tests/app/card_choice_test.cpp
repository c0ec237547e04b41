// The drive the user chooses as the card, through the screens: two removable drives
// that both hold a card of the sample vehicle, the drive-choice screen (its list and
// "확 인", or the memory-card drive dialog), the start screen reading the vehicle, and
// the vehicle information screen's whole run with the real card threads. The chosen
// drive is read, checked, formatted or cleaned and copied to; the other is never
// touched.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialogs/install_drive.h"
#include "app/state/drive_scan.h"
#include "platform/ui/headless/headless_drive_dialogs.h"
#include "tests/app/car_info_fixture.h"

namespace {

const char kCopyDone[] = "SD 카드 복사 완료.";
const char kNewFirmware[] = "CT01.M01.1.0.0";
const char kMap[] = "\xEF\xBB\xBF{\"map_data_version\":\"22.0\"}";

std::string FormatQuestion(const char* root) {
    return std::string("SD 카드 (") + root + ")의 저장된 데이터가 모두 삭제됩니다.\n\n계속 진행하시겠습니까?";
}

class CardChoiceTest : public CarInfoTest {
protected:
    void SetUp() override {
        CarInfoTest::SetUp();
        if (HasFatalFailure()) return;
        // Both drives hold the vehicle's card, the first (E:) with an older update.
        cardtest::WriteCard(card.path(), "CT01.M01.1.0.0", "CT01.M01.0.7", kMap);
        tdtest::WriteHostFile(card.sub("photo.jpg"), "E's photo");
        tdtest::WriteHostFile(card.sub("NAVI/VANTREL/DATA/KOR/old.bin"), "E's old update");
        cardtest::WriteCard(other.path(), "CT01.M01.1.0.0", "CT01.M01.0.8", kMap);
        tdtest::WriteHostFile(other.sub("photo.jpg"), "F's photo");
        tdtest::WriteHostFile(other.sub("NAVI/VANTREL/DATA/KOR/old.bin"), "F's old update");
        table.set(eLine() + fLine());
        GetAppData()->m_sdRoot[0] = 0;
        eBefore = tdtest::HostTree(card.path());
    }
    void TearDown() override {
        plat::ui::SetDriveDialogs(nullptr);
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        CarInfoTest::TearDown();
    }
    std::string eLine() const {
        return "E: type=removable label=NAVICARD serial=1111AAAA fs=FAT32 free=1073741824 total=2147483648 root=" +
               card.path() + "\n";
    }
    std::string fLine() const {
        return "F: type=removable label=NAVICARD serial=2222BBBB fs=FAT32 free=1073741824 total=2147483648 root=" +
               other.path() + "\n";
    }
    // What F: holds besides its two version files.
    std::map<std::string, std::string> FFiles() {
        auto files = tdtest::HostTree(other.path());
        files.erase("swversion/swversion.info");
        files.erase("swversion/sdversion.info");
        return files;
    }

    tdtest::TempDir other;
    std::map<std::string, std::string> eBefore;
};

}  // namespace

// F: chosen in the list: the start screen reads F:'s vehicle, though E: comes first
// and holds a card too; the format asks for F:, erases F: and copies to it.
TEST_F(CardChoiceTest, TheDriveChosenInTheListIsFormattedAndCopiedTo) {
    strcpy(GetAppData()->m_setting.installRoot, "E:\\");   // a card drive: the screen stays
    StartWithScreens();
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    ui.Advance(1500);
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    ClickChoose();
    ClickRow(1);
    ClickOk();
    ASSERT_EQ(GetDriveSelectScreen(), nullptr);
    ASSERT_TRUE(ReachCarInfo());
    CAppData* app = GetAppData();
    EXPECT_STREQ(app->m_sdRoot, "F:\\");
    EXPECT_STREQ(app->m_cardSdVersion, "CT01.M01.0.8");   // F:'s, not E:'s
    EXPECT_STREQ(app->m_setting.installRoot, "F:\\");

    Answers({6, 1});
    ASSERT_TRUE(Run(true));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{FormatQuestion("F:\\"), kCopyDone}));
    EXPECT_EQ(FFiles(), ServerFiles());   // its photo went with the format
    EXPECT_EQ(tdtest::ReadHostFile(other.sub("swversion/sdversion.info")), kNewFirmware);
    EXPECT_EQ(tdtest::HostTree(card.path()), eBefore);
    EXPECT_TRUE(GetCopyDoneFlag());
}

// E: a photo stick, F: the card; "확 인" without touching the list takes the card, whatever
// the saved install root: the panel shows the card's row from the start. The photo
// stick is never erased.
TEST_F(CardChoiceTest, AnUntouchedListTakesTheCardNotTheFirstDrive) {
    for (const char* saved : {"E:\\", "F:\\"}) {
        SCOPED_TRACE(saved);
        carinfotest::Record() = carinfotest::Seen();
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        ForgetChosenCard();
        std::filesystem::remove_all(card.sub("swversion"));
        std::filesystem::remove_all(card.sub("NAVI"));
        eBefore = tdtest::HostTree(card.path());
        cardtest::WriteCard(other.path(), "CT01.M01.1.0.0", "CT01.M01.0.8", kMap);
        strcpy(GetAppData()->m_setting.installRoot, saved);   // a card drive: the screen stays
        StartWithScreens();
        UI_SPLASH* splash = GetDriveSelectScreen();
        ASSERT_NE(splash, nullptr);
        ui.Advance(1500);
        ASSERT_EQ(GetDriveSelectScreen(), splash);
        EXPECT_EQ(splash->ChosenRow(), 1);
        ClickOk();
        ASSERT_EQ(GetDriveSelectScreen(), nullptr);
        ASSERT_TRUE(ReachCarInfo());
        EXPECT_STREQ(GetAppData()->m_sdRoot, "F:\\");
        Answers({6, 1});
        ASSERT_TRUE(Run(true));
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{FormatQuestion("F:\\"), kCopyDone}));
        EXPECT_EQ(tdtest::HostTree(card.path()), eBefore);
        EXPECT_EQ(FFiles(), ServerFiles());
        HideCarInfoScreen();
        carinfotest::Record().finishShown = 0;
    }
}

// F: chosen in the memory-card drive dialog (the saved install root is no card drive):
// the clean-up and the copy go to F:.
TEST_F(CardChoiceTest, TheDriveChosenInTheDialogIsCleanedAndCopiedTo) {
    plat::ui::HeadlessDriveDialogs dialogs;
    plat::ui::SetDriveDialogs(&dialogs);
    dialogs.PushScript([](plat::ui::HeadlessDriveDialogs::Session& s) {
        EXPECT_TRUE(s.SelectData('F'));
        EXPECT_TRUE(s.PressOk());
    });
    tdtest::MakeHostDirs(dir_.sub("Save"));
    SetWorkDirectory((home_ + "\\Save").c_str());
    StartWithScreens();
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    ui.Advance(1100);   // the check of the (empty) install root: the dialog
    EXPECT_EQ(dialogs.RunCount(), 1);
    ASSERT_EQ(GetDriveSelectScreen(), nullptr);
    ASSERT_TRUE(ReachCarInfo());
    CAppData* app = GetAppData();
    EXPECT_STREQ(app->m_sdRoot, "F:\\");
    EXPECT_STREQ(app->m_cardSdVersion, "CT01.M01.0.8");

    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    auto expected = ServerFiles();
    expected["photo.jpg"] = "F's photo";   // not part of the old update: stays
    EXPECT_EQ(FFiles(), expected);
    EXPECT_EQ(tdtest::ReadHostFile(other.sub("swversion/sdversion.info")), kNewFirmware);
    EXPECT_EQ(tdtest::HostTree(card.path()), eBefore);
}

// The chosen drive went before "확 인": refused with the install-drive check's message,
// the list shows what is there; once chosen, a card that goes is not replaced by the
// other drive: the start screen finds no card.
TEST_F(CardChoiceTest, AChosenDriveThatWentIsRefusedAndNotReplaced) {
    strcpy(GetAppData()->m_setting.installRoot, "E:\\");
    StartWithScreens();
    UI_SPLASH* splash = GetDriveSelectScreen();
    ASSERT_NE(splash, nullptr);
    ui.Advance(1500);
    ClickChoose();
    ClickRow(1);
    table.set(eLine());   // F: goes
    ClickOk();
    ASSERT_EQ(GetDriveSelectScreen(), splash);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kChooseRemovableDriveText});
    EXPECT_EQ(splash->List().GetRowCount(), 1);
    EXPECT_STREQ(GetAppData()->m_chosenCard, "");

    // F: is back and chosen; it goes again before the start screen reads it.
    table.set(eLine() + fLine());
    splash->Refresh();
    ClickChoose();
    ClickRow(1);
    ClickOk();
    ASSERT_EQ(GetDriveSelectScreen(), nullptr);
    table.set(eLine());
    ASSERT_TRUE(TickUntil([] { return GetMainScreen() && GetMainScreen()->IsStartEnabled(); }));
    Tick(2);
    EXPECT_EQ(GetCarInfoScreen(), nullptr);
    EXPECT_STREQ(GetAppData()->m_sdRoot, "");
    EXPECT_EQ(g_bSdCardRead, 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kChooseRemovableDriveText, kNoCardText}));
    EXPECT_EQ(tdtest::HostTree(card.path()), eBefore);
}
