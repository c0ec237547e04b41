/*
 * Fills the update server's requests from the application data and returns the answers as the text
 * that came, except that a new session's answer is reduced to its token. The server's address is
 * put together again for each send. The model list, latest version and file list requests carry a
 * token and go through WithSession, which can repeat them with a renewed one. The download report
 * also writes back: the update id text and the end time go into the application data after it.
 */
#include "app/update/svapi.h"

#include <json/json.h>

#include <algorithm>
#include <functional>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "base/app_log.h"
#include "base/string_util.h"
#include "platform/ui/ui.h"
#include "transfer/http_request.h"
#include "transfer/server_api.h"
#include "transfer/transfer_session.h"

namespace {

SVAPI_SERVER Server() {
    SERVER_ENDPOINT endpoint;
    GetUpdateServer(&endpoint);
    return MakeSvapiServer(endpoint, GetAppData()->m_mode);
}

// A request that carries the session's token, with the renewal of a refused one that
// the downloads have too: the answer, "" when the request failed.
std::string WithSession(const char* what, const std::string& token,
                        const std::function<std::string(const std::string& token)>& send) {
    // The two lambdas share this copy: a renewal replaces it and the next send picks it up, while
    // the caller's token stays as it was.
    std::string current = token, answer;
    SendRenewingSession(
        what,
        [&] {
            // Drops the status of an earlier request, so that the one read after the send belongs
            // to this send.
            TakeLastHttpStatus();
            answer = send(current);
            // An answer with text counts as 200; the real status is asked for only when nothing
            // came, so that SendRenewingSession can tell a refusal from another failure.
            return answer.empty() ? (int)TakeLastHttpStatus() : 200;
        },
        [&](const std::string& renewed) {
            current = renewed;
            return true;
        });
    std::fill(current.begin(), current.end(), '\0');
    return answer;
}

}  // namespace

std::string NAVI_SVAPI_SESSION_CREATE(const std::string& uuid) {
    return SvapiSessionCreate(Server(), uuid, (unsigned)GetAppData()->m_programVersion);
}

std::string OpenUpdateSession() {
    Json::Value session;
    ParseSvapiAnswer(NAVI_SVAPI_SESSION_CREATE(GetAppData()->m_uuid), &session);
    // After a failed parse or without the member this is a null value, which isString turns down,
    // so the token becomes "" instead of raising an error.
    const Json::Value& member = session["x-access-token"];
    std::string token = member.isString() ? member.asString() : std::string();
    plat::ui::Ui* ui = plat::ui::GetUi();
    // Off the UI thread the store is only queued: the caller must use the returned token, as the
    // application data may still hold the old one. An empty token is stored too and replaces the
    // old one.
    if (ui && !ui->IsUiThread())
        ui->Post([token] { GetAppData()->m_accessToken = token; });
    else
        GetAppData()->m_accessToken = token;
    return token;
}

std::string NAVI_SVAPI_SESSION_GET(const std::string& token) { return SvapiSessionGet(Server(), token); }

std::string NAVI_SVAPI_MODEL_LIST(const std::string& token) {
    return WithSession("the model list", token, [](const std::string& t) { return SvapiModelList(Server(), t); });
}

std::string NAVI_SVAPI_VERSION_NEW(const std::string& model, const std::string& submodel, const std::string& token) {
    LogPrint("    NAVI_SVAPI_VERSION_NEW  model:%s, submodel:%s \n", model.c_str(), submodel.c_str());
    const SELECTED_CAR& car = GetAppData()->m_selectedCar;
    return WithSession("the latest version", token, [&](const std::string& t) {
        return SvapiVersionNew(Server(), car.carTypeCode, car.modelCode, model, submodel, t);
    });
}

std::string NAVI_SVAPI_FILE_LIST(int type, const std::string& updateId, const std::string& token) {
    return WithSession(type == 1 ? "the map file list" : "the software file list", token,
                       [&](const std::string& t) { return SvapiFileList(Server(), type, updateId, t); });
}

std::string NAVI_SVAPI_DOWNLOADED_RESULT(int result, const std::string& message) {
    CAppData* app = GetAppData();
    SVAPI_REPORT r;
    r.result = result;
    r.updateIdText = app->m_updateIdText;
    r.programVersion = (unsigned)app->m_programVersion;
    r.firmware = app->m_latest.firmware;
    r.map = app->m_latest.map;
    r.app = app->m_latest.app;
    r.oldFirmware = app->m_oldFirmware;
    r.oldMap = app->m_oldMap;
    r.model = app->m_selectedCar.carTypeCode;
    r.submodel = app->m_selectedCar.modelCode;
    r.start = app->m_startTime;
    r.end = GetLocalTimeText(false);
    r.message = message;
    r.uuid = app->m_uuid;
    std::string updateIdText;
    // Sent once with the stored token, without WithSession.
    std::string answer = SvapiDownloadedResult(Server(), r, app->m_accessToken, &updateIdText);
    app->m_updateIdText = updateIdText;
    // The same text that the report carried, not a second reading of the clock.
    app->m_endTime = r.end;
    return answer;
}

std::string NAVI_SVAPI_DOWNLOADER_VERSION() { return SvapiDownloaderVersion(Server()); }
