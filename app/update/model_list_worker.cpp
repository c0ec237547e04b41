/*
 * Turns the server's JSON answer about models into the model list of the application data.
 * ModelListWorker, which retries, and FetchModelListDirect, which asks once, both hand their
 * answer to FillModelList. That empties the shared list first, then adds the entries whose members
 * have the expected types, fetching pictures in the same pass when asked to. Its result steers the
 * worker: only 0 leads to another try.
 */
#include "app/update/model_list_worker.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <new>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "app/update/svapi.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/time.h"
#include "skin/xbmp.h"
#include "transfer/downloader.h"
#include "transfer/http_request.h"
#include "transfer/path_check.h"
#include "transfer/retry_policy.h"
#include "transfer/server_api.h"

namespace {

template <size_t N>
void Store(char (&field)[N], const Json::Value& text) {
    // asCString throws on a value that is not a string, so HasSubmodelKeys has to accept the
    // submodel before its members come here.
    CopyUtf8Bounded(field, text.asCString(), N - 1);
}

// Matches the plain new in FetchPicture; pictures made any other way must not be passed here.
void ReleasePicture(XBMP* image) {
    image->Unload();
    delete image;
}

// The picture of a model: PNG only; anything else leaves the model without one.
XBMP* FetchPicture(const char* url) {
    DWORD size = 0;
    std::unique_ptr<unsigned char[]> bytes(FetchUrlToMemory(url, &size));
    if (!bytes || size == 0) return nullptr;
    XBMP* image = new (std::nothrow) XBMP();
    if (!image) return nullptr;
    if (!image->LoadFromMemory(bytes.get(), size, 2)) {
        DebugLog("[models] the picture of %s is not a PNG that decodes", PrintablePath(url).c_str());
        delete image;
        return nullptr;
    }
    return image;
}

// A missing key reads as a null value, so it fails the same type tests as a member of the wrong
// type.
bool HasSubmodelKeys(const Json::Value& s) {
    if (!s.isObject()) return false;
    for (const char* key : {"submodel", "name", "year", "description", "image_url"})
        if (!s[key].isString()) return false;
    return s["generation"].isNumeric();
}

bool IsStopped(WorkerThread::Job* job) { return job && job->IsStopRequested(); }

}  // namespace

void RegisterModelPictures() { SetSubmodelImageRelease(ReleasePicture); }

int FillModelList(const std::string& answer, WorkerThread::Job* job, bool withPictures) {
    CModelList& list = GetAppData()->m_modelList;
    Json::Value root;
    ParseSvapiAnswer(answer, &root);
    // The old list is gone from here on, even when the answer turns out to hold no models.
    list.ClearModelList();
    if (!root.isMember("models")) return -1;
    const Json::Value& models = root["models"];
    if (!models.isArray()) return 0;
    for (const Json::Value& m : models) {
        if (!m.isObject() || !m["model"].isString() || !m["name"].isString() || !m["submodels"].isArray()) continue;
        if (!list.AddModel(m["model"].asCString(), m["name"].asCString())) continue;
        const int index = list.GetCount() - 1;
        const Json::Value& subs = m["submodels"];
        list.InitSubmodels(index, subs.size() > 0 ? (int)subs.size() : 1);
        MODEL_ITEM* type = list.GetModel(index);
        for (const Json::Value& s : subs) {
            if (!HasSubmodelKeys(s)) continue;
            // The description names the model's download folder: one safe part or nothing.
            const std::string description = s["description"].asString();
            // The limit is the field's size less its terminator, so a name that passes fits whole
            // and is not cut into another folder's name.
            if (CheckModelFolderName(description, sizeof(SUBMODEL_ITEM::description) - 1) != kPathOk) {
                LogPrint("[models] %s/%s skipped: its folder name \"%s\" is not usable (%s)", type->code,
                         PrintablePath(s["submodel"].asString()).c_str(), PrintablePath(description).c_str(),
                         PathCheckReason(CheckModelFolderName(description)));
                continue;
            }
            SUBMODEL_ITEM item;
            memset(&item, 0, sizeof item);
            Store(item.code, s["submodel"]);
            Store(item.name, s["name"]);
            Store(item.year, s["year"]);
            // HasSubmodelKeys lets any number through: 3 and 3.0 are stored as 3, while 2.5 or a
            // number beyond the int range becomes 0.
            item.generation = s["generation"].isInt() ? s["generation"].asInt() : 0;
            Store(item.description, s["description"]);
            Store(item.image_url, s["image_url"]);
            item.image = withPictures ? FetchPicture(item.image_url) : nullptr;
            // When add refuses the item, nothing else holds its picture, so it is released here or
            // it would leak.
            if (!type->submodels->add(&item) && item.image) ReleasePicture(item.image);
            if (IsStopped(job)) break;
        }
    }
    return list.GetCount();
}

// Runs without a session token, a job or pictures; -1 also stands for an empty server host, in
// which case the list keeps its content.
int FetchModelListDirect() {
    CAppData* app = GetAppData();
    if (app->m_serverHost.empty()) return -1;
    const std::string url =
        std::string(IsSslEnabled() ? "https" : "http") + "://" + app->m_serverHost + "/update/v1/model/list";
    return FillModelList(SendHttpRequest(url, "", "", "", HTTP_VERB_GET), nullptr, false);
}

void ModelListWorker(WorkerThread::Job* job) {
    const RETRY_POLICY& policy = kModelListRetry;
    for (int attempt = 0; attempt < policy.attempts;) {
        // The session is opened inside the loop, so each try sends the token just returned instead
        // of repeating an earlier one.
        const std::string token = OpenUpdateSession();
        const int filled = FillModelList(NAVI_SVAPI_MODEL_LIST(token), job);
        if (filled != 0) return;   // a list, or an answer not worth asking again
        // Set before the stop test, so a job stopped after an empty try still carries the retry
        // result.
        if (job) job->SetResult(kModelListRetryResult);
        if (IsStopped(job)) return;
        plat::Sleep(attempt == 0 ? policy.firstPauseMs : policy.laterPauseMs);
        ++attempt;
    }
}
