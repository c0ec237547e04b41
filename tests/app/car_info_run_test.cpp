// The update run of the vehicle information screen, with workers that do what each
// case says instead of the real download, format, clean-up and copy: the states, the
// boxes, the workers started and where the run ends.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <set>

#include "app/window/exit_confirm.h"
#include "tests/app/car_info_fixture.h"
#include "transfer/ui_seam.h"

namespace {

enum Download { kDlDone, kDlCrcThenDone, kDlFileFailedOnce, kDlUntilPaused };

// What the workers of one case do.
struct Workers {
    Download download = kDlDone;
    int formatResult = 1;
    // One per clean-up; 0 repeats the one before (each one done when none is given). A
    // fixed array: a vector in the constant table below trips the optimiser's warnings.
    std::array<int, 2> cleanResults{};
    int copyResult = kCopySucceeded;
};
Workers g_workers;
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
        for (int i = 0; i < 5000 && GetDownloadState() != DOWNLOAD_STATE_PAUSE_REQUEST; ++i) plat::Sleep(1);
        return paused();
    }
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

const char kFormatQuestion[] = "SD 카드의 저장된 데이터가 모두 삭제됩니다.\n\n계속 진행하시겠습니까?";
const char kCopyDone[] = "SD 카드 복사 완료.";
const char kRetryQuestion[] = "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?";
const char kNotFat32[] = "지원하지 않는 이동식 저장매체입니다.\nFAT32 파일 시스템으로 포맷이 가능한지 확인해 주세요.";
const char kFormatFailed[] = "FAT32 포맷을 하는 데 실패하였습니다. \nSD카드를 확인해 주세요.";
const char kCardFull[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다.";
const char kCardFull2[] = "업데이트 할 SD 카드 디스크의 남은 용량이 부족합니다. [2]";
const char kCardRead[] = "업데이트 할 SD 카드를 읽는데 실패했습니다.";
const char kCardRefused[] = "선택된 SD 카드를 사용할 수 없습니다.\nSD카드를 확인해 주세요.";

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
};

const char kFat32[] = "fs=FAT32 free=1073741824 total=2147483648";

const RunCase kRunCases[] = {
    {"CleanUpThenCopy", kFat32, false, {}, {}, true, 0, {kCopyDone}, 1, 0, 1, 1, true, true},
    {"FormatThenCopy", kFat32, true, {6, 1}, {}, true, 0, {kFormatQuestion, kCopyDone}, 1, 1, 0, 1, true, true},
    {"FormatDeclined", kFat32, true, {7}, {}, false, CURRENT_STATE_READY, {kFormatQuestion}, 0, 0, 0, 0, false,
     false},
    {"FormatFails", kFat32, true, {6, 1}, {kDlDone, 0}, false, CURRENT_STATE_DOWNLOAD_END,
     {kFormatQuestion, kFormatFailed}, 1, 1, 0, 0, false, true},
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
    {"FailedFilesKeptIsAFailure", kFat32, false, {7}, {kDlCrcThenDone}, true, 0, {kRetryQuestion}, 1, 0, 1, 1, false,
     true},
};

class RunTable : public CarInfoRunTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTable, EndsWhereTheCaseSays) {
    const RunCase& c = GetParam();
    g_workers = c.workers;
    if (c.card) InsertCard(c.card);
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

TEST_F(CarInfoRunTest, ACardSwappedAfterTheStartIsNotFormatted) {
    InsertCard(kFat32);
    Answers({6});
    g_workers.download = kDlUntilPaused;   // holds the run in the download
    Open();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return State() == CURRENT_STATE_DOWNLOAD_START; }));
    // Another card in the same reader.
    table.set("E: type=removable label=OTHER serial=99990000 fs=FAT32 free=1073741824 root=" + card.path() + "\n");
    // The download ends.
    g_workers.download = kDlDone;
    ClickStart();   // pause
    Tick();
    ClickStart();   // resume: this run ends
    ASSERT_TRUE(Settle(-2));
    EXPECT_TRUE(Finished());
    EXPECT_EQ(g_formats.load(), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kFormatQuestion, kCardRefused}));
    EXPECT_FALSE(GetCopyDoneFlag());
    EXPECT_TRUE(GetCardStepFlag());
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
    EXPECT_TRUE(Logged("the install root F:\\ is not the card E:\\"));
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
    ClearExitWindowHooks();
}

}  // namespace
