// The card as a volume through the real screens, on sticks mounted as the desktop
// mounts them (fake mounts, udev links and sysfs): the card chosen on the drive-choice
// screen or read by the start screen is the card of the run whatever comes later: a
// stick mounted after it, another card of the same label in the same reader, or the
// card's own format, after which it comes back under another folder with a new file
// system (a stand-in for udisks2 does the format).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "app/state/drive_scan.h"
#include "platform/format.h"
#include "platform/ui/headless/headless_drive_dialogs.h"
#include "tests/app/car_info_fixture.h"
#include "tests/support/fake_mounts.h"
#include "tests/support/udisks_standin.h"

namespace {

const char kCopyDone[] = "SD 카드 복사 완료.";
const char kCardRefused[] = "선택된 SD 카드를 사용할 수 없습니다.\nSD카드를 확인해 주세요.";
const char kNewFirmware[] = "CT01.M01.1.0.0";
const char kMap[] = "\xEF\xBB\xBF{\"map_data_version\":\"22.0\"}";

std::string FormatQuestion(const char* root) {
    return std::string("SD 카드 (") + root + ")의 저장된 데이터가 모두 삭제됩니다.\n\n계속 진행하시겠습니까?";
}

class CardVolumeTest : public CarInfoTest {
protected:
    void SetUp() override {
        CarInfoTest::SetUp();
        if (HasFatalFailure()) return;
        mounts = std::make_unique<tdtest::FakeMounts>();
        GetAppData()->m_sdRoot[0] = 0;
    }
    void TearDown() override {
        plat::ui::SetDriveDialogs(nullptr);
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        CarInfoTest::TearDown();
        udisks.reset();
        mounts.reset();
        plat::SetFormatToolFoldersForTesting("");
    }
    // A stick on /dev/<disk> mounted at media/<name>: with the sample vehicle's card
    // (its version files, an old update and a photo), or with photos only.
    std::string Stick(const std::string& disk, const std::string& name, const std::string& uuid, bool navCard) {
        mounts->addDisk(disk);
        const std::string root = mounts->point(name);
        if (navCard) {
            cardtest::WriteCard(root, kNewFirmware, "CT01.M01.0.7", kMap);
            tdtest::WriteHostFile(root + "/NAVI/VANTREL/DATA/KOR/old.bin", name + "'s old update");
        }
        tdtest::WriteHostFile(root + "/photo.jpg", name + "'s photo");
        return mounts->mount(disk, name, uuid);
    }
    // What the update leaves on a card: the sample's files, its version files, and
    // `kept` (what the clean-up does not take).
    std::map<std::string, std::string> Updated(const std::map<std::string, std::string>& kept) const {
        auto files = ServerFiles();
        files["swversion/swversion.info"] = kNewFirmware;
        files["swversion/sdversion.info"] = kNewFirmware;
        for (const auto& f : kept) files.insert(f);
        return files;
    }
    // A mkfs.vfat that is there (udisks2 would run it; the stand-in does not).
    void FormatToolThere() {
        tdtest::WriteHostFile(tools.sub("mkfs.vfat"), "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(chmod(tools.sub("mkfs.vfat").c_str(), 0755), 0);
        plat::SetFormatToolFoldersForTesting(tools.path());
    }

    std::unique_ptr<tdtest::FakeMounts> mounts;
    std::unique_ptr<tdtest::UdisksStandIn> udisks;
    tdtest::TempDir tools;
};

}  // namespace

// D: NAVICARD and E: SPARE, E: chosen in the list; then a third stick is mounted whose
// folder's name sorts between the two. It gets the next free letter, and the chosen
// card is cleaned and filled: nothing of the third stick, nor of D:, is touched.
TEST_F(CardVolumeTest, AStickMountedAfterTheChoiceIsNeitherErasedNorFilled) {
    const std::string navicard = Stick("sdb", "NAVICARD", "1111-AAAA", false);
    const std::string spare = Stick("sdc", "SPARE", "2222-BBBB", true);
    strcpy(GetAppData()->m_setting.installRoot, "D:\\");   // a card drive: the panel stays
    StartWithScreens();
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    ui.Advance(1500);
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    ClickChoose();
    ClickRow(1);
    ClickOk();
    ASSERT_EQ(GetDriveSelectScreen(), nullptr);
    ASSERT_TRUE(ReachCarInfo());
    EXPECT_STREQ(GetAppData()->m_sdRoot, "E:\\");

    const std::string photos = Stick("sdd", "PHOTOS", "3333-CCCC", false);
    const auto photosBefore = tdtest::HostTree(photos), navicardBefore = tdtest::HostTree(navicard);
    Tick(2);
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    EXPECT_EQ(tdtest::HostTree(photos), photosBefore);
    EXPECT_EQ(tdtest::HostTree(navicard), navicardBefore);
    EXPECT_EQ(tdtest::HostTree(spare), Updated({{"photo.jpg", "SPARE's photo"}}));
    EXPECT_TRUE(GetCopyDoneFlag());
}

// One card and no choice: the start screen reads it and it is the card of the run. A
// stick mounted afterwards, whose folder's name sorts first, is never the card; nor is
// another card of the same label put into the same reader in its place, which only
// the file system's UUID tells apart: the run refuses it and leaves it as it is.
TEST_F(CardVolumeTest, TheCardReadIsTheCardOfTheRun) {
    const struct {
        const char* name;
        bool swapInReader;   // the card taken out and another of its label put in
    } cases[] = {{"a stick mounted later", false}, {"another card in the same reader", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carinfotest::Record() = carinfotest::Seen();
        ResetMainScreenForTesting();
        ForgetChosenCard();
        mounts.reset();   // its end gives the system's mounts back
        mounts = std::make_unique<tdtest::FakeMounts>();
        const std::string navi = Stick("sdb", "NAVI", "1111-AAAA", true);
        StartWithScreens();
        ASSERT_EQ(GetDriveSelectScreen(), nullptr);
        ASSERT_TRUE(ReachCarInfo());
        EXPECT_STREQ(GetAppData()->m_sdRoot, "D:\\");
        std::string other = c.swapInReader ? mounts->point("NAVI.B") : Stick("sdc", "AAA", "3333-CCCC", false);
        if (c.swapInReader) {
            // Card B: an older update of its own, of the same label.
            cardtest::WriteCard(other, "CT01.M01.0.9.0", "CT01.M01.0.9");
            tdtest::WriteHostFile(other + "/NAVI/VANTREL/DATA/KOR/own.bin", "B's own file");
            // Taken out and put in while the update is downloaded: card B is at the
            // folder card A was.
            const std::string downloadFolder = downloads.path();
            auto swapped = std::make_shared<std::atomic<bool>>(false);
            plat::SetFaultHookForTesting([=](const char*, const std::string& host) -> DWORD {
                if (host.compare(0, downloadFolder.size(), downloadFolder) == 0 && !swapped->exchange(true)) {
                    mounts->unmount("sdb");
                    std::filesystem::rename(navi, navi + ".A");
                    std::filesystem::rename(other, navi);
                    mounts->mount("sdb", "NAVI", "2222-BBBB");
                }
                return 0;
            });
            other = navi;
        }
        const auto otherBefore = c.swapInReader ? tdtest::HostTree(mounts->point("NAVI.B")) : tdtest::HostTree(other);
        Tick(2);
        ASSERT_TRUE(Run(false));
        plat::SetFaultHookForTesting(nullptr);
        EXPECT_EQ(tdtest::HostTree(other), otherBefore);
        if (c.swapInReader) {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCardRefused});
            EXPECT_FALSE(GetCopyDoneFlag());
        } else {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
            EXPECT_EQ(tdtest::HostTree(navi), Updated({{"photo.jpg", "NAVI's photo"}}));
        }
        HideCarInfoScreen();
        mounts.reset();
    }
}

// The program's own format: udisks2 formats the card and mounts it again under a
// folder named by its new file system's UUID, with a new UUID. The run goes on with
// that card, though another stick mounted during the format took the card's letter:
// the copy goes to the card the format made, the other stick keeps everything.
TEST_F(CardVolumeTest, TheRunGoesOnWithTheCardItsFormatMade) {
    const struct {
        const char* name;
        bool stickDuringTheFormat;
    } cases[] = {{"the card back at its letter", false}, {"another stick took its letter", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carinfotest::Record() = carinfotest::Seen();
        ResetMainScreenForTesting();
        ForgetChosenCard();
        udisks.reset();
        mounts.reset();   // its end gives the system's mounts back
        mounts = std::make_unique<tdtest::FakeMounts>();
        FormatToolThere();
        udisks = std::make_unique<tdtest::UdisksStandIn>(mounts.get());
        ASSERT_TRUE(udisks->ready()) << udisks->error();
        const std::string navi = Stick("sdb", "NAVI", "1111-AAAA", true);
        std::string photos;
        if (c.stickDuringTheFormat) {
            mounts->addDisk("sdc");
            tdtest::WriteHostFile(mounts->point("PHOTOS") + "/photo.jpg", "the stick's photo");
            udisks->DuringFormat([this, &photos](const std::string&) { photos = mounts->mount("sdc", "PHOTOS", "3333-CCCC"); });
        }
        StartWithScreens();
        ASSERT_TRUE(ReachCarInfo());
        EXPECT_STREQ(GetAppData()->m_sdRoot, "D:\\");
        Answers({6, 1});
        ASSERT_TRUE(Run(true));
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{FormatQuestion("D:\\"), kCopyDone}));
        const std::string made = mounts->pointOf("sdb");
        EXPECT_EQ(made, mounts->point("F0F0-0001"));
        EXPECT_EQ(tdtest::HostTree(made), Updated({}));
        EXPECT_TRUE(tdtest::HostTree(navi).empty());   // the old file system went with the format
        EXPECT_TRUE(GetCopyDoneFlag());
        if (c.stickDuringTheFormat) {
            EXPECT_EQ(tdtest::HostTree(photos),
                      (std::map<std::string, std::string>{{"photo.jpg", "the stick's photo"}}));
            EXPECT_STREQ(GetAppData()->m_setting.installRoot, "E:\\");
        }
        HideCarInfoScreen();
        udisks.reset();
        mounts.reset();
    }
}
