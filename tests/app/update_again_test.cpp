// Two updates in one run of the program, through its own screens on the headless
// window system: a first run that finished or that the user broke off, then from the
// final screen's start-over the start screen again, a vehicle picked on the vehicle
// selection, and a second update that must end as a fresh one would.
#include <gtest/gtest.h>

#include <ostream>

#include "app/screens/finish_screen.h"
#include "app/shell/screen_doors.h"
#include "app/state/run_outcome.h"
#include "tests/app/car_info_fixture.h"

namespace {

const char kCopyDone[] = "SD 카드 복사 완료.";
const char kRetryQuestion[] = "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?";
const char kNewFirmware[] = "CT01.M01.1.0.0";

class UpdateAgainTest : public CarInfoTest {
protected:
    void SetUp() override {
        CarInfoTest::SetUp();
        if (HasFatalFailure()) return;
        // Every screen is the program's own, the final one too.
        InstallProgramScreenDoors();
        SetDriveChoiceDone(1);
    }
    void TearDown() override {
        DestroyFinishScreen();
        if (DLG_CAR_SELECT* s = GetCarSelectScreen()) {
            s->Close();
            UI_DestroyView(s);
        }
        ResetMainScreenForTesting();
        ResetDriveSelectScreenForTesting();
        CarInfoTest::TearDown();
    }
    // A removable card at E: in the folder `root`, with the serial given.
    void PutCard(const std::string& root, const char* serial) {
        table.set(std::string("E: type=removable label=NAVICARD serial=") + serial +
                  " fs=FAT32 free=1073741824 total=2147483648 root=" + root + "\n");
    }
    static int ActiveId() { return UI_GetActive() ? UI_GetActive()->GetId() : -1; }
    // The format box is on when the screen opens: off, the run cleans the card up.
    void StartWithoutFormat() {
        ClickFormatBox();
        ClickStart();
    }
    bool FinalScreenShown() {
        return TickUntil([] { return GetFinishScreen() != nullptr && ActiveId() == UI_VIEW_FINI; });
    }
    void ClearBoxes() {
        std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
        carinfotest::Record().boxes.clear();
    }
    // The card's files besides its two version files.
    static std::map<std::string, std::string> UpdateFiles(const std::string& root) {
        auto files = tdtest::HostTree(root);
        files.erase("swversion/swversion.info");
        files.erase("swversion/sdversion.info");
        return files;
    }
    static std::string FileOr(const std::string& path) {
        return tdtest::HostExists(path) ? tdtest::ReadHostFile(path) : std::string("(none)");
    }
    void SelectTheVehicleForACardWithoutVersionFiles(bool late, const std::string& root);
};

// Where the second run's card comes from.
enum NextCard {
    kSameCard,            // the card the first run broke off, left as it was
    kNewCardAtStart,      // a new, empty card, in when the user starts over
    kNewCardOnSelection,  // the same, put in while the vehicle selection is shown
};

// The first run begins on the start screen with a card of the sample vehicle, which
// leads straight to the vehicle information.
struct TwoRuns {
    const char* name;
    bool declineRetry;   // a file fails its check and the user declines to fetch it again
    NextCard next;
};
void PrintTo(const TwoRuns& row, std::ostream* os) { *os << row.name; }

class UpdateAgainRows : public UpdateAgainTest, public ::testing::WithParamInterface<TwoRuns> {};

TEST_P(UpdateAgainRows, TheSecondUpdateOfTheRunEndsAsAFreshOneWould) {
    const TwoRuns& row = GetParam();
    tdtest::TempDir secondCard;
    // The first card has the latest map already and older software.
    cardtest::WriteCard(card.path(), "CT01.M01.1.0.0", "CT01.M01.0.9", "\xEF\xBB\xBF{\"map_data_version\":\"22.1\"}");
    PutCard(card.path(), "1234ABCD");
    if (row.declineRetry) {
        upd::DownloadFaults faults;
        faults.wrongBytes = true;
        faults.times = 1;
        server->SetDownloadFaults(faults);
        Answers({7});
    }

    // ---- the first run ----
    ShowMainScreen();
    ASSERT_TRUE(TickUntil([] { return GetCarInfoScreen() != nullptr && ActiveId() == UI_VIEW_CAR_INFO; }))
        << "the start screen did not lead to the vehicle information";
    StartWithoutFormat();
    ASSERT_TRUE(FinalScreenShown()) << "the first run did not end; boxes: " << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{row.declineRetry ? kRetryQuestion : kCopyDone});
    // A download with a file missing leaves the card's earlier update and its mark alone.
    EXPECT_EQ(GetFinishScreen()->GetOutcome(), row.declineRetry ? kFinishDownloadIncomplete : kFinishSuccess);
    EXPECT_EQ(FileOr(card.sub("swversion/sdversion.info")), row.declineRetry ? "CT01.M01.0.9" : kNewFirmware);
    const size_t latestAsked = server->Requests(upd::Route::kLatest).size();
    const size_t listsAsked = server->Requests(upd::Route::kFileList).size();

    // ---- start over: the user picks the vehicle for the next card ----
    const std::string next = row.next == kSameCard ? card.path() : secondCard.path();
    if (row.next == kNewCardAtStart) PutCard(next, "5678ABCD");
    if (row.next == kNewCardOnSelection) table.set("");
    server->ClearFaults();
    ClearBoxes();
    Answers({});
    Click(821, 18);   // the final screen's start-over
    EXPECT_EQ(GetFinishScreen(), nullptr);
    ASSERT_EQ(ActiveId(), UI_VIEW_MAIN);
    const CAppData* app = GetAppData();
    if (row.next == kSameCard) {
        // The card still names the sample vehicle: the start screen goes straight on, with
        // what this reading found on the card.
        ASSERT_TRUE(TickUntil([] { return GetCarInfoScreen() != nullptr && ActiveId() == UI_VIEW_CAR_INFO; }))
            << "the start screen did not lead to the vehicle information";
        EXPECT_STREQ(app->m_cardSdVersion, "CT01.M01.0.9");
    } else {
        SelectTheVehicleForACardWithoutVersionFiles(row.next == kNewCardOnSelection, next);
        if (HasFatalFailure()) return;
    }
    EXPECT_STREQ(app->m_sdRoot, "E:\\");
    EXPECT_EQ(GetCarInfoScreen()->GetCurrentUpdateState(), CURRENT_STATE_READY);
    EXPECT_STREQ(app->m_selectedCar.modelFolder, "CT01_M01");

    // ---- the second run ----
    ClearBoxes();
    StartWithoutFormat();
    ASSERT_TRUE(FinalScreenShown()) << "the second run did not end; boxes: " << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    EXPECT_EQ(GetFinishScreen()->GetOutcome(), kFinishSuccess);
    EXPECT_EQ(GetFinishOutcome(), kFinishSuccess);
    EXPECT_TRUE(GetCopyDoneFlag());
    EXPECT_FALSE(GetRunFailedFlag());
    EXPECT_EQ(UpdateFiles(next), ServerFiles());
    EXPECT_EQ(FileOr(next + "/swversion/swversion.info"), kNewFirmware);
    EXPECT_EQ(FileOr(next + "/swversion/sdversion.info"), kNewFirmware);
    // It asked the server again rather than reusing what the first run knew.
    EXPECT_EQ(server->Requests(upd::Route::kLatest).size(), latestAsked + 1);
    EXPECT_EQ(server->Requests(upd::Route::kFileList).size(), listsAsked + 2);
}

// From the start screen of a card without version files to the vehicle information of
// the sample vehicle picked on the vehicle selection; `late`: the card comes in while
// the selection is shown.
void UpdateAgainTest::SelectTheVehicleForACardWithoutVersionFiles(bool late, const std::string& root) {
    // A card without version files says nothing of its vehicle, and without a card
    // the screen warns once: either way its start button comes.
    ASSERT_TRUE(TickUntil([] { return GetMainScreen() && GetMainScreen()->IsStartEnabled(); }))
        << "the start screen did not offer its start button";
    Tick(2);
    EXPECT_EQ(BoxTexts().size(), late ? 1u : 0u);
    Click(400, 420);
    ASSERT_EQ(ActiveId(), UI_VIEW_CAR_SELECT);
    DLG_CAR_SELECT* select = GetCarSelectScreen();
    ASSERT_NE(select, nullptr);
    if (late) {
        PutCard(root, "5678ABCD");
        Tick();
    }
    // What the program knows of the card is this card's, nothing of the first one's.
    const CAppData* app = GetAppData();
    EXPECT_STREQ(app->m_sdRoot, "E:\\");
    EXPECT_STREQ(app->m_cardSwLine, "");
    EXPECT_STREQ(app->m_cardSwShort, "");
    EXPECT_STREQ(app->m_cardSdVersion, "");
    EXPECT_STREQ(app->m_cardTypeCode, "");
    EXPECT_STREQ(app->m_cardModelCode, "");
    EXPECT_STREQ(app->m_cardMapVersion, "");
    ASSERT_EQ(select->TypeList().GetRowCount(), 1);
    Click(450, 230 + 18);         // the sample's car type
    ASSERT_EQ(select->ModelList().GetRowCount(), 1);
    Click(700, 230 + 18);         // its model
    Click(173 + 106, 424 + 26);   // OK
    ASSERT_EQ(ActiveId(), UI_VIEW_CAR_INFO);
    ASSERT_NE(GetCarInfoScreen(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Runs, UpdateAgainRows,
                         ::testing::Values(TwoRuns{"FinishedThenANewCard", false, kNewCardAtStart},
                                           TwoRuns{"FinishedThenANewCardOnTheSelection", false, kNewCardOnSelection},
                                           TwoRuns{"BrokenOffThenTheSameCard", true, kSameCard}),
                         [](const ::testing::TestParamInfo<TwoRuns>& info) { return std::string(info.param.name); });

}  // namespace
