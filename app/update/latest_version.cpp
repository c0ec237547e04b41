#include "app/update/latest_version.h"

#include <json/json.h>

#include <memory>
#include <set>

#include "app/dialogs/message_box.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/state/app_log.h"
#include "app/update/svapi.h"
#include "app/update/transfer_events.h"
#include "base/folder_tree.h"
#include "base/string_util.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "base/whole_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "transfer/download_list.h"
#include "transfer/download_thread.h"
#include "transfer/path_check.h"
#include "transfer/retry_policy.h"
#include "transfer/server_api.h"

namespace {

const char kMapListFailed[] = "MAP LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.";
const char kFirmwareListFailed[] = "FIRMWARE LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요.";

template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    CopyUtf8Bounded(field, text.c_str(), N - 1);
}

// A member that is a string goes into its field; any other type leaves the field.
template <size_t N>
void TakeString(const Json::Value& answer, const char* key, char (&field)[N]) {
    if (answer.isMember(key) && answer[key].isString()) CopyField(field, answer[key].asString());
}

std::string StringMember(const Json::Value& v, const char* key) {
    return v.isObject() && v.isMember(key) && v[key].isString() ? v[key].asString() : std::string();
}

// <download root> + the model's name for `name` ("\\version.json" → "\<model>_version.json").
std::string ModelFile(const char* name) {
    CAppData* app = GetAppData();
    return std::string(app->m_downloadPath) + app->MakeModelFileName(name);
}

// The base must be <download root>\<one checked folder name>.
bool IsModelFolderBase(const std::string& base) {
    const std::string root = GetAppData()->m_downloadPath;
    if (root.empty() || base.size() <= root.size() + 1 || base.compare(0, root.size(), root) != 0 ||
        base[root.size()] != '\\')
        return false;
    return CheckModelFolderName(base.substr(root.size() + 1)) == kPathOk;
}

// The model folder whose earlier download could not be told apart from this one
// (its version.json or a list file unreadable): "" when there is none. Set by the
// check when the screen opens, used and cleared when the lists of the run come; a
// new check starts it again.
std::string g_uncheckedFolder;

// The files of such a download stay: each is checked against the new lists like any
// other, and one with the listed size and CRC is kept as it is. One that failed that
// check may belong to another update, so it is fetched again from its start, never
// resumed from what it holds.
void RestartUncheckedFiles(CDownloadFileList& list) {
    int restarted = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const FILE_LIST_ITEM* e = list.GetItem(i);
        if (!e || !e->needDownload) continue;
        const std::string path = MakeDownloadDest(list.GetFolder().c_str(), e->localPath);
        plat::FileInfo info;
        if (path.empty() || !plat::GetFileInfo(path.c_str(), &info) || (info.attributes & plat::kAttrDirectory))
            continue;
        if (plat::DeleteFile(path.c_str())) ++restarted;
    }
    list.m_partialSize = 0;
    LogBoth("earlier download without its record: %d file(s) fetched again from their start, %d kept", restarted,
            list.m_passCount);
}

// Reads version.json and the list files and deletes what changed. "" when done, else
// the error text that ends the steps.
std::string CompareWithEarlierDownload(const std::string& modelFolder) {
    CAppData* app = GetAppData();
    const std::string versionPath = ModelFile("\\version.json");
    std::string text;
    if (ReadWholeFile(versionPath.c_str(), kSmallFileLimit, &text) != 1) return "Failed to read file : " + versionPath;
    Json::Value local;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &local, &errors))
        return "Failed to parse configuration : " + errors;
    const std::string localMap = StringMember(local, "map");
    const std::string localFirmware = StringMember(local, "firmware");

    const std::string newMap = app->m_latest.map, newFirmware = app->m_latest.firmware;
    if (!newMap.empty()) LogBoth("selectedMap=%s", newMap.c_str());
    if (!localMap.empty()) LogBoth("localVersMap=%s", localMap.c_str());
    if (!newFirmware.empty()) LogBoth("selectedFirmware=%s", newFirmware.c_str());
    if (!localFirmware.empty()) LogBoth("localVersFirmware=%s", localFirmware.c_str());

    struct Part {
        const std::string& latest;
        const std::string& earlier;
        const char* file;
        const char* error;
    } parts[] = {
        {newMap, localMap, "\\FileListMap.dat", "Failed to read FileListMap.dat : "},
        {newFirmware, localFirmware, "\\FileListFirmware.dat", "Failed to read FileListFirmware.dat : "},
    };
    for (const Part& p : parts) {
        // An empty new text is never a change.
        if (p.latest.empty() || p.latest == p.earlier) continue;
        const std::string listPath = ModelFile(p.file);
        std::vector<std::string> lines;
        if (!ReadTextLines(listPath.c_str(), lines)) return p.error + listPath;
        DeleteEarlierDownload(modelFolder.c_str(), lines);
    }
    return "";
}

void FillReportFields() {
    CAppData* app = GetAppData();
    CopyField(app->m_oldFirmware, app->m_cardSwLine);
    CopyField(app->m_oldMap, app->m_cardMapVersion);
    CopyField(app->m_oldApp, "old app version.");
    CopyField(app->m_newFirmware, app->m_latest.firmware);
    CopyField(app->m_newMap, app->m_latest.map);
    CopyField(app->m_newApp, app->m_latest.app);
}

// Waits while the window goes on, in short slices: a quit ends the wait.
void PauseUnlessQuitting(unsigned ms) {
    constexpr unsigned kSlice = 50;
    for (unsigned waited = 0; waited < ms && !IsQuitRequested(); waited += kSlice)
        WaitPumpingMessages(ms - waited < kSlice ? ms - waited : kSlice);
}

// One file list with its tries; "" when every try came back empty or the program
// quits meanwhile (no try and no wait after the quit).
std::string FetchList(int type) {
    CAppData* app = GetAppData();
    const RETRY_POLICY& policy = kFileListRetry;
    for (int attempt = 1; attempt <= policy.attempts && !IsQuitRequested(); ++attempt) {
        std::string answer = NAVI_SVAPI_FILE_LIST(type, app->m_updateIdText, app->m_accessToken);
        if (!answer.empty()) return answer;
        LogBoth("file list %s: empty answer (try %d of %d)", type == 1 ? "map" : "firmware", attempt, policy.attempts);
        PauseUnlessQuitting(attempt == 1 ? policy.firstPauseMs : policy.laterPauseMs);
    }
    return "";
}

// A list that could not be read, or that named entries we refuse, is no update: the
// run stops there and nothing on the card is touched.
bool ListUsable(const CDownloadFileList& list, const char* which) {
    if (list.GetUnreadableCount() == 0 && list.GetRefusedCount() == 0) return true;
    LogBoth("%s file list refused: %d unreadable answer(s), %d refused entries", which, list.GetUnreadableCount(),
            list.GetRefusedCount());
    return false;
}

// A file of the download folder that could not be written (a read-only folder, a
// full disk) says so in the log; the run goes on without it.
void LogNotWritten(const char* what, const std::string& path) {
    LogBoth("%s not written: %s (error %u)", what, PrintablePath(path).c_str(), (unsigned)plat::GetLastError());
}

void KeepAnswer(const char* name, const std::string& answer) {
    std::string path = ModelFile(name);
    if (!DumpFileData(path.c_str(), answer.data(), answer.size())) LogNotWritten("file list answer", path);
}

}  // namespace

int GetModelFolderPath(std::string* folder) {
    folder->clear();
    CAppData* app = GetAppData();
    const std::string root = app->m_downloadPath;
    const std::string name = app->m_selectedCar.modelFolder;
    int check = CheckModelFolderName(name);
    if (root.empty() || check != kPathOk) {
        LogBoth("model folder refused (%s): [%s]", root.empty() ? "no download folder" : PathCheckReason(check),
                PrintablePath(name).c_str());
        return 0;
    }
    *folder = root + "\\" + name;
    return 1;
}

int DeleteEarlierDownload(const char* base, const std::vector<std::string>& lines) {
    const std::string folder = base ? base : "";
    if (folder.size() <= 3) return -1;
    if (!IsModelFolderBase(folder)) {
        LogBoth("earlier download not deleted: [%s] is not a model folder", PrintablePath(folder).c_str());
        return -1;
    }
    LogBoth("\n    vt size : %d\n\n", (int)lines.size());

    int refused = 0;
    std::set<std::string> topFolders;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        LogBoth("\t%d -> [%s]\n", (int)i, PrintablePath(line).c_str());
        if (line.empty()) continue;
        std::string rel;
        int check = CheckListPath(line, &rel);
        if (line[0] != '\\' || check != kPathOk) {
            LogBoth("list line refused (%s): [%s]", check != kPathOk ? PathCheckReason(check) : "not relative",
                    PrintablePath(line).c_str());
            ++refused;
            continue;
        }
        const std::string file = folder + rel;
        if (plat::FileExists(file.c_str()) && !plat::IsDirectory(file.c_str())) plat::DeleteFile(file.c_str());
        // The top folder of the line: up to its second backslash.
        size_t cut = rel.find('\\', 1);
        if (cut != std::string::npos) topFolders.insert(folder + rel.substr(0, cut));
    }
    for (const std::string& top : topFolders)
        if (plat::IsDirectory(top.c_str())) DeleteFolderTree(top.c_str(), 1);
    return refused;
}

int CheckLatestVersion() {
    CAppData* app = GetAppData();
    CreateDirectoryTree((std::string(app->m_downloadPath) + "\\").c_str());

    Json::Value answer;
    ParseSvapiAnswer(NAVI_SVAPI_VERSION_NEW(app->m_selectedCar.carTypeCode, app->m_selectedCar.modelCode,
                                            app->m_accessToken),
                     &answer);
    int result = 1;
    try {
        std::string idText;
        int id = app->m_updateId;
        ReadSvapiId(answer, &idText, &id);
        app->m_updateIdText = idText;
        app->m_updateId = id;
        LogBoth("    m_resp_update_id: %s \n\n", idText.c_str());

        LATEST_VERSION& l = app->m_latest;
        TakeString(answer, "firmware", l.firmware);
        TakeString(answer, "map", l.map);
        TakeString(answer, "app", l.app);
        TakeString(answer, "model", l.model);
        TakeString(answer, "submodel", l.submodel);
        TakeString(answer, "description", l.description);
        TakeString(answer, "issue_date", l.issue_date);
        TakeString(answer, "notice_url", l.notice_url);
        TakeString(answer, "status", l.status);

        // With a refused folder name nothing is read or deleted.
        g_uncheckedFolder.clear();
        std::string modelFolder;
        if (GetModelFolderPath(&modelFolder)) {
            std::string error = CompareWithEarlierDownload(modelFolder);
            if (!error.empty()) {
                // Nothing is deleted for a record that cannot be read: the new lists
                // tell which files are still good.
                LogBoth("EXCEPTION : %s", error.c_str());
                g_uncheckedFolder = modelFolder;
            }
        }
    } catch (const std::exception& e) {
        LogBoth("EXCEPTION : %s", e.what());
        result = 0;
    }
    FillReportFields();
    return result;
}

void WriteVersionJson() {
    CAppData* app = GetAppData();
    const SELECTED_CAR& car = app->m_selectedCar;
    Json::Value v(Json::objectValue);
    v["app"] = app->m_latest.app;
    v["cartypename"] = car.carTypeName;
    v["encoding"] = "UTF-8";
    v["firmware"] = app->m_latest.firmware;
    v["map"] = app->m_latest.map;
    v["modelname"] = car.modelName;
    v["submodel"] = car.modelCode;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, v) + "\n";
    const std::string path = ModelFile("\\version.json");
    if (!WriteFileData(path.c_str(), text.data(), text.size())) LogNotWritten("version.json", path);
}

int FetchFileLists(CTransferEvents* progress) {
    CAppData* app = GetAppData();
    app->m_startTime = GetLocalTimeText(false);
    CDownloadFileList& list = app->m_downloadList;
    // A refused model folder name refuses the run: nothing is fetched or written. So
    // does a session the transfer cannot take whole (an update id or a token too
    // long): the lists and the downloads name one update, or none is fetched.
    const int prepared = app->PrepareDownloadFolder();
    if (prepared < 0) ShowMessageBox(kMapListFailed, "Error", 16);
    if (prepared <= 0) return -1;

    std::string mapAnswer = FetchList(1);
    if (IsQuitRequested()) return -1;
    if (mapAnswer.empty()) {
        ShowMessageBox(kMapListFailed, "Error", 16);
        return -1;
    }
    CreateDirectoryTree((std::string(app->m_downloadPath) + "\\").c_str());
    KeepAnswer("\\FileListMap_HttpResponse.json", mapAnswer);
    list.BuildDownloadFileList(mapAnswer.c_str(), 1);
    // Read and kept on disk: a long answer is not held through the next one.
    std::string().swap(mapAnswer);
    if (!ListUsable(list, "map")) {
        ShowMessageBox(kMapListFailed, "Error", 16);
        return -1;
    }

    std::string firmwareAnswer = FetchList(0);
    if (IsQuitRequested()) return -1;
    if (firmwareAnswer.empty()) {
        ShowMessageBox(kFirmwareListFailed, "Error", 16);
        return -1;
    }
    KeepAnswer("\\FileListFirmware_HttpResponse.json", firmwareAnswer);
    list.BuildDownloadFileList(firmwareAnswer.c_str(), 0);
    std::string().swap(firmwareAnswer);
    if (!ListUsable(list, "firmware")) {
        ShowMessageBox(kFirmwareListFailed, "Error", 16);
        return -1;
    }
    std::string modelFolder;
    if (!g_uncheckedFolder.empty() && GetModelFolderPath(&modelFolder) && modelFolder == g_uncheckedFolder)
        RestartUncheckedFiles(list);
    g_uncheckedFolder.clear();
    // Only lists that were taken describe this download: version.json follows them.
    WriteVersionJson();

    const int downloads = list.GetDownloadCount();
    if (progress) progress->SetListTotals(list.GetTotalSize(), list.GetCount(), downloads);
    return downloads > 0 ? 1 : 0;
}
