/*
 * Feeds download and install events to a CTransferEvents object and checks the counters, texts,
 * queue entries and state changes that result. Events from a worker's side enter through the two
 * callbacks, which reach whichever object SetLiveTransferEvents has installed; they update
 * counters at once and put hand-offs such as a pause or the end into the queue. The UI side calls
 * OnDownloadEvent or OnQueuedEvent directly, and those change the state and buttons. FakeSteps
 * records these requests in place of the real state machine. The live pointer must be cleared
 * before its object or the fixture goes away.
 */
#include "app/update/transfer_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/update/update_state.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "tests/support/box_recorder.h"
#include "tests/support/program_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/download_list.h"
#include "transfer/transfer_control.h"

namespace {

// The tick count in milliseconds that the handlers read through FakeNow. It stands still until a
// test stores a new value, so a speed window has an exact length.
std::atomic<uint64_t> g_now{0};
uint64_t FakeNow() { return g_now.load(); }

// The update state machine as the handlers see it; the queue is a list.
class FakeSteps : public CarInfoSteps {
public:
    // Takes the lock because a download thread may post while the test reads the list. Nothing
    // handles a queued code by itself: the test has to pass it to OnQueuedEvent.
    void PostTransferEvent(int code) override {
        std::lock_guard<std::mutex> lock(mutex);
        queued.push_back(code);
    }
    int GetCurrentUpdateState() override { return state; }
    void SetCurrentUpdateState(int s) override { state = s; }
    // Both button calls go into one list, so a test can check their order as well as their values.
    void ShowStartButton(int show) override { faces.push_back(show ? "start 1" : "start 0"); }
    void ShowPauseButton(int show) override { faces.push_back(show ? "pause 1" : "pause 0"); }
    int onGetModelInfoStart() override { return ++newRuns; }
    int onDownloadEnd() override { return ++downloadEnds; }

    std::vector<int> Queued() {
        std::lock_guard<std::mutex> lock(mutex);
        return queued;
    }
    std::mutex mutex;
    std::vector<int> queued;
    // Starts in a state from which a pause is accepted. It is atomic because a test may run a
    // download thread beside the handlers.
    std::atomic<int> state{CURRENT_STATE_DOWNLOAD_START};
    std::vector<std::string> faces;
    int newRuns = 0;
    int downloadEnds = 0;
};

// These are references to the recorder's own storage, so clearing the list or setting the answer
// here changes what the next message box does.
std::vector<boxtest::Box>& g_boxes = boxtest::Boxes();
int& g_answer = boxtest::Answer();

class TransferEventsTest : public ::testing::Test {
protected:
    // The live pointer goes in last, once the program state, clock and box recorder are ready for
    // whatever an event may trigger. Test times are offsets from the 100000 set here.
    void SetUp() override {
        tdtest::ResetProgramState();   // a quitting program answers every box at once
        g_now = 100000;
        plat::SetTickSourceForTesting(FakeNow);
        boxes_ = std::make_unique<boxtest::Recorder>(0);
        SetLiveTransferEvents(&events);
    }
    // The live pointer is cleared first so that a worker left over from a failed test can no
    // longer reach the events object. StopAllThreads then ends that worker before the fixture's
    // members are destroyed.
    void TearDown() override {
        SetLiveTransferEvents(nullptr);
        boxes_.reset();
        plat::SetTickSourceForTesting(nullptr);
        SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, nullptr);
        StopAllThreads();
        tdtest::ResetProgramState();
    }
    // An event from the download thread's side: through the receiver.
    static void Fire(int code, uint64_t value = 0, const char* name = nullptr) {
        // The callback takes a 64-bit value as two 32-bit halves, low half first. 5000000000
        // travels as low 705032704 and high 1. The callback is expected to answer 1 whatever the
        // event.
        EXPECT_EQ(OnDownloadEventCallback(code, (DWORD)value, (DWORD)(value >> 32), name), 1);
    }
    // The clock moves before the event fires, because the handler reads the time while it handles
    // the bytes.
    static void Bytes(uint64_t atMs, uint64_t value) {
        g_now = 100000 + atMs;
        Fire(DL_EVENT_BYTES, value);
    }
    TRANSFER_COUNTERS Counters() const {
        TRANSFER_COUNTERS c;
        events.GetCounters(&c);
        return c;
    }

    std::unique_ptr<boxtest::Recorder> boxes_;
    CDownloadFileList list;
    FakeSteps steps;
    CTransferEvents events{&steps, &list};
};

TEST(TransferTextsTest, TimeLeftAndSpeed) {
    // With hours present the seconds are dropped: 3700 s is 1 h 1 min 40 s and shows as one hour,
    // one minute. Below a minute the seconds stand alone, and a negative time shows as zero.
    struct Case {
        int64_t seconds;
        const char* text;
    } times[] = {{3700, "1시간 1분"}, {61, "1분 1초"}, {59, "59초"}, {0, "0초"}, {-5, "0초"}, {7200, "2시간 0분"}};
    for (const Case& c : times) {
        char out[48];
        FormatTimeLeft(c.seconds, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
    // The unit changes at exactly 1048576 bytes per second. One byte less is 1023.999 KB, which
    // rounds to 1024.00 KB and does not switch to MB. A negative speed shows as zero.
    struct Speed {
        double bytesPerSecond;
        int64_t seconds;
        const char* text;
    } speeds[] = {
        {262144, 40, "256.00 KB/sec,  40초"},
        {1048576, 61, "1.00 MB/sec,  1분 1초"},
        {1048575, 3700, "1024.00 KB/sec,  1시간 1분"},
        {0, 0, "0.00 KB/sec,  0초"},
        {-1, 0, "0.00 KB/sec,  0초"},
    };
    for (const Speed& s : speeds) {
        char out[64];
        FormatSpeedText(s.bytesPerSecond, s.seconds, out, sizeof out);
        EXPECT_STREQ(out, s.text) << s.bytesPerSecond;
    }
}

TEST_F(TransferEventsTest, SpeedWindows) {
    // The bytes are increments, not running totals. In the 2 MiB/s case 2097152 + 4194304 =
    // 6291456 bytes arrive in 3 s, and the 14680064 left of 20971520 take 7 s.
    struct Event {
        uint64_t atMs, bytes;
        bool resetBefore;   // the download start resets the session first (a resume)
    };
    // The first event opens a window and its own bytes do not count towards the speed; an event at
    // least 3 s later closes it. 1048576 bytes in 4 s give 262144 per second, so 10485760 left
    // take 40 s. Without progress, or when a reset puts the session below the window's start,
    // speed and time left are both zero. When more is done than listed, the time left is zero too.
    struct Case {
        const char* name;
        uint64_t total;
        std::vector<Event> events;
        const char* text;   // the speed text afterwards
    } cases[] = {
        {"1 MiB in 4 s, 10 MiB left", 11534336, {{0, 0, false}, {4000, 1048576, false}}, "256.00 KB/sec,  40초"},
        {"the first event only opens a window", 11534336, {{0, 1048576, false}}, ""},
        {"a window under 3 s leaves the text", 11534336, {{0, 0, false}, {2999, 1048576, false}}, ""},
        {"3 s without new bytes", 11534336, {{0, 4096, false}, {3000, 0, false}}, "0.00 KB/sec,  0초"},
        {"2 MiB/s", 20971520, {{0, 0, false}, {1000, 2097152, false}, {3000, 4194304, false}},
         "2.00 MB/sec,  7초"},
        {"a resume while the window is open", 11534336, {{0, 5000000, false}, {3000, 10, true}},
         "0.00 KB/sec,  0초"},
        {"more done than listed", 1000, {{0, 0, false}, {3000, 5000, false}}, "1.63 KB/sec,  0초"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so no open window is carried over although the clock jumps
        // back to the start.
        CTransferEvents e(&steps, &list);
        SetLiveTransferEvents(&e);
        e.SetListTotals(c.total, 3, 3);
        for (const Event& ev : c.events) {
            if (ev.resetBefore) e.ResetProgress();
            Bytes(ev.atMs, ev.bytes);
        }
        EXPECT_EQ(e.GetSpeedText(), c.text);
        // Cleared before e leaves scope, so the live pointer does not outlast its object within
        // the loop.
        SetLiveTransferEvents(nullptr);
    }
}

TEST_F(TransferEventsTest, FileEventsIntoCounters) {
    list.m_passSize = 1000;   // complete before this session
    list.m_partialSize = 50;
    events.SetListTotals(10000, 6, 5);
    // Before the first session byte, the done count is 1000 + 50. Once bytes arrive, the partial
    // size drops out and the session count takes its place, which gives 300 + 1000 = 1300 further
    // down.
    EXPECT_EQ(Counters().doneBytes, 1050u);   // no session bytes yet: pass + partial

    Fire(DL_EVENT_START);
    Fire(DL_EVENT_FILE_SIZE, 5000000000ull);   // sizes are 64-bit
    EXPECT_EQ(Counters().currentSize, 5000000000ull);
    Fire(DL_EVENT_RESUME_OFFSET, 20);
    // This event sets the current file's byte count and name. The bytes event after it adds to the
    // session alone, so currentBytes is 300 and not 600, and the resume offset of 20 is not added
    // either.
    Fire(DL_EVENT_FILE_TOTAL, 300, "C:\\dl\\M\\NAVI\\a.bin");
    Fire(DL_EVENT_BYTES, 300);
    EXPECT_EQ(Counters().currentBytes, 300u);
    EXPECT_EQ(events.GetCurrentFileName(), "C:\\dl\\M\\NAVI\\a.bin");
    EXPECT_EQ(Counters().doneBytes, 1300u);   // session + pass
    // Of the six results, the plain success and the success with a pause pending count as done,
    // which makes 2. A wrong size or checksum counts as failed and keeps its path in order of
    // arrival, which makes 3. The unlisted code changes neither count.
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, "C:\\dl\\M\\NAVI\\a.bin");
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_SIZE_DIFFERS, "C:\\dl\\M\\b.bin");
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_CRC_DIFFERS, "C:\\dl\\M\\c.bin");
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_SIZE_DIFFERS, "C:\\dl\\M\\d.bin");
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_GOOD_PAUSE_PENDING, "C:\\dl\\M\\e.bin");
    Fire(DL_EVENT_FILE_RESULT, 31009, "C:\\dl\\M\\f.bin");   // any other result: nothing
    Fire(DL_EVENT_QUIT);
    TRANSFER_COUNTERS c = Counters();
    EXPECT_EQ(c.filesDone, 2);
    EXPECT_EQ(c.failedCount, 3);
    EXPECT_EQ(c.currentSize, 0u);
    EXPECT_EQ(c.currentBytes, 0u);
    EXPECT_EQ(c.lastEventCode, DL_EVENT_QUIT);
    EXPECT_EQ(events.GetFailedList(), (std::vector<std::string>{"C:\\dl\\M\\b.bin", "C:\\dl\\M\\c.bin",
                                                                 "C:\\dl\\M\\d.bin"}));
    // The reset clears the file count as well as the session bytes, so a new download starts from
    // zero.
    EXPECT_EQ(events.ResetProgress(), 0);
    EXPECT_EQ(Counters().filesDone, 0);
    EXPECT_EQ(Counters().sessionBytes, 0u);
}

TEST_F(TransferEventsTest, PauseAndResumeBookkeeping) {
    list.m_passSize = 0;
    list.m_partialSize = 0;
    events.SetListTotals(10000, 4, 4);
    Fire(DL_EVENT_BYTES, 400);
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, "a");
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, "b");
    Fire(DL_EVENT_FILE_TOTAL, 150, "c");

    // The start button's pause, on the UI thread (no download thread runs).
    events.OnDownloadEvent(DL_EVENT_PAUSE, 0, 0, nullptr);
    // A pause passed directly to OnDownloadEvent is carried out before the call returns: the state
    // has changed and nothing was queued. The same code sent through the callback would be queued
    // instead.
    EXPECT_EQ(steps.state.load(), CURRENT_STATE_DOWNLOAD_PAUSE);
    EXPECT_EQ(steps.faces, std::vector<std::string>{"start 0"});
    EXPECT_TRUE(steps.Queued().empty());
    TRANSFER_COUNTERS c = Counters();
    // The pause saves what the session had reached: 400 bytes, 2 files and 150 bytes of the file
    // in progress. After the resume these marks keep repeated announcements from being counted
    // again.
    EXPECT_EQ(c.bytesAtPause, 400u);
    EXPECT_EQ(c.filesAtPause, 2);
    EXPECT_EQ(c.savedCurrentBytes, 150u);
    EXPECT_EQ(c.lastEventCode, DL_EVENT_PAUSE);

    events.OnDownloadEvent(DL_EVENT_RESUME, 0, 0, nullptr);
    ASSERT_FALSE(steps.faces.empty());
    EXPECT_EQ(steps.faces.back(), "pause 1");
    EXPECT_EQ(Counters().savedCurrentBytes, 0u);
    // The new thread announces the two complete files again: they are not counted
    // twice, and the session catches up once it has announced what it had.
    Fire(DL_EVENT_BYTES, 200);
    // The new thread has announced 200 bytes, fewer than the 400 held at the pause, so the
    // reported session stays at 400.
    EXPECT_EQ(Counters().sessionBytes, 400u);
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, "a");
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, "b");
    EXPECT_EQ(Counters().filesDone, 2);
    Fire(DL_EVENT_BYTES, 250);
    c = Counters();
    // 200 + 250 = 450 passes the 400 held at the pause, so the new thread's own sum takes over and
    // the mark goes back to zero.
    EXPECT_EQ(c.sessionBytes, 450u);
    EXPECT_EQ(c.bytesAtPause, 0u);
    EXPECT_EQ(c.doneBytes, 450u);
    Fire(DL_EVENT_FILE_RESULT, TRANSFER_OK, "c");
    EXPECT_EQ(Counters().filesDone, 3);
}

TEST_F(TransferEventsTest, InstallEvents) {
    // Unlike download bytes, install bytes are a running total for the current file: 400 then 1000
    // add up to 1000, and the 200 of the failed file make 1200. In a file result a nonzero value
    // means success; 0xFFFFFFFF marks a good but empty file. The name is the part after the last
    // separator.
    struct Step {
        int code;
        uint64_t value;
        const char* name;
    } steps_[] = {
        {INSTALL_EVENT_START, 0, nullptr},
        {INSTALL_EVENT_FILE_BEGIN, 0, "E:\\NAVI/DATA/roads.bin"},
        {INSTALL_EVENT_FILE_SIZE, 1000, nullptr},
        {INSTALL_EVENT_BYTES, 400, nullptr},
        {INSTALL_EVENT_BYTES, 1000, nullptr},
        {INSTALL_EVENT_FILE_RESULT, 1000, "roads.bin"},        // counted
        {INSTALL_EVENT_FILE_BEGIN, 0, "noseparator"},         // keeps the name
        {INSTALL_EVENT_FILE_SIZE, 0, nullptr},
        {INSTALL_EVENT_FILE_RESULT, 0xFFFFFFFFu, "empty.bin"},  // good but empty: counted
        {INSTALL_EVENT_FILE_SIZE, 500, nullptr},
        {INSTALL_EVENT_BYTES, 200, nullptr},
        {INSTALL_EVENT_FILE_RESULT, 0, "bad.bin"},             // failed: not counted
        {INSTALL_EVENT_END, 0, nullptr},
    };
    for (const Step& s : steps_) EXPECT_EQ(OnInstallEventCallback(s.code, (DWORD)s.value, 0, s.name), 1);
    TRANSFER_COUNTERS c = Counters();
    EXPECT_EQ(c.copiedCount, 2);
    EXPECT_EQ(c.copyTotalBytes, 1200u);
    EXPECT_EQ(c.copyCurrentBytes, 0u);
    EXPECT_EQ(c.copyCurrentSize, 500u);
    EXPECT_EQ(c.lastEventCode, INSTALL_EVENT_END);
    EXPECT_EQ(events.GetCurrentFileName(), "roads.bin");
}

TEST_F(TransferEventsTest, WithoutALiveScreenNothingIsTouched) {
    SetLiveTransferEvents(nullptr);
    // With no live object the callbacks still answer 1 and drop the event, so a worker can go on
    // reporting after the screen has closed.
    for (int code : {DL_EVENT_BYTES, DL_EVENT_FILE_RESULT, DL_EVENT_END, DL_EVENT_PAUSE, DL_EVENT_FILE_FAILED})
        EXPECT_EQ(OnDownloadEventCallback(code, TRANSFER_CRC_DIFFERS, 0, "x"), 1);
    for (int code : {INSTALL_EVENT_BYTES, INSTALL_EVENT_FILE_RESULT, INSTALL_EVENT_END})
        EXPECT_EQ(OnInstallEventCallback(code, 5, 0, "x"), 1);
    TRANSFER_COUNTERS c = Counters();
    EXPECT_EQ(c.sessionBytes, 0u);
    EXPECT_EQ(c.failedCount, 0);
    EXPECT_EQ(c.copiedCount, 0);
    EXPECT_EQ(c.lastEventCode, 0);
    EXPECT_TRUE(steps.Queued().empty());

    // A screen that goes away takes itself out of the receivers' reach.
    {
        CTransferEvents gone(&steps, &list);
        SetLiveTransferEvents(&gone);
    }
    // Would reach a destroyed object if the destructor had left the live pointer set.
    EXPECT_EQ(OnDownloadEventCallback(DL_EVENT_BYTES, 1, 0, nullptr), 1);
}

TEST_F(TransferEventsTest, HandOffsGoThroughTheQueueInOrder) {
    Fire(DL_EVENT_FILE_FAILED);
    Fire(DL_EVENT_PAUSE);   // the downloader's pause, from its thread
    Fire(DL_EVENT_END);
    // The callback just queues these codes, in order of arrival, while the last event code is
    // updated at once. Carrying out a pause waits for the download thread to end, which that
    // thread could not do for itself.
    EXPECT_EQ(steps.Queued(), (std::vector<int>{DL_EVENT_FILE_FAILED, DL_EVENT_PAUSE, DL_EVENT_END}));
    EXPECT_EQ(events.GetLastEventCode(), DL_EVENT_END);
    EXPECT_EQ(steps.state.load(), CURRENT_STATE_DOWNLOAD_START);   // nothing handled yet

    struct Case {
        int state, expect;
    } cases[] = {
        {CURRENT_STATE_DOWNLOAD_START, CURRENT_STATE_DOWNLOAD_PAUSE},
        {CURRENT_STATE_DOWNLOAD_RESUME, CURRENT_STATE_DOWNLOAD_PAUSE},
        {CURRENT_STATE_READY, CURRENT_STATE_READY},
        {CURRENT_STATE_COPY_START, CURRENT_STATE_COPY_START},
    };
    // A failed file pauses a download that has started or resumed. In the other two states the
    // queued event comes too late to matter and the state stays as it is.
    for (const Case& c : cases) {
        steps.state = c.state;
        events.OnQueuedEvent(DL_EVENT_FILE_FAILED);
        EXPECT_EQ(steps.state.load(), c.expect) << c.state;
    }
    // The loop left the state at copy start, from which nothing would change, so it is set back
    // before the queued pause is tried.
    steps.state = CURRENT_STATE_DOWNLOAD_START;
    events.OnQueuedEvent(DL_EVENT_PAUSE);
    EXPECT_EQ(steps.state.load(), CURRENT_STATE_DOWNLOAD_PAUSE);
}

TEST_F(TransferEventsTest, TheEndQuestionAboutFailedFiles) {
    tdtest::TempDir dir;
    // The answers are the Win32 button values, 6 for Yes and 7 for No. Yes deletes the failed
    // files, clears the counters and starts a new run; No keeps the files and goes on to the
    // download's end. Without failures there is no question.
    struct Case {
        const char* name;
        int failures;
        int answer;
        bool asked, deleted, newRun, keptFailed;
    } cases[] = {
        {"no failures", 0, 0, false, false, false, false},
        {"Yes downloads them again", 3, 6, true, true, true, false},
        {"No goes on to the card", 3, 7, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSteps s;
        CTransferEvents e(&s, &list);
        SetLiveTransferEvents(&e);
        g_boxes.clear();
        g_answer = c.answer;
        std::vector<std::string> hosts;
        for (int i = 0; i < c.failures; ++i) {
            hosts.push_back(dir.sub("f" + std::to_string(i) + ".bin"));
            tdtest::WriteHostFile(hosts.back(), "wrong");
            std::string windows;
            // The event carries a Windows path while the test checks the host path, so the
            // deletion is proved on the real file. The first file fails on its checksum and the
            // others on size, which covers both kinds.
            ASSERT_TRUE(plat::ToWindowsPath(hosts.back(), &windows));
            Fire(DL_EVENT_FILE_RESULT, i == 0 ? TRANSFER_CRC_DIFFERS : TRANSFER_SIZE_DIFFERS, windows.c_str());
        }
        Fire(DL_EVENT_END);
        // The callback has merely queued the end. The question appears when OnQueuedEvent runs on
        // the calling thread.
        ASSERT_EQ(s.Queued(), std::vector<int>{DL_EVENT_END});
        e.OnQueuedEvent(DL_EVENT_END);

        ASSERT_EQ(g_boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(g_boxes[0].text,
                      "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?");
            EXPECT_EQ(g_boxes[0].caption, "다운로드 실패");
            // 4 is the Win32 flag for a box with Yes and No buttons.
            EXPECT_EQ(g_boxes[0].flags, 4u);
        }
        for (const std::string& h : hosts) EXPECT_EQ(tdtest::HostExists(h), !c.deleted) << h;
        EXPECT_EQ(s.newRuns, c.newRun ? 1 : 0);
        EXPECT_EQ(s.downloadEnds, c.newRun ? 0 : 1);
        EXPECT_EQ(e.KeptFailedFiles(), c.keptFailed);
        TRANSFER_COUNTERS counters;
        e.GetCounters(&counters);
        if (c.newRun) {
            EXPECT_EQ(s.state.load(), CURRENT_STATE_READY);
            EXPECT_EQ(counters.failedCount, 0);
            EXPECT_EQ(counters.lastEventCode, 0);
            EXPECT_TRUE(e.GetFailedList().empty());
        } else {
            EXPECT_EQ(counters.failedCount, c.failures);
        }
        SetLiveTransferEvents(nullptr);
    }
}

// A download thread that keeps reporting bytes until it is asked to pause.
std::atomic<int> g_bytesSent{0};
// g_bytesSent counts events, not bytes: each carries 10 bytes. The final 100 are added before the
// function returns, so the count is complete once the worker has ended. The last result counts as
// a finished file, hence filesAtPause is 1.
int BusyDownload(THREAD_PARAM*) {
    SetDownloadState(DOWNLOAD_STATE_RUNNING);
    // A stop (a failed case's tear-down) ends it too.
    while (GetDownloadState() != DOWNLOAD_STATE_PAUSE_REQUEST && GetDownloadState() != DOWNLOAD_STATE_STOP_REQUEST) {
        OnDownloadEventCallback(DL_EVENT_BYTES, 10, 0, nullptr);
        ++g_bytesSent;
        std::this_thread::yield();
    }
    // Its last events arrive while the pause is waiting for it.
    for (int i = 0; i < 100; ++i) OnDownloadEventCallback(DL_EVENT_BYTES, 10, 0, nullptr);
    g_bytesSent += 100;
    OnDownloadEventCallback(DL_EVENT_FILE_RESULT, TRANSFER_GOOD_PAUSE_PENDING, 0, "x");
    return 0;
}

TEST_F(TransferEventsTest, APauseWhileTheThreadReportsBytesDoesNotDeadlock) {
    plat::SetTickSourceForTesting(nullptr);   // real time: the pause waits for a real thread
    g_bytesSent = 0;
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, BusyDownload);
    ASSERT_EQ(StartDownloadThread(nullptr, "", "C:\\dl\\M"), 1);
    // Waiting for 1000 reports makes sure the worker is past setting its running state, which
    // would otherwise overwrite an early pause request.
    ASSERT_TRUE(tdtest::WaitFor([] { return g_bytesSent >= 1000; })) << "the thread reported " << g_bytesSent << " times";

    auto t0 = std::chrono::steady_clock::now();
    // The handler waits here for a worker that is still calling the callback. Holding a lock that
    // the callback needs during this wait would keep the worker from ending.
    events.OnDownloadEvent(DL_EVENT_PAUSE, 0, 0, nullptr);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::milliseconds(1900));   // the thread ended; the wait did not time out
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    EXPECT_EQ(steps.state.load(), CURRENT_STATE_DOWNLOAD_PAUSE);
    TRANSFER_COUNTERS c = Counters();
    EXPECT_EQ(c.sessionBytes, 10u * g_bytesSent);
    EXPECT_EQ(c.bytesAtPause, c.sessionBytes);   // recorded after the thread's last event
    EXPECT_EQ(c.filesAtPause, 1);
}

TEST_F(TransferEventsTest, ClearingTheLivePointerStopsEventsAtOnce) {
    plat::SetTickSourceForTesting(nullptr);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) OnDownloadEventCallback(DL_EVENT_BYTES, 1, 0, nullptr);
    });
    // The result is kept and checked at the end. A fatal assertion here would leave the function
    // with the thread still joinable, and destroying such a std::thread terminates the program.
    const bool counted = tdtest::WaitFor([this] { return Counters().sessionBytes >= 1000; });
    SetLiveTransferEvents(nullptr);
    // Read after the pointer is cleared and again 20 ms later, while the worker still fires. Equal
    // values show that no event was still being counted when SetLiveTransferEvents returned.
    uint64_t after = Counters().sessionBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Counters().sessionBytes, after);
    stop = true;
    worker.join();
    EXPECT_TRUE(counted) << "the events did not arrive";
}

}  // namespace
