// The sign-in screen: its options, keys, countdown, the notices of the web site and
// the device request, against the update server on 127.0.0.1.
#include "account/login_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "account/login_pictures.h"
#include "account/web_request.h"
#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/folders.h"
#include "platform/net.h"
#include "platform/process.h"
#include "tests/account/account_fixture.h"
#include "tests/support/golden_shot.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"
#include "transfer/legacy_web.h"

namespace {

// Collects the addresses the program asks to open. It is global because the opener is a plain
// function, and SetUp clears it for each test.
std::vector<std::string>& Opened() {
    static std::vector<std::string> urls;
    return urls;
}
// Takes the place of the system's opener and reports success, so no browser starts during a test.
bool RecordUrl(const std::string& url) {
    Opened().push_back(url);
    return true;
}
// Holds the debug output lines of the current test, so that they can be searched for texts that
// must not be logged.
std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}

// Builds a web site answer: the count in Result, then the blocks Device0, Device1 and so on, each
// with a title and a link. The default link carries "&amp;", as a page would write an ampersand.
std::string Notices(int blocks, const std::string& link = "http://web.example/n?a=1&amp;b=2") {
    std::string text = "<Result>" + std::to_string(blocks) + "</Result>";
    for (int i = 0; i < blocks; ++i)
        text += "<Device" + std::to_string(i) + "><UTitle>공지 " + std::to_string(i) + "</UTitle><ULink>" + link +
                "</ULink></Device" + std::to_string(i) + ">";
    return text;
}

// Runs the sign-in screen against a local server whose answer to the site's pages each test can
// choose. The screen loads its notices when it opens, so saved settings and the answer must be in
// place before Show.
class LoginTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        if (HasFatalFailure()) return;
        Opened().clear();
        LogLines().clear();
        // Opened addresses and debug lines go to the two lists above from here on.
        plat::SetUrlOpenerForTesting(RecordUrl);
        SetDebugOutputForTesting([](const char* line) { LogLines().push_back(line); });
        ResetDebugLogForTesting();
        SetWorkDirectory((home_ + "\\Save").c_str());
        std::string why;
        // Started for each test on its own content folder; the port is only known afterwards, so
        // the web host is set from hostPort().
        server = upd::StartSampleServer(content.path(), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;
        GetAppData()->m_webHost = server->hostPort();
        // This server speaks plain HTTP. The tests of the device request turn SSL on again where
        // they need it.
        SetSslEnabled(false);
        Serve(Notices(2));
    }
    void TearDown() override {
        // The screen goes while its server still runs, and the global hooks and switches are put
        // back after it.
        if (UI_LOGIN* s = GetLoginScreen()) Drop(s);
        plat::SetUrlOpenerForTesting(nullptr);
        SetDebugOutputForTesting(nullptr);
        plat::SetHttpExtraCaFile("");
        SetSslEnabled(true);
        // Null when SetUp stopped before the server was made.
        if (server) server->Stop();
        AccountScreenTest::TearDown();
    }
    // What the web host answers to any of its pages.
    void Serve(const std::string& body) {
        // The site's pages have no route of their own on the update server, so they all fall under
        // kUnknown and get this body. A later call replaces the answer.
        upd::RouteFaults f;
        f.body = body;
        server->SetRouteFaults(upd::Route::kUnknown, f);
    }
    // Writes the values straight into the application data, as if they had been read from the
    // settings. The screen reads them when it opens.
    void Save(const char* name, const char* password, int autoSignIn) {
        CAppData* app = GetAppData();
        snprintf(app->m_setting.userName, sizeof app->m_setting.userName, "%s", name);
        snprintf(app->m_password, sizeof app->m_password, "%s", password);
        app->m_setting.autoSignIn = static_cast<BYTE>(autoSignIn);
    }
    UI_LOGIN* Show() {
        ShowLoginScreen();
        UI_LOGIN* s = GetLoginScreen();
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(UI_GetActive(), s);
        return s;
    }
    plat::ui::HeadlessEditBox* Box(int id) { return edits.Find(id); }
    // A missing box reads as an empty text, so a comparison fails with a message instead of
    // following a null pointer.
    std::string Text(int id) {
        plat::ui::HeadlessEditBox* b = Box(id);
        return b ? b->Text() : "";
    }
    // Clicks the middle of a rectangle through the window, so the hit test of the screen takes
    // part.
    void ClickRect(const RECT& r) { Click((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Returns an empty text when no debug file was written, which a search for forbidden texts
    // passes just as well.
    std::string DebugFile() {
        const std::string p = dir_.sub("__DEBUG__.txt");
        return tdtest::HostExists(p) ? tdtest::ReadHostFile(p) : "";
    }

    tdtest::TempDir content;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
};

}  // namespace

// Each Advance(250) makes one timer call. The countdown starts at 3, so the screen is still there
// after two calls and closes on the third.
TEST_F(LoginTest, SavedNameAndPasswordWithAutomaticSignInCloseOnTheThirdTimerCall) {
    Save("hong", "pw1", 1);
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(kLoginIdEdit), "hong");
    EXPECT_EQ(Text(kLoginPasswordEdit), "pw1");
    EXPECT_TRUE(s->IsOptionChecked(kLoginAutoSignIn));
    EXPECT_EQ(s->GetCountdown(), 3);
    Shot("login_screen.png");
    EXPECT_EQ(ScreenGolden(ui, hwnd, "account/login_screen"), "");
    ui.Advance(250);
    ui.Advance(250);
    EXPECT_EQ(GetLoginScreen(), s) << "still open after two calls";
    ui.Advance(250);
    EXPECT_EQ(GetLoginScreen(), nullptr);
    // The pointer is only looked up among the live views; the screen it named has gone.
    EXPECT_FALSE(UI_IsLiveView(s));
    EXPECT_EQ(edits.LiveCount(), 0) << "both boxes went with the screen";
    // "비밀번호를 저장합니다." keeps it, for this run only.
    EXPECT_STREQ(GetAppData()->m_password, "pw1");
}

// In the first case a password and the automatic flag are saved without a name: all options stay
// off and the password is wiped, yet the countdown is still 3.
TEST_F(LoginTest, SavedSettingsSetTheOptionsAndTheBoxes) {
    const struct {
        const char* what;
        const char* name;
        const char* password;
        int autoSignIn;
        bool saveId, savePassword, savePasswordEnabled, autoOn, autoEnabled;
        const char* idText;
        const char* passwordText;
        int countdown;
    } cases[] = {
        {"nothing saved", "", "pw1", 1, false, false, false, false, false, "", "", 3},
        {"a name", "hong", "", 0, true, false, true, false, true, "hong", "", 0},
        {"a name and a password", "hong", "pw1", 0, true, true, true, false, true, "hong", "pw1", 0},
        {"both and automatic sign-in", "hong", "pw1", 1, true, true, true, true, true, "hong", "pw1", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, as opening the screen can change the stored password.
        Save(c.name, c.password, c.autoSignIn);
        UI_LOGIN* s = Show();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->IsOptionChecked(kLoginSaveId), c.saveId);
        EXPECT_EQ(s->IsOptionChecked(kLoginSavePassword), c.savePassword);
        EXPECT_EQ(s->IsOptionEnabled(kLoginSavePassword), c.savePasswordEnabled);
        EXPECT_EQ(s->IsOptionChecked(kLoginAutoSignIn), c.autoOn);
        EXPECT_EQ(s->IsOptionEnabled(kLoginAutoSignIn), c.autoEnabled);
        EXPECT_EQ(Text(kLoginIdEdit), c.idText);
        EXPECT_EQ(Text(kLoginPasswordEdit), c.passwordText);
        EXPECT_EQ(s->GetCountdown(), c.countdown) << "the countdown follows the flag alone";
        if (!c.name[0]) {
            EXPECT_STREQ(GetAppData()->m_password, "") << "cleared without a saved name";
        }
        // Closing here lets the next Show build a screen that reads its own case's settings.
        CloseLoginScreen();
    }
}

// Unchecking an option disables the ones that depend on it. Without a saved id the other two are
// off and disabled; without a saved password 1402 is disabled but keeps its check mark.
TEST_F(LoginTest, TheOptionsFollowEachOther) {
    // (saved name, saved password, automatic) before, the option clicked, then the
    // checked and enabled state of 1400, 1401 and 1402 after.
    const struct {
        const char* what;
        const char* name;
        const char* password;
        int autoSignIn;
        int click;
        bool checked[3], enabled[3];
    } cases[] = {
        {"unchecking 1400", "hong", "pw", 1, kLoginSaveId, {false, false, false}, {true, false, false}},
        {"checking 1400", "", "", 0, kLoginSaveId, {true, false, false}, {true, true, false}},
        {"unchecking 1401", "hong", "pw", 1, kLoginSavePassword, {true, false, true}, {true, true, false}},
        {"checking 1401", "hong", "", 0, kLoginSavePassword, {true, true, false}, {true, true, true}},
        {"unchecking 1402", "hong", "pw", 1, kLoginAutoSignIn, {true, true, false}, {true, true, true}},
        {"checking 1402", "hong", "pw", 0, kLoginAutoSignIn, {true, true, true}, {true, true, true}},
    };
    const int ids[3] = {kLoginSaveId, kLoginSavePassword, kLoginAutoSignIn};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Save(c.name, c.password, c.autoSignIn);
        UI_LOGIN* s = Show();
        ASSERT_NE(s, nullptr);
        // The three option ids follow each other, so the distance from the first one is the index
        // into the layout: 1402 gives 2.
        ClickRect(s->Layout().options[c.click - kLoginSaveId]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s->IsOptionChecked(ids[i]), c.checked[i]) << ids[i];
            EXPECT_EQ(s->IsOptionEnabled(ids[i]), c.enabled[i]) << ids[i];
        }
        CloseLoginScreen();
    }
    // Unchecking 1402 also drops a sign-in asked for meanwhile.
    Save("hong", "pw", 1);
    UI_LOGIN* s = Show();
    s->OnCommand(kLoginButton, UI_NOTIFY_CLICKED, nullptr);
    // The sign-in is only noted by the button and carried out by a later timer call, which leaves
    // time to take it back.
    EXPECT_TRUE(s->IsSignInRequested());
    s->OnCommand(kLoginAutoSignIn, UI_NOTIFY_CLICKED, nullptr);
    EXPECT_FALSE(s->IsSignInRequested());
    // A handled command returns 1 and an unknown id 0. The button reacts to a click and not to the
    // press before it.
    EXPECT_EQ(s->OnCommand(113, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_EQ(s->OnCommand(999, UI_NOTIFY_CLICKED, nullptr), 0);
    EXPECT_EQ(s->OnCommand(kLoginButton, UI_NOTIFY_PRESSED, nullptr), 0);
}

TEST_F(LoginTest, LayoutAndTheEditBoxes) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    const LOGIN_LAYOUT& l = s->Layout();
    EXPECT_EQ(l.picturePanel.left, 60);
    EXPECT_EQ(l.picturePanel.top, 59);
    EXPECT_EQ(l.picturePanel.right - l.picturePanel.left, 300);
    EXPECT_GE(l.idLabel.left, l.picturePanel.right) << "the form stands right of the panel";
    // The button spans both input frames in height, from the top of the id frame to the bottom of
    // the password frame.
    EXPECT_EQ(l.loginButton.right - l.loginButton.left, 88);
    EXPECT_EQ(l.loginButton.top, l.idFrame.top);
    EXPECT_EQ(l.loginButton.bottom, l.passwordFrame.bottom);
    EXPECT_GE(l.loginButton.left, l.idFrame.right);
    for (const RECT* r : {&l.joinLink, &l.findIdLink}) EXPECT_EQ(r->bottom - r->top, 40);
    EXPECT_EQ(l.joinLink.right, l.findIdLink.left);
    EXPECT_EQ(l.joinLink.right - l.joinLink.left, l.findIdLink.right - l.findIdLink.left);
    EXPECT_EQ(l.noticeButton.bottom, l.picturePanel.bottom);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.options[i].bottom - l.options[i].top, 22);
        EXPECT_GE(l.options[i].top, l.passwordFrame.bottom);
    }
    const struct {
        int id;
        const RECT* frame;
        bool password;
    } boxes[] = {{kLoginIdEdit, &l.idFrame, false}, {kLoginPasswordEdit, &l.passwordFrame, true}};
    for (const auto& b : boxes) {
        plat::ui::HeadlessEditBox* box = Box(b.id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Desc().password, b.password);
        EXPECT_EQ(box->Desc().maxLength, 20);
        EXPECT_EQ(box->Desc().fontHeight, 22);
        // The native box stands two pixels inside the frame the screen draws, so that the frame
        // stays visible around it.
        EXPECT_EQ(box->Desc().rect.left, b.frame->left + 2);
        EXPECT_EQ(box->Desc().rect.bottom, b.frame->bottom - 2);
        EXPECT_EQ(box->Desc().parent, hwnd);
    }
    EXPECT_TRUE(Box(kLoginIdEdit)->HasFocus());
}

// The skin's pictures: the title mark on the header, the labels' bullets, the notice
// strip and the sign-in button's face, each of the size the screen gives it.
TEST_F(LoginTest, ThePicturesOfTheSkinStandInTheirPlaces) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    const LOGIN_LAYOUT& l = s->Layout();
    const struct {
        int id;
        const RECT* rect;
        int width, height;
    } faces[] = {{kLoginNoticeButton, &l.noticeButton, kLoginNoticeWidth, kLoginNoticeHeight},
                 {kLoginButton, &l.loginButton, kLoginButtonWidth, kLoginButtonHeight}};
    for (const auto& f : faces) {
        SCOPED_TRACE(f.id);
        UIBTN* b = s->MainButtons().FindById(f.id);
        ASSERT_NE(b, nullptr);
        // Shows that the pictures were found in the skin. The sizes checked next must match them,
        // as the rectangles come from the layout and not from the pictures.
        EXPECT_EQ(b->GetFaceKind(), UIBASE_FACE_IMAGES);
        EXPECT_EQ(f.rect->right - f.rect->left, f.width);
        EXPECT_EQ(f.rect->bottom - f.rect->top, f.height);
    }
    // The pixels are read from the window, so it has to be painted again and its queue handled
    // first.
    RedrawAll();
    ui.Pump();
    const uint32_t kMark = 0x2D96CD;   // the skin's value colour
    const int noticeMiddle = (l.noticeButton.top + l.noticeButton.bottom) / 2;
    EXPECT_EQ(Pixel(l.noticeButton.left + 14, noticeMiddle), kMark) << "the notice strip's speaker";
    for (const RECT* label : {&l.idLabel, &l.passwordLabel})
        EXPECT_EQ(Pixel(label->left + kLoginBulletSize / 2, (label->top + label->bottom) / 2), kMark) << "a bullet";
    // Both points lie in the title mark at the top left: the first in its white head, the second
    // in the ring around it.
    EXPECT_EQ(Pixel(20, 39), 0xFFFFFFu) << "the title mark's head";
    EXPECT_EQ(Pixel(20, 33), kMark) << "the title mark's ring";
}

// The wheel goes on to the base (1); a typed character is not taken (0).
TEST_F(LoginTest, TheWheelAndTypedCharactersAreLeftToTheBase) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->OnMouseWheel(0, 120, 400, 300), 1);
    EXPECT_EQ(s->OnChar('a'), 0);
}

TEST_F(LoginTest, TabMovesBetweenTheBoxesEnterSignsInAndF5LaysOutAgain) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    Box(kLoginIdEdit)->Type("hong");
    // The keys go to the box itself, since a native edit box has the focus and the screen must
    // learn of Tab through it.
    Box(kLoginIdEdit)->PressKey(plat::ui::kKeyTab, true);
    Box(kLoginIdEdit)->PressKey(plat::ui::kKeyTab, false);
    EXPECT_TRUE(Box(kLoginPasswordEdit)->HasFocus());
    Box(kLoginPasswordEdit)->PressKey(plat::ui::kKeyTab, true);
    Box(kLoginPasswordEdit)->PressKey(plat::ui::kKeyTab, false);
    EXPECT_TRUE(Box(kLoginIdEdit)->HasFocus());

    // Counts the boxes made so far. After F5 two more have been made but only two are alive, so
    // the old pair was destroyed.
    const int made = edits.CreatedCount();
    ui.InjectKey(hwnd, plat::ui::kKeyF5, true);
    ui.InjectKey(hwnd, plat::ui::kKeyF5, false);
    EXPECT_EQ(edits.CreatedCount(), made + 2) << "the boxes are made anew";
    EXPECT_EQ(edits.LiveCount(), 2);

    // The boxes were made anew, so the focus is placed again before Return is sent.
    Box(kLoginPasswordEdit)->SetFocus();
    Box(kLoginPasswordEdit)->PressKey(plat::ui::kKeyReturn, true);
    EXPECT_FALSE(s->IsSignInRequested()) << "pressed, not yet released";
    // Return signs in on its release, and the timer call after it closes the screen without any
    // countdown.
    Box(kLoginPasswordEdit)->PressKey(plat::ui::kKeyReturn, false);
    EXPECT_TRUE(s->IsSignInRequested());
    ui.Advance(250);
    EXPECT_EQ(GetLoginScreen(), nullptr);
    // The password option was never checked, so what was typed does not stay in the application
    // data.
    EXPECT_STREQ(GetAppData()->m_password, "") << "not kept without its option";
}

TEST_F(LoginTest, NoticesFromTheWebSite) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetNoticeCount(), 2);
    EXPECT_STREQ(s->MainButtons().GetItemCaption(kLoginNoticeButton), "공지 0");
    // A screen keeps at most two notices, so three blocks give 2. Reading stops at the first
    // missing block: with Device0 and Device2 only the first one counts.
    const struct {
        const char* what;
        std::string body;
        int result;
        int notices;
    } cases[] = {
        {"three blocks", Notices(3), 0, 2},
        {"only block 0", Notices(1), 0, 1},
        {"a gap after block 0", "<Result>2</Result><Device0><UTitle>a</UTitle></Device0><Device2>x</Device2>", 0, 1},
        {"an error answer", "<Result>error</Result>", kWebErrorAnswer, 0},
        {"a Korean error answer", "<Result>오류</Result>", kWebErrorAnswer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsing an empty answer drops the notices of the case before, so the count checked below
        // can only come from this case's answer.
        s->ParseNotices("", 2);
        Serve(c.body);
        EXPECT_EQ(s->LoadNotices(), c.result);
        EXPECT_EQ(s->GetNoticeCount(), c.notices);
    }
    s->ParseNotices("", 2);
    // A stopped server and an empty host give the same result, and neither leaves an old notice
    // standing.
    server->Stop();
    EXPECT_EQ(s->LoadNotices(), kWebNoAnswer) << "no server";
    GetAppData()->m_webHost.clear();
    EXPECT_EQ(s->LoadNotices(), kWebNoAnswer) << "no web host";
    EXPECT_EQ(s->GetNoticeCount(), 0);
}

TEST_F(LoginTest, TheNoticeRotatesEveryTenSeconds) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    const int ticks = TicksForSeconds(kLoginNoticeSeconds);
    // One call short of the full time the first notice must still show; the next call turns it.
    for (int i = 0; i < ticks - 1; ++i) ui.Advance(250);
    EXPECT_EQ(s->GetNoticeIndex(), 0);
    ui.Advance(250);
    EXPECT_EQ(s->GetNoticeIndex(), 1);
    EXPECT_STREQ(s->MainButtons().GetItemCaption(kLoginNoticeButton), "공지 1");
    for (int i = 0; i < ticks; ++i) ui.Advance(250);
    // There are two notices, so the index runs 0, 1 and then 0 again.
    EXPECT_EQ(s->GetNoticeIndex(), 0) << "back to the first past the last";
}

// The link comes from the server's answer, so only http and https addresses without control bytes
// may reach the opener. The "&amp;" of the page is turned into "&" before that.
TEST_F(LoginTest, LinksOpenOnlyAsWebAddresses) {
    const struct {
        const char* what;
        std::string link;
        const char* opened;   // null: nothing opened
    } cases[] = {
        {"&amp; becomes &", "http://web.example/n?a=1&amp;b=2", "http://web.example/n?a=1&b=2"},
        {"https", "https://web.example/notice", "https://web.example/notice"},
        {"a file", "file:///etc/passwd", nullptr},
        {"a script", "javascript:alert(1)", nullptr},
        {"a control byte", "http://web.example/\x01x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened().clear();
        Serve(Notices(1, c.link));
        UI_LOGIN* s = Show();
        ASSERT_NE(s, nullptr);
        ClickRect(s->Layout().noticeButton);
        // The refused links leave the list empty, which shows that the opener was not called at
        // all.
        if (c.opened)
            EXPECT_EQ(Opened(), std::vector<std::string>{c.opened});
        else
            EXPECT_TRUE(Opened().empty());
        CloseLoginScreen();
    }
    // The membership pages of the web host, and nothing without one.
    UI_LOGIN* s = Show();
    Opened().clear();
    ClickRect(s->Layout().findIdLink);
    ClickRect(s->Layout().joinLink);
    const std::string host = GetAppData()->m_webHost;
    // The pages are asked for with https although SSL is switched off for this server, and in the
    // order of the two clicks.
    EXPECT_EQ(Opened(), (std::vector<std::string>{"https://" + host + "/07_membership/id_find.asp",
                                                  "https://" + host + "/07_membership/membership_step1.asp"}));
    GetAppData()->m_webHost.clear();
    Opened().clear();
    ClickRect(s->Layout().joinLink);
    EXPECT_TRUE(Opened().empty());
}

TEST_F(LoginTest, TheDeviceRequestGoesOnlyOverHttpsAndOnlyWithUsableTexts) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    Box(kLoginIdEdit)->Type("hong");
    Box(kLoginPasswordEdit)->Type("secret1");
    // Opening the screen has already fetched the notices over the same route, so that request is
    // dropped before counting.
    server->ClearRequests();
    // The id and the password would travel in the address, so the request is not even sent over
    // plain HTTP.
    EXPECT_EQ(s->RequestDeviceList(), kWebNoAnswer) << "plain HTTP";
    EXPECT_TRUE(server->Requests(upd::Route::kUnknown).empty()) << "nothing reached the server";

    SetSslEnabled(true);   // an https address, but the id or the password does not do
    const struct {
        const char* what;
        const char* id;
        const char* password;
    } cases[] = {{"no id", "", "secret1"},
                 {"no password", "hong", ""},
                 {"a blank password", "hong", " rest"}};
    // A password ends at its first blank, so " rest" leaves nothing and counts as missing. These
    // cases return 0, unlike the refusal of plain HTTP.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Type works on the text already in a box, so both are emptied before each case.
        Box(kLoginIdEdit)->SetText("");
        Box(kLoginPasswordEdit)->SetText("");
        Box(kLoginIdEdit)->Type(c.id);
        Box(kLoginPasswordEdit)->Type(c.password);
        EXPECT_EQ(s->RequestDeviceList(), 0);
    }
    EXPECT_TRUE(server->Requests(upd::Route::kUnknown).empty());
    // The boxes hold 20 characters: a 21st never reaches the request.
    Box(kLoginIdEdit)->SetText("");
    // The text has 21 letters, and the last one, the "u", is not taken.
    Box(kLoginIdEdit)->Type("abcdefghijklmnopqrstu");
    EXPECT_EQ(Text(kLoginIdEdit), "abcdefghijklmnopqrst");
}

// The device request against an HTTPS web host with a CA made for the test, and the
// older download host over HTTP.
class DeviceRequestTest : public LoginTest {
protected:
    // Adds a second server with HTTPS for the web site, while the first one keeps serving
    // downloads over HTTP. The web host is therefore moved to the new server, and requests are
    // looked up on the server they belong to.
    void SetUp() override {
        LoginTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(upd::WriteSampleContent(webContent.path(), &webSample), 1);
        ASSERT_EQ(upd::MakeTestCertificates(webContent.path(), {"IP:127.0.0.1"}, &certs), 1);
        upd::ServerOptions o;
        o.contentDir = webContent.path();
        o.certFile = certs.serverCert;
        o.keyFile = certs.serverKey;
        web = std::make_unique<upd::UpdateServer>(o);
        ASSERT_EQ(web->Start(), 1) << web->error();
        // The CA exists only for this run, so the HTTP client has to be told of it to accept the
        // server's certificate. The base TearDown clears this setting again.
        plat::SetHttpExtraCaFile(certs.caCert);
        SetSslEnabled(true);
        // The notices come from the same host.
        upd::RouteFaults f;
        f.body = Notices(1);
        web->SetRouteFaults(upd::Route::kUnknown, f);
        CAppData* app = GetAppData();
        app->m_webHost = web->hostPort();
        app->m_downloadServerHost = server->hostPort();
        // The folder ends with a slash of its own, which explains the double slash in the address
        // the PDA list is asked for with.
        snprintf(app->m_webServerDir, sizeof app->m_webServerDir, "%s", "content/");
        tdtest::MakeHostDirs(content.sub("Download_info"));
        tdtest::WriteHostFile(content.sub("Download_info/PDA_LIST.txt"), "PDA 1\nPDA 2\n");
    }
    void TearDown() override {
        // Null when SetUp ended early.
        if (web) web->Stop();
        GetAppData()->m_downloadServerHost.clear();
        LoginTest::TearDown();
    }
    tdtest::TempDir webContent;
    upd::SampleContent webSample;
    upd::TestCertFiles certs;
    std::unique_ptr<upd::UpdateServer> web;
};

TEST_F(DeviceRequestTest, TheQueryCarriesTheEncodedTextsInOrderAndTheAnswerFillsTheDeviceList) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    // A count far past the blocks: the blocks decide.
    std::string answer = "<Result>1000000</Result><Date>20240214</Date><Time>131352</Time>";
    // The first name is stored as "Nav_One & Two": the entity is decoded and the slash replaced.
    // "P21050" loses its letter and also sets off the count of model 21050, and "T3,5" gives two
    // supported kinds.
    answer += "<Device0><Name>Nav/One &amp; Two</Name><Power>P21050</Power><SupportType>T3,5</SupportType>"
              "<SmartTableCode>ST1</SmartTableCode><DataPath1>/d1</DataPath1><DataPath2>/d2</DataPath2>"
              "<OpenDate>20230101</OpenDate><OpenTime>1200</OpenTime></Device0>";
    answer += "<Device1><Name>Second</Name><Power>7</Power></Device1>";
    upd::RouteFaults f;
    f.body = answer;
    web->SetRouteFaults(upd::Route::kUnknown, f);
    // Drops the notice request made by Show, so that exactly one request is left to examine.
    web->ClearRequests();
    GetAppData()->m_deviceListFlag = 1;
    Box(kLoginIdEdit)->Type("김 a1");
    Box(kLoginPasswordEdit)->Type("p@ss word");

    // Two blocks give 2 devices, whatever the Result field of 1000000 claims.
    EXPECT_EQ(s->RequestDeviceList(), 2);
    const auto sent = web->Requests(upd::Route::kUnknown);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, kDevicePagePath);
    // Letters and digits kept, a blank as '+', every other byte "%xx"; the password
    // ends at its first blank.
    EXPECT_EQ(sent[0].target, std::string(kDevicePagePath) + "?UserID=%ea%b9%80+a1&password=p%40ss");

    const CDeviceList& devices = GetLegacyLists()->deviceList;
    ASSERT_EQ(devices.GetCount(), 2);
    EXPECT_STREQ(devices.GetItem(0)->name, "Nav_One & Two");
    EXPECT_STREQ(devices.GetItem(0)->power, "21050");
    EXPECT_EQ(devices.GetItem(0)->openDate, 20230101);
    EXPECT_EQ(devices.GetItem(0)->supportCount, 2);
    EXPECT_EQ(GetLegacyLists()->model21050Seen, 1);
    EXPECT_STREQ(devices.GetItem(1)->name, "Second");
    EXPECT_STREQ(GetAppData()->m_signInText, "김 a1");

    // The PDA list came from the older web folder into Download_info.
    EXPECT_EQ(tdtest::ReadHostFile(dir_.sub("Save/Download_info/PDA_LIST.txt")), "PDA 1\nPDA 2\n");
    EXPECT_EQ(std::string(GetAppData()->GetPathSlot(4)), home_ + "\\Save\\Download_info\\PDA_LIST.txt");
    bool pdaAsked = false;
    // The download went to the first server, so its requests are searched and not those of the web
    // host.
    for (const auto& r : server->Requests())
        pdaAsked = pdaAsked || r.target == "/content//Download_info/PDA_LIST.txt";
    EXPECT_TRUE(pdaAsked);

    // No line of either log holds the address, the id or the password.
    const std::string file = DebugFile();
    // Both the typed and the encoded form of the password are looked for, together with the names
    // of the two fields, so a logged address would be found in any form.
    for (const std::string& secret : {std::string("password="), std::string("UserID"), std::string("p%40ss"),
                                      std::string("p@ss")}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
        for (const std::string& line : LogLines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// Every numbered block there is a device, whatever blocks are missing before it; the
// count bounds the numbers looked at.
TEST_F(LoginTest, DevicesOfEveryBlockThereAreKept) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    // Builds the smallest block that counts as a device: its number and a name.
    auto block = [](int i, const char* name) {
        return "<Device" + std::to_string(i) + "><Name>" + name + "</Name></Device" + std::to_string(i) + ">";
    };
    const struct {
        const char* what;
        std::string answer;
        int count;
        std::vector<std::string> names;
    } cases[] = {
        {"no gap", block(0, "a") + block(1, "b"), 2, {"a", "b"}},
        {"block 1 missing", block(0, "a") + block(2, "c"), 3, {"a", "c"}},
        {"block 0 missing", block(1, "b") + block(2, "c"), 3, {"b", "c"}},
        {"two missing in a row", block(0, "a") + block(3, "d") + block(4, "e"), 5, {"a", "d", "e"}},
        {"a block past the count", block(0, "a") + block(2, "c"), 2, {"a"}},
        {"none", "<Result>1</Result>", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument bounds the numbers looked at: with 2 only Device0 and Device1 are
        // tried, so a Device2 in the answer is left out. The return value is the number of devices
        // kept.
        EXPECT_EQ(s->ParseDevices(c.answer, c.count), (int)c.names.size());
        const CDeviceList& devices = GetLegacyLists()->deviceList;
        std::vector<std::string> names;
        for (int i = 0; i < devices.GetCount(); ++i) names.push_back(devices.GetItem(i)->name);
        // Comparing all names also shows that each call replaces the devices of the case before.
        EXPECT_EQ(names, c.names);
    }
    // The list is global, so it is emptied once the cases are through.
    GetLegacyLists()->deviceList.Reset();
}

TEST_F(DeviceRequestTest, AnErrorAnswerGivesNoDevices) {
    UI_LOGIN* s = Show();
    ASSERT_NE(s, nullptr);
    upd::RouteFaults f;
    // The Korean word for error in Result marks an error answer, just as the English one does for
    // the notices.
    f.body = "<Result>오류</Result>";
    web->SetRouteFaults(upd::Route::kUnknown, f);
    Box(kLoginIdEdit)->Type("hong");
    Box(kLoginPasswordEdit)->Type("secret1");
    EXPECT_EQ(s->RequestDeviceList(), kWebErrorAnswer);
    EXPECT_EQ(GetLegacyLists()->deviceList.GetCount(), 0);
}

TEST(PrepareDownloadPathTest, BuildsTheLocalPathOnlyWithADownloader) {
    char out[64] = "untouched";
    // Without a downloader the result is 0 and the output buffer is not touched.
    EXPECT_EQ(PrepareDownloadPath("C:\\Save\\Download_info", nullptr, "Quillmarsh/", "PDA_LIST.txt", out, sizeof out), 0);
    EXPECT_STREQ(out, "untouched");
    // The local path is made of the folder and the file name alone; the web folder given as third
    // argument does not appear in it.
    EXPECT_EQ(PrepareDownloadPath("C:\\Save\\Download_info", DownloadUrlToFile, "Quillmarsh/", "PDA_LIST.txt", out,
                                  sizeof out),
              1);
    EXPECT_STREQ(out, "C:\\Save\\Download_info\\PDA_LIST.txt");
    RECT r;
    // The function returns the rectangle it was given, so a call can stand inside an expression.
    EXPECT_EQ(SetRectValues(&r, 1, 2, 3, 4), &r);
    EXPECT_EQ(r.bottom, 4);
}
