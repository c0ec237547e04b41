/*
 * Checks how transfer workers are started, paused and stopped, how events reach their callbacks
 * and how a worker's question reaches the UI. Fake routines are registered in the worker slots; a
 * start call runs one on its own thread, and the routine follows the state words that the stop and
 * pause calls write. The calling thread then waits a bounded time for the worker to end. What the
 * workers saw comes back through g_seen and a few atomics. Those, the slots and the state words
 * are shared by the whole process, so a test must see its workers end before the next one begins.
 */
#include "transfer/transfer_control.h"

#include <gtest/gtest.h>

#include "tests/support/recording_transfer_ui.h"
#include "tests/support/transfer_state.h"
#include "tests/support/wait.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/system.h"
#include "transfer/ui_seam.h"

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t0) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using tdtest::WaitFor;

// What the fake workers saw.
std::mutex g_mutex;
// Guarded by g_mutex, since workers add to it from their own threads while the test reads.
std::vector<std::string> g_seen;
std::atomic<int> g_runs{0};
// -1 is none of the states, so a worker that has not run yet cannot be mistaken for one that found
// IDLE, which is 0.
std::atomic<int> g_stateAtStart{-1};
std::atomic<int> g_ignoreMs{0};
// A stubborn worker holds on until the test sets g_ignoreMs to 0.
constexpr int kHeld = 600000;
std::atomic<int> g_boxAnswer{0};

void Seen(const std::string& s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seen.push_back(s);
}

// A download worker that does what the real one does with the state words.
int CooperativeDownload(THREAD_PARAM* p) {
    // Read before the worker writes RUNNING, so it records what the start call left in the state
    // word.
    g_stateAtStart = GetDownloadState();
    ++g_runs;
    Seen(std::string(p->sourceRoot) + "|" + p->targetRoot);
    SetDownloadState(DOWNLOAD_STATE_RUNNING);
    for (;;) {
        // Read once per pass, so both checks below judge the same value even if another thread
        // changes the word in between.
        int s = GetDownloadState();
        if (s == DOWNLOAD_STATE_STOP_REQUEST) {
            SetDownloadState(DOWNLOAD_STATE_STOPPED);
            break;
        }
        // A pause leaves the loop without passing through STOPPED. Either way the state ends at
        // IDLE below, which is what the tests find once the worker is gone.
        if (s == DOWNLOAD_STATE_PAUSE_REQUEST || IsQuitRequested()) break;
        SleepMs(2);
    }
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    return 0;
}

// A worker that ignores every stop for a while and keeps reading its parameters.
int StubbornWorker(THREAD_PARAM* p) {
    ++g_runs;
    auto t0 = Clock::now();
    size_t sum = 0;
    // g_ignoreMs is read again on each pass, so setting it to 0 releases a worker that was started
    // with kHeld.
    while (MsSince(t0) < g_ignoreMs.load()) {
        // Touches both strings every 5 ms, so parameters freed too early would be read after their
        // release and show up in a sanitizer run.
        sum += std::strlen(p->sourceRoot) + std::strlen(p->targetRoot);
        SleepMs(5);
    }
    // Logs 1 if at least one pass found text in the roots, and 0 if the loop was not entered at
    // all.
    Seen("stubborn done " + std::to_string(sum > 0));
    return 0;
}

int CooperativeInstall(THREAD_PARAM*) {
    ++g_runs;
    SetInstallState(INSTALL_STATE_RUNNING);
    while (!IsInstallState(INSTALL_STATE_CANCEL_REQUEST)) SleepMs(2);
    // Unlike the download worker, this one does not go back to idle, so tests still find CANCELLED
    // after it has ended.
    SetInstallState(INSTALL_STATE_CANCELLED);
    return 0;
}

// Asks the UI a question and waits for it, as a worker reporting a failure does.
int AskingWorker(THREAD_PARAM*) {
    ++g_runs;
    // Holds the worker here until the UI answers or the wait is broken off; either way there is an
    // answer to store.
    g_boxAnswer = UiMessageBox("설치파일을 찾을수 없습니다.", "", UI_MB_OK);
    return 0;
}

// A drive worker is handed the root itself, not a THREAD_PARAM.
int DriveWorker(const char* root) {
    ++g_runs;
    Seen(root);
    return 0;
}

int Recorded(int code, DWORD lo, DWORD hi, const char* name) {
    Seen(std::to_string(code) + "," + std::to_string(lo) + "," + std::to_string(hi) + "," + (name ? name : "-"));
    // An arbitrary value that the tests look for again, to show that the fire functions pass the
    // callback's answer back.
    return 77;
}
int RecordedCopy(int code, double value, const char* name, int extra) {
    // The value arrives as a double, which holds whole numbers of this size exactly; the cast
    // makes 4294967295 print without a decimal point.
    Seen(std::to_string(code) + "," + std::to_string((uint64_t)value) + "," + name + "," + std::to_string(extra));
    return 5;
}
void RecordedFormat(int code, void* data) { Seen(std::to_string(code) + (data ? ",data" : ",none")); }
void RecordedClean(int code, int value) { Seen(std::to_string(code) + "," + std::to_string(value)); }

std::vector<std::string> SeenSoFar() {
    // Returns a copy made under the lock, so a test can go through it while workers are still
    // adding.
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_seen;
}

// What the fake workers saw, and the routines behind the slots, as a process starts.
void ForgetWorkers() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_seen.clear();
    }
    g_runs = 0;
    g_stateAtStart = -1;
    g_ignoreMs = 0;
    g_boxAnswer = 0;
    // A slot without a routine refuses to start, so a test cannot run a worker that an earlier
    // test registered.
    for (int s = 0; s < WORKER_SLOT_COUNT; ++s) {
        SetListWorkerRoutine((WORKER_SLOT)s, nullptr);
        SetDriveWorkerRoutine((WORKER_SLOT)s, nullptr);
    }
}

class TransferControlTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetWorkers(); }
    // The order matters. Stubborn workers are released first, then all are told to stop, and only
    // when no slot is running are the shared records reset, because a worker still alive would
    // write into them during the next test.
    void TearDown() override {
        SetTransferUi(nullptr);
        g_ignoreMs = 0;
        StopAllThreads();
        WaitFor([] {
            for (int s = 0; s < WORKER_SLOT_COUNT; ++s)
                if (IsWorkerRunning((WORKER_SLOT)s)) return false;
            return true;
        });
        ForgetWorkers();
    }
    tdtest::TransferStateGuard clean_;   // the quit flag and the state words, before and after
};

// Compares with plain numbers, so moving an entry in one of the enums fails here. Some values
// belong together: TRANSFER_STOPPED is TRANSFER_STOP_REQUEST negated, and 2 is the request to end
// in the download, install and copy states alike.
TEST(TransferCodesTest, NumbersArePinned) {
    struct {
        int value, expected;
    } cases[] = {
        {DOWNLOAD_STATE_IDLE, 0},       {DOWNLOAD_STATE_RUNNING, 1},    {DOWNLOAD_STATE_STOP_REQUEST, 2},
        {DOWNLOAD_STATE_STOPPED, 3},    {DOWNLOAD_STATE_PAUSE_REQUEST, 4}, {INSTALL_STATE_CANCEL_REQUEST, 2},
        {INSTALL_STATE_CANCELLED, 3},   {COPY_STATE_CANCEL_REQUEST, 2}, {COPY_STATE_CANCELLED, 3},
        {DL_EVENT_START, 10},           {DL_EVENT_END, 20},             {DL_EVENT_FILE_SIZE, 30},
        {DL_EVENT_BYTES, 40},           {DL_EVENT_FILE_TOTAL, 41},      {DL_EVENT_FILE_FAILED, 50},
        {DL_EVENT_QUIT, 60},            {DL_EVENT_PAUSE, 70},           {DL_EVENT_RESUME, 80},
        {DL_EVENT_RESUME_OFFSET, 81},   {DL_EVENT_FILE_RESULT, 90},     {INSTALL_EVENT_START, 1},
        {INSTALL_EVENT_END, 2},         {INSTALL_EVENT_FILE_BEGIN, 3},  {INSTALL_EVENT_FILE_RESULT, 4},
        {INSTALL_EVENT_CANCELLED, 5},   {INSTALL_EVENT_BYTES, 6},       {INSTALL_EVENT_FILE_SIZE, 7},
        {COPY_EVENT_START, 100},        {COPY_EVENT_END, 200},          {COPY_EVENT_FILE, 300},
        {COPY_EVENT_BYTES, 400},        {COPY_EVENT_CANCELLED, 500},    {CARD_EVENT_FORMAT_START, 1000},
        {CARD_EVENT_FORMAT_END, 2000},  {CARD_EVENT_CLEAN_DONE, 4000},  {TRANSFER_OK, 0},
        {TRANSFER_NOT_FOUND, -404},     {TRANSFER_STOPPED, -31001},     {TRANSFER_PAUSED, -31003},
        {TRANSFER_STOP_REQUEST, 31001}, {TRANSFER_QUIT, 31002},         {TRANSFER_GOOD_PAUSE_PENDING, 31003},
        {TRANSFER_CONNECTION_FAILED, 31004}, {TRANSFER_ZIP_OPEN_FAILED, 31005}, {TRANSFER_UNZIP_FAILED, 31006},
        {TRANSFER_COPY_SIZE_WRONG, 31007}, {TRANSFER_CRC_DIFFERS, 31200}, {TRANSFER_SIZE_DIFFERS, 31201},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected);
}

TEST(TransferCallbacksTest, FireCallsTheRegisteredCallback) {
    tdtest::TransferStateGuard clean;
    ForgetWorkers();
    // With no callback registered, firing does nothing and returns 0.
    EXPECT_EQ(FireDownloadEvent(DL_EVENT_START, 0, nullptr), 0);
    EXPECT_EQ(FireInstallEvent(INSTALL_EVENT_START, 0, nullptr), 0);
    EXPECT_EQ(FireCopyEvent(COPY_EVENT_START, 0, "", 0), 0);
    FireFormatEvent(CARD_EVENT_FORMAT_START, nullptr);
    FireSdCleanEvent(CARD_EVENT_CLEAN_DONE, 1);
    EXPECT_TRUE(SeenSoFar().empty());

    SetDownloadCallback(Recorded);
    SetInstallCallback(Recorded);
    SetCopyCallback(RecordedCopy);
    SetFormatCallback(RecordedFormat);
    SetSdCleanCallback(RecordedClean);
    EXPECT_EQ(GetDownloadCallback(), &Recorded);
    EXPECT_EQ(FireDownloadEvent(DL_EVENT_FILE_SIZE, 5000, "E:\\a.bin"), 77);
    // The largest 32-bit value has to arrive as low 4294967295 and high 0; widened as a signed
    // number it would fill the high part too.
    EXPECT_EQ(FireInstallEvent(INSTALL_EVENT_FILE_RESULT, 0xFFFFFFFF, "\\NAVI\\a.bin"), 77);
    EXPECT_EQ(FireCopyEvent(COPY_EVENT_BYTES, 0xFFFFFFFF, "f", 3), 5);
    // Just an address that is not null: RecordedFormat notes whether data came, not what it holds.
    int root = 0;
    FireFormatEvent(CARD_EVENT_FORMAT_START, &root);
    FireSdCleanEvent(CARD_EVENT_CLEAN_DONE, 1);
    EXPECT_EQ(SeenSoFar(), (std::vector<std::string>{"30,5000,0,E:\\a.bin", "4,4294967295,0,\\NAVI\\a.bin",
                                                     "400,4294967295,f,3", "1000,data", "4000,1"}));
}

TEST(TransferStateTest, SettersReturnTheValueWritten) {
    tdtest::TransferStateGuard clean;
    EXPECT_EQ(GetDownloadState(), 0);
    // 4 is the pause request, which is written over IDLE and read back as it is.
    EXPECT_EQ(SetDownloadState(4), 4);
    EXPECT_EQ(GetDownloadState(), 4);
    EXPECT_EQ(SetDownloadPaused(1), 1);
    EXPECT_EQ(IsDownloadPaused(), 1);
    EXPECT_EQ(SetInstallState(2), 2);
    EXPECT_TRUE(IsInstallState(2));
    EXPECT_FALSE(IsInstallState(1));
    EXPECT_EQ(SetCopyState(3), 3);
    EXPECT_EQ(GetCopyState(), 3);

    // A worker starting up never swallows a request made meanwhile.
    struct {
        int (*set)(int);
        int request;
    } requests[] = {{SetDownloadState, DOWNLOAD_STATE_STOP_REQUEST},
                    {SetDownloadState, DOWNLOAD_STATE_PAUSE_REQUEST},
                    {SetInstallState, INSTALL_STATE_CANCEL_REQUEST},
                    {SetCopyState, COPY_STATE_CANCEL_REQUEST}};
    for (const auto& r : requests) {
        r.set(r.request);
        // The setter returns what the word holds afterwards. With a stop request of 2 pending,
        // writing 1 leaves 2 and returns 2; writing 0 clears it, and from then on 1 is accepted.
        EXPECT_EQ(r.set(1), r.request);
        EXPECT_EQ(r.set(0), 0);
        EXPECT_EQ(r.set(1), 1);
    }
    EXPECT_EQ(GetDownloadState(), 1);
    EXPECT_EQ(GetCopyCancelFlag(), 0);
    // Takes no value, so it can only raise the flag; starting an install is what lowers it again,
    // as a later test shows.
    SetCopyCancelFlag();
    EXPECT_EQ(GetCopyCancelFlag(), 1);
}

TEST_F(TransferControlTest, StartDownloadHonoursTheStateAndCopiesItsRoots) {
    EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 0);   // no routine yet
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, CooperativeDownload);

    // No worker exists at this point, so it is the state word alone that refuses the start.
    for (int busy : {DOWNLOAD_STATE_RUNNING, DOWNLOAD_STATE_STOP_REQUEST}) {
        SetDownloadState(busy);
        EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 0) << busy;
    }
    EXPECT_EQ(g_runs.load(), 0);

    for (int ready : {DOWNLOAD_STATE_STOPPED, DOWNLOAD_STATE_PAUSE_REQUEST, DOWNLOAD_STATE_IDLE}) {
        SetDownloadState(ready);
        // "E:\" and 300 letters make 303 characters. The start call copies 259 of them, which are
        // the 3 and 256 letters.
        std::string target = "E:\\" + std::string(300, 't');
        ASSERT_EQ(StartDownloadThread(nullptr, "src", target.c_str()), 1) << ready;
        // The worker notes its start state and its roots before it writes RUNNING, so this wait
        // also makes the checks below free of races.
        ASSERT_TRUE(WaitFor([] { return GetDownloadState() == DOWNLOAD_STATE_RUNNING; }));
        EXPECT_EQ(g_stateAtStart.load(), DOWNLOAD_STATE_IDLE);
        EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
        // A second start while it runs does nothing.
        EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\y"), 0);

        SetDownloadCallback(Recorded);
        // Asks for the stop, waits until the worker has ended and takes the callback out, so
        // nothing is reported afterwards.
        UI_StopDownload();
        EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
        EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_IDLE);
        EXPECT_EQ(GetDownloadCallback(), nullptr);
    }
    // Three states allowed a start. The refused ones, including the second start beside a running
    // worker, ran nothing.
    EXPECT_EQ(g_runs.load(), 3);
    ASSERT_FALSE(SeenSoFar().empty());
    EXPECT_EQ(SeenSoFar().back(), "src|E:\\" + std::string(256, 't'));   // 259 characters kept
}

TEST_F(TransferControlTest, PauseWaitsForTheWorkerAndSetsThePausedFlag) {
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, CooperativeDownload);
    ASSERT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 1);
    ASSERT_TRUE(WaitFor([] { return GetDownloadState() == DOWNLOAD_STATE_RUNNING; }));
    // A pause ends the worker instead of holding it, so going on later means starting a new one.
    UI_PauseDownload();
    EXPECT_EQ(IsDownloadPaused(), 1);
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    UI_ResumeDownload();   // nothing left to wait for
    EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 1);   // the user's resume
}

TEST_F(TransferControlTest, StopAllThreadsWithNothingRunningOnlyReturnsOne) {
    auto t0 = Clock::now();
    EXPECT_EQ(StopAllThreads(), 1);
    // Far below the 3 s a stop may wait for a worker: nothing was waited for.
    EXPECT_LT(MsSince(t0), 1000);
}

TEST_F(TransferControlTest, StopAllThreadsStopsEachWorkerAndClearsItsCallback) {
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, CooperativeDownload);
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, CooperativeInstall);
    SetDownloadCallback(Recorded);
    SetInstallCallback(Recorded);
    ASSERT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 1);
    ASSERT_EQ(StartInstallThread(nullptr, "E:\\x", "F:\\"), 1);
    // Only the install is waited for. The download may still be on its way to RUNNING, and a stop
    // requested meanwhile is kept, since RUNNING does not replace a pending request.
    ASSERT_TRUE(WaitFor([] { return IsInstallState(INSTALL_STATE_RUNNING); }));

    auto t0 = Clock::now();
    EXPECT_EQ(StopAllThreads(), 1);
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    EXPECT_TRUE(IsInstallState(INSTALL_STATE_CANCELLED));
    EXPECT_EQ(GetDownloadCallback(), nullptr);
    EXPECT_EQ(GetInstallCallback(), nullptr);
}

// The quit flag's cancel of a copy belongs to that run: the next copy to the card
// starts without it.
TEST_F(TransferControlTest, TheNextCopyStartsWithoutTheCancelOfTheLastOne) {
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, CooperativeInstall);
    // Sets up what a cancelled copy leaves behind: the flag raised and the state at CANCELLED.
    SetCopyCancelFlag();
    SetInstallState(INSTALL_STATE_CANCELLED);
    ASSERT_EQ(StartInstallThread(nullptr, "E:\\x", "F:\\"), 1);
    // CooperativeInstall does not touch the flag, so it is the start call that cleared it.
    EXPECT_EQ(GetCopyCancelFlag(), 0);
    ASSERT_TRUE(WaitFor([] { return IsInstallState(INSTALL_STATE_RUNNING); }));
    EXPECT_EQ(StopAllThreads(), 1);
    EXPECT_TRUE(IsInstallState(INSTALL_STATE_CANCELLED));
}

TEST_F(TransferControlTest, AWorkerIgnoringTheStopIsLeftToFinishOnItsOwn) {
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, StubbornWorker);
    g_ignoreMs = kHeld;
    SetDownloadCallback(Recorded);
    ASSERT_EQ(StartDownloadThread(nullptr, "source-root", "E:\\target"), 1);

    auto t0 = Clock::now();
    EXPECT_EQ(StopAllThreads(), 1);
    long spent = MsSince(t0);
    // Only the lower bound is checked, as a busy machine may take longer. That the call returned
    // at all, with the worker held for up to ten minutes, shows that the waits are bounded.
    EXPECT_GE(spent, 1900);   // both waits of the download were used, and came back
    EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));   // while it still holds on: not ended by force
    // Cleared although the worker is still alive, so events it fires later reach nobody.
    EXPECT_EQ(GetDownloadCallback(), nullptr);

    // No second worker beside it, whatever the state word says.
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 0);
    EXPECT_EQ(g_runs.load(), 1);

    // It ends by itself, still reading its own parameters (the sanitizer run checks).
    g_ignoreMs = 0;
    ASSERT_TRUE(WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_DOWNLOAD); }));
    ASSERT_FALSE(SeenSoFar().empty());
    EXPECT_EQ(SeenSoFar().back(), "stubborn done 1");
    // StubbornWorker does not write the state word, so the stop request may still stand there and
    // would refuse the next start.
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    g_ignoreMs = 0;
    EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 1);
}

TEST_F(TransferControlTest, UiStopDownloadWaitsBoundedForAStubbornWorker) {
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, StubbornWorker);
    g_ignoreMs = kHeld;
    ASSERT_EQ(StartDownloadThread(nullptr, "s", "t"), 1);
    // Written by the test, because this worker does not report RUNNING itself and the stop should
    // find a download under way.
    SetDownloadState(DOWNLOAD_STATE_RUNNING);
    auto t0 = Clock::now();
    UI_StopDownload();
    long spent = MsSince(t0);
    // Slightly under the 3 s bound, which leaves room for the rounding of the clock.
    EXPECT_GE(spent, 2900);   // the whole bound, and back while the worker holds on
    // The worker left running still finds the stop at its next look.
    EXPECT_EQ(GetDownloadState(), DOWNLOAD_STATE_STOP_REQUEST);
    EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    EXPECT_EQ(StartDownloadThread(nullptr, "", "E:\\x"), 0);
    g_ignoreMs = 0;
    ASSERT_TRUE(WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_DOWNLOAD); }));
}

TEST_F(TransferControlTest, AWorkerThatClearedItsSlotIsStillWaitedFor) {
    // Static, so the worker's lambda can use it without a capture; it keeps its value if the test
    // is repeated and is therefore reset in the next statement.
    static std::atomic<bool> stopComes{false};
    stopComes = false;
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, [](THREAD_PARAM*) -> int {
        ClearWorkerSlot(WORKER_SLOT_INSTALL);   // done with the shared state, finishing up
        Seen("cleared");
        // This wait has a limit of its own, so the worker ends even if the test gives up before it
        // sets stopComes.
        WaitFor([] { return stopComes.load(); });
        SleepMs(300);
        Seen("finished");
        return 0;
    });
    ASSERT_EQ(StartInstallThread(nullptr, "a", "b"), 1);
    ASSERT_TRUE(WaitFor([] { return !SeenSoFar().empty(); })) << "the worker never cleared its slot";
    // Running is judged by the thread and not by the cleared slot. Otherwise a stop would return
    // while the worker is still finishing up.
    EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    stopComes = true;
    StopAllThreads();
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    ASSERT_FALSE(SeenSoFar().empty());
    // The worker sleeps 300 ms before this entry, so finding it last shows that StopAllThreads
    // waited for the real end.
    EXPECT_EQ(SeenSoFar().back(), "finished");
}

TEST_F(TransferControlTest, DriveWorkersNeedAnIdleDownloadAndGetTheirRoot) {
    SetDriveWorkerRoutine(WORKER_SLOT_FORMAT, DriveWorker);
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, DriveWorker);
    SetDownloadState(DOWNLOAD_STATE_RUNNING);
    EXPECT_EQ(StartFormatThread("E:\\"), 0);
    EXPECT_EQ(StartSdCleanThread("E:\\"), 0);
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    ASSERT_EQ(StartFormatThread("E:\\"), 1);
    // Waiting for the first worker to end before the second starts keeps the order in g_seen
    // fixed.
    ASSERT_TRUE(WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_FORMAT); }));
    ASSERT_EQ(StartSdCleanThread("F:\\"), 1);
    ASSERT_TRUE(WaitFor([] { return !IsWorkerRunning(WORKER_SLOT_SDCLEAN); }));
    EXPECT_EQ(SeenSoFar(), (std::vector<std::string>{"E:\\", "F:\\"}));
}

TEST_F(TransferControlTest, AWorkerWaitingForABoxDoesNotHoldUpTheStop) {
    tdtest::RecordingTransferUi ui;
    ui.answers = false;   // its thread is busy
    SetTransferUi(&ui);
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, AskingWorker);
    ASSERT_EQ(StartInstallThread(nullptr, "a", "b"), 1);
    // Once the text has reached the UI the worker is committed to its question, so the stop really
    // meets a worker waiting for an answer.
    ASSERT_TRUE(WaitFor([&] { return !ui.Texts().empty(); }));
    auto t0 = Clock::now();
    StopAllThreads();   // the UI thread cannot show the box while it waits here
    // Far below the 3 s bound, so the wait for the answer was broken off and did not simply run
    // out.
    EXPECT_LT(MsSince(t0), 500);
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    // A question broken off gets the same answer as one asked with no UI: OK for a box that has
    // just that button.
    EXPECT_EQ(g_boxAnswer.load(), UI_IDOK);
    std::vector<std::shared_ptr<UiReply>> replies;
    {
        // The worker adds replies under this lock. The copied pointers share ownership, so the
        // replies can be examined after it is released.
        std::lock_guard<std::mutex> lock(ui.mutex);
        replies = ui.replies;
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0]->Cancelled());   // the UI shows nothing for it any more
    const std::vector<std::string> texts = ui.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "설치파일을 찾을수 없습니다.");
}

TEST(UiSeamTest, HeadlessAnswersAndRegisteredUi) {
    tdtest::TransferStateGuard clean;
    // With no UI registered a question is answered at once with the choice that agrees to nothing:
    // No for yes/no, Cancel for OK/Cancel, and OK where there is no other button.
    EXPECT_EQ(UiMessageBox("x", "", UI_MB_OK), UI_IDOK);
    EXPECT_EQ(UiSystemBox("x", "톨리베인", UI_MB_OK | UI_MB_ICONERROR), UI_IDOK);
    EXPECT_EQ(UiMessageBox("x", "", UI_MB_YESNO), UI_IDNO);
    EXPECT_EQ(UiMessageBox("x", "", UI_MB_OKCANCEL), UI_IDCANCEL);
    UiCloseWaitPopup();
    UiPostCarInfoState(6);
    UiShowStartButton(1);

    tdtest::RecordingTransferUi ui;
    ui.answers = false;
    SetTransferUi(&ui);
    UiCloseWaitPopup();
    UiPostCarInfoState(8);
    UiPostCarInfoState(9);
    UiShowStartButton(1);
    EXPECT_EQ(ui.closes.load(), 1);
    // The 6 posted before the UI was registered is missing: such messages are dropped and not kept
    // for later.
    EXPECT_EQ(ui.posted, (std::vector<int>{8, 9}));
    EXPECT_EQ(ui.startButton, (std::vector<int>{1}));

    // The UI answers from its own thread.
    std::thread answerer([&] {
        WaitFor([&] {
            std::lock_guard<std::mutex> lock(ui.mutex);
            return !ui.replies.empty();
        });
        std::lock_guard<std::mutex> lock(ui.mutex);
        if (!ui.replies.empty()) ui.replies[0]->Answer(UI_IDYES);
    });
    EXPECT_EQ(UiMessageBox("q", "", UI_MB_YESNO), UI_IDYES);
    answerer.join();

    // The quit flag ends a wait that the UI never answers.
    std::thread quitter([] {
        // Leaves the question below time to start waiting, so the flag is meant to end a wait
        // under way.
        SleepMs(100);
        SetQuitFlag(1);
    });
    auto t0 = Clock::now();
    // The answerer has already finished, so nobody replies to this one; it gets the same No as
    // without a UI.
    EXPECT_EQ(UiMessageBox("q", "", UI_MB_YESNO), UI_IDNO);
    EXPECT_LT(MsSince(t0), 1000);
    quitter.join();
    // ui is a local object, so it has to be unregistered before it goes out of scope.
    SetTransferUi(nullptr);
}

}  // namespace
