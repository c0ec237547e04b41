// The navigator's ways: each request opens the screen at its end through that screen's
// door, the ways that look at the drives count them as the screens always have, and a
// way to a screen that is not part of the build goes nowhere.
#include "app/window/navigator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/app_data.h"
#include "app/state/drive_scan.h"
#include "tests/support/card_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
}
int g_counted = 0;   // what the first screen's drive count answers

SCREEN_DOORS RecordingDoors() {
    SCREEN_DOORS doors;
    doors.countRemovableDrives = [] { return g_counted; };
    doors.showDriveChoice = [] { Opened().push_back("drive choice"); };
    doors.showStart = [] { Opened().push_back("start"); };
    doors.showCarSelect = [](int restore) { Opened().push_back(restore ? "selection, restored" : "selection"); };
    doors.showCarInfo = [] { Opened().push_back("information"); };
    doors.showFinish = [] { Opened().push_back("final"); };
    return doors;
}

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppDataForTesting();
        ResetNavigatorForTesting();
        Opened().clear();
        g_counted = 0;
        table.set("");
    }
    void TearDown() override {
        ResetNavigatorForTesting();
        ResetAppDataForTesting();
    }
    // `listed` drives in the drive list as the last scan left it, `attached` removable
    // folder drives in the volume table.
    void drives(int listed, int attached) {
        CDriveList& list = GetAppData()->m_driveList;
        list.ClearDriveList();
        for (int i = 0; i < listed; ++i) list.AddDriveTexts("E:\\", "CARD", "1.00 GB", "1.00 GB", "E:\\ [CARD]");
        std::string lines;
        for (int i = 0; i < attached; ++i) {
            const std::string root = cards.sub(std::string(1, static_cast<char>('E' + i)));
            tdtest::MakeHostDirs(root);
            lines += cardtest::Removable(static_cast<char>('E' + i), root);
        }
        table.set(lines);
    }

    tdtest::TempDir cards;
    tdtest::VolumeTable table;
};

TEST_F(NavigatorTest, EachWayOpensTheScreenAtItsEnd) {
    struct Case {
        const char* what;
        int way;
        int counted, listed, attached;
        const char* opened;
    } cases[] = {
        {"window made, no drive", kWayFirstScreen, 0, 0, 0, "start"},
        {"window made, one drive", kWayFirstScreen, 1, 0, 0, "start"},
        {"window made, two drives", kWayFirstScreen, 2, 0, 0, "drive choice"},
        {"drive chosen", kWayDriveChosen, 0, 0, 0, "start"},
        {"card of a listed vehicle", kWayCarKnown, 0, 0, 0, "information"},
        {"start button or unlisted vehicle", kWayChooseCar, 0, 0, 0, "selection"},
        {"selection OK", kWaySelectionOk, 0, 0, 0, "information"},
        // The selection's back goes by the drive list as it stands, not by a new scan.
        {"selection back, one drive listed", kWaySelectionBack, 0, 1, 2, "start"},
        {"selection back, two drives listed", kWaySelectionBack, 0, 2, 0, "drive choice"},
        {"information back", kWayInfoBack, 0, 0, 0, "selection, restored"},
        {"run ended", kWayRunEnded, 0, 0, 0, "final"},
        // Re-detect and start over scan the drives again.
        {"detect again, no drive", kWayDetectAgain, 0, 2, 0, "start"},
        {"detect again, one drive", kWayDetectAgain, 0, 0, 1, "start"},
        {"detect again, two drives", kWayDetectAgain, 0, 0, 2, "drive choice"},
    };
    SetScreenDoors(RecordingDoors());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opened().clear();
        g_counted = c.counted;
        drives(c.listed, c.attached);
        EXPECT_EQ(GoOn(c.way), 1);
        EXPECT_EQ(Opened(), std::vector<std::string>{c.opened});
    }
    // The re-detect's scan is the drive list from then on.
    drives(0, 2);
    GoOn(kWayDetectAgain);
    EXPECT_EQ(GetAppData()->m_driveList.GetCount(), 2);
}

// The ways that look at the drives again give up the drive the user chose as the
// card; the others keep it.
TEST_F(NavigatorTest, TheWaysThatLookAtTheDrivesAgainGiveUpTheChosenCard) {
    struct Case {
        int way;
        bool kept;
    } cases[] = {{kWayFirstScreen, false}, {kWayDriveChosen, true}, {kWayCarKnown, true},
                 {kWayChooseCar, true},    {kWaySelectionOk, true}, {kWaySelectionBack, false},
                 {kWayInfoBack, true},     {kWayRunEnded, true},    {kWayDetectAgain, false}};
    SetScreenDoors(RecordingDoors());
    drives(0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ChooseCard("F:\\");
        ASSERT_STREQ(GetAppData()->m_chosenCard, "F:\\");
        EXPECT_EQ(GoOn(c.way), 1);
        EXPECT_STREQ(GetAppData()->m_chosenCard, c.kept ? "F:\\" : "");
    }
}

TEST_F(NavigatorTest, AWayToAScreenOutsideTheBuildGoesNowhere) {
    SCREEN_DOORS doors;
    doors.showStart = RecordingDoors().showStart;
    doors.countRemovableDrives = [] { return 2; };
    SetScreenDoors(doors);

    const char* missing = nullptr;
    EXPECT_EQ(GoOn(kWaySelectionOk, &missing), 0);
    EXPECT_STREQ(missing, "vehicle information");
    EXPECT_EQ(GoOn(kWayChooseCar, &missing), 0);
    EXPECT_STREQ(missing, "vehicle selection");
    EXPECT_EQ(GoOn(kWayRunEnded, &missing), 0);
    EXPECT_STREQ(missing, "final");
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(CanGoOn(kWayCarKnown), 0);
    EXPECT_EQ(CanGoOn(kWayDriveChosen), 1);

    // Two drives, but no drive choice in the build: the start screen comes first.
    EXPECT_EQ(GoOn(kWayFirstScreen), 1);
    EXPECT_EQ(Opened(), std::vector<std::string>{"start"});

    // No screen at all: nothing opens (the start-up shows the skin's background).
    ResetNavigatorForTesting();
    EXPECT_EQ(GoOn(kWayFirstScreen, &missing), 0);
    EXPECT_STREQ(missing, "start");
    EXPECT_EQ(Opened().size(), 1u);
}

}  // namespace
