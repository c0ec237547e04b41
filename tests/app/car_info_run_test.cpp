// The update run of the vehicle information screen, with workers that do what each
// case says instead of the real download, format, clean-up and copy: the states, the
// boxes, the workers started and where the run ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>

#include "app/state/drive_scan.h"
#include "app/state/run_outcome.h"
#include "app/window/exit_confirm.h"
#include "base/debug_log.h"
#include "tests/app/car_info_fixture.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/paced_waits.h"
#include "transfer/ui_seam.h"

namespace {

enum Download { kDlDone, kDlCrcThenDone, kDlFileFailedOnce, kDlUntilPaused, kDlPullsTheCard };

// What the workers of one case do.
struct Workers {
    Download download = kDlDone;
    int formatResult = 1;
    // One per clean-up; 0 repeats the one before (each one done when none is given). A
    // fixed array: a vector in the constant table below trips the optimiser's warnings.
    std::array<int, 2> cleanResults{};
    int copyResult = kCopySucceeded;
    // A slot whose worker cannot start (no routine); WORKER_SLOT_COUNT: none.
    WORKER_SLOT unstartable = WORKER_SLOT_COUNT;
};
Workers g_workers;
// What the download does to the world before it ends (kDlPullsTheCard).
std::function<void()> g_duringDownload;
std::atomic<int> g_downloads{0}, g_formats{0}, g_cleans{0}, g_copies{0};
std::mutex g_rootsLock;
std::set<std::string> g_roots;   // every drive root a card worker got

void NoteRoot(const char* root) {
    std::lock_guard<std::mutex> lock(g_rootsLock);
    g_roots.insert(root ? root : "");
}

int FakeDownload(THREAD_PARAM* param) {
    const int run = g_downloads.fetch_add(1);
    const int count = param->list ? param->list->getCount() : 0;
    const Download mode = g_workers.download;
    FireDownloadEvent(DL_EVENT_START, 0, nullptr);
    // As the real thread: a failure or a pause leaves the screen paused.
    auto paused = [] {
        UiShowStartButton(1);
        SetDownloadPaused(1);
        ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
        SetDownloadState(DOWNLOAD_STATE_IDLE);
        return 0;
    };
    if (mode == kDlFileFailedOnce && run == 0) {
        FireDownloadEvent(DL_EVENT_FILE_FAILED, (DWORD)TRANSFER_NOT_FOUND, "\\DATA\\poi.bin");
        return paused();
    }
    if (mode == kDlUntilPaused) {
        tdtest::WaitFor([] { return GetDownloadState() == DOWNLOAD_STATE_PAUSE_REQUEST; });
        return paused();
    }
    if (mode == kDlPullsTheCard && g_duringDownload) g_duringDownload();
    for (int i = 0; i < count; ++i) {
        const bool bad = mode == kDlCrcThenDone && run == 0 && i == 0;
        FireDownloadEvent(DL_EVENT_FILE_RESULT, bad ? (DWORD)TRANSFER_CRC_DIFFERS : 0, "file");
    }
    FireDownloadEvent(DL_EVENT_END, 0, nullptr);
    ClearWorkerSlot(WORKER_SLOT_DOWNLOAD);
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    return 0;
}

int FakeFormat(const char* root) {
    ++g_formats;
    NoteRoot(root);
    SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, g_workers.formatResult);
    ClearWorkerSlot(WORKER_SLOT_FORMAT);
    UiCloseWaitPopup();
    UiPostCarInfoState(kStateFormatEnd);
    return 0;
}

int FakeClean(const char* root) {
    const int run = g_cleans.fetch_add(1);
    NoteRoot(root);
    int result = kSdCleanDone;
    for (int i = 0; i <= std::min(run, 1); ++i)
        if (g_workers.cleanResults[i]) result = g_workers.cleanResults[i];
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, result);
    ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
    UiPostCarInfoState(kStateSdCleanEnd);
    UiCloseWaitPopup();
    return 0;
}

int FakeCopy(THREAD_PARAM* param) {
    ++g_copies;
    NoteRoot(param->targetRoot);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, g_workers.copyResult);
    UiPostCarInfoState(kStateCopyEnd);
    UiPostCarInfoState(kStateCopyFinish);
    ClearWorkerSlot(WORKER_SLOT_INSTALL);
    return 0;
}

const char kFormatQuestion[] = "SD 카드 (E:\\)의 저장된 데이터가 모두 삭제됩니다.\n\n계속 진행하시겠습니까?";
const char kCopyDone[] = "SD 카드 복사 완료.";
const char kRetryQuestion[] = "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?";
const char kNotFat32[] = "지원하지 않는 이동식 저장매체입니다.\nFAT32 파일 시스템으로 포맷이 가능한지 확인해 주세요.";
const char kFormatFailed[] = "FAT32 포맷을 하는 데 실패하였습니다. \nSD카드를 확인해 주세요.";
const char kCardFull[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다.";
const char kCardFull2[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다. [2]";
const char kCardRead[] = "업데이트 할 SD 카드를 읽는데 실패했습니다.";
const char kCardRefused[] = "선택된 SD 카드를 사용할 수 없습니다.\nSD카드를 확인해 주세요.";
const char kMapListFailed[] = "MAP LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.";

// The server's file-list answers of the cases.
enum ListAnswer { kListNotJson = 1, kListFilesNotArray, kListTooDeep, kListEntryRefused, kListEmpty };

class CarInfoRunTest : public CarInfoTest {
protected:
    void SetUp() override {
        CarInfoTest::SetUp();
        if (HasFatalFailure()) return;
        g_workers = Workers();
        g_downloads = g_formats = g_cleans = g_copies = 0;
        g_roots.clear();
        SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, FakeDownload);
        SetListWorkerRoutine(WORKER_SLOT_INSTALL, FakeCopy);
        SetDriveWorkerRoutine(WORKER_SLOT_FORMAT, FakeFormat);
        SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, FakeClean);
        g_duringDownload = nullptr;
    }
    void TearDown() override {
        g_duringDownload = nullptr;
        SetExitStepHook(nullptr);
        CarInfoTest::TearDown();
    }
    // The workers of the case; a slot that cannot start has no routine.
    void UseWorkers(const Workers& w) {
        g_workers = w;
        if (w.unstartable == WORKER_SLOT_SDCLEAN || w.unstartable == WORKER_SLOT_FORMAT)
            SetDriveWorkerRoutine(w.unstartable, nullptr);
        if (w.unstartable == WORKER_SLOT_DOWNLOAD || w.unstartable == WORKER_SLOT_INSTALL)
            SetListWorkerRoutine(w.unstartable, nullptr);
    }
    // The server's file-list answer of a case.
    void SetListAnswer(int list) {
        upd::RouteFaults faults;
        switch (list) {
        case kListNotJson: faults.badJson = true; break;
        case kListFilesNotArray: faults.body = "{\"files\": {\"path\": \"\\\\a.bin\"}}"; break;
        case kListTooDeep: faults.body = "{\"files\": " + std::string(40, '[') + std::string(40, ']') + "}"; break;
        case kListEntryRefused:
            faults.body = "{\"files\": [{\"path\": \"..\\\\..\\\\evil.bin\", \"modified_date\": 1, \"size\": 1, "
                          "\"crc\": 0}]}";
            break;
        case kListEmpty: faults.body = "{\"files\": []}"; break;
        default: return;
        }
        server->SetRouteFaults(upd::Route::kFileList, faults);
    }
    // What the final screen would say and the exit would report now.
    static std::string Report() {
        EXIT_REPORT r;
        if (!MakeExitReport(UI_VIEW_FINI, false, &r)) return "(none)";
        return std::to_string(r.code) + " " + r.message;
    }
    int State() { return GetCarInfoScreen() ? GetCarInfoScreen()->GetCurrentUpdateState() : -1; }
    // Ticks until the run stands still: the final screen, or a state that waits for
    // the user with nothing queued and no worker running.
    bool Settle(int state) {
        return TickUntil([&] {
            if (Finished()) return true;
            DLG_CAR_INFO* s = GetCarInfoScreen();
            return s && s->GetCurrentUpdateState() == state && s->QueuedItems() == 0 &&
                   !IsWorkerRunning(WORKER_SLOT_DOWNLOAD) && !IsWorkerRunning(WORKER_SLOT_SDCLEAN) &&
                   !IsWorkerRunning(WORKER_SLOT_FORMAT) && !IsWorkerRunning(WORKER_SLOT_INSTALL);
        });
    }
    std::string StartCaption() {
        DLG_CAR_INFO* s = GetCarInfoScreen();
        const char* c = s ? s->StartButtons().GetItemCaption(kCarInfoStart) : nullptr;
        return c ? c : "";
    }
};

// One run from the start button: the card and the format box, the answers, what the
// workers do, and where it ends.
struct RunCase {
    const char* name;
    const char* card;        // the volume words of E:, or null for no card
    bool format;             // the format box left ticked
    std::vector<int> answers;
    Workers workers;
    bool finished;           // the final screen follows
    int state;               // else the state the screen waits in
    std::vector<std::string> boxes;
    int downloads, formats, cleans, copies;
    bool copyDone;
    bool cardStep;
    // The server's file-list answer: 0 as it is, else one of ListAnswer.
    int list = 0;
    // How the final screen tells the run (FINISH_OUTCOME); -1 not looked at.
    int outcome = -1;
    // The card worker asked to start on the card, and the buttons' state after.
    bool unlocked = false;   // back, folder, format box and start enabled again
};

const char kFat32[] = "fs=FAT32 free=1073741824 total=2147483648";

const RunCase kRunCases[] = {
    {"CleanUpThenCopy", kFat32, false, {}, {}, true, 0, {kCopyDone}, 1, 0, 1, 1, true, true},
    {"FormatThenCopy", kFat32, true, {6, 1}, {}, true, 0, {kFormatQuestion, kCopyDone}, 1, 1, 0, 1, true, true},
    {"FormatDeclined", kFat32, true, {7}, {}, false, CURRENT_STATE_READY, {kFormatQuestion}, 0, 0, 0, 0, false,
     false},
    {"FormatFails", kFat32, true, {6, 1}, {kDlDone, 0}, false, CURRENT_STATE_DOWNLOAD_END,
     {kFormatQuestion, kFormatFailed}, 1, 1, 0, 0, false, true},
    // Another volume had the card's letter when the format came to it: nothing was
    // formatted, and the run ends as a failure with the card's message.
    {"FormatFindsAnotherCard", kFat32, true, {6, 1}, {kDlDone, kFormatResultNotTheCard}, true, 0,
     {kFormatQuestion, kCardRefused}, 1, 1, 0, 0, false, true, 0, kFinishFailure},
    {"LowerCaseFat32IsNotFat32", "fs=fat32 free=1073741824 total=2147483648", true, {6, 1}, {}, true, 0,
     {kFormatQuestion, kNotFat32}, 1, 0, 0, 0, false, true},
    {"NtfsIsNotFormatted", "fs=NTFS free=1073741824 total=2147483648", true, {6, 1}, {}, true, 0,
     {kFormatQuestion, kNotFat32}, 1, 0, 0, 0, false, true},
    {"CleanUpCannotReadTheCard", kFat32, false, {}, {kDlDone, 1, {kSdCleanNoSpaceInfo}}, false,
     CURRENT_STATE_DOWNLOAD_END, {kCardRead}, 1, 0, 1, 0, false, true},
    {"CleanUpFindsTooLittleSpace", kFat32, false, {}, {kDlDone, 1, {kSdCleanTooSmall}}, false,
     CURRENT_STATE_DOWNLOAD_END, {kCardFull2}, 1, 0, 1, 0, false, true},
    {"CleanUpFindsAnotherCard", kFat32, false, {}, {kDlDone, 1, {kSdCleanNotACard}}, true, 0, {kCardRefused}, 1, 0,
     1, 0, false, true},
    {"CardTooSmallBeforeTheCleanUp", "fs=FAT32 free=1000 total=2147483648", false, {}, {}, true, 0, {kCardFull}, 1, 0,
     0, 0, false, true},
    {"CopyFails", kFat32, false, {}, {kDlDone, 1, {kSdCleanDone}, kCopyFailed}, true, 0, {}, 1, 0, 1, 1, false, true},
    {"NoCardEndsWithTheDownload", nullptr, false, {}, {}, true, 0, {}, 1, 0, 0, 0, false, false},
    {"FailedFilesFetchedAgain", kFat32, false, {6, 1}, {kDlCrcThenDone}, true, 0, {kRetryQuestion, kCopyDone}, 2, 0,
     1, 1, true, true},
    // Files kept missing: the card is left as it was, and the download is incomplete.
    {"FailedFilesKeptLeaveTheCard", kFat32, false, {7}, {kDlCrcThenDone}, true, 0, {kRetryQuestion}, 1, 0, 0, 0,
     false, false, 0, kFinishDownloadIncomplete},
    {"FailedFilesKeptLeaveTheCardUnformatted", kFat32, true, {6, 7}, {kDlCrcThenDone}, true, 0,
     {kFormatQuestion, kRetryQuestion}, 1, 0, 0, 0, false, false, 0, kFinishDownloadIncomplete},
    // A list that could not be read, or whose entries were refused, is the lists'
    // failure: the box and READY; the card is never touched.
    {"ListNotJson", kFat32, false, {}, {}, false, CURRENT_STATE_READY, {kMapListFailed}, 0, 0, 0, 0, false, false,
     kListNotJson},
    {"ListFilesNotAnArray", kFat32, false, {}, {}, false, CURRENT_STATE_READY, {kMapListFailed}, 0, 0, 0, 0, false,
     false, kListFilesNotArray},
    {"ListOverItsBound", kFat32, false, {}, {}, false, CURRENT_STATE_READY, {kMapListFailed}, 0, 0, 0, 0, false, false,
     kListTooDeep},
    {"ListEntryRefused", kFat32, false, {}, {}, false, CURRENT_STATE_READY, {kMapListFailed}, 0, 0, 0, 0, false, false,
     kListEntryRefused},
    {"ListNotJsonBeforeAFormat", kFat32, true, {6}, {}, false, CURRENT_STATE_READY, {kFormatQuestion, kMapListFailed},
     0, 0, 0, 0, false, false, kListNotJson},
    // Only a well-formed list of nothing means nothing to download.
    {"ListOfNothing", kFat32, false, {}, {}, true, 0, {kCopyDone}, 0, 0, 1, 1, true, true, kListEmpty,
     kFinishSuccess},
    // Files kept missing without a card: not a download that went well.
    {"FailedFilesKeptWithoutACard", nullptr, false, {7}, {kDlCrcThenDone}, true, 0, {kRetryQuestion}, 1, 0, 0, 0,
     false, false, 0, kFinishDownloadIncomplete},
    {"NoCardDownloadOnly", nullptr, false, {}, {}, true, 0, {}, 1, 0, 0, 0, false, false, 0, kFinishDownloadOnly},
    // The card of the run pulled during the download.
    {"CardPulledDuringTheDownload", kFat32, false, {}, {kDlPullsTheCard}, true, 0, {kCardRefused}, 1, 0, 0, 0, false,
     false, 0, kFinishFailure},
    {"CleanUpCannotDeleteTheOldUpdate", kFat32, false, {}, {kDlDone, 1, {kSdCleanDeleteFailed}}, false,
     CURRENT_STATE_DOWNLOAD_END, {kCardRead}, 1, 0, 1, 0, false, true},
    {"CleanUpCannotStart", kFat32, false, {}, {kDlDone, 1, {}, kCopySucceeded, WORKER_SLOT_SDCLEAN}, false,
     CURRENT_STATE_DOWNLOAD_END, {kCardRead}, 1, 0, 0, 0, false, true},
    {"FormatCannotStart", kFat32, true, {6, 1}, {kDlDone, 1, {}, kCopySucceeded, WORKER_SLOT_FORMAT}, false,
     CURRENT_STATE_DOWNLOAD_END, {kFormatQuestion, kFormatFailed}, 1, 0, 0, 0, false, true},
    {"CopyCannotStart", kFat32, false, {}, {kDlDone, 1, {}, kCopySucceeded, WORKER_SLOT_INSTALL}, true, 0, {}, 1, 0, 1,
     0, false, true, 0, kFinishFailure},
    {"DownloadCannotStart", kFat32, false, {}, {kDlDone, 1, {}, kCopySucceeded, WORKER_SLOT_DOWNLOAD}, false,
     CURRENT_STATE_DOWNLOAD_PAUSE, {}, 0, 0, 0, 0, false, false},
    {"FormatDeclinedLeavesTheButtonsEnabled", kFat32, true, {7}, {}, false, CURRENT_STATE_READY, {kFormatQuestion}, 0,
     0, 0, 0, false, false, 0, -1, true},
};

class RunTable : public CarInfoRunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTable, EndsWhereTheCaseSays) {
    const RunCase& c = GetParam();
    UseWorkers(c.workers);
    if (c.card) InsertCard(c.card);
    g_duringDownload = [this] { table.set(""); };
    SetListAnswer(c.list);
    Answers(c.answers);
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    if (c.card && !c.format) ClickFormatBox();
    EXPECT_EQ(s->IsFormatSelected(), c.card && c.format ? 1 : 0);
    ClickStart();
    ASSERT_TRUE(Settle(c.state)) << "state " << State();
    EXPECT_EQ(Finished(), c.finished);
    if (!c.finished) {
        EXPECT_EQ(State(), c.state);
    }
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(g_downloads.load(), c.downloads);
    EXPECT_EQ(g_formats.load(), c.formats);
    EXPECT_EQ(g_cleans.load(), c.cleans);
    EXPECT_EQ(g_copies.load(), c.copies);
    EXPECT_EQ(GetCopyDoneFlag(), c.copyDone);
    EXPECT_EQ(GetCardStepFlag(), c.cardStep);
    for (const std::string& root : g_roots) EXPECT_EQ(root, "E:\\");
    if (!c.finished && c.state == CURRENT_STATE_DOWNLOAD_END) {
        EXPECT_EQ(StartCaption(), "재시도");
    }
    if (c.outcome >= 0) {
        EXPECT_EQ(RunOutcomeNow(), c.outcome);
        const bool failed = c.outcome == kFinishFailure || c.outcome == kFinishDownloadIncomplete;
        EXPECT_EQ(Report(), failed ? "0 The update failed." : "1 I'm ok");
    }
    if (c.list && !c.finished) {
        // Nothing of the card went: its version files are as they were.
        EXPECT_TRUE(tdtest::HostExists(card.sub("swversion/sdversion.info")));
        EXPECT_FALSE(Logged("onDownloadStart()"));
    }
    if (c.unlocked) {
        ASSERT_NE(s = GetCarInfoScreen(), nullptr);
        for (int id : {kCarInfoBack, kCarInfoFolder})
            EXPECT_TRUE(s->BackFolder().HasItemFlag(id, UIBASE_ENABLED)) << id;
        EXPECT_TRUE(s->BackFolder().IsActive());
        EXPECT_TRUE(s->CheckBox().HasItemFlag(kCarInfoFormatOn, UIBASE_ENABLED));
        EXPECT_TRUE(s->StartButtons().HasItemFlag(kCarInfoStart, UIBASE_ENABLED));
        EXPECT_TRUE(s->TitleBar().HasItemFlag(kCarInfoRedetect, UIBASE_VISIBLE));
        // The format box still changes, and a second start asks again.
        ClickFormatBox();
        EXPECT_EQ(s->IsFormatSelected(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunTable, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST_F(CarInfoRunTest, AFailedCardStepIsTriedAgainWithTheStartButton) {
    InsertCard(kFat32);
    g_workers.cleanResults = {kSdCleanNoSpaceInfo, kSdCleanDone};
    DLG_CAR_INFO* s = Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(Settle(CURRENT_STATE_DOWNLOAD_END));
    EXPECT_EQ(StartCaption(), "재시도");
    EXPECT_TRUE(s->StartButtons().HasItemFlag(kCarInfoStart, UIBASE_ENABLED));
    ClickStart();
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_cleans.load(), 2);
    EXPECT_EQ(g_downloads.load(), 1);   // the download is not repeated
    EXPECT_TRUE(GetCopyDoneFlag());
}

TEST_F(CarInfoRunTest, AFailedFileLeavesTheDownloadPausedAndTheStartButtonResumesIt) {
    InsertCard(kFat32);
    g_workers.download = kDlFileFailedOnce;
    DLG_CAR_INFO* s = Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(Settle(CURRENT_STATE_DOWNLOAD_PAUSE));
    // The start face, enabled.
    EXPECT_TRUE(s->StartButtons().HasItemFlag(kCarInfoStart, UIBASE_ENABLED));
    ClickStart();
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_downloads.load(), 2);
    EXPECT_TRUE(Logged("CURRENT_STATE_DOWNLOAD_RESUME(다운로드 이어받기) 로 변경"));
}

TEST_F(CarInfoRunTest, PauseResumePause) {
    g_workers.download = kDlUntilPaused;
    DLG_CAR_INFO* s = Open();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_DOWNLOAD_START; }));
    auto face = [&] { return s->StartButtons().FindById(kCarInfoStart)->GetBackgroundImage(); };
    XBMP* pauseFace = face();
    ClickStart();
    EXPECT_EQ(State(), CURRENT_STATE_DOWNLOAD_PAUSE);
    // The stopped thread gives the start face back, enabled, on the next tick.
    Tick();
    EXPECT_NE(face(), pauseFace);
    EXPECT_TRUE(s->StartButtons().HasItemFlag(kCarInfoStart, UIBASE_ENABLED));
    ClickStart();
    EXPECT_EQ(State(), CURRENT_STATE_DOWNLOAD_RESUME);
    EXPECT_EQ(face(), pauseFace);
    Tick();
    ClickStart();
    EXPECT_EQ(State(), CURRENT_STATE_DOWNLOAD_PAUSE);
    ASSERT_TRUE(Settle(CURRENT_STATE_DOWNLOAD_PAUSE));
    EXPECT_EQ(g_downloads.load(), 2);
}

TEST_F(CarInfoRunTest, NothingToDownloadGoesStraightToTheCard) {
    // The model folder holds the whole update already, of the latest versions.
    tdtest::WriteHostFile(downloads.sub("CT01_M01_version.json"), "{\"map\": \"22.1\", \"firmware\": \"CT01.M01.1.0.0\"}");
    for (const auto& f : ServerFiles()) {
        tdtest::MakeHostDirs(std::filesystem::path(ModelHost() + "/" + f.first).parent_path().string());
        tdtest::WriteHostFile(ModelHost() + "/" + f.first, f.second);
    }
    InsertCard(kFat32);
    Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_downloads.load(), 0);
    EXPECT_EQ(g_copies.load(), 1);
    EXPECT_FALSE(Logged("CURRENT_STATE_DOWNLOAD_START"));
}

// The free space of the download is the download folder's own disk's: here C: (the
// host root) has too little by the table, while the folder lies on another file
// system with room enough, and the other way round.
TEST_F(CarInfoRunTest, TheDownloadSpaceIsMeasuredOnTheDownloadFoldersDisk) {
    const char kLocalDiskFull[] = "다운로드 받을 로컬 디스크의 남은 용량이 부족합니다.";
    struct stat root, shm;
    if (stat("/", &root) != 0 || stat("/dev/shm", &shm) != 0 || root.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm on this machine";
    char shmTemplate[] = "/dev/shm/td-space-XXXXXX";
    ASSERT_NE(mkdtemp(shmTemplate), nullptr);
    const std::string other = shmTemplate;
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{other};
    table.set("C: type=fixed free=1000 total=2000 root=/\n");
    const struct {
        std::string folder;
        bool refused;
    } cases[] = {{other, false}, {downloads.path(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string win;
        ASSERT_TRUE(plat::ToWindowsPath(c.folder, &win));
        snprintf(GetAppData()->m_downloadPath, sizeof GetAppData()->m_downloadPath, "%s", win.c_str());
        carinfotest::Record().boxes.clear();
        g_downloads = 0;
        Open();
        ClickStart();
        ASSERT_TRUE(Settle(CURRENT_STATE_READY)) << "state " << State();
        const std::vector<std::string> boxes = BoxTexts();
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), kLocalDiskFull), c.refused ? 1 : 0);
        EXPECT_EQ(g_downloads.load(), c.refused ? 0 : 1);
        HideCarInfoScreen();
        carinfotest::Record().finishShown = 0;
    }
}

// Another volume at the card's letter once the run began: another card in the same
// reader, or the card's folder and serial behind another block device. The card of the
// run went: nothing is formatted or cleaned, nothing copied, and the run failed.
TEST_F(CarInfoRunTest, ACardSwappedAfterTheStartIsNotFormatted) {
    const struct {
        const char* name;
        bool format;
        const char* swapped;   // the words of E: after the swap, before its root
    } cases[] = {
        {"another card, format", true, "label=OTHER serial=99990000 device=/dev/sdb"},
        {"same serial and root, another device, format", true, "label=NAVICARD serial=1234ABCD device=/dev/sdc"},
        {"another card, clean-up", false, "label=OTHER serial=99990000 device=/dev/sdb"},
        {"same serial and root, another device, clean-up", false, "label=NAVICARD serial=1234ABCD device=/dev/sdc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        carinfotest::Record().boxes.clear();
        carinfotest::Record().finishShown = 0;
        g_formats = g_cleans = g_copies = 0;
        InsertCard(std::string(kFat32) + " device=/dev/sdb");
        Answers({6});
        g_workers.download = kDlUntilPaused;   // holds the run in the download
        Open();
        if (!c.format) ClickFormatBox();
        ClickStart();
        ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_DOWNLOAD_START; }));
        table.set(std::string("E: type=removable ") + c.swapped + " fs=FAT32 free=1073741824 root=" + card.path() +
                  "\n");
        // The download ends.
        g_workers.download = kDlDone;
        ClickStart();   // pause
        Tick();
        ClickStart();   // resume: this run ends
        ASSERT_TRUE(Settle(-2));
        EXPECT_TRUE(Finished());
        EXPECT_EQ(g_formats.load() + g_cleans.load() + g_copies.load(), 0);
        EXPECT_EQ(BoxTexts(), c.format ? (std::vector<std::string>{kFormatQuestion, kCardRefused})
                                       : std::vector<std::string>{kCardRefused});
        EXPECT_FALSE(GetCopyDoneFlag());
        EXPECT_EQ(RunOutcomeNow(), kFinishFailure);
        HideCarInfoScreen();
        ForgetChosenCard();
    }
}

TEST_F(CarInfoRunTest, ACardThatCameDuringTheDownloadIsCleanedNotFormatted) {
    g_workers.download = kDlUntilPaused;   // holds the run in the download
    DLG_CAR_INFO* s = Open();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_DOWNLOAD_START; }));
    // A card arrives: the format box is built again, ticked, but nobody was asked.
    InsertCard(kFat32);
    Tick(2);
    EXPECT_EQ(s->IsFormatSelected(), 1);
    g_workers.download = kDlDone;
    ClickStart();   // pause
    Tick();
    ClickStart();   // resume: this run ends
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_formats.load(), 0);
    EXPECT_EQ(g_cleans.load(), 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    EXPECT_TRUE(GetCopyDoneFlag());
}

TEST_F(CarInfoRunTest, AStaleInstallRootIsNotUsed) {
    InsertCard(kFat32);
    snprintf(GetAppData()->m_setting.installRoot, sizeof GetAppData()->m_setting.installRoot, "%s", "F:\\");
    Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_roots, (std::set<std::string>{"E:\\"}));
    EXPECT_STREQ(GetAppData()->m_setting.installRoot, "E:\\");
}

// ---- the queue ----

TEST_F(CarInfoRunTest, CopyEndAndFinishInOneTickAreBothApplied) {
    InsertCard(kFat32);
    DLG_CAR_INFO* s = Open();
    s->SetCurrentUpdateState(CURRENT_STATE_COPY_START);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, kCopySucceeded);
    PostCarInfoState(CURRENT_STATE_COPY_END);
    PostCarInfoState(CURRENT_STATE_COPY_FINISH);
    Tick();
    EXPECT_TRUE(Logged("CURRENT_STATE_COPY_END(복사 완료) 로 변경"));
    EXPECT_TRUE(Logged("CURRENT_STATE_COPY_FINISH(복사 완료2) 로 변경"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCopyDone});
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(GetCopyDoneFlag());
}

TEST_F(CarInfoRunTest, StatesNobodyPostsChangeNothing) {
    DLG_CAR_INFO* s = Open();
    for (int state : {(int)CURRENT_STATE_FORMAT_START, (int)CURRENT_STATE_COPY_START, 10, 99}) PostCarInfoState(state);
    Tick();
    EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_READY);
    EXPECT_EQ(s->QueuedItems(), 0u);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(CarInfoRunTest, PostsWithoutTheScreenAreDropped) {
    Open();
    HideCarInfoScreen();
    PostCarInfoState(CURRENT_STATE_COPY_END);
    UI_ShowStartButton(1);
    Tick();
    EXPECT_EQ(GetCarInfoScreen(), nullptr);
    // Nothing of it reaches the next screen.
    DLG_CAR_INFO* next = Open();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->QueuedItems(), 0u);
    EXPECT_EQ(next->GetCurrentUpdateState(), CURRENT_STATE_READY);
}

TEST_F(CarInfoRunTest, TicksDuringABoxOfTheDrainLeaveTheQueueAlone) {
    InsertCard(kFat32);
    DLG_CAR_INFO* s = Open();
    s->SetCurrentUpdateState(CURRENT_STATE_FORMAT_START);
    SetCardThreadResult(&CARD_THREAD_RESULTS::formatResult, 0);
    int states = -1;
    size_t queued = 0;
    carinfotest::Record().onBox = [&](const carinfotest::Box&) {
        // The format box is up: a copy state arrives and the timer ticks on.
        PostCarInfoState(CURRENT_STATE_COPY_END);
        Tick(3);
        states = s->GetCurrentUpdateState();
        queued = s->QueuedItems();
    };
    PostCarInfoState(CURRENT_STATE_FORMAT_END);
    Tick();
    EXPECT_EQ(states, CURRENT_STATE_FORMAT_END);
    EXPECT_EQ(queued, 1u);
    // The drain that was running took it once the box was answered.
    EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_COPY_END);
}

// ---- leaving during a run ----

TEST_F(CarInfoRunTest, TheWindowClosedWhileTheListsAreFetchedLeavesNothingBehind) {
    // The lists do not come: the screen waits between its tries, the UI running.
    upd::RouteFaults faults;
    faults.status = 503;
    server->SetRouteFaults(upd::Route::kFileList, faults);
    EXIT_WINDOW_HOOKS hooks;
    hooks.closeScreens = [] { UI_FindView(0); };
    SetExitWindowHooks(hooks);
    Open();
    ui.PushMessageBoxAnswer(plat::ui::kIdYes);   // the exit question
    // The user closes the window during the wait.
    static int stateAtClose;
    static plat::ui::HeadlessUi* headless;
    static HWND window;
    stateAtClose = -1;
    headless = &ui;
    window = hwnd;
    ui.SetCallbackTimer(300, [](void*, unsigned id) {
        headless->KillTimer(0, id);
        if (DLG_CAR_INFO* s = GetCarInfoScreen()) stateAtClose = s->GetCurrentUpdateState();
        headless->InjectClose(window);
    }, nullptr);
    ClickStart();
    EXPECT_EQ(stateAtClose, CURRENT_STATE_MODEL_INFO_START);
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(GetCarInfoScreen(), nullptr);
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    EXPECT_EQ(g_downloads.load(), 0);
    EXPECT_TRUE(BoxTexts().empty());   // no list-failure box once the program quits
    // The tries stop with the quit: only the one before it reached the server.
    EXPECT_EQ(server->Requests(upd::Route::kFileList).size(), 1u);
    ClearExitWindowHooks();
}

TEST_F(CarInfoRunTest, ACardSwappedDuringTheFormatQuestionIsNotFormatted) {
    InsertCard(kFat32);
    Answers({6});
    carinfotest::Record().onBox = [&](const carinfotest::Box& box) {
        // Another card in the same reader while the question is open.
        if (box.text == kFormatQuestion)
            table.set("E: type=removable label=OTHER serial=99990000 fs=FAT32 free=1073741824 root=" + card.path() + "\n");
    };
    Open();
    ClickStart();
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_formats.load(), 0);
    EXPECT_EQ(g_copies.load(), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kFormatQuestion, kCardRefused}));
    EXPECT_EQ(RunOutcomeNow(), kFinishFailure);
}

TEST_F(CarInfoRunTest, AModelFolderPathTheWorkersCannotTakeStopsTheRunBeforeTheDownload) {
    // The download root is long enough that <root>\<model folder> passes 259 bytes.
    std::string host = downloads.path();
    while (host.size() < 250) host += "/deeper-folder-of-the-downloads";
    tdtest::MakeHostDirs(host);
    std::string root;
    ASSERT_TRUE(plat::ToWindowsPath(host, &root));
    ASSERT_LT(root.size(), sizeof GetAppData()->m_downloadPath);
    snprintf(GetAppData()->m_downloadPath, sizeof GetAppData()->m_downloadPath, "%s", root.c_str());
    InsertCard(kFat32);
    DLG_CAR_INFO* s = Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(Settle(CURRENT_STATE_READY));
    EXPECT_FALSE(Finished());
    EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_READY);
    EXPECT_EQ(g_downloads.load() + g_cleans.load() + g_formats.load() + g_copies.load(), 0);
    EXPECT_TRUE(Logged("more than the 259 the workers take"));
    EXPECT_EQ(GetCardStepFlag(), false);
    EXPECT_TRUE(tdtest::HostExists(card.sub("swversion/sdversion.info")));
    // The user is told why, before anything is fetched, and may choose another folder.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"다운로드 폴더의 경로가 너무 깁니다.\n\n더 짧은 경로의 폴더를 선택해 주십시오."});
    EXPECT_TRUE(server->Requests(upd::Route::kFileList).empty());
    EXPECT_TRUE(s->BackFolder().IsActive());
    EXPECT_TRUE(s->BackFolder().HasItemFlag(kCarInfoFolder, UIBASE_ENABLED));
}

TEST_F(CarInfoRunTest, TheScreenOpensWithItsCountersAtZero) {
    // What an earlier run left in the list: five files complete, 6.5 MB.
    CDownloadFileList& list = GetAppData()->m_downloadList;
    list.m_passCount = 5;
    list.m_passSize = 6815744;
    list.m_partialSize = 1000;
    tdtest::DrawnTexts texts;
    DLG_CAR_INFO* s = Open();
    texts.clear();
    RedrawAll();
    ui.Pump();
    EXPECT_EQ(texts.at(RECT{838, 493, 900, 504}), "0/0");
    EXPECT_EQ(texts.at(RECT{390, 493, 600, 505}), "전체: 0Byte/0Byte");
    TRANSFER_COUNTERS c;
    s->Events().GetCounters(&c);
    EXPECT_EQ(c.doneBytes, 0u);
    EXPECT_EQ(c.passCount, 0);
}

TEST_F(CarInfoRunTest, AnIdleScreenDoesNotRepeatItsPathInTheLog) {
    // A debug log of this test's own beside the program.
    SetDebugLogFileName("__DEBUG_idle_screen__.txt");
    ResetDebugLogForTesting();
    std::string module, host;
    ASSERT_TRUE(plat::GetModuleFileName(&module));
    ASSERT_TRUE(plat::ToHostPath((module.substr(0, module.rfind('\\')) + "\\__DEBUG_idle_screen__.txt").c_str(), &host));
    auto pathLines = [&] {
        DebugLog("(read)");   // the stream is flushed line by line
        const std::string text = tdtest::HostExists(host) ? tdtest::ReadHostFile(host) : std::string();
        int n = 0;
        for (size_t at = text.find("[4358]"); at != std::string::npos; at = text.find("[4358]", at + 1)) ++n;
        return n;
    };
    // A folder longer than the line: shortened, and logged when it is. The folders lie
    // on a drive of their own: the shortened text keeps the start of the path, which
    // under the temporary folder would be the same for both.
    table.set("D: type=fixed root=" + downloads.path() + "\n");
    CAppData* app = GetAppData();
    auto useFolder = [&](const std::string& name) {
        std::string root;
        tdtest::MakeHostDirs(downloads.sub(name));
        ASSERT_TRUE(plat::ToWindowsPath(downloads.sub(name), &root));
        ASSERT_EQ(root, "D:\\" + name);
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", root.c_str());
    };
    useFolder("the-downloads-of-the-navigation-updates-kept-on-this-disk");
    Open();
    const int before = pathLines();
    EXPECT_EQ(before, 1);   // the first paint's
    Tick(8);                // two seconds of the timer, a paint each
    EXPECT_EQ(pathLines(), before);
    // Another folder is logged once.
    useFolder("another-place-for-the-downloads-of-updates-on-this-disk");
    Tick(4);
    EXPECT_EQ(pathLines(), before + 1);
    SetDebugLogFileName("__DEBUG__.txt");
    ResetDebugLogForTesting();
    plat::DeleteFile((module.substr(0, module.rfind('\\')) + "\\__DEBUG_idle_screen__.txt").c_str());
}

// ---- leaving while a box or a card step is open ----

// The exit as the window's close takes it, with Yes to its question.
class CarInfoExitTest : public CarInfoRunTest {
protected:
    void SetUp() override {
        CarInfoRunTest::SetUp();
        if (HasFatalFailure()) return;
        EXIT_WINDOW_HOOKS hooks;
        hooks.closeScreens = [] { UI_FindView(0); };
        SetExitWindowHooks(hooks);
        // The exit's wait for a card worker counts its slices: real ones, whatever
        // the machine's pace.
        paced_.emplace([] {
            return IsWorkerRunning(WORKER_SLOT_FORMAT) || IsWorkerRunning(WORKER_SLOT_SDCLEAN) ||
                   IsWorkerRunning(WORKER_SLOT_INSTALL);
        });
    }
    void TearDown() override {
        paced_.reset();
        ClearExitWindowHooks();
        CarInfoRunTest::TearDown();
    }
    static void ExitWithYes(plat::ui::HeadlessUi* ui) {
        ui->PushMessageBoxAnswer(plat::ui::kIdYes);
        EXIT_REPORT report;
        MakeExitReport(UI_VIEW_CAR_INFO, true, &report);
        ConfirmExitWithReport(report);
    }
    std::optional<tdtest::PacedWaits> paced_;
};

TEST_F(CarInfoExitTest, AnExitDuringTheFailedFilesBoxEndsTheRun) {
    g_workers.download = kDlCrcThenDone;
    Answers({7});
    carinfotest::Record().onBox = [&](const carinfotest::Box& box) {
        if (box.text == kRetryQuestion) ExitWithYes(&ui);
    };
    Open();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return IsQuitRequested() && !IsWorkerRunning(WORKER_SLOT_DOWNLOAD); }));
    Tick(4);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRetryQuestion});
    // No final screen after the quit, nothing more of the run.
    EXPECT_EQ(carinfotest::Record().finishShown, 0);
    EXPECT_EQ(GetCarInfoScreen(), nullptr);
    EXPECT_FALSE(Logged("onDownloadEnd()"));
}

TEST_F(CarInfoExitTest, AnExitDuringTheFailedFilesBoxGoesToNoCardStep) {
    InsertCard(kFat32);
    g_workers.download = kDlCrcThenDone;
    Answers({7});
    carinfotest::Record().onBox = [&](const carinfotest::Box& box) {
        if (box.text == kRetryQuestion) ExitWithYes(&ui);
    };
    Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return IsQuitRequested() && !IsWorkerRunning(WORKER_SLOT_DOWNLOAD); }));
    Tick(4);
    EXPECT_EQ(g_cleans.load(), 0);
    EXPECT_FALSE(Logged("onSDCardDropStart()"));
    EXPECT_EQ(carinfotest::Record().finishShown, 0);
}

// A clean-up that holds on until the test lets it go.
std::atomic<bool> g_releaseClean{false};
std::atomic<bool> g_quitWhenCleanEnded{false};
std::atomic<bool> g_cleanEnded{false};
int HeldClean(const char* root) {
    ++g_cleans;
    NoteRoot(root);
    // Bounded: a test that fails before the release never leaves it hanging.
    tdtest::WaitFor([] { return g_releaseClean.load(); });
    g_quitWhenCleanEnded = IsQuitRequested();
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, kSdCleanDone);
    ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
    UiPostCarInfoState(kStateSdCleanEnd);
    UiCloseWaitPopup();
    g_cleanEnded = true;
    return 0;
}

TEST_F(CarInfoExitTest, AnExitDuringTheCleanUpWaitsForItAndSaysSo) {
    g_releaseClean = false;
    g_cleanEnded = false;
    g_quitWhenCleanEnded = true;
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, HeldClean);
    InsertCard(kFat32);
    Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_SDCARD_DROP_START && g_cleans.load() == 1; }));
    // While the exit waits, the popup tells why; then the clean-up may end.
    static std::string line1, line2;
    static plat::ui::HeadlessUi* headless;
    line1 = line2 = "(no popup)";
    headless = &ui;
    ui.SetCallbackTimer(200, [](void*, unsigned id) {
        headless->KillTimer(0, id);
        if (DLG_WAIT_PROGRESS* w = GetWaitProgress()) {
            line1 = w->Line1();
            line2 = w->Line2();
        }
        g_releaseClean = true;
    }, nullptr);
    ExitWithYes(&ui);
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(line1, "* SD 카드 (E:\\) 삭제 작업 중입니다.");
    EXPECT_EQ(line2, "작업이 끝나면 프로그램을 종료합니다.");
    // The clean-up ended before the program left, and nothing came after it.
    EXPECT_TRUE(g_cleanEnded.load());
    EXPECT_FALSE(g_quitWhenCleanEnded.load());
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_SDCLEAN));
    Tick(4);
    EXPECT_EQ(g_copies.load(), 0);
    EXPECT_EQ(carinfotest::Record().finishShown, 0);
    EXPECT_TRUE(Logged("the exit waits for the clean-up"));
    g_releaseClean = true;
}

// The window closed while the clean-up's wait popup is the active screen: the screen
// under the popup decides, so the user is asked; "아니오" leaves the clean-up going,
// "예" leaves only once it has ended.
TEST_F(CarInfoExitTest, TheWindowClosedUnderTheCleanUpsPopupAsksAndWaitsForIt) {
    g_releaseClean = false;
    g_cleanEnded = false;
    g_quitWhenCleanEnded = true;
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, HeldClean);
    InsertCard(kFat32);
    Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_SDCARD_DROP_START && g_cleans.load() == 1; }));
    UI_VW* active = UI_GetActive();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->GetId(), UI_VIEW_WAIT_PROGRESS);

    ui.PushMessageBoxAnswer(plat::ui::kIdNo);
    EXPECT_FALSE(ui.InjectClose(hwnd));
    ASSERT_EQ(ui.AskedBoxes().size(), 1u);
    EXPECT_EQ(ui.AskedBoxes()[0].text, "톨리베인을 종료하시겠습니까?");
    EXPECT_FALSE(IsQuitRequested());
    EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_SDCLEAN));
    EXPECT_EQ(UI_GetActive(), active);

    static plat::ui::HeadlessUi* headless;
    headless = &ui;
    ui.SetCallbackTimer(200, [](void*, unsigned id) {
        headless->KillTimer(0, id);
        g_releaseClean = true;
    }, nullptr);
    ui.PushMessageBoxAnswer(plat::ui::kIdYes);
    ui.InjectClose(hwnd);
    EXPECT_EQ(ui.AskedBoxes().size(), 2u);
    EXPECT_TRUE(IsQuitRequested());
    // The clean-up ended before the program left, and nothing came after it.
    EXPECT_TRUE(g_cleanEnded.load());
    EXPECT_FALSE(g_quitWhenCleanEnded.load());
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_SDCLEAN));
    EXPECT_TRUE(Logged("the exit waits for the clean-up"));
    Tick(4);
    EXPECT_EQ(g_copies.load(), 0);
    EXPECT_EQ(carinfotest::Record().finishShown, 0);
    g_releaseClean = true;
}

// A copy that runs until it is told to stop, as the real one between two blocks.
std::atomic<bool> g_copyRunning{false};
std::atomic<bool> g_quitWhenCopyEnded{false};
int StoppableCopy(THREAD_PARAM* param) {
    ++g_copies;
    NoteRoot(param->targetRoot);
    OnInstallEventCallback(INSTALL_EVENT_START, 0, 0, nullptr);
    OnInstallEventCallback(INSTALL_EVENT_FILE_BEGIN, 0, 0, "E:\\DATA\\poi.bin");
    g_copyRunning = true;
    tdtest::WaitFor([] { return IsInstallState(INSTALL_STATE_CANCEL_REQUEST) || IsQuitRequested(); });
    g_quitWhenCopyEnded = IsQuitRequested();
    OnInstallEventCallback(INSTALL_EVENT_FILE_RESULT, 0, 0, "poi.bin");
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, kCopyFailed);
    OnInstallEventCallback(INSTALL_EVENT_END, 0, 0, nullptr);
    UiPostCarInfoState(kStateCopyEnd);
    UiPostCarInfoState(kStateCopyFinish);
    ClearWorkerSlot(WORKER_SLOT_INSTALL);
    g_copyRunning = false;
    return 0;
}

TEST_F(CarInfoExitTest, AnExitDuringTheCopyStopsItAndNeverLogsItDone) {
    g_copyRunning = false;
    g_quitWhenCopyEnded = true;
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, StoppableCopy);
    InsertCard(kFat32);
    Open();
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_COPY_START && g_copyRunning.load(); }));
    ExitWithYes(&ui);
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    EXPECT_FALSE(Logged("업데이트 완료."));
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_EQ(carinfotest::Record().finishShown, 0);
    // Stopped by the exit before the program quit, not left to the quit.
    EXPECT_TRUE(Logged("the exit stops the copy"));
    EXPECT_FALSE(g_quitWhenCopyEnded.load());
}

}  // namespace
