#pragma once
// The update server's requests, built from what the caller hands in (server,
// mode, token, ids, versions) and sent through SendHttpRequest. The NAVI_SVAPI_
// functions of the application fill these inputs from the application data.
#include <json/json.h>

#include <string>

#include "transfer/transfer_session.h"

// Where and how the requests go.
struct SVAPI_SERVER {
    std::string host;  // UPDATE_SERVER_URL: a host, maybe with ":port"
    bool ssl = true;   // https unless the SSL setting is off
    std::string mode;  // "" or "staging"
};
// The requests' server: the endpoint's host and scheme, with the mode.
SVAPI_SERVER MakeSvapiServer(const SERVER_ENDPOINT& endpoint, const std::string& mode);

// One request, ready for SendHttpRequest.
struct SVAPI_REQUEST {
    std::string url;
    std::string headers;  // complete lines, CR LF each
    std::string body;     // without the terminating zero the request layer adds
    int verb = 0;
};

// The session report's inputs.
struct SVAPI_REPORT {
    int result = 0;            // 1 finished, 0 closed on the vehicle screen
    std::string updateIdText;  // the latest version's id
    unsigned programVersion = 0;
    std::string firmware, map, app;   // latest versions
    std::string oldFirmware, oldMap;  // what the card held
    std::string model, submodel;      // car type code, model code
    std::string start, end;           // "yyyy-mm-dd hh:mm:ss"
    std::string message;
    std::string uuid;
};

// "<scheme>://<host><path>"; 0 when no host is set or the URL would pass 259
// characters (never cut).
int MakeSvapiUrl(const SVAPI_SERVER& server, const char* path, std::string* url);
// {"mode":"<mode>"} with the mode as a JSON string, so a quote stays inside it.
std::string MakeModeBody(const std::string& mode);
// The content and language lines, then the override and the token line when asked;
// empty when the token holds a control character (no request is built around it).
std::string MakeSvapiHeaders(bool withOverride, bool withToken, const std::string& token);
// The session create body: "uuid" and "version" (the program version as a string).
std::string MakeSessionBody(const std::string& uuid, unsigned programVersion);
// The report body. *updateIdText gets the id text the caller keeps afterwards
// ("0" when it was empty).
std::string MakeReportBody(const SVAPI_REPORT& report, std::string* updateIdText);
// The number sent as "update_id": a decimal that fits 32 signed bits, else 0.
int ReportUpdateId(const std::string& updateIdText, bool* valid);

// Builders: 1 with *request filled, 0 when no server is set, the URL is too long,
// the token holds a control character (or the file type is unknown).
int BuildSessionCreateRequest(const SVAPI_SERVER& server, const std::string& uuid, unsigned programVersion,
                              SVAPI_REQUEST* request);
int BuildSessionGetRequest(const SVAPI_SERVER& server, const std::string& token, SVAPI_REQUEST* request);
int BuildModelListRequest(const SVAPI_SERVER& server, const std::string& token, SVAPI_REQUEST* request);
int BuildVersionNewRequest(const SVAPI_SERVER& server, const std::string& carTypeCode, const std::string& modelCode,
                           const std::string& token, SVAPI_REQUEST* request);
// type 1: map files, 0: software files.
int BuildFileListRequest(const SVAPI_SERVER& server, int type, const std::string& updateIdText,
                         const std::string& token, SVAPI_REQUEST* request);
int BuildDownloadedResultRequest(const SVAPI_SERVER& server, const SVAPI_REPORT& report, const std::string& token,
                                 SVAPI_REQUEST* request, std::string* updateIdText);
int BuildDownloaderVersionRequest(const SVAPI_SERVER& server, SVAPI_REQUEST* request);

// Senders with the requests' log lines; each returns the answer text (empty on any
// failure). The token only ever goes into the header block, which is not logged.
std::string SvapiSessionCreate(const SVAPI_SERVER& server, const std::string& uuid, unsigned programVersion);
std::string SvapiSessionGet(const SVAPI_SERVER& server, const std::string& token);
std::string SvapiModelList(const SVAPI_SERVER& server, const std::string& token);
// `logModel` and `logSubmodel` are only logged; the path takes the codes.
std::string SvapiVersionNew(const SVAPI_SERVER& server, const std::string& carTypeCode, const std::string& modelCode,
                            const std::string& logModel, const std::string& logSubmodel, const std::string& token);
std::string SvapiFileList(const SVAPI_SERVER& server, int type, const std::string& updateIdText,
                          const std::string& token);
std::string SvapiDownloadedResult(const SVAPI_SERVER& server, const SVAPI_REPORT& report, const std::string& token,
                                  std::string* updateIdText);
std::string SvapiDownloaderVersion(const SVAPI_SERVER& server);
// A token sent over plain HTTP is noted in the debug log once a process; tests with a
// debug log of their own have it noted there again.
void ResetPlainTokenWarningForTesting();

// The "id" of an answer, which servers send as a string or as a number.
// Returns 1 for a string (*text = it), 2 for a number (*text = its decimal text, "42"
// or "42.5"; *number = its whole part when it fits an int, else untouched), 0
// otherwise (absent or another type; *text empty).
int ReadSvapiId(const Json::Value& answer, std::string* text, int* number);

// An answer as JSON: 1 with *value an object; 0 (and an empty object) when the text
// does not parse or is not an object.
int ParseSvapiAnswer(const std::string& text, Json::Value* value);
