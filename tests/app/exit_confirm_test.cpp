/*
 * Checks what leaving the program does, from the question to the quit flag, and in which order.
 * Hook functions write the window actions into g_events, a local update server records the
 * requests, and the headless UI gives the Yes or No that a case has queued before the call. Yes,
 * or an exit without a question, runs the whole sequence; No only sets and clears the busy state.
 * The quit flag, the hooks, the CRC cache and the download slot belong to the process, so cases
 * put them back for whatever runs next.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/window/exit_confirm.h"
#include "app/window/keep_awake.h"
#include "base/system.h"
#include "platform/files.h"
#include "platform/ui/headless/headless_ui.h"
#include "skin/ui_view.h"
#include "tests/app/server_fixture.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/crc_cache.h"
#include "transfer/transfer_control.h"

namespace {

using plat::ui::kIdNo;
using plat::ui::kIdYes;

// Only a recognisable handle: the question box must name it as its owner.
constexpr HWND kMainWindow = 42;
std::vector<std::string> g_events;   // what the main window was asked to do, in order

void RecordBusy(int ticks) { g_events.push_back("busy " + std::to_string(ticks)); }
HWND MainWindow() { return kMainWindow; }
// The suffixes turn order into text: if the quit flag or the keep-awake stop came later than this
// call, the string would be shorter and the comparison with kLeft would fail.
void RecordCloseScreens() {
    // By now the keep-awake threads and the workers have been told to stop.
    g_events.push_back(std::string("close screens") + (IsQuitRequested() ? " after quit" : "") +
                       (IsKeepAwakeStopped() ? " after keep-awake" : ""));
}
void RecordStopTimer() { g_events.push_back("stop timer"); }
void RecordDestroy() { g_events.push_back("destroy"); }

// The whole sequence of a real exit. The busy state is cleared last, after the window has been
// destroyed.
const std::vector<std::string> kLeft = {"busy 100000", "close screens after quit after keep-awake", "stop timer",
                                        "destroy", "busy 0"};
// After No the busy state is cleared again and no window hook runs.
const std::vector<std::string> kStayed = {"busy 100000", "busy 0"};

Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text.c_str(), v);
    return v;
}

class ExitTest : public AppWithServer {
protected:
    void SetUp() override {
        // The base class comes first, because the server used below is set up there.
        AppWithServer::SetUp();
        CAppData* app = GetAppData();
        // The server and the program must hold the same token for the session query to be
        // accepted.
        server->AddToken(kToken);
        app->m_accessToken = kToken;
        EXIT_WINDOW_HOOKS hooks;
        hooks.setBusyTicks = RecordBusy;
        hooks.mainWindow = MainWindow;
        hooks.closeScreens = RecordCloseScreens;
        hooks.stopUiTimer = RecordStopTimer;
        hooks.destroyMainWindow = RecordDestroy;
        SetExitWindowHooks(hooks);
        g_events.clear();
    }
    void TearDown() override {
        // The recorders are taken out before the base class tears down, so nothing done there can
        // call them.
        ClearExitWindowHooks();
        AppWithServer::TearDown();
    }
    // Back to a running program between the rows of a table.
    void Reset() {
        // Without this the quit flag left by a Yes row would make the following No row fail.
        ResetQuitFlagForTesting();
        server->ClearRequests();
        g_events.clear();
    }
    const std::string kToken = "exit-test-token";
    plat::ui::HeadlessUi ui;
};

TEST_F(ExitTest, EveryScreenTriggerAndAnswer) {
    const int kMain = UI_VIEW_MAIN, kSelect = UI_VIEW_CAR_SELECT, kInfo = UI_VIEW_CAR_INFO, kFini = UI_VIEW_FINI,
              kSplash = UI_VIEW_SPLASH;
    // Only two screens report: leaving the vehicle information screen sends 0 as cancelled,
    // leaving the final screen sends 1 as finished. The other screens ask the question but send no
    // report.
    struct Row {
        int screen;
        bool windowClose;
        int answer;
        bool withToken;
        int reportCode;   // -2: no report request
        const char* message;
    } rows[] = {
        {kMain, true, kIdYes, true, -2, nullptr},
        {kMain, false, kIdYes, true, -2, nullptr},
        {kMain, true, kIdNo, true, -2, nullptr},
        {kSelect, true, kIdYes, true, -2, nullptr},
        {kSelect, false, kIdYes, false, -2, nullptr},
        {kSelect, false, kIdNo, true, -2, nullptr},
        {kInfo, true, kIdYes, true, 0, kExitReportCancelled},
        {kInfo, false, kIdYes, true, 0, kExitReportCancelled},
        {kInfo, true, kIdNo, true, -2, nullptr},
        {kFini, true, kIdYes, true, 1, kExitReportFinished},
        {kFini, false, kIdYes, false, 1, kExitReportFinished},
        {kFini, false, kIdNo, true, -2, nullptr},
        {kSplash, false, kIdYes, true, -2, nullptr},
        {kSplash, false, kIdNo, true, -2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("screen " + std::to_string(row.screen) + (row.windowClose ? " close" : " button") +
                     (row.answer == kIdYes ? " yes" : " no") + (row.withToken ? "" : " no token"));
        Reset();
        GetAppData()->m_accessToken = row.withToken ? kToken : "";
        EXIT_REPORT report;
        // The report takes its token from the app data at this moment, so the row's token has to
        // be set first. It also succeeds for screens that will send nothing.
        ASSERT_TRUE(MakeExitReport(row.screen, row.windowClose, &report));
        EXPECT_EQ(report.token, GetAppData()->m_accessToken);
        // Boxes pile up over the rows, so the count before the call is kept and exactly one more
        // is expected.
        size_t asked = ui.AskedBoxes().size();
        ui.PushMessageBoxAnswer(row.answer);
        // The window's close needs to know whether to go on, so its variant returns the answer;
        // the button's variant returns nothing.
        if (row.windowClose) {
            EXPECT_EQ(ConfirmExitWithReportResult(report), row.answer == kIdYes);
        } else {
            ConfirmExitWithReport(report);
        }

        ASSERT_EQ(ui.AskedBoxes().size(), asked + 1);
        const auto& box = ui.AskedBoxes().back();
        EXPECT_EQ(box.text, "톨리베인을 종료하시겠습니까?");
        EXPECT_EQ(box.caption, "톨리베인");
        EXPECT_EQ(box.owner, kMainWindow);
        // Yes and No, with the question icon.
        EXPECT_EQ(box.type, (unsigned)(plat::ui::kMbYesNo | plat::ui::kMbIconQuestion));

        bool yes = row.answer == kIdYes;
        EXPECT_EQ(g_events, yes ? kLeft : kStayed);
        EXPECT_EQ(IsQuitRequested() != 0, yes);

        auto all = server->Requests();
        auto reports = server->Requests(upd::Route::kSessionStatus);
        auto queries = server->Requests(upd::Route::kSessionGet);
        // The report does not depend on a token, the session query does: Yes on the final screen
        // without a token gives one report and no query.
        EXPECT_EQ(reports.size(), row.reportCode == -2 ? 0u : 1u);
        EXPECT_EQ(queries.size(), yes && row.withToken ? 1u : 0u);
        // The sum shows that no other route was called.
        EXPECT_EQ(all.size(), reports.size() + queries.size());
        if (!reports.empty()) {
            Json::Value body = Parse(reports[0].body);
            EXPECT_EQ(body["result"].asInt(), row.reportCode);
            EXPECT_EQ(body["message"].asString(), row.message);
            EXPECT_EQ(body["uuid"].asString(), GetAppData()->m_uuid);
            EXPECT_EQ(all.front().route, upd::Route::kSessionStatus);   // the report first
        }
        if (!queries.empty()) {
            EXPECT_EQ(queries[0].Header("x-access-token"), kToken);
        }
    }

    // The drive-choice screen's window close and screens without an exit question.
    EXPECT_FALSE(MakeExitReport(kSplash, true, nullptr));
    EXPECT_FALSE(MakeExitReport(UI_VIEW_WAIT_PROGRESS, false, nullptr));
}

TEST_F(ExitTest, TheExitWithoutReportSendsNothing) {
    struct Row {
        int ask;
        int answer;
        bool asks, leaves;
    } rows[] = {
        {1, kIdYes, true, true},
        {1, kIdNo, false, false},
        {0, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("ask " + std::to_string(row.ask) + " answer " + std::to_string(row.answer));
        Reset();
        size_t asked = ui.AskedBoxes().size();
        // Queued only when a box will appear; otherwise the answer would be left over for a later
        // question.
        if (row.ask) ui.PushMessageBoxAnswer(row.answer);
        ConfirmExit(row.ask);
        EXPECT_EQ(ui.AskedBoxes().size(), asked + (row.ask ? 1 : 0));
        EXPECT_EQ(g_events, row.leaves ? kLeft : kStayed);
        EXPECT_EQ(IsQuitRequested() != 0, row.leaves);
        EXPECT_TRUE(server->Requests().empty());
    }
}

TEST_F(ExitTest, WithoutAMainWindowTheExitStillRuns) {
    // The self-update leaves before any window exists: no hook is registered yet.
    ClearExitWindowHooks();
    // With no hooks the flags are still set, while the event list stays empty and, for 0, no box
    // is shown.
    ConfirmExit(0);
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_TRUE(IsKeepAwakeStopped());
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(ui.AskedBoxes().empty());
}

TEST_F(ExitTest, AServerThatStallsDoesNotHoldTheExit) {
    upd::RouteFaults stall;
    // Waiting out both stalls would take 60 seconds, so a return within the limit below means that
    // the requests gave up by themselves.
    stall.stallMs = 30000;
    server->SetRouteFaults(upd::Route::kSessionStatus, stall);
    server->SetRouteFaults(upd::Route::kSessionGet, stall);
    EXIT_REPORT report;
    ASSERT_TRUE(MakeExitReport(UI_VIEW_FINI, true, &report));
    ui.PushMessageBoxAnswer(kIdYes);

    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(ConfirmExitWithReportResult(report));
    auto took = std::chrono::steady_clock::now() - start;

    // Two bounded requests and nothing else to wait for.
    EXPECT_LT(took, std::chrono::milliseconds(2 * kExitRequestTimeoutMs + 3000));
    // Both requests reached the server although neither was answered in time, and the failure of
    // the first did not cancel the second.
    EXPECT_EQ(server->Requests(upd::Route::kSessionStatus).size(), 1u);
    EXPECT_EQ(server->Requests(upd::Route::kSessionGet).size(), 1u);
    EXPECT_EQ(g_events, kLeft);
}

// A download thread that stores CRCs until it is told to stop, then finishes up
// with one more entry: the exit must save the cache only after that.
std::atomic<int> g_stored{0};
int FakeDownloadThread(THREAD_PARAM*) {
    SetDownloadState(DOWNLOAD_STATE_RUNNING);
    // Either signal ends the loop: a stop request for this thread or the quit flag of the whole
    // program.
    while (GetDownloadState() != DOWNLOAD_STATE_STOP_REQUEST && !IsQuitRequested()) {
        // fetch_add returns the old value, so the first entry is f1.bin with CRC 1.
        int n = g_stored.fetch_add(1) + 1;
        GetCrcCache().SetFileCrc(("\\NAVI\\f" + std::to_string(n) + ".bin").c_str(), (DWORD)n, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Leaves a wide gap after the stop: an exit that saved without waiting for the thread would
    // write the file before last.bin is stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    GetCrcCache().SetFileCrc("\\NAVI\\last.bin", 777, 1);
    return 0;
}

TEST_F(ExitTest, YesDuringADownloadStopsTheThreadBeforeTheCacheIsSaved) {
    std::string cacheHost = dir_.sub("CT01_crc.dat");
    std::string cachePath = home_ + "\\CT01_crc.dat";
    std::atomic<int> saves{0};
    // Counts saves without disturbing them: the cache is written through a .tmp file, so each
    // opening of that file is one save, and returning 0 lets the operation go on.
    plat::SetFaultHookForTesting([&](const char* op, const std::string& host) -> DWORD {
        if (std::string(op) == "open" && host == cacheHost + ".tmp") ++saves;
        return 0;
    });
    CCachedCRCChecker& cache = GetCrcCache();
    cache.SetCachePath(cachePath.c_str());
    cache.SetMapVersion("22.1");
    cache.SetFirmwareVersion("CT01.M01.1.0.0");
    // The slot and the cache are the process's: left as a fresh program has them,
    // however the case ends.
    struct Restore {
        ~Restore() {
            StopAllThreads();
            SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, nullptr);
            GetCrcCache().Reset();
            GetCrcCache().SetCachePath("");
            plat::SetFaultHookForTesting(nullptr);
        }
    } restore;
    g_stored = 0;
    SetListWorkerRoutine(WORKER_SLOT_DOWNLOAD, FakeDownloadThread);
    ASSERT_EQ(StartDownloadThread(nullptr, "", ""), 1);
    // Five entries prove that the thread is inside its loop and that the cache has something to
    // save before the question is asked.
    ASSERT_TRUE(tdtest::WaitFor([] { return g_stored.load() >= 5; }))
        << "the download thread stored " << g_stored.load() << " entries and no more";

    EXIT_REPORT report;
    ASSERT_TRUE(MakeExitReport(UI_VIEW_CAR_INFO, false, &report));
    // No: the download goes on as before.
    ui.PushMessageBoxAnswer(kIdNo);
    ConfirmExitWithReport(report);
    // Counted after the answer, so any growth from here on shows that No did not stop the thread.
    const int before = g_stored.load();
    EXPECT_TRUE(tdtest::WaitFor([before] { return g_stored.load() > before; })) << "the download stood still";
    EXPECT_TRUE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    EXPECT_EQ(saves.load(), 0);

    ui.PushMessageBoxAnswer(kIdYes);
    ConfirmExitWithReport(report);
    // Checked right after the call returns, without waiting: the exit itself must have waited for
    // the thread to end.
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_DOWNLOAD));
    EXPECT_EQ(saves.load(), 1);
    // Nothing was stored after the save, or the cache would be dirty again.
    EXPECT_FALSE(cache.IsDirty());
    std::string saved = tdtest::ReadHostFile(cacheHost);
    // The entry written 300 ms after the stop is in the file, so the save came after the thread's
    // last work.
    EXPECT_NE(saved.find("\\NAVI\\last.bin|777"), std::string::npos) << saved;
    // One report for two questions: the No before sent none.
    EXPECT_EQ(server->Requests(upd::Route::kSessionStatus).size(), 1u);
}

}  // namespace
