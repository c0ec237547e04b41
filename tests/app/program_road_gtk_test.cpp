// One update as a person runs it: the real updater in a program folder of its own, on
// a virtual X server, against the update server with a folder card, driven only
// through the display (pointer clicks and keys where the screens put their buttons).
// The card, the server's record of the run and the exit code are checked afterwards;
// each screen on the way is kept as a picture in the output folder.
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "app/dialogs/message_box.h"
#include "platform/time.h"
#include "tests/support/card_fixture.h"
#include "tests/app/program_support.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
// After the test headers: Xlib's macros would clash with them.
#include "tests/app/x_display.h"

namespace {

constexpr int kBoundMs = 90000;   // each step; a loaded machine is slow, never this slow
const char kUuid[] = "1234-2345-3456-4567";
const char kCardSoftware[] = "CT01.M01.1.0.0";
const char kNewFirmware[] = "CT01.M01.1.0.0";
const char kNewMap[] = "22.1";
const char kQuestionTitle[] = "톨리베인";

// Where the screens put what the test presses, in the main window.
struct Point {
    int x, y;
};
constexpr Point kFormatBox{722 + 10, 348 + 10};   // 1003, 110 x 21
constexpr Point kStart{385 + 230, 424 + 26};      // 1000, 460 x 52
constexpr Point kFinishClose{400 + 50, 543 + 28}; // 1002 of the final screen, 100 x 57
// Pictures that tell the screens apart: the format box of the vehicle information
// screen (the start screen's map picture there), and the third step of the bar at the
// top, lit on the final screen only.
constexpr RECT kFormatBoxArea{722, 348, 722 + 110, 348 + 21};
constexpr RECT kStepThreeArea{824, 50, 856, 80};

std::string LocalTimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

class ProgramRoadGtkTest : public ProgramProcesses {
protected:
    void SetUp() override {
        ProgramProcesses::SetUp();
        unsetenv("TOLLIVANE_UI");
        // The exit question's buttons read "예" and "아니오" whatever the locale, "예" the
        // default: Enter answers Yes. A plain C locale shows it.
        const char* lcAll = getenv("LC_ALL");
        savedLcAll = lcAll ? lcAll : "";
        hadLcAll = lcAll != nullptr;
        setenv("LC_ALL", "C", 1);
        tdtest::KeepGoingOnXErrors();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no display";

        std::string why;
        server = upd::StartSampleServer(home.sub("content"), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;

        cardtest::WriteCard(card(), kCardSoftware, "CT01.M01.0.9", "\xEF\xBB\xBF{\"map_data_version\":\"22.0\"}");
        tdtest::WriteHostFile(home.sub("volumes.txt"), "C: type=fixed root=/\n" + cardtest::Removable('E', card()));
        tdtest::MakeHostDirs(home.sub("dl"));
        std::string downloads = "C:" + home.sub("dl");
        for (char& c : downloads)
            if (c == '/') c = '\\';
        Json::Value values(Json::objectValue);
        auto sz = [](const std::string& text) {
            Json::Value v(Json::objectValue);
            v["sz"] = text;
            return v;
        };
        values["UPDATE_SERVER_URL"] = sz(server->hostPort());
        values["SSL"] = sz("0");
        values["DOWNLOAD_PATH"] = sz(downloads);
        values["UUID"] = sz(kUuid);
        Json::Value hive(Json::objectValue);
        hive["Software\\TollivaneDunmere\\Updater\\reserved"] = values;
        tdtest::WriteHostFile(home.sub("reg/HKCU.json"), Json::StyledWriter().write(hive));
    }
    void TearDown() override {
        children.endAll();
        if (server) server->Stop();
        if (display) XCloseDisplay(display);
        if (hadLcAll)
            setenv("LC_ALL", savedLcAll.c_str(), 1);
        else
            unsetenv("LC_ALL");
        ProgramProcesses::TearDown();
    }

    std::string card() const { return home.sub("card"); }
    std::string programLog() const { return tdtest::ReadHostFile(home.sub("road/__DEBUG__.txt")); }

    // The routes the server saw, in order, and the end of the program's log: what a
    // failed step is told with.
    std::string Story() const {
        std::ostringstream out;
        out << "\nrequests:";
        for (const auto& r : server->Requests()) out << ' ' << upd::RouteName(r.route);
        std::string log = programLog();
        size_t cut = log.size() > 3000 ? log.rfind('\n', log.size() - 3000) : std::string::npos;
        out << "\nprogram log (end):\n" << (cut == std::string::npos ? log : log.substr(cut + 1));
        return out.str();
    }

    // Waits while the program runs; a program that ended is noted, and ends the wait.
    bool WaitRunning(std::function<bool()> done, int ms = kBoundMs) {
        return tdtest::WaitForProcess(
                   [&] {
                       if (done()) return true;
                       if (!ended && plat::WaitProcess(pid, 0, &exitCode)) ended = true;
                       return ended;
                   },
                   ms) &&
               !ended;
    }
    bool Saw(upd::Route route, size_t count = 1) const { return server->Requests(route).size() >= count; }
    bool Logged(const std::string& part) const { return programLog().find(part) != std::string::npos; }

    // The main window's place on the screen.
    bool FindMain() {
        tdtest::TopWindow w;
        if (!tdtest::FindTopWindow(display, "TOLLIVANEDUNMERE", &w)) return false;
        mainWindow = w;
        return true;
    }
    void ClickMain(Point p) { tdtest::ClickAt(display, mainWindow.x + p.x, mainWindow.y + p.y); }
    std::vector<uint8_t> GrabMain(const RECT& r = RECT{0, 0, 900, 600}) {
        std::vector<uint8_t> rgba;
        tdtest::GrabScreen(display, mainWindow.x + r.left, mainWindow.y + r.top, r.right - r.left, r.bottom - r.top,
                           &rgba);
        return rgba;
    }
    // Until the main window's picture is unchanged over a while and `area` of it no
    // longer shows `before`: the next screen is drawn and idle.
    bool WaitSettled(const RECT& area, const std::vector<uint8_t>& before) {
        std::vector<uint8_t> last = GrabMain();
        int same = 0;
        return WaitRunning([&] {
            plat::Sleep(150);
            std::vector<uint8_t> now = GrabMain();
            same = now == last ? same + 1 : 0;
            last.swap(now);
            return same >= 2 && GrabMain(area) != before;
        });
    }
    // Until `area` of the main window shows a picture (not the one colour of a window
    // not drawn yet) that stays the same from one look to the next; *picture is then
    // what it shows.
    bool WaitDrawn(const RECT& area, std::vector<uint8_t>* picture) {
        std::vector<uint8_t> last;
        return WaitRunning([&] {
            plat::Sleep(150);
            std::vector<uint8_t> now = GrabMain(area);
            bool drawn = !now.empty() && now == last;
            if (drawn) {
                drawn = false;
                for (size_t i = 4; i + 4 <= now.size() && !drawn; i += 4)
                    drawn = !std::equal(now.begin() + i, now.begin() + i + 4, now.begin());
            }
            last.swap(now);
            if (drawn) *picture = last;
            return drawn;
        });
    }
    // What the screen shows over the rectangle of `w` (the main window by default).
    void Shoot(const std::string& name, const tdtest::TopWindow* w = nullptr) {
        const tdtest::TopWindow& r = w ? *w : mainWindow;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(tdtest::GrabScreen(display, r.x, r.y, r.width, r.height, &rgba));
        EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath(name), r.width, r.height, rgba));
    }
    // The exit question: GTK's own dialog with the program's caption.
    bool FindQuestion(tdtest::TopWindow* found) {
        for (const tdtest::TopWindow& w : tdtest::ViewableTopWindows(display))
            if (w.title == kQuestionTitle && w.cls != "TOLLIVANEMESSAGEBOX" && w.cls != "TOLLIVANEDUNMERE") {
                *found = w;
                return true;
            }
        return false;
    }

    Display* display = nullptr;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
    tdtest::TopWindow mainWindow;
    int pid = 0;
    bool ended = false;
    int exitCode = -1;
    std::string savedLcAll;
    bool hadLcAll = false;
};

}  // namespace

TEST_F(ProgramRoadGtkTest, OneUpdateWithTheCardFromStartToExit) {
    // The model list is held back until the start screen waiting for it has been
    // seen, and the files come slowly enough to see the download under way.
    upd::RouteFaults heldList;
    heldList.hold = true;
    server->SetRouteFaults(upd::Route::kModelList, heldList);
    upd::DownloadFaults slowFiles;
    slowFiles.trickleBytes = 4096;
    slowFiles.trickleDelayMs = 60;
    server->SetDownloadFaults(slowFiles);
    const std::string runStart = LocalTimeText(std::time(nullptr));

    pid = start(makeProgramFolder("road"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitRunning([&] { return FindMain() && listening(pid); })) << "no main window" << Story();

    // The start screen, waiting for the vehicle list.
    // The map picture stands where the next screen has its format box (as on the
    // drive choice before it): once it is drawn, the next screen is told from it.
    ASSERT_TRUE(WaitRunning([&] { return Saw(upd::Route::kModelList); })) << Story();
    std::vector<uint8_t> startScreenBox;
    ASSERT_TRUE(WaitDrawn(kFormatBoxArea, &startScreenBox)) << "the start screen was not drawn" << Story();
    Shoot("road_1_start_screen.png");
    server->SetRouteFaults(upd::Route::kModelList, upd::RouteFaults());   // the list goes out

    // It finds the card's vehicle in the list and opens the vehicle information
    // screen by itself, which asks for the latest versions.
    ASSERT_TRUE(WaitRunning([&] { return Saw(upd::Route::kLatest); })) << Story();
    ASSERT_TRUE(WaitSettled(kFormatBoxArea, startScreenBox)) << Story();
    Shoot("road_2_car_info_screen.png");

    // Untick "포맷(권장사항)": the box's picture changes.
    const std::vector<uint8_t> ticked = GrabMain(kFormatBoxArea);
    ClickMain(kFormatBox);
    ASSERT_TRUE(WaitSettled(kFormatBoxArea, ticked)) << "the format box stayed ticked" << Story();
    Shoot("road_3_car_info_unticked.png");
    const std::vector<uint8_t> stepThreeUnlit = GrabMain(kStepThreeArea);

    // Start: both file lists, then the files.
    ClickMain(kStart);
    ASSERT_TRUE(WaitRunning([&] { return Saw(upd::Route::kFileList, 2); })) << "start did not start" << Story();
    ASSERT_TRUE(WaitRunning([&] { return Saw(upd::Route::kDownload, 2); })) << Story();
    plat::Sleep(300);
    Shoot("road_4_download.png");

    // The copy ends with the program's own box "SD 카드 복사 완료.": its OK button.
    tdtest::TopWindow box;
    ASSERT_TRUE(WaitRunning([&] { return tdtest::FindTopWindow(display, "TOLLIVANEMESSAGEBOX", &box); })) << Story();
    EXPECT_EQ(box.title, "톨리베인") << "another box than the copy's end" << Story();
    plat::Sleep(500);
    Shoot("road_5_copy_done_box.png");
    MESSAGE_BOX_LAYOUT layout;
    LayoutMessageBox(box.width, box.height, 0x10, &layout);   // the box's flags: OK alone
    ASSERT_EQ(layout.buttonCount, 1);
    tdtest::ClickAt(display, box.x + (layout.buttons[0].left + layout.buttons[0].right) / 2,
                    box.y + (layout.buttons[0].top + layout.buttons[0].bottom) / 2);
    ASSERT_TRUE(WaitRunning([&] { return !tdtest::FindTopWindow(display, "TOLLIVANEMESSAGEBOX", &box); }))
        << "the box stayed" << Story();

    // The final screen, with the success lines.
    ASSERT_TRUE(WaitRunning([&] { return Logged("[finish] outcome"); })) << Story();
    EXPECT_TRUE(Logged("[finish] outcome 0 ")) << Story();
    ASSERT_TRUE(WaitSettled(kStepThreeArea, stepThreeUnlit)) << Story();
    Shoot("road_6_final_screen.png");

    // Close, and Yes to the exit question.
    ClickMain(kFinishClose);
    tdtest::TopWindow question;
    ASSERT_TRUE(WaitRunning([&] { return FindQuestion(&question); })) << "no exit question" << Story();
    plat::Sleep(500);
    {
        // The dialog and the window under it, as the screen shows them.
        tdtest::TopWindow both = mainWindow;
        both.x = std::min(mainWindow.x, question.x);
        both.y = std::min(mainWindow.y, question.y);
        both.width = std::max(mainWindow.x + mainWindow.width, question.x + question.width) - both.x;
        both.height = std::max(mainWindow.y + mainWindow.height, question.y + question.height) - both.y;
        Shoot("road_7_exit_question.png", &both);
    }
    // Yes by Enter on its default button, the keyboard on the dialog. Pressed again
    // only while the dialog is still there after a long while.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!ended && std::chrono::steady_clock::now() < giveUp) {
        if (FindQuestion(&question)) {
            // Keys go where the pointer is on a display without a window manager.
            XTestFakeMotionEvent(display, -1, question.x + question.width / 2, question.y + 10, CurrentTime);
            XSetInputFocus(display, question.id, RevertToPointerRoot, CurrentTime);
            ASSERT_TRUE(tdtest::PressKey(display, XK_Return));
        }
        ended = tdtest::WaitForProcess([&] { return plat::WaitProcess(pid, 0, &exitCode); }, 10000);
    }
    ASSERT_TRUE(ended) << "the program did not end" << Story();
    EXPECT_EQ(exitCode, 0) << Story();
    const std::string runEnd = LocalTimeText(std::time(nullptr));

    // The card holds the update's files and the new version, nothing else.
    std::map<std::string, std::string> expected;
    for (const char* part : {"map", "firmware"})
        for (auto& f : tdtest::HostTree(home.sub("content/updates/" + sample.updateId + "/" + part)))
            expected.insert(f);
    expected["swversion/swversion.info"] = kNewFirmware;
    expected["swversion/sdversion.info"] = kNewFirmware;
    EXPECT_EQ(tdtest::HostTree(card()), expected);
    // The download folder keeps the model's files, its lists and the CRC cache.
    for (const char* name : {"CT01_M01_version.json", "CT01_M01_FileListMap.dat", "CT01_M01_FileListFirmware.dat",
                             "CT01_M01_crc.dat", "CT01_M01/NAVI/VANTREL/DATA/KOR/roads.bin"})
        EXPECT_TRUE(tdtest::HostExists(home.sub(std::string("dl/") + name))) << name;

    // The server saw the session made with our identifier, the report of a run that
    // went well, and then the session query, both with the session's token.
    auto created = server->Requests(upd::Route::kSessionCreate);
    ASSERT_EQ(created.size(), 1u) << Story();
    EXPECT_EQ(Parse(created[0].body)["uuid"].asString(), kUuid);
    const std::vector<std::string> tokens = server->IssuedTokens();
    ASSERT_EQ(tokens.size(), 1u);
    const std::vector<upd::RecordedRequest> all = server->Requests();
    int reportAt = -1, queryAt = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].route == upd::Route::kSessionStatus) reportAt = reportAt < 0 ? int(i) : -2;
        if (all[i].route == upd::Route::kSessionGet) queryAt = int(i);
    }
    ASSERT_GE(reportAt, 0) << "one report expected" << Story();
    // Each step asked once, in the order of the road (the files one by one).
    std::vector<std::string> steps;
    for (const auto& r : all)
        if (steps.empty() || r.route != upd::Route::kDownload || steps.back() != upd::RouteName(r.route))
            steps.push_back(upd::RouteName(r.route));
    EXPECT_EQ(steps, (std::vector<std::string>{"downloader", "session-create", "models", "content", "latest", "files",
                                               "files", "download", "status", "session-get"}));
    EXPECT_EQ(server->Requests(upd::Route::kDownload).size(), sample.mapFiles.size() + sample.firmwareFiles.size());
    ASSERT_GT(queryAt, reportAt) << Story();
    EXPECT_EQ(all[reportAt].Header("x-access-token"), tokens[0]);
    EXPECT_EQ(all[queryAt].Header("x-access-token"), tokens[0]);
    Json::Value report = Parse(all[reportAt].body);
    EXPECT_EQ(report["result"].asInt(), 1);
    EXPECT_EQ(report["message"].asString(), "I'm ok");
    EXPECT_EQ(report["update_id"].asInt(), std::stoi(sample.updateId));
    EXPECT_EQ(report["old_firmware"].asString(), kCardSoftware);
    EXPECT_EQ(report["old_map"].asString(), "22.0");
    EXPECT_EQ(report["firmware"].asString(), kNewFirmware);
    EXPECT_EQ(report["map"].asString(), kNewMap);
    EXPECT_EQ(report["model"].asString(), sample.model);
    EXPECT_EQ(report["submodel"].asString(), sample.submodel);
    EXPECT_EQ(report["uuid"].asString(), kUuid);
    const std::string started = report["start"].asString(), finished = report["end"].asString();
    EXPECT_LE(runStart, started);
    EXPECT_LE(started, finished);
    EXPECT_LE(finished, runEnd);
}
