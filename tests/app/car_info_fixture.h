#pragma once
// The vehicle information screen on the headless window system: the program's skin,
// the update server with the sample update, a folder card in a volume table, the
// chosen vehicle of the sample, scripted boxes and folder choices, and the final
// screen's way in recorded.
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/dialogs/wait_popup.h"
#include "app/screens/car_info.h"
#include "app/screens/car_select.h"
#include "app/screens/drive_choice_screen.h"
#include "app/screens/start_screen.h"
#include "app/shell/app_transfer_ui.h"
#include "app/shell/screen_doors.h"
#include "app/state/app_data.h"
#include "app/state/copy_done.h"
#include "app/state/drive_scan.h"
#include "app/state/registry_settings.h"
#include "app/widgets/app_skin.h"
#include "app/window/keep_awake.h"
#include "app/window/navigator.h"
#include "app/window/main_window.h"
#include "base/app_log.h"
#include "base/system.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "platform/ui/folder_picker.h"
#include "platform/ui/headless/headless_folder_picker.h"
#include "skin/font_engine.h"
#include "tests/support/card_fixture.h"
#include "tests/support/png_shot.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/skin_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/card_threads.h"
#include "transfer/download_thread.h"
#include "transfer/transfer_control.h"

namespace carinfotest {

struct Box {
    std::string text, caption;
    UINT flags;
};
// What the screen did, for the test to look at.
struct Seen {
    std::vector<Box> boxes;
    std::deque<int> answers;   // scripted answers, in order; then OK / Yes
    std::vector<std::string> logs;
    int finishShown = 0;
    std::function<void(const Box&)> onBox;   // runs before the answer is given
};
inline Seen& Record() {
    static Seen seen;
    return seen;
}
inline std::mutex& RecordLock() {
    static std::mutex m;
    return m;
}
inline int Answer(const char* text, const char* caption, UINT flags) {
    Box box{text ? text : "", caption ? caption : "", flags};
    std::function<void(const Box&)> hook;
    int answer;
    {
        std::lock_guard<std::mutex> lock(RecordLock());
        Seen& s = Record();
        s.boxes.push_back(box);
        hook = s.onBox;
        answer = (flags & 0x4) ? 6 : 1;
        if (!s.answers.empty()) {
            answer = s.answers.front();
            s.answers.pop_front();
        }
    }
    if (hook) hook(box);
    return answer;
}

}  // namespace carinfotest

class CarInfoTest : public ShellTest {
protected:
    void SetUp() override {
        carinfotest::Record() = carinfotest::Seen();
        ResetAppDataForTesting();
        ShellTest::SetUp();
        LoadProgramSkin();
        if (HasFatalFailure()) return;
        plat::SetTickSourceForTesting([] { return Clock()->Now() + 1000000; });
        Clock() = &ui;
        SetDebugOutputForTesting([](const char* line) {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().logs.push_back(line);
        });
        SetMessageBoxAnswererForTesting(carinfotest::Answer);
        plat::ui::SetFolderPicker(&picker);
        // The final screen is counted; back and re-detect lead to the real screens.
        SCREEN_DOORS doors;
        doors.repaint = RedrawAll;
        doors.showDriveChoice = ShowDriveSelectScreen;
        doors.showStart = ShowMainScreen;
        doors.showCarSelect = [](int restore) { ShowCarSelectScreen(nullptr, restore); };
        doors.showFinish = [] { ++carinfotest::Record().finishShown; };
        SetScreenDoors(doors);

        ASSERT_TRUE(upd::WriteSampleContent(content.path(), &sample));
        upd::ServerOptions options;
        options.contentDir = content.path();
        server = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server->Start(), 1) << server->error();
        server->AddToken("test-token");

        CAppData* app = GetAppData();
        app->m_serverHost = server->hostPort();
        SetSslEnabled(false);
        app->m_accessToken = "test-token";
        app->m_programVersion = 1000;
        tdtest::MakeHostDirs(downloads.path());
        std::string root;
        ASSERT_TRUE(plat::ToWindowsPath(downloads.path(), &root));
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", root.c_str());
        SELECTED_CAR& car = app->m_selectedCar;
        snprintf(car.carTypeCode, sizeof car.carTypeCode, "%s", sample.model.c_str());
        snprintf(car.carTypeName, sizeof car.carTypeName, "%s", "차종 하나");
        snprintf(car.modelCode, sizeof car.modelCode, "%s", sample.submodel.c_str());
        snprintf(car.modelName, sizeof car.modelName, "%s", "모델 하나");
        snprintf(car.modelFolder, sizeof car.modelFolder, "%s", "CT01_M01");

        RegisterDownloadThread();
        RegisterCardThreads();
        SetCopyEndPauseForTesting(0);
        BindTransferUi();
    }
    void TearDown() override {
        HideCarInfoScreen();
        StopAllThreads();
        UnbindTransferUi();
        SetScreenDoors(SCREEN_DOORS());
        plat::ui::SetFolderPicker(nullptr);
        SetMessageBoxAnswererForTesting(nullptr);
        plat::SetFaultHookForTesting(nullptr);
        SetDebugOutputForTesting(nullptr);
        plat::SetTickSourceForTesting(nullptr);
        CloseWaitProgress();
        FreeSkin();
        ShellTest::TearDown();
        if (server) server->Stop();
        ResetAppDataForTesting();
        ResetQuitFlagForTesting();
    }
    static plat::ui::HeadlessUi*& Clock() {
        static plat::ui::HeadlessUi* clock = nullptr;
        return clock;
    }

    // The card E: with the sample vehicle's version files; `keys` replaces the
    // volume-table words after the root letter's type.
    void InsertCard(const std::string& keys = "fs=FAT32 free=1073741824 total=2147483648",
                    const std::string& sdVersion = "CT01.M01.0.9") {
        cardtest::WriteCard(card.path(), "CT01.M01.1.0.0", sdVersion, "\xEF\xBB\xBF{\"map_data_version\":\"22.0\"}");
        table.set("E: type=removable label=NAVICARD serial=1234ABCD " + keys + " root=" + card.path() + "\n");
        CAppData* app = GetAppData();
        snprintf(app->m_sdRoot, sizeof app->m_sdRoot, "%s", "E:\\");
        snprintf(app->m_cardSwLine, sizeof app->m_cardSwLine, "%s", "CT01.M01.1.0.0");
        snprintf(app->m_cardSdVersion, sizeof app->m_cardSdVersion, "%s", sdVersion.c_str());
        snprintf(app->m_cardMapVersion, sizeof app->m_cardMapVersion, "%s", "22.0");
        snprintf(app->m_cardMapVersionLong, sizeof app->m_cardMapVersionLong, "%s", "22.0");
    }
    DLG_CAR_INFO* Open() {
        ShowCarInfoScreen(nullptr);
        DLG_CAR_INFO* s = GetCarInfoScreen();
        EXPECT_NE(s, nullptr);
        Tick();
        return s;
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) ui.Advance(250);
    }
    // UI ticks, the workers running in real time meanwhile, until done(): no more than
    // `maxTicks` ticks, and never past the real-time bound, as the workers' pace is the
    // machine's.
    template <class F>
    bool TickUntil(F done, int maxTicks = INT_MAX) {
        int ticks = 0;
        return tdtest::WaitForPumping([&] { return done() || ticks >= maxTicks; }, tdtest::kEventWaitMs,
                                      [&] {
                                          ui.Advance(250);
                                          ++ticks;
                                          plat::Sleep(2);
                                      }) &&
               done();
    }
    // A download of 5 MB in 4 files, as far as its first file (1 MB) done and the
    // second (3 MB, named `second`) one third in: 40% of the update.
    static void FeedADownloadUnderWay(DLG_CAR_INFO* s, const char* second) {
        CTransferEvents& e = s->Events();
        e.SetListTotals(5000000, 4, 4);
        e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 1000000, 0, nullptr);
        e.OnDownloadEvent(DL_EVENT_BYTES, 1000000, 0, nullptr);
        e.OnDownloadEvent(DL_EVENT_FILE_RESULT, 0, 0, "\\DATA\\poi.bin");
        e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 3000000, 0, nullptr);
        e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 1000000, 0, second);
        e.OnDownloadEvent(DL_EVENT_BYTES, 1000000, 0, nullptr);
    }
    bool Finished() { return carinfotest::Record().finishShown > 0 && !GetCarInfoScreen(); }
    void Click(int x, int y) {
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, x, y);
    }
    void ClickStart() { Click(385 + 230, 424 + 26); }
    void ClickFormatBox() { Click(722 + 10, 348 + 10); }
    // The window made again with the program's ways: the drive choice first (two
    // drives or more), then the start screen and the vehicle information.
    void StartWithScreens() {
        SCREEN_DOORS doors = GetScreenDoors();
        doors.countRemovableDrives = FillDriveList;
        doors.showCarInfo = [] { ShowCarInfoScreen(nullptr); };
        RecreateWindowWithDoors(doors);
    }
    // The drive-choice panel's "확 인", its "선택" and a row of its list.
    void ClickOk() { Click(388 + 50, 330 + 15); }
    void ClickChoose() { Click(555 + 24, 160 + 12); }
    void ClickRow(int i) { Click(300, 185 + 25 * i + 12); }
    // The start screen read the card and went on to the vehicle information.
    bool ReachCarInfo() { return TickUntil([] { return GetCarInfoScreen() != nullptr && !GetMainScreen(); }); }
    // Start pressed with the format box as given, then ticks until the final screen.
    bool Run(bool format) {
        if (!format) ClickFormatBox();
        ClickStart();
        return TickUntil([&] { return Finished(); });
    }
    void Answers(const std::vector<int>& answers) {
        std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
        carinfotest::Record().answers.assign(answers.begin(), answers.end());
    }
    std::vector<std::string> BoxTexts() {
        std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
        std::vector<std::string> out;
        for (const auto& b : carinfotest::Record().boxes) out.push_back(b.text);
        return out;
    }
    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
        for (const auto& line : carinfotest::Record().logs)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // The sample update's files by their path on the card.
    std::map<std::string, std::string> ServerFiles() const {
        std::map<std::string, std::string> out;
        for (const char* part : {"map", "firmware"})
            for (auto& f : tdtest::HostTree(content.sub("updates/" + sample.updateId + "/" + part))) out.insert(f);
        return out;
    }
    std::string ModelHost() const { return downloads.sub("CT01_M01"); }

    tdtest::TempDir content;
    tdtest::TempDir downloads;
    tdtest::TempDir card;
    tdtest::VolumeTable table;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
    plat::ui::HeadlessFolderPicker picker;
};
