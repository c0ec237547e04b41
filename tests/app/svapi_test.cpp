#include <gtest/gtest.h>
#include <json/json.h>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/update/svapi.h"
#include "tests/app/server_fixture.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"

namespace {

Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

class SvapiTest : public AppWithServer {
protected:
    void SetUp() override {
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
    EXPECT_TRUE(body["version"].isString());
    EXPECT_EQ(body["version"].asString(), "1203");

    Json::Value models = Parse(NAVI_SVAPI_MODEL_LIST(token));
    EXPECT_TRUE(models["models"].isArray());

    snprintf(app->m_selectedCar.carTypeCode, sizeof app->m_selectedCar.carTypeCode, "%s", sample.model.c_str());
    snprintf(app->m_selectedCar.modelCode, sizeof app->m_selectedCar.modelCode, "%s", sample.submodel.c_str());
    Json::Value latest = Parse(NAVI_SVAPI_VERSION_NEW("logged only", "also logged", token));
    EXPECT_TRUE(latest.isMember("firmware"));
    auto latestReq = server->Requests(upd::Route::kLatest);
    ASSERT_EQ(latestReq.size(), 1u);
    EXPECT_EQ(latestReq[0].path, "/update/v1/model/" + sample.model + "/" + sample.submodel + "/latest");

    Json::Value files = Parse(NAVI_SVAPI_FILE_LIST(1, sample.updateId, token));
    EXPECT_TRUE(files["files"].isArray());
    EXPECT_EQ(NAVI_SVAPI_FILE_LIST(7, sample.updateId, token), "");

    app->m_accessToken = token;
    app->m_updateIdText.clear();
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
    EXPECT_EQ(report["end"].asString(), app->m_endTime);
    EXPECT_EQ(report["message"].asString(), "I'm ok");

    NAVI_SVAPI_SESSION_GET(token);
    EXPECT_EQ(server->Requests(upd::Route::kSessionGet).size(), 1u);
    EXPECT_TRUE(Parse(NAVI_SVAPI_DOWNLOADER_VERSION()).isObject());
}

}  // namespace
