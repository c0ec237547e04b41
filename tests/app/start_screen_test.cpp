/*
 * Drives the start screen on a simulated clock against a sample update server and made-up drives,
 * and checks where it leads and what it leaves in the application data. A tick starts a background
 * job that fetches the model list; once the list is there, later ticks look for a card and either
 * leave the screen or enable the start button. Message boxes, popups and screen changes are
 * recorded instead of shown, in one record that tests with several cases must reset between them.
 * Further tests call the model-list and card readings directly, without the screen.
 */
#include <gtest/gtest.h>

#include "app/update/model_list_worker.h"
#include "app/update/svapi.h"
#include "platform/paths.h"
#include "platform/version.h"
#include "skin/xbmp.h"
#include "tests/app/screen_fixture.h"
#include "tests/support/png_shot.h"
#include "transfer/server_api.h"

namespace {

// Compares whole lines; a line that only contains the text does not count.
bool Has(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

}  // namespace

TEST_F(ScreenTest, ACardWithAKnownOrUnknownModelLeavesTheStartScreen) {
    struct Case {
        const char* sw;
        const char* way;
        // Both cards name the listed type CT01, but only M01 is a listed model. A full match goes
        // straight to "info"; M99 leaves the user to choose under "select".
        int matched;
    } cases[] = {{"CT01.M01.1.0.0", "info", 1}, {"CT01.M99.1.0.0", "select", 0}};
    startServer();
    for (const Case& c : cases) {
        // The record is shared by all screens, so what the first case left would be counted in the
        // second.
        screentest::Record() = screentest::Seen();
        std::string lines;
        card('E', c.sw, &lines);
        table.set(lines);
        ShowMainScreen();
        ASSERT_NE(GetMainScreen(), nullptr);
        // The screen removes itself once it has moved on, so a null pointer is the sign that the
        // card was handled.
        ASSERT_TRUE(tickUntil([] { return GetMainScreen() == nullptr; })) << c.sw;
        EXPECT_EQ(seen().ways, std::vector<std::string>{c.way});
        EXPECT_EQ(g_bSdCardRead, 1);
        EXPECT_EQ(g_bSdModelMatched, c.matched);
        EXPECT_TRUE(seen().boxes.empty());
        ASSERT_FALSE(seen().popupLines.empty()) << "no wait popup";
        EXPECT_EQ(seen().popupLines.front(), "잠시만 기다려 주십시오.");
        // The type is found in both cases, so this line is always logged; the line for the model
        // appears only when the model matched too.
        EXPECT_TRUE(logged("SD 카드에 있는 차량정보가 리스트에 존재함. CT01 자동 선택!"));
        EXPECT_EQ(logged("SD 카드에 있는 모델정보가 리스트에 존재함. M01 자동 선택!"), c.matched == 1);
        CAppData* app = GetAppData();
        EXPECT_STREQ(app->m_sdRoot, "E:\\");
        EXPECT_STREQ(app->m_cardMapVersion, "22.0");
        // This value is the same in the M99 case, so it does not come from the software line that
        // the case puts on the card.
        EXPECT_STREQ(app->m_cardSdVersion, "CT01.M01.1.0");
        EXPECT_STREQ(app->m_selectedCar.modelFolder, c.matched ? "CT01_M01" : "");
        // The model list came with its picture, through a session of the client's own.
        ASSERT_EQ(app->m_modelList.GetCount(), 1);
        const auto* sub = static_cast<const SUBMODEL_ITEM*>(app->m_modelList.GetModel(0)->submodels->getAt(0));
        ASSERT_NE(sub->image, nullptr);
        EXPECT_TRUE(sub->image->IsLoaded());
        EXPECT_FALSE(app->m_accessToken.empty());
        // The application data outlives the screen. Without this the M99 case would still find the
        // folder CT01_M01 where it expects an empty one.
        memset(&app->m_selectedCar, 0, sizeof app->m_selectedCar);
    }
    // The server's record is not cleared between the cases, so 2 means one session and one list
    // request for each.
    EXPECT_EQ(server->Requests(upd::Route::kSessionCreate).size(), 2u);
    EXPECT_EQ(server->Requests(upd::Route::kModelList).size(), 2u);
}

TEST_F(ScreenTest, WithoutACardTheStartButtonComesAfterFiveSecondsWithOneWarning) {
    startServer();
    // An empty table means that no drive answers at all, which is what the warning depends on.
    table.set("");
    ShowMainScreen();
    UI_MAIN* screen = GetMainScreen();
    // Waiting for the list alone is not enough: the card branch runs only after the job has gone,
    // and the time measured below has to start there.
    ASSERT_TRUE(tickUntil([] { return GetAppData()->m_modelList.GetCount() > 0 && !GetMainScreen()->HasWorker(); }));
    // The first tick of the card branch arms the deadline; nothing is enabled before it.
    ui.Advance(250);
    const uint64_t armed = ui.Now();
    // Each round checks first and then moves on by 250 ms, so the last check is at 250 ms before
    // the deadline. The tick on the deadline itself is left unchecked; after the one that follows,
    // the button must be enabled.
    while (ui.Now() < armed + kMainStartDelayMs) {
        EXPECT_FALSE(screen->IsStartEnabled());
        EXPECT_FALSE(screen->MainButtons().IsActive());
        EXPECT_TRUE(seen().boxes.empty());
        ui.Advance(250);
    }
    ui.Advance(250);
    EXPECT_TRUE(screen->IsStartEnabled());
    EXPECT_TRUE(screen->MainButtons().IsActive());
    ui.Advance(250);
    // The box is looked for one tick after the button was seen enabled.
    ASSERT_EQ(seen().boxes, std::vector<std::string>{kNoCardText});
    EXPECT_EQ(seen().captions, std::vector<std::string>{"톨리베인"});
    EXPECT_EQ(seen().flags, std::vector<UINT>{0x10u});
    // Twenty ticks are another five seconds, a whole further delay in which a repeated warning
    // would show.
    for (int i = 0; i < 20; ++i) ui.Advance(250);
    EXPECT_EQ(seen().boxes.size(), 1u);
    EXPECT_EQ(GetMainScreen(), screen);
    EXPECT_EQ(g_bSdCardRead, 0);
    // Start leads to the vehicle selection; the start screen stays under it.
    ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, 400, 420);
    ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, 400, 420);
    EXPECT_EQ(seen().ways, std::vector<std::string>{"select"});
    EXPECT_EQ(GetMainScreen(), screen);
}

TEST_F(ScreenTest, ACardWithoutTheSoftwareFileIsTheCardRootButNotRead) {
    startServer();
    std::string lines;
    // The empty software text makes a card without the software file; the drive itself still
    // answers.
    card('E', "", &lines);
    table.set(lines);
    ShowMainScreen();
    ASSERT_TRUE(tickUntil([] { return GetMainScreen()->IsStartEnabled(); }));
    // Two more seconds after the button is enabled, time enough for the no-card warning of the
    // previous test to appear if it were going to.
    for (int i = 0; i < 8; ++i) ui.Advance(250);
    EXPECT_STREQ(GetAppData()->m_sdRoot, "E:\\");
    EXPECT_EQ(GetMainScreen()->CardState().swResult, 0);
    EXPECT_TRUE(seen().boxes.empty());   // a drive answered: no warning
    EXPECT_TRUE(seen().ways.empty());
}

TEST_F(ScreenTest, ServerFailuresEndInTheFailureBox) {
    // An error status or unreadable answer ends in the box after one attempt. A proper answer
    // without a usable model is asked for again, three attempts in all, before the same box comes.
    // The last case differs from the first only in the button pressed.
    struct Case {
        const char* name;
        int status;       // model list answers this status
        bool badJson;
        bool empty;       // "models": []
        int answer;       // to the failure box
        size_t attempts;
    } cases[] = {
        {"an error status", 500, false, false, plat::ui::kIdOk, 1},
        {"not JSON", 0, true, false, plat::ui::kIdOk, 1},
        {"no usable model", 0, false, true, plat::ui::kIdOk, 3},
        {"cancelled", 500, false, false, plat::ui::kIdCancel, 1},
    };
    startServer();
    for (const Case& c : cases) {
        screentest::Record() = screentest::Seen();
        // Both the quit flag and the server's records outlast a case; cleared here, the request
        // counts below belong to this case alone.
        ResetQuitFlagForTesting();
        server->ClearFaults();
        server->ClearRequests();
        upd::RouteFaults faults;
        faults.status = c.status;
        faults.badJson = c.badJson;
        server->SetRouteFaults(upd::Route::kModelList, faults);
        server->SetEmptyModels(c.empty);
        // The answer is set before the screen is shown, because the box comes up and is answered
        // inside a later tick.
        answerBoxes(c.answer);
        ShowMainScreen();
        ASSERT_TRUE(tickUntil([] { return !screentest::Record().boxes.empty(); })) << c.name;
        EXPECT_EQ(seen().boxes, std::vector<std::string>{kServerFailureText}) << c.name;
        EXPECT_EQ(seen().captions.back(), "톨리베인") << c.name;
        EXPECT_EQ(seen().flags.back(), 0x10u) << c.name;
        EXPECT_EQ(server->Requests(upd::Route::kModelList).size(), c.attempts) << c.name;
        // Every attempt opens a session of its own, so the two counts stay equal.
        EXPECT_EQ(server->Requests(upd::Route::kSessionCreate).size(), c.attempts) << c.name;
        // The retry line appears in the wait popup only in the case that really tries again.
        EXPECT_EQ(Has(seen().popupLines, kModelRetryLine2), c.empty) << c.name;
        // OK ends the program: the exit flag is set, quitting is requested and the screen is gone.
        // Cancel keeps the screen open but without a job.
        if (c.answer == plat::ui::kIdOk) {
            EXPECT_EQ(g_bExitRequested, 1);
            EXPECT_TRUE(IsQuitRequested()) << c.name;
            EXPECT_EQ(GetMainScreen(), nullptr);
            // The program would end here; the next case starts it again.
            ResetQuitFlagForTesting();
            StartUiTimer(0);
        } else {
            // The screen idles: no second job, no second box.
            for (int i = 0; i < 12; ++i) ui.Advance(250);
            EXPECT_NE(GetMainScreen(), nullptr);
            EXPECT_FALSE(GetMainScreen()->HasWorker());
            EXPECT_EQ(seen().boxes.size(), 1u);
            EXPECT_EQ(server->Requests(upd::Route::kModelList).size(), 1u);
        }
    }
}

TEST_F(ScreenTest, ServerModelDataIsCheckedBeforeUse) {
    // Pictures: a JPEG, a 3 MiB file, and addresses that are not http(s).
    tdtest::MakeHostDirs(content.sub("images"));
    // The submodels A to D have good data and differ in their picture address. E and F have
    // descriptions that cannot serve as folder names, G has its generation as text instead of a
    // number, and H is good throughout. After this type come one with a number for a name and an
    // entry that is no object.
    const char* models = R"([{"model": "VELMOR", "name": "벨모어", "submodels": [
      {"submodel": "A", "name": "a", "year": "2022", "generation": 1, "description": "VELMOR_A",
       "image_url": "{base}/content/images/car.jpg"},
      {"submodel": "B", "name": "b", "year": "2022", "generation": 1, "description": "VELMOR_B",
       "image_url": "{base}/content/images/big.png"},
      {"submodel": "C", "name": "c", "year": "2022", "generation": 1, "description": "VELMOR_C",
       "image_url": "file:///etc/passwd"},
      {"submodel": "D", "name": "d", "year": "2022", "generation": 1, "description": "VELMOR_D",
       "image_url": "ftp://127.0.0.1/car.png"},
      {"submodel": "E", "name": "e", "year": "2022", "generation": 1, "description": "..",
       "image_url": "{base}/content/images/ct01_m01.png"},
      {"submodel": "F", "name": "f", "year": "2022", "generation": 1, "description": "a\\b",
       "image_url": "{base}/content/images/ct01_m01.png"},
      {"submodel": "G", "name": "g", "year": "2022", "generation": "1", "description": "VELMOR_G",
       "image_url": "{base}/content/images/ct01_m01.png"},
      {"submodel": "H", "name": "h", "year": "2022", "generation": 2, "description": "VELMOR_H",
       "image_url": "{base}/content/images/ct01_m01.png"}
    ]}, {"model": "BAD", "name": 5, "submodels": []}, "text"])";
    startServer(models);
    // Only the first bytes are those of a JPEG; the rest is filler, so the file is turned down for
    // its kind and not for a damaged picture.
    tdtest::WriteHostFile(content.sub("images/car.jpg"), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(500, 'j'));
    // A real PNG of noise, which does not compress: over 3 MiB.
    std::vector<uint8_t> noise(1000 * 800 * 4);
    // A fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);
    }
    ASSERT_TRUE(tdtest::WriteRgbaPng(content.sub("images/big.png"), 1000, 800, noise));
    // The raw pixels are 3,200,000 bytes and 3 MiB is 3,145,728, so the margin is small. If the
    // file came out smaller, B would no longer test the size limit.
    ASSERT_GT(tdtest::ReadHostFile(content.sub("images/big.png")).size(), 3u * 1024 * 1024);
    RegisterModelPictures();

    // An empty token gets an answer without "models", which the filling reports as -1.
    ASSERT_EQ(FillModelList(NAVI_SVAPI_MODEL_LIST(""), nullptr), -1);   // no session: refused, no "models"
    Json::Value session;
    ParseSvapiAnswer(NAVI_SVAPI_SESSION_CREATE("uuid"), &session);
    const std::string list = NAVI_SVAPI_MODEL_LIST(session["x-access-token"].asString());
    // Of the three entries in the array only VELMOR is usable.
    ASSERT_EQ(FillModelList(list, nullptr), 1);
    MODEL_ITEM* type = GetAppData()->m_modelList.GetModel(0);
    // Each kept submodel adds its code and a plus or minus for its picture. A missing letter means
    // the submodel was dropped; a minus means it was kept without a picture.
    std::string codes;
    for (int i = 0; i < type->submodels->getCount(); ++i) {
        const auto* sub = static_cast<const SUBMODEL_ITEM*>(type->submodels->getAt(i));
        codes += sub->code;
        codes += sub->image ? "+" : "-";
    }
    // Unsafe folder names and a wrong type are skipped; only H has a picture.
    EXPECT_EQ(codes, "A-B-C-D-H+");
    // Only http(s) addresses were fetched.
    std::vector<std::string> fetched;
    for (const auto& r : server->Requests(upd::Route::kContent)) fetched.push_back(r.path);
    // A and B were fetched and then rejected by content and size. E, F, G and H share the last
    // address, yet it was asked for once, so the three skipped submodels never got as far as a
    // request.
    EXPECT_EQ(fetched, (std::vector<std::string>{"/content/images/car.jpg", "/content/images/big.png",
                                                 "/content/images/ct01_m01.png"}));
    EXPECT_TRUE(logged("VELMOR/E skipped"));
    EXPECT_TRUE(logged("VELMOR/F skipped"));
    // An answer without "models", and a "models" of the wrong type.
    EXPECT_EQ(FillModelList("{\"other\": 1}", nullptr), -1);
    EXPECT_EQ(FillModelList("{\"models\": {}}", nullptr), 0);
    // The list held VELMOR before these two calls; a bad answer leaves it empty and does not keep
    // the old entries.
    EXPECT_EQ(GetAppData()->m_modelList.GetCount(), 0);
}

TEST_F(ScreenTest, ShowingTheStartScreenAgainStopsItsJobFirst) {
    startServer();
    upd::RouteFaults slow;
    // The delay of 1.5 seconds keeps the first job waiting for its answer while the screen is
    // shown a second time.
    slow.stallMs = 1500;
    server->SetRouteFaults(upd::Route::kModelList, slow);
    table.set("");
    ShowMainScreen();
    ui.Advance(250);
    UI_MAIN* screen = GetMainScreen();
    // Without a running job here, the second showing would have nothing to stop and the test would
    // prove nothing.
    ASSERT_TRUE(screen->HasWorker());
    // Shown again while the job waits for the server: the same screen, the job gone
    // before the list is emptied, and a new one on the next tick.
    ShowMainScreen();
    EXPECT_EQ(GetMainScreen(), screen);
    EXPECT_FALSE(screen->HasWorker());
    EXPECT_EQ(GetAppData()->m_modelList.GetCount(), 0);
    // Cleared before the next tick, so that the new job gets its list without the delay.
    server->ClearFaults();
    ASSERT_TRUE(tickUntil([] { return GetAppData()->m_modelList.GetCount() > 0 && !GetMainScreen()->HasWorker(); }));
}

TEST(StartScreenVersion, ReadsTheVersionBlockValue) {
    // The value begins with a number and goes on with text; reading it gives 1207, the digits
    // before the space. A name that is not in the block and a null path both give 0.
    plat::SetVersionBlockForTesting({{plat::GetUserDefaultLangID(), 1200, "PrivateBuild", "1207 build"}});
    std::string program;
    ASSERT_TRUE(plat::GetModuleFileName(&program));
    EXPECT_EQ(ReadFileVersionValue("PrivateBuild", program.c_str()), 1207);
    EXPECT_EQ(ReadFileVersionValue("Missing", program.c_str()), 0);
    EXPECT_EQ(ReadFileVersionValue("PrivateBuild", nullptr), 0);
    // The replacement block holds for the whole process, so later tests would read it if it
    // stayed.
    plat::ResetVersionBlockForTesting();
}

// ---- the older readings ----

TEST_F(ScreenTest, TheDirectModelListAsksOnceWithoutASessionAndWithoutPictures) {
    // Without a server host there is nobody to ask, and the call fails at once.
    GetAppData()->m_serverHost.clear();
    EXPECT_EQ(FetchModelListDirect(), -1);
    startServer();
    EXPECT_EQ(FetchModelListDirect(), -1);   // this server wants a session's token
    EXPECT_EQ(GetAppData()->m_modelList.GetCount(), 0);
    // The first server is let go before the second starts over the same content. The new one does
    // not check tokens, so a request without a session can succeed.
    server.reset();
    upd::ServerOptions options;
    options.checkToken = false;
    std::string why;
    server = upd::StartSampleServer(content.path(), &sample, options, &why);
    ASSERT_NE(server, nullptr) << why;
    // The new server has its own address, and the application data still names the old one.
    GetAppData()->m_serverHost = server->hostPort();
    EXPECT_EQ(FetchModelListDirect(), 1);
    ASSERT_EQ(GetAppData()->m_modelList.GetCount(), 1);
    const MODEL_ITEM* type = GetAppData()->m_modelList.GetModel(0);
    EXPECT_STREQ(type->code, "CT01");
    ASSERT_GT(type->submodels->getCount(), 0);
    EXPECT_EQ(static_cast<const SUBMODEL_ITEM*>(type->submodels->getAt(0))->image, nullptr);
    // These counts start with the second server, so the refused request to the first is not among
    // them.
    EXPECT_EQ(server->Requests(upd::Route::kModelList).size(), 1u);
    EXPECT_TRUE(server->Requests(upd::Route::kSessionCreate).empty());
    EXPECT_TRUE(server->Requests(upd::Route::kContent).empty());
}

TEST_F(ScreenTest, TheOneFileReadingTakesTheLastLineAndTheThirdPartAsTheModel) {
    startServer();
    Json::Value session;
    ParseSvapiAnswer(NAVI_SVAPI_SESSION_CREATE("uuid"), &session);
    // The card's codes are matched against the model list, so the list has to be filled before any
    // line is read.
    ASSERT_EQ(FillModelList(NAVI_SVAPI_MODEL_LIST(session["x-access-token"].asString()), nullptr, false), 1);
    CAppData* app = GetAppData();
    struct Case {
        const char* text;   // nullptr: no file
        int read;
        const char* line;
        const char* type;
        const char* model;
        int matched;
    } cases[] = {
        {"XX.A.B\r\nCT01.spare.M01.rest.more\r\n", 1, "CT01.spare.M01.rest.more", "CT01", "M01", 1},
        {"CT01.M01.1.0", 1, "CT01.M01.1.0", "CT01", "1", 0},
        {"CT01.M01", 1, "CT01.M01", "CT01", "", 0},
        {nullptr, 0, "", "", "", 0},
    };
    const std::string file = cards.sub("sw.info");
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(file, &win));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(no file)");
        // The reading writes into the application data. Cleared first, the case without a file
        // shows that it leaves the fields empty, not that it kept the previous case's values.
        app->m_cardSwLine[0] = app->m_cardTypeCode[0] = app->m_cardModelCode[0] = 0;
        memset(&app->m_selectedCar, 0, sizeof app->m_selectedCar);
        // Removing the file is what makes the last case; the others write it anew.
        std::remove(file.c_str());
        if (c.text) tdtest::WriteHostFile(file, c.text);
        CARD_READ_STATE state;
        EXPECT_EQ(ReadSdVersion(win.c_str(), &state), c.read);
        EXPECT_STREQ(app->m_cardSwLine, c.line);
        EXPECT_STREQ(app->m_cardTypeCode, c.type);
        EXPECT_STREQ(app->m_cardModelCode, c.model);
        EXPECT_EQ(state.modelMatched, c.matched);
        EXPECT_STREQ(app->m_selectedCar.modelFolder, c.matched ? "CT01_M01" : "");
    }
}

TEST_F(ScreenTest, TheStartScreenKeepsARowPerDriveAndChoosesTheCardsRow) {
    startServer();
    std::string lines;
    // E answers as a drive but has no software file; F has one. The chosen row must therefore be
    // the second, not simply the first drive found.
    card('E', "", &lines);
    card('F', "CT01.M01.1.0.0", &lines);
    table.set(lines);
    ShowMainScreen();
    UI_MAIN* screen = GetMainScreen();
    ASSERT_NE(screen, nullptr);
    // Showing the screen detects nothing by itself: the table is empty and the choice is -1 until
    // the ticks run.
    EXPECT_EQ(screen->DriveRows().GetRowCount(), 0);
    EXPECT_EQ(screen->ChosenDriveRow(), -1);
    ui.Advance(250);   // the model-list job starts
    ui.Advance(250);   // the first detection, while the job runs or just ended
    ASSERT_EQ(GetMainScreen(), screen);
    ASSERT_EQ(screen->DriveRows().GetRowCount(), 2);
    EXPECT_STREQ(screen->DriveRows().GetRow(0)->text[0], "E:\\ [NAVICARD] - 1.00 GB / 2.00 GB");
    EXPECT_EQ(screen->ChosenDriveRow(), 1);   // F: holds the software version file
    // The card root follows the chosen row, although E comes first in the table.
    EXPECT_STREQ(GetAppData()->m_sdRoot, "F:\\");
}
