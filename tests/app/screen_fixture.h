#pragma once
// The main window on the headless window system with the update server, a volume
// table of folder cards, a tick count that follows the stepped clock, the boxes and
// log lines the screens produce, and the ways on out of the start screen recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/dialogs/wait_popup.h"
#include "app/screens/drive_choice_screen.h"
#include "app/screens/start_screen.h"
#include "app/state/card_detect.h"
#include "app/state/registry_settings.h"
#include "app/window/navigator.h"
#include "app/window/main_window.h"
#include "base/app_log.h"
#include "platform/time.h"
#include "tests/support/card_fixture.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/wait.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"

namespace screentest {

// What the screens did, for the test to look at.
struct Seen {
    std::vector<std::string> boxes;   // box texts in order
    std::vector<std::string> captions;   // and their captions
    std::vector<UINT> flags;             // and flags
    std::vector<std::string> logs;    // log lines
    std::vector<std::string> ways;    // "info", "select"
    std::vector<std::string> popupLines;   // second lines the wait popup showed
};
inline Seen& Record() {
    static Seen seen;
    return seen;
}
inline plat::ui::HeadlessUi*& Clock() {
    static plat::ui::HeadlessUi* ui = nullptr;
    return ui;
}

}  // namespace screentest

class ScreenTest : public ShellTest {
protected:
    void SetUp() override {
        screentest::Record() = screentest::Seen();
        ResetAppDataForTesting();
        ResetMainScreenForTesting();
        ShellTest::SetUp();
        screentest::Clock() = &ui;
        plat::SetTickSourceForTesting([] { return screentest::Clock()->Now() + 1000000; });
        SetDebugOutputForTesting([](const char* line) { screentest::Record().logs.push_back(line); });
        SetMessageBoxObserverForTesting([](const char* text, const char* caption, UINT flags) {
            screentest::Record().boxes.push_back(text);
            screentest::Record().captions.push_back(caption ? caption : "");
            screentest::Record().flags.push_back(flags);
        });
        // The start screen's ways on are recorded; the drive choice and the start screen
        // are the real ones.
        SCREEN_DOORS doors;
        doors.repaint = RedrawAll;
        doors.showDriveChoice = ShowDriveSelectScreen;
        doors.showStart = ShowMainScreen;
        doors.showCarInfo = [] { screentest::Record().ways.push_back("info"); };
        doors.showCarSelect = [](int) { screentest::Record().ways.push_back("select"); };
        SetScreenDoors(doors);
        answerBoxes(plat::ui::kIdOk);
    }
    void TearDown() override {
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        SetMessageBoxObserverForTesting(nullptr);
        SetDebugOutputForTesting(nullptr);
        plat::SetTickSourceForTesting(nullptr);
        ShellTest::TearDown();
        if (server) server->Stop();
        ResetAppDataForTesting();
    }
    // The sample content, with the models of `models` (a JSON array) when given.
    void startServer(const std::string& models = "") {
        ASSERT_TRUE(upd::WriteSampleContent(content.path(), &sample));
        if (!models.empty()) {
            std::string manifest = tdtest::ReadHostFile(content.sub("manifest.json"));
            size_t from = manifest.find("\"models\""), to = manifest.find("\"latest\"");
            manifest = manifest.substr(0, from) + "\"models\": " + models + ",\n  " + manifest.substr(to);
            tdtest::WriteHostFile(content.sub("manifest.json"), manifest);
        }
        upd::ServerOptions options;
        options.contentDir = content.path();
        server = std::make_unique<upd::UpdateServer>(options);
        ASSERT_EQ(server->Start(), 1) << server->error();
        GetAppData()->m_serverHost = server->hostPort();
        SetSslEnabled(false);
    }
    // Answers every skinned box with OK (the first button) or Esc (Cancel).
    void answerBoxes(int answer) {
        ui.SetModalScript([this, answer](HWND box) {
            if (answer == plat::ui::kIdCancel) return ui.InjectKey(box, plat::ui::kKeyEscape, true);
            RECT r;
            ui.GetWindowRect(box, &r);
            MESSAGE_BOX_LAYOUT l;
            LayoutMessageBox(r.right - r.left, r.bottom - r.top, 0, &l);
            const int x = (l.buttons[0].left + l.buttons[0].right) / 2, y = (l.buttons[0].top + l.buttons[0].bottom) / 2;
            ui.InjectButton(box, plat::ui::kButtonLeft, true, x, y);
            ui.InjectButton(box, plat::ui::kButtonLeft, false, x, y);
        });
    }
    // UI ticks (the worker runs in real time meanwhile) until done(); the bound is real
    // time, as the worker's pace is the machine's.
    template <class F>
    bool tickUntil(F done) {
        return tdtest::WaitForPumping(done, tdtest::kEventWaitMs, [this] {
            ui.Advance(250);
            if (DLG_WAIT_PROGRESS* popup = GetWaitProgress()) {
                auto& lines = screentest::Record().popupLines;
                if (lines.empty() || lines.back() != popup->Line2()) lines.push_back(popup->Line2());
            }
            plat::Sleep(20);
        });
    }
    bool logged(const std::string& part) const {
        for (const auto& line : screentest::Record().logs)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // A removable folder card at `letter`; an empty software line writes no card files.
    std::string card(char letter, const std::string& sw, std::string* lines) {
        std::string root = cards.sub(std::string(1, letter));
        tdtest::MakeHostDirs(root);
        if (!sw.empty()) cardtest::WriteCard(root, sw, "CT01.M01.1.0", "\xEF\xBB\xBF{\"map_data_version\":\"22.0\"}");
        *lines += cardtest::Removable(letter, root);
        return root;
    }
    const screentest::Seen& seen() const { return screentest::Record(); }

    tdtest::TempDir content;
    tdtest::TempDir cards;
    tdtest::VolumeTable table;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
};
