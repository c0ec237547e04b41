/*
 * Checks the update server requests against a real sample server: what each one sends, taken from
 * its arguments and the application data, and what comes back. Opening a session yields a token
 * that the later requests carry, so the session has to come first. The second half replaces the
 * server under a live token and follows how a refused request opens a new session, stores its
 * token and is sent again. The server's own record of requests shows what really went over the
 * line.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/update/svapi.h"
#include "tests/app/server_fixture.h"
#include "tests/support/server_restart.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/transfer_session.h"

namespace {

// The reader's result is dropped. An empty or broken answer does not stop here; it shows up in the
// callers' checks for a type or a member.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

class SvapiTest : public AppWithServer {
protected:
    void SetUp() override {
        // The base class goes first, because it prepares the server and the application data that
        // the next lines change.
        AppWithServer::SetUp();
        CAppData* app = GetAppData();
        app->m_programVersion = 1203;
    }
};

TEST_F(SvapiTest, ARunOfRequestsFromTheApplicationData) {
    CAppData* app = GetAppData();
    Json::Value session = Parse(NAVI_SVAPI_SESSION_CREATE("1-2-3-4"));
    ASSERT_TRUE(session.isObject());
    ASSERT_TRUE(session["x-access-token"].isString());
    std::string token = session["x-access-token"].asString();
    auto created = server->Requests(upd::Route::kSessionCreate);
    ASSERT_EQ(created.size(), 1u);
    Json::Value body = Parse(created[0].body);
    EXPECT_EQ(body["uuid"].asString(), "1-2-3-4");
    // Checked apart from the value, since asString would also turn a number into "1203"; the
    // version has to be sent as text.
    EXPECT_TRUE(body["version"].isString());
    EXPECT_EQ(body["version"].asString(), "1203");

    Json::Value models = Parse(NAVI_SVAPI_MODEL_LIST(token));
    EXPECT_TRUE(models["models"].isArray());

    // The path of the version request is built from the selected car, not from the first two
    // arguments, as the path checked below shows.
    snprintf(app->m_selectedCar.carTypeCode, sizeof app->m_selectedCar.carTypeCode, "%s", sample.model.c_str());
    snprintf(app->m_selectedCar.modelCode, sizeof app->m_selectedCar.modelCode, "%s", sample.submodel.c_str());
    Json::Value latest = Parse(NAVI_SVAPI_VERSION_NEW("logged only", "also logged", token));
    EXPECT_TRUE(latest.isMember("firmware"));
    auto latestReq = server->Requests(upd::Route::kLatest);
    ASSERT_EQ(latestReq.size(), 1u);
    EXPECT_EQ(latestReq[0].path, "/update/v1/model/" + sample.model + "/" + sample.submodel + "/latest");

    Json::Value files = Parse(NAVI_SVAPI_FILE_LIST(1, sample.updateId, token));
    EXPECT_TRUE(files["files"].isArray());
    // 7 is not a known kind of file list, and the result is an empty string instead of an answer.
    EXPECT_EQ(NAVI_SVAPI_FILE_LIST(7, sample.updateId, token), "");

    app->m_accessToken = token;
    // With no update id at hand, the report falls back to "0", stores that in the application data
    // and sends it as the number 0.
    app->m_updateIdText.clear();
    // The spaces and brackets test the encoding: the old map version is sent with %20, %28 and
    // %29, while the message keeps its apostrophe and space as they are.
    snprintf(app->m_oldMap, sizeof app->m_oldMap, "%s", "1.0 (old)");
    NAVI_SVAPI_DOWNLOADED_RESULT(1, "I'm ok");
    EXPECT_EQ(app->m_updateIdText, "0");
    EXPECT_EQ(app->m_endTime.size(), 19u);
    auto reports = server->Requests(upd::Route::kSessionStatus);
    ASSERT_EQ(reports.size(), 1u);
    Json::Value report = Parse(reports[0].body);
    EXPECT_EQ(report["update_id"].asInt(), 0);
    EXPECT_EQ(report["result"].asInt(), 1);
    EXPECT_EQ(report["old_map"].asString(), "1.0%20%28old%29");
    EXPECT_EQ(report["old_firmware"].asString(), "0.0.0.0.0.0");
    // The end time is stored and sent as the same text, so the stored copy can be compared with
    // the report.
    EXPECT_EQ(report["end"].asString(), app->m_endTime);
    EXPECT_EQ(report["message"].asString(), "I'm ok");

    NAVI_SVAPI_SESSION_GET(token);
    EXPECT_EQ(server->Requests(upd::Route::kSessionGet).size(), 1u);
    EXPECT_TRUE(Parse(NAVI_SVAPI_DOWNLOADER_VERSION()).isObject());
}

// The server restarts and forgets the session: every request that carries the token
// opens a new session once and goes again with its token; a refusal of the new one,
// no new session or another failure leave the request failed, as before.
TEST_F(SvapiTest, ARefusedSessionIsOpenedAgainOnceForEachRequestWithTheToken) {
    CAppData* app = GetAppData();
    snprintf(app->m_selectedCar.carTypeCode, sizeof app->m_selectedCar.carTypeCode, "%s", sample.model.c_str());
    snprintf(app->m_selectedCar.modelCode, sizeof app->m_selectedCar.modelCode, "%s", sample.submodel.c_str());
    app->m_uuid = "1-2-3-4";
    // Each request is wrapped in a function of the token alone, so that all four can run through
    // the same failure cases.
    struct Request {
        const char* name;
        upd::Route route;
        const char* member;   // of a good answer
        std::function<std::string(const std::string& token)> send;
    } requests[] = {
        {"model list", upd::Route::kModelList, "models", [](const std::string& t) { return NAVI_SVAPI_MODEL_LIST(t); }},
        {"latest version", upd::Route::kLatest, "firmware",
         [](const std::string& t) { return NAVI_SVAPI_VERSION_NEW("m", "s", t); }},
        {"map file list", upd::Route::kFileList, "files",
         [&](const std::string& t) { return NAVI_SVAPI_FILE_LIST(1, sample.updateId, t); }},
        {"software file list", upd::Route::kFileList, "files",
         [&](const std::string& t) { return NAVI_SVAPI_FILE_LIST(0, sample.updateId, t); }},
    };
    // A restart costs two requests and one new session. If the new session is refused as well, it
    // stops at two and does not loop. If no session can be opened, nothing is sent again, and a
    // status of 500 does not even try for a session.
    struct Case {
        const char* name;
        int routeStatus;     // the request's route answers this, 0: normally
        int sessionStatus;   // the session route's answer, 0: normally
        bool answered;
        size_t sent;         // requests of the route
        size_t sessions;     // sessions the server handed out
    } cases[] = {
        {"the server restarted", 0, 0, true, 2, 1},
        {"the new session refused too", 401, 0, false, 2, 1},
        {"no new session comes", 0, 500, false, 1, 0},
        {"another failure is not the session's", 500, 0, false, 1, 0},
    };
    // The destructor takes the renewal function out again, also when an assertion leaves the test
    // early, so other tests run without it.
    struct Renewal {
        Renewal() { SetSessionRenewal(OpenUpdateSession); }
        ~Renewal() { SetSessionRenewal(nullptr); }
    } renewal;
    for (const Request& r : requests) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + c.name);
            // The token is made valid on the server that is about to be replaced; the new server
            // does not know it and refuses it.
            server->AddToken("before the restart");
            app->m_accessToken = "before the restart";
            std::string why;
            ASSERT_TRUE(tdtest::RestartServer(&server, content.path(), &why)) << why;
            // The faults are set after the restart because they have to apply to the new server,
            // the one that gets the request.
            if (c.routeStatus) {
                upd::RouteFaults f;
                f.status = c.routeStatus;
                server->SetRouteFaults(r.route, f);
            }
            if (c.sessionStatus) {
                upd::RouteFaults f;
                f.status = c.sessionStatus;
                server->SetRouteFaults(upd::Route::kSessionCreate, f);
            }
            const Json::Value answer = Parse(r.send(app->m_accessToken));
            EXPECT_EQ(answer.isMember(r.member), c.answered);
            const auto sent = server->Requests(r.route);
            ASSERT_EQ(sent.size(), c.sent);
            EXPECT_EQ(sent[0].Header("x-access-token"), "before the restart");
            const std::vector<std::string> issued = server->IssuedTokens();
            ASSERT_EQ(issued.size(), c.sessions);
            // Only with two requests is there a second entry to look at; it must carry the token
            // the new server handed out.
            if (c.sent == 2) {
                EXPECT_EQ(sent[1].Header("x-access-token"), issued[0]);
            }
            // The new session is the program's from now on.
            EXPECT_EQ(app->m_accessToken, c.sessions ? issued[0] : std::string(c.sessionStatus ? "" : "before the restart"));
        }
    }
}

}  // namespace
