// One update as the user runs it on the vehicle information screen, with the real
// download, format, clean-up and copy threads against the update server and a folder
// card: the card's files and version files afterwards, the requests the server saw
// and the boxes shown.
#include <gtest/gtest.h>

#include <json/json.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "app/state/run_outcome.h"
#include "app/update/svapi.h"
#include "app/window/exit_confirm.h"
#include "platform/files.h"
#include "tests/app/car_info_fixture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/server_restart.h"
#include "transfer/transfer_session.h"

namespace {

const char kFormatQuestion[] = "SD 카드 (E:\\)의 저장된 데이터가 모두 삭제됩니다.\n\n계속 진행하시겠습니까?";
const char kCopyDone[] = "SD 카드 복사 완료.";
const char kRetryQuestion[] = "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?";
const char kFormatFailed[] = "FAT32 포맷을 하는 데 실패하였습니다. \nSD카드를 확인해 주세요.";
const char kCardMissing[] = "설치파일을 찾을수 없습니다.\nSD카드 및 설치 장치를 확인해 주시기 바랍니다.";
const char kCardFull[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다.";
const char kNewFirmware[] = "CT01.M01.1.0.0";
const char kCardReadFailed[] = "업데이트 할 SD 카드를 읽는데 실패했습니다.";
const char kFixedDiskOnly[] =
    "하드디스크에만 다운로드 위치를 지정할 수 있습니다.\n\n다운로드 위치를 다시 선택해 주시기 바랍니다.";
const char kListFailed[] = "MAP LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.";

class CarInfoRoadTest : public CarInfoTest {
protected:
    // Start pressed with the format box as given, then ticks until the final screen.
    bool Run(bool format) {
        DLG_CAR_INFO* s = Open();
        if (!s) return false;
        if (!format) ClickFormatBox();
        ClickStart();
        return TickUntil([&] { return Finished(); });
    }
    // What the card holds besides its two version files.
    std::map<std::string, std::string> CardFiles() {
        auto files = tdtest::HostTree(card.path());
        files.erase("swversion/swversion.info");
        files.erase("swversion/sdversion.info");
        return files;
    }
    std::string CardFile(const std::string& rel) {
        const std::string path = card.sub(rel);
        return tdtest::HostExists(path) ? tdtest::ReadHostFile(path) : std::string("(none)");
    }
    // The update's files as the card should hold them.
    std::map<std::string, std::string> Expected() { return ServerFiles(); }
};

TEST_F(CarInfoRoadTest, CleanUpThenCopy) {
    InsertCard();
    tdtest::WriteHostFile(card.sub("NAVI/VANTREL/DATA/KOR/old.bin"), "old update");   // removed by the clean-up
    tdtest::WriteHostFile(card.sub("photo.jpg"), "the user's");                       // not part of it: stays
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    auto expected = Expected();
    expected["photo.jpg"] = "the user's";
    EXPECT_EQ(CardFiles(), expected);
    EXPECT_EQ(CardFile("swversion/swversion.info"), kNewFirmware);
    EXPECT_EQ(CardFile("swversion/sdversion.info"), kNewFirmware);
    EXPECT_TRUE(GetCopyDoneFlag());
    EXPECT_STREQ(GetAppData()->m_setting.installRoot, "E:\\");

    // The server saw the latest versions once, both lists, and every file.
    EXPECT_EQ(server->Requests(upd::Route::kLatest).size(), 1u);
    EXPECT_EQ(server->Requests(upd::Route::kFileList).size(), 2u);
    for (const auto& r : server->Requests(upd::Route::kDownload)) EXPECT_EQ(r.Header("x-access-token"), "test-token");
    // The download folder keeps the model's files and lists.
    EXPECT_TRUE(tdtest::HostExists(downloads.sub("CT01_M01_version.json")));
    EXPECT_TRUE(tdtest::HostExists(downloads.sub("CT01_M01_FileListMap.dat")));
    EXPECT_TRUE(tdtest::HostExists(downloads.sub("CT01_M01_FileListFirmware.dat")));
    EXPECT_TRUE(tdtest::HostExists(ModelHost() + "/DATA/poi.bin"));
}

TEST_F(CarInfoRoadTest, FormatThenCopy) {
    InsertCard();
    tdtest::WriteHostFile(card.sub("photo.jpg"), "the user's");   // the format takes it
    Answers({6, 1});
    ASSERT_TRUE(Run(true));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kFormatQuestion, kCopyDone}));
    EXPECT_EQ(CardFiles(), Expected());
    EXPECT_EQ(CardFile("swversion/sdversion.info"), kNewFirmware);
    EXPECT_TRUE(GetCopyDoneFlag());
}

TEST_F(CarInfoRoadTest, AFailedFormatIsTriedAgain) {
    InsertCard();
    tdtest::WriteHostFile(card.sub("photo.jpg"), "the user's");
    const std::string cardRoot = card.path();
    std::atomic<bool> failDeletes{true};
    plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
        const bool onCard = path.compare(0, cardRoot.size(), cardRoot) == 0;
        return failDeletes && onCard && (std::string(op) == "delete" || std::string(op) == "rmdir") ? 5 : 0;
    });
    Answers({6});
    Open();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] {
        DLG_CAR_INFO* s = GetCarInfoScreen();
        return !s || (s->GetCurrentUpdateState() == CURRENT_STATE_DOWNLOAD_END && !IsWorkerRunning(WORKER_SLOT_FORMAT) &&
                      s->QueuedItems() == 0 && BoxTexts().size() == 2);
    }));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kFormatQuestion, kFormatFailed}));
    ASSERT_NE(GetCarInfoScreen(), nullptr);
    EXPECT_STREQ(GetCarInfoScreen()->StartButtons().GetItemCaption(kCarInfoStart), "재시도");
    EXPECT_EQ(CardFile("photo.jpg"), "the user's");

    failDeletes = false;
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return Finished(); }));
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), kCopyDone);
    EXPECT_EQ(CardFiles(), Expected());
}

TEST_F(CarInfoRoadTest, AFileWithABadCrcIsFetchedAgainOnYes) {
    InsertCard();
    upd::DownloadFaults faults;
    faults.wrongBytes = true;
    faults.times = 1;
    server->SetDownloadFaults(faults);
    Answers({6, 1});
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kRetryQuestion, kCopyDone}));
    EXPECT_EQ(server->Requests(upd::Route::kFileList).size(), 4u);   // the run began again
    EXPECT_EQ(CardFiles(), Expected());
    EXPECT_EQ(CardFile("swversion/sdversion.info"), kNewFirmware);
    EXPECT_TRUE(GetCopyDoneFlag());
}

// "아니오" to fetching a bad file again: the download is not complete, and the card
// keeps the update it had, its files and its mark.
TEST_F(CarInfoRoadTest, AFileWithABadCrcKeptOnNoLeavesTheCardAsItWas) {
    InsertCard();
    tdtest::WriteHostFile(card.sub("NAVI/VANTREL/DATA/KOR/old.bin"), "old update");
    const auto before = tdtest::HostTree(card.path());
    upd::DownloadFaults faults;
    faults.wrongBytes = true;
    faults.times = 1;
    server->SetDownloadFaults(faults);
    Answers({7});
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRetryQuestion});
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_FALSE(GetCardStepFlag());
    EXPECT_EQ(RunOutcomeNow(), kFinishDownloadIncomplete);
    EXPECT_EQ(tdtest::HostTree(card.path()), before);
}

TEST_F(CarInfoRoadTest, ACardPulledDuringTheCopyIsAFailure) {
    InsertCard();
    const std::string cardRoot = card.path();
    std::atomic<int> writes{0};
    plat::SetFaultHookForTesting([&](const char* op, const std::string& path) -> DWORD {
        // The first file written to the card: then the card is gone.
        if (std::string(op) == "write" && path.compare(0, cardRoot.size(), cardRoot) == 0 && writes++ == 0)
            table.set("");
        return 0;
    });
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCardMissing});
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_TRUE(GetCardStepFlag());
    EXPECT_EQ(CardFile("swversion/sdversion.info"), "(none)");
}

TEST_F(CarInfoRoadTest, ACardTooSmallIsNotTouched) {
    InsertCard("fs=FAT32 free=1000 total=2147483648");
    tdtest::WriteHostFile(card.sub("NAVI/VANTREL/DATA/KOR/old.bin"), "old update");
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCardFull});
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_TRUE(GetCardStepFlag());
    EXPECT_EQ(CardFile("NAVI/VANTREL/DATA/KOR/old.bin"), "old update");
    EXPECT_EQ(CardFile("swversion/sdversion.info"), "CT01.M01.0.9");
}

// A card that cannot be written (a locked card, a read-only mount): the download
// ends, the card step fails and the screen waits to try the card again. Nobody
// cancelled anything: leaving now reports that the update failed, as after a card too
// small, whichever close the user takes (the screen's own ones here: the window's close
// builds the same report); before the card step, leaving still reports the download
// cancelled.
TEST_F(CarInfoRoadTest, LeavingAfterACardThatCannotBeWrittenReportsTheUpdateFailed) {
    const POINT kTitleClose{860 + 13, 18}, kFooterClose{400 + 50, 543 + 28};
    struct Case {
        const char* name;
        bool format;
        std::vector<std::string> boxes;
        POINT close;   // the screen's button the user leaves by
    } cases[] = {
        {"clean-up, the title bar's close", false, {kCardReadFailed}, kTitleClose},
        {"clean-up, the footer's close", false, {kCardReadFailed}, kFooterClose},
        // The format takes the title bar's close away while it runs.
        {"format, the footer's close", true, {kFormatQuestion, kFormatFailed}, kFooterClose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertCard();
        const auto before = tdtest::HostTree(card.path());
        {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().boxes.clear();
        }
        Answers({6, 1});
        DLG_CAR_INFO* s = Open();
        ASSERT_NE(s, nullptr);
        EXIT_REPORT report;
        ASSERT_TRUE(MakeExitReport(UI_VIEW_CAR_INFO, true, &report));
        EXPECT_EQ(report.message, kExitReportCancelled);

        plat::SetFaultHookForTesting(tdtest::ReadOnlyFolder(card.path()));
        if (!c.format) ClickFormatBox();
        ClickStart();
        ASSERT_TRUE(TickUntil([&] {
            return BoxTexts().size() == c.boxes.size() && s->GetCurrentUpdateState() == CURRENT_STATE_DOWNLOAD_END &&
                   s->QueuedItems() == 0 && !IsWorkerRunning(WORKER_SLOT_FORMAT) &&
                   !IsWorkerRunning(WORKER_SLOT_SDCLEAN);
        }));
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(tdtest::HostTree(card.path()), before);
        EXPECT_EQ(server->Requests(upd::Route::kDownload).size(), ServerFiles().size());

        ASSERT_TRUE(MakeExitReport(UI_VIEW_CAR_INFO, true, &report));
        EXPECT_EQ(report.code, 0);
        EXPECT_EQ(report.message, kExitReportFailed);
        // The user leaves by the screen's button and answers "예": what the server gets.
        server->ClearRequests();
        const size_t asked = ui.AskedBoxes().size();
        ui.PushMessageBoxAnswer(plat::ui::kIdYes);
        Click(c.close.x, c.close.y);
        ASSERT_EQ(ui.AskedBoxes().size(), asked + 1);
        EXPECT_TRUE(IsQuitRequested());
        const auto sent = server->Requests(upd::Route::kSessionStatus);
        ASSERT_EQ(sent.size(), 1u);
        Json::Value body;
        ASSERT_TRUE(Json::Reader().parse(sent[0].body, body));
        EXPECT_EQ(body["result"].asInt(), 0);
        EXPECT_EQ(body["message"].asString(), "The update failed.");
        EXPECT_EQ(server->Requests(upd::Route::kSessionGet).size(), 1u);

        plat::SetFaultHookForTesting(nullptr);
        HideCarInfoScreen();
        std::filesystem::remove_all(ModelHost());
        server->ClearRequests();
        // The next case starts with a program that has not left.
        ResetQuitFlagForTesting();
        ResetKeepAwakeForTesting();
    }
}

// A download folder that lies on the card though it was never chosen so: saved in the
// settings by an earlier run, or a folder of the fixed disk reached through a link. The
// card step would erase the run's own download (the format) or copy it onto itself:
// before each card step the folder is judged where it really lies, the user is told
// as at the choice, and the screen returns to its start with the card as it was.
TEST_F(CarInfoRoadTest, ADownloadFolderOnTheCardIsRefusedBeforeTheCardStep) {
    struct Case {
        const char* name;
        bool link;     // a folder of the fixed disk linked onto the card, else the card's own
        bool format;
    } cases[] = {
        {"saved on the card, format", false, true},
        {"through a link, format", true, true},
        {"through a link, clean-up", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InsertCard();
        tdtest::WriteHostFile(card.sub("photo.jpg"), "the user's");
        tdtest::MakeHostDirs(card.sub("downloads"));
        const std::string link = downloads.sub("to-card");
        std::filesystem::remove(link);
        std::string root = "E:\\downloads";
        if (c.link) {
            ASSERT_EQ(symlink(card.sub("downloads").c_str(), link.c_str()), 0);
            ASSERT_TRUE(plat::ToWindowsPath(link, &root));
            ASSERT_EQ(root[0], 'C');
        }
        snprintf(GetAppData()->m_downloadPath, sizeof GetAppData()->m_downloadPath, "%s", root.c_str());
        {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().boxes.clear();
        }
        Answers({6, 1});
        DLG_CAR_INFO* s = Open();
        ASSERT_NE(s, nullptr);
        if (!c.format) ClickFormatBox();
        ClickStart();
        const size_t boxes = c.format ? 2 : 1;
        ASSERT_TRUE(TickUntil([&] {
            return BoxTexts().size() >= boxes && s->GetCurrentUpdateState() == CURRENT_STATE_READY &&
                   s->QueuedItems() == 0 && !IsWorkerRunning(WORKER_SLOT_DOWNLOAD);
        }));
        std::vector<std::string> expected;
        if (c.format) expected.push_back(kFormatQuestion);
        expected.push_back(kFixedDiskOnly);
        EXPECT_EQ(BoxTexts(), expected);
        // The download is there, on the card, and the card is as it was.
        EXPECT_EQ(server->Requests(upd::Route::kDownload).size(), ServerFiles().size());
        EXPECT_EQ(CardFile("photo.jpg"), "the user's");
        EXPECT_EQ(CardFile("swversion/sdversion.info"), "CT01.M01.0.9");
        EXPECT_EQ(CardFile("downloads/CT01_M01/DATA/poi.bin"), ServerFiles()["DATA/poi.bin"]);
        EXPECT_EQ(CardFile("DATA/poi.bin"), "(none)");
        EXPECT_FALSE(GetCardStepFlag());
        EXPECT_EQ(carinfotest::Record().finishShown, 0);
        // The user may choose another folder and start again.
        EXPECT_TRUE(s->BackFolder().HasItemFlag(kCarInfoFolder, UIBASE_ENABLED));
        EXPECT_EQ(s->StartButtons().GetItemCaption(kCarInfoStart), nullptr);

        HideCarInfoScreen();
        std::filesystem::remove_all(card.sub("downloads"));
        server->ClearRequests();
    }
}

// A card whose free space alone is too small, but the old update the clean-up deletes
// makes room: it is cleaned and the update copied.
TEST_F(CarInfoRoadTest, ACardTheCleanUpMakesRoomOnIsCleanedAndCopied) {
    InsertCard("fs=FAT32 free=1000 total=2147483648");
    size_t update = 0;
    for (const auto& f : ServerFiles()) update += f.second.size();
    ASSERT_GT(update, 1000u);
    tdtest::WriteHostFile(card.sub("NAVI/VANTREL/DATA/KOR/old.bin"), std::string(update - 1000, 'o'));
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    EXPECT_EQ(CardFiles(), Expected());
    EXPECT_EQ(CardFile("swversion/sdversion.info"), kNewFirmware);
    EXPECT_TRUE(GetCopyDoneFlag());
}

TEST_F(CarInfoRoadTest, AStaleInstallRootOfAFixedDiskIsLeftAlone) {
    InsertCard();
    tdtest::TempDir fixed;
    tdtest::WriteHostFile(fixed.sub("data.txt"), "keep");
    table.set("E: type=removable label=NAVICARD serial=1234ABCD fs=FAT32 free=1073741824 root=" + card.path() +
              "\nF: type=fixed fs=FAT32 root=" + fixed.path() + "\n");
    snprintf(GetAppData()->m_setting.installRoot, sizeof GetAppData()->m_setting.installRoot, "%s", "F:\\");
    Answers({6, 1});
    ASSERT_TRUE(Run(true));
    EXPECT_EQ(tdtest::HostTree(fixed.path()), (std::map<std::string, std::string>{{"data.txt", "keep"}}));
    EXPECT_EQ(CardFiles(), Expected());
    EXPECT_STREQ(GetAppData()->m_setting.installRoot, "E:\\");
}

TEST_F(CarInfoRoadTest, WithoutACardTheRunEndsWithTheDownload) {
    ASSERT_TRUE(Run(true));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_FALSE(GetCardStepFlag());
    for (const auto& f : ServerFiles()) EXPECT_EQ(tdtest::ReadHostFile(ModelHost() + "/" + f.first), f.second);
    EXPECT_EQ(tdtest::ReadHostFile(ModelHost() + "/swversion/swversion.info"), kNewFirmware);
}

// The server no longer takes the session's token when the download starts (it was
// restarted): the run opens a new session once, goes on with its token and ends on
// the final screen; the new token is the program's from now on.
TEST_F(CarInfoRoadTest, ADownloadRefusedForItsSessionGoesOnWithANewOne) {
    SetSessionRenewal(OpenUpdateSession);
    GetAppData()->m_uuid = "uuid-1";
    upd::RouteFaults refused;
    refused.failFirst = 1;
    refused.failStatus = 401;
    server->SetRouteFaults(upd::Route::kDownload, refused);
    const bool finished = Run(true);
    SetSessionRenewal(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_EQ(server->Requests(upd::Route::kSessionCreate).size(), 1u);
    const std::vector<std::string> issued = server->IssuedTokens();
    ASSERT_EQ(issued.size(), 1u);
    ui.Pump();
    EXPECT_EQ(GetAppData()->m_accessToken, issued[0]);
    const auto downloads = server->Requests(upd::Route::kDownload);
    ASSERT_GE(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].Header("x-access-token"), "test-token");
    for (size_t i = 1; i < downloads.size(); ++i) EXPECT_EQ(downloads[i].Header("x-access-token"), issued[0]);
    for (const auto& f : ServerFiles()) EXPECT_EQ(tdtest::ReadHostFile(ModelHost() + "/" + f.first), f.second);
}

// The update server restarts while the vehicle screen is open and forgets the
// session: the start opens a new one once, at the first list, and the whole run goes
// on with it, without the lists' failure box.
TEST_F(CarInfoRoadTest, AServerRestartedWhileTheScreenIsOpenGivesTheRunANewSession) {
    struct Renewal {
        Renewal() { SetSessionRenewal(OpenUpdateSession); }
        ~Renewal() { SetSessionRenewal(nullptr); }
    } renewal;
    GetAppData()->m_uuid = "uuid-1";
    InsertCard();
    ASSERT_NE(Open(), nullptr);
    std::string why;
    ASSERT_TRUE(tdtest::RestartServer(&server, content.path(), &why)) << why;
    ClickFormatBox();
    ClickStart();
    // The first box tells how the run ended: the copy done, or the lists' failure.
    ASSERT_TRUE(TickUntil([&] { return !BoxTexts().empty(); }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    ASSERT_TRUE(TickUntil([&] { return Finished(); }));
    EXPECT_TRUE(GetCopyDoneFlag());
    EXPECT_EQ(CardFiles(), Expected());

    const std::vector<std::string> issued = server->IssuedTokens();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(GetAppData()->m_accessToken, issued[0]);
    const auto lists = server->Requests(upd::Route::kFileList);
    ASSERT_EQ(lists.size(), 3u);   // the map list refused, then both lists
    EXPECT_EQ(lists[0].Header("x-access-token"), "test-token");
    EXPECT_EQ(lists[1].path, lists[0].path);
    for (size_t i = 1; i < lists.size(); ++i) EXPECT_EQ(lists[i].Header("x-access-token"), issued[0]);
    const auto downloads = server->Requests(upd::Route::kDownload);
    ASSERT_FALSE(downloads.empty());
    for (const auto& r : downloads) EXPECT_EQ(r.Header("x-access-token"), issued[0]);
}

// A file-list answer that is not JSON is the lists' failure: the box, the start
// button again, and the card as it was, with the format asked for or not.
TEST_F(CarInfoRoadTest, AListThatIsNotJsonLeavesTheCardAlone) {
    for (bool format : {false, true}) {
        SCOPED_TRACE(format ? "format" : "clean-up");
        InsertCard();
        tdtest::WriteHostFile(card.sub("NAVI/VANTREL/DATA/KOR/old.bin"), "old update");
        tdtest::WriteHostFile(card.sub("photo.jpg"), "the user's");
        const auto before = tdtest::HostTree(card.path());
        upd::RouteFaults faults;
        faults.badJson = true;
        server->SetRouteFaults(upd::Route::kFileList, faults);
        server->ClearRequests();
        {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().boxes.clear();
        }
        Answers({6, 1});
        DLG_CAR_INFO* s = Open();
        ASSERT_NE(s, nullptr);
        if (!format) ClickFormatBox();
        ClickStart();
        ASSERT_TRUE(TickUntil([&] { return BoxTexts().size() == (format ? 2u : 1u) && s->QueuedItems() == 0; }));
        Tick(4);
        EXPECT_EQ(BoxTexts().back(), kListFailed);
        EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_READY);
        EXPECT_FALSE(Finished());
        EXPECT_EQ(server->Requests(upd::Route::kDownload).size(), 0u);
        EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_FORMAT) || IsWorkerRunning(WORKER_SLOT_SDCLEAN) ||
                     IsWorkerRunning(WORKER_SLOT_INSTALL));
        EXPECT_EQ(tdtest::HostTree(card.path()), before);
        EXPECT_FALSE(GetCardStepFlag());
        HideCarInfoScreen();
    }
}

}  // namespace
