// The final screen on the headless window system with the program's skin: its
// layouts as drawn, the start-over, the web page and the report the update server
// receives when the user leaves.
#include "app/screens/finish_screen.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/screens/drive_choice_screen.h"
#include "app/state/copy_done.h"
#include "app/widgets/app_skin.h"
#include "app/window/exit_confirm.h"
#include "base/debug_log.h"
#include "platform/process.h"
#include "tests/app/screen_fixture.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/golden_shot.h"
#include "tests/support/png_shot.h"

namespace {

constexpr uint32_t kLineInk = 0x00105D;    // 0xFF5D1000 on the screen
constexpr uint32_t kValueInk = 0x2D96CD;   // 0xFFCD962D

std::vector<std::string> g_opened;
bool RecordUrl(const std::string& url) {
    g_opened.push_back(url);
    return true;
}

// How the run ended, as the vehicle information screen leaves it.
struct RunEnd {
    bool cardRoot;    // a card root when the final screen opens
    bool cardStep;    // the run went on to a card step
    bool copyDone;    // the copy reached the card in full
    bool incomplete = false;   // files of the download left missing
};
constexpr RunEnd kSuccess{true, true, true};
constexpr RunEnd kFailure{true, true, false};
constexpr RunEnd kFailureCardGone{false, true, false};
constexpr RunEnd kDownloadOnly{false, false, false};
constexpr RunEnd kIncomplete{true, false, false, true};
constexpr RunEnd kIncompleteWithoutACard{false, false, false, true};

class FinishScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        LoadProgramSkin();
        if (HasFatalFailure()) return;
        CAppData* app = GetAppData();
        strcpy(app->m_selectedCar.carTypeName, "퀸다르");
        strcpy(app->m_selectedCar.modelName, "퀸다르 Q1");
        strcpy(app->m_latest.app, "1.1");
        strcpy(app->m_latest.map, "2024.01");
        app->m_programVersion = 7;
        g_opened.clear();
        plat::SetUrlOpenerForTesting(RecordUrl);
    }
    void TearDown() override {
        DestroyFinishScreen();
        plat::SetUrlOpenerForTesting(nullptr);
        SetCopyDoneFlag(false);
        SetCardStepFlag(false);
        SetDownloadIncompleteFlag(false);
        FreeSkin();
        ScreenTest::TearDown();
    }
    // The drives of the volume table, then the final screen after `run`.
    UI_FINI* open(const RunEnd& run, int drives = 1) {
        DestroyFinishScreen();
        std::string lines;
        for (int i = 0; i < drives; ++i) card(static_cast<char>('E' + i), "", &lines);
        table.set(lines);
        strcpy(GetAppData()->m_sdRoot, run.cardRoot ? "E:\\" : "");
        SetCardStepFlag(run.cardStep);
        SetCopyDoneFlag(run.copyDone);
        SetDownloadIncompleteFlag(run.incomplete);
        ShowFinishScreen();
        RedrawAll();
        ui.Pump();
        return GetFinishScreen();
    }
    void click(int x, int y) {
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, x, y);
    }
    void clickClose() { click(450, 570); }
    void clickWebPage() { click(232, 435); }
    void clickRestart() { click(821, 18); }
    // Pixels of this colour, or nearly (the text is smoothed), in the rectangle.
    int ink(const RECT& r, uint32_t color) {
        auto near = [color](uint32_t p) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = int((p >> shift) & 0xFF) - int((color >> shift) & 0xFF);
                if (d > 40 || d < -40) return false;
            }
            return true;
        };
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += near(Pixel(x, y));
        return n;
    }
    // Pixels of the right half of the body that differ from the skin member's picture.
    int differsFromPicture(int member) {
        XBMP* picture = GetSkinImage(member);
        int n = 0;
        for (int y = 330; y < 470; y += 2)
            for (int x = 560; x < 740; x += 2) {
                uint8_t rgb[3];
                if (!picture->GetPixel(x, y - 162, rgb)) return -1;
                n += Pixel(x, y) != ((uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]);
            }
        return n;
    }
};

Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text.c_str(), v);
    return v;
}

}  // namespace

TEST_F(FinishScreenTest, TheOutcomesAsDrawn) {
    struct Case {
        const char* name;
        RunEnd run;
        int outcome;
        int picture;   // skin member at (0, 162)
        std::vector<std::string> lines;
        int firstTop;
    } cases[] = {
        {"success", kSuccess, kFinishSuccess, 19,
         {"업데이트가 완료되었습니다.", "SD카드를 차량의 내비게이션에 삽입하여", "시스템 업데이트를 진행해 주십시오."}, 322},
        {"failure", kFailure, kFinishFailure, 19,
         {"업데이트에 실패하였습니다.", "SD카드 디스크 확인 후 다시 진행해 주십시오."}, 322},
        // A copy that ran and failed is a failure also when its card is gone by now.
        {"failure_card_gone", kFailureCardGone, kFinishFailure, 19,
         {"업데이트에 실패하였습니다.", "SD카드 디스크 확인 후 다시 진행해 주십시오."}, 322},
        {"download_only", kDownloadOnly, kFinishDownloadOnly, 20,
         {"다운로드가 완료되었습니다.", "SD카드가 인식되지 않아 PC에 다운로드만 진행되었습니다.",
          "SD카드에 복사를 원하시면 PC에 SD카드를 인식 후", "업데이트를 진행하여 주시기 바랍니다."},
         312},
        // Files left missing: the card was not touched, with it or without.
        {"download_incomplete", kIncomplete, kFinishDownloadIncomplete, 19,
         {"다운로드가 완료되지 않았습니다.", "받지 못한 파일이 있어 SD카드에는 복사하지 않았습니다.",
          "다시 업데이트를 진행하여 주시기 바랍니다."},
         322},
        {"download_incomplete_no_card", kIncompleteWithoutACard, kFinishDownloadIncomplete, 20,
         {"다운로드가 완료되지 않았습니다.", "받지 못한 파일이 있어 SD카드에는 복사하지 않았습니다.",
          "다시 업데이트를 진행하여 주시기 바랍니다."},
         322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI_FINI* fini = open(c.run, c.run.cardRoot ? 1 : 0);
        ASSERT_NE(fini, nullptr);
        EXPECT_EQ(UI_GetActive(), fini);
        EXPECT_EQ(fini->GetOutcome(), c.outcome);
        EXPECT_EQ(fini->GetCardFlag(), c.picture == 19 ? 1 : 0);
        EXPECT_EQ(GetFinishOutcome(), c.outcome);

        FINISH_LINE lines[kFinishMaxLines];
        const int n = GetFinishLines(c.outcome, lines);
        ASSERT_EQ(n, static_cast<int>(c.lines.size()));
        // Tops: the first, 29 lower, then 21 lower each; every line 19 high, 35..435.
        int top = c.firstTop;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i]);
            EXPECT_EQ(lines[i].rect.left, 35);
            EXPECT_EQ(lines[i].rect.right, 435);
            EXPECT_EQ(lines[i].rect.top, top) << i;
            EXPECT_EQ(lines[i].rect.bottom, top + 19);
            EXPECT_GT(ink(lines[i].rect, kLineInk), 50) << i;   // drawn there
            top += i == 0 ? 29 : 21;
        }
        // Nothing of them above the first line, between the first two, or below the last.
        EXPECT_EQ(ink(RECT{35, c.firstTop - 10, 435, c.firstTop}, kLineInk), 0);
        EXPECT_EQ(ink(RECT{35, c.firstTop + 21, 435, c.firstTop + 28}, kLineInk), 0);
        EXPECT_EQ(ink(RECT{35, top - 21 + 20, 435, 408}, kLineInk), 0);

        // The result picture of the outcome, not the other one.
        const int other = c.picture == 19 ? 20 : 19;
        EXPECT_EQ(differsFromPicture(c.picture), 0);
        EXPECT_GT(differsFromPicture(other), 100);

        // Labels in the line colour, the values in theirs.
        EXPECT_STREQ(fini->GetTypeName(), "퀸다르");
        EXPECT_GT(ink(RECT{134, 230, 180, 250}, kLineInk), 5);   // "차종 :"
        EXPECT_GT(ink(RECT{134, 250, 185, 280}, kLineInk), 5);   // "모델명 :"
        EXPECT_GT(ink(RECT{343, 230, 443, 250}, kLineInk), 5);   // "소프트웨어 버전 :"
        EXPECT_GT(ink(RECT{343, 256, 443, 276}, kLineInk), 5);   // "지도데이터 버전 :"
        EXPECT_GT(ink(RECT{190, 230, 534, 250}, kValueInk), 5);  // the type name
        EXPECT_GT(ink(RECT{190, 250, 534, 280}, kValueInk), 5);  // the model name
        EXPECT_GT(ink(RECT{450, 230, 743, 250}, kValueInk), 5);  // "1.1"
        EXPECT_GT(ink(RECT{450, 256, 743, 276}, kValueInk), 5);  // "2024.01"
        Shot(std::string("finish_") + c.name + ".png");
        EXPECT_EQ(ScreenGolden(ui, hwnd, std::string("app/finish_") + c.name), "");
    }
}

TEST_F(FinishScreenTest, TheOutcomeStaysAsOpenedWhileTheDrivesFollowThePlugs) {
    UI_FINI* fini = open(kSuccess);
    ASSERT_NE(fini, nullptr);
    strcpy(GetAppData()->m_selectedCar.carTypeName, "changed");
    // The card is pulled: the next tick empties the card root; the screen keeps its outcome.
    table.set("");
    ui.Advance(260);
    EXPECT_STREQ(GetAppData()->m_sdRoot, "");
    EXPECT_EQ(GetAppData()->m_driveList.GetCount(), 0);
    EXPECT_EQ(fini->GetOutcome(), kFinishSuccess);
    EXPECT_EQ(GetFinishOutcome(), kFinishSuccess);
    EXPECT_STREQ(fini->GetTypeName(), "퀸다르");
    // Minimise.
    click(847, 18);
    EXPECT_TRUE(ui.State(hwnd)->minimized);
    EXPECT_EQ(GetFinishScreen(), fini);
}

TEST_F(FinishScreenTest, StartingOverLeadsToTheDriveChoiceOrTheStartScreen) {
    struct Case {
        int drives;
        int screen;
    } cases[] = {{0, UI_VIEW_MAIN}, {1, UI_VIEW_MAIN}, {2, UI_VIEW_SPLASH}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drives) + " drives");
        ResetDriveSelectScreenForTesting();
        ResetMainScreenForTesting();
        ASSERT_NE(open(kDownloadOnly, c.drives), nullptr);
        clickRestart();
        EXPECT_EQ(GetFinishScreen(), nullptr);
        ASSERT_NE(UI_GetActive(), nullptr);
        EXPECT_EQ(UI_GetActive()->GetId(), c.screen);
        EXPECT_STREQ(GetAppData()->m_sdRoot, c.drives == 1 ? "E:\\" : "");
    }
}

TEST_F(FinishScreenTest, StartingOverDrawsTheDriveChoiceAtOnceWithTheDrivesOfNow) {
    ResetDriveSelectScreenForTesting();
    ResetMainScreenForTesting();
    ASSERT_NE(open(kDownloadOnly, 2), nullptr);
    // A third card comes while the final screen is shown, before its next tick.
    std::string lines;
    for (char letter : {'E', 'F', 'G'}) card(letter, "", &lines);
    table.set(lines);
    tdtest::DrawnTexts texts;
    clickRestart();
    ASSERT_NE(GetDriveSelectScreen(), nullptr);
    EXPECT_EQ(UI_GetActive(), GetDriveSelectScreen());
    // Drawn by the click itself: no expose, no tick in between.
    EXPECT_NE(texts.find(kSplashTitle), nullptr);
    EXPECT_EQ(texts.find("업데이트에 실패하였습니다."), nullptr);
    EXPECT_EQ(GetDriveSelectScreen()->List().GetRowCount(), 3);
    EXPECT_EQ(GetAppData()->m_driveList.GetCount(), 3);
}

TEST_F(FinishScreenTest, TheWebPageFollowsTheSslSetting) {
    struct Case {
        bool ssl;
        const char* host;
        const char* url;   // null: nothing opens
    } cases[] = {
        {true, "web.example:8443", "https://web.example:8443/program"},
        {false, "127.0.0.1:8080", "http://127.0.0.1:8080/program"},
        {true, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        g_opened.clear();
        GetAppData()->m_webHost = c.host;
        SetSslEnabled(c.ssl);
        ASSERT_NE(open(kSuccess), nullptr);
        ResetDebugLogForTesting();
        clickWebPage();
        EXPECT_EQ(g_opened, c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        const std::string debug = dir_.sub("__DEBUG__.txt");
        const std::string text = tdtest::HostExists(debug) ? tdtest::ReadHostFile(debug) : "";
        EXPECT_EQ(text.find("no web host in the settings") != std::string::npos, c.url == nullptr);
        EXPECT_NE(GetFinishScreen(), nullptr);
    }
}

TEST_F(FinishScreenTest, LeavingSendsTheReportOfTheOutcome) {
    startServer();
    const std::string token = "finish-token";
    server->AddToken(token);
    struct Case {
        const char* name;
        RunEnd run;
        bool windowClose;   // the window's close, else the footer's close button
        int code;
        const char* message;
    } cases[] = {
        {"success", kSuccess, false, 1, "I'm ok"},
        {"download only", kDownloadOnly, true, 1, "I'm ok"},
        {"failure", kFailure, false, 0, "The update failed."},
        {"failure, card gone", kFailureCardGone, true, 0, "The update failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetQuitFlagForTesting();
        server->ClearRequests();
        GetAppData()->m_accessToken = token;
        ASSERT_NE(open(c.run, c.run.cardRoot ? 1 : 0), nullptr);
        ui.PushMessageBoxAnswer(plat::ui::kIdYes);
        if (c.windowClose) {
            ui.InjectClose(hwnd);
        } else {
            clickClose();
        }
        ASSERT_FALSE(ui.AskedBoxes().empty());
        EXPECT_EQ(ui.AskedBoxes().back().text, "톨리베인을 종료하시겠습니까?");
        const auto all = server->Requests();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].route, upd::Route::kSessionStatus);
        const Json::Value body = Parse(all[0].body);
        EXPECT_EQ(body["result"].asInt(), c.code);
        EXPECT_EQ(body["message"].asString(), c.message);
        EXPECT_EQ(body["uuid"].asString(), GetAppData()->m_uuid);
        EXPECT_EQ(all[1].route, upd::Route::kSessionGet);
        EXPECT_EQ(all[1].Header("x-access-token"), token);
        EXPECT_TRUE(IsQuitRequested());
    }
    ResetQuitFlagForTesting();
}
