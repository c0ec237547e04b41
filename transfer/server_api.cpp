/*
 * Builds the update server's JSON requests, sends and logs them, and reads the answers. Each
 * sender hands SendLogged a small function that calls its builder; the builders put path, verb,
 * headers and body together and pass them to Fill, which may refuse. A refused request is never
 * sent and yields an empty answer, the same as a failed exchange, and ParseSvapiAnswer turns that
 * into 0 with an empty object. The one state shared between calls is the flag that limits the
 * plain HTTP warning to once a process.
 */
#include "transfer/server_api.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>

#include "base/debug_log.h"
#include "platform/json_reader.h"
#include "transfer/http_request.h"

namespace {

const char kContentLine[] = "Content-type: application/json; charset=utf-8\r\n";
const char kLanguageLine[] = "Accept-Language: ko-KR,en-US,en;q=0.5\r\n";
// Sent along with a POST, this asks a server that honours the header to handle the request as a
// GET.
const char kOverrideLine[] = "X-HTTP-Method-Override:GET\r\n";
// Korean for "unknown". OldVersionText compares it byte for byte, so a change of wording or source
// encoding here would let the placeholder out as a version.
const char kUnknownText[] = "알 수 없음.";
constexpr size_t kMaxUrlChars = 259;

// The two-line report texts of the card: a fallback when unknown, then encoded.
std::string OldVersionText(const std::string& text, const char* fallback) {
    std::string t = (text.empty() || text == kUnknownText) ? fallback : text;
    // The conversion comes first, so that the encoding works on the UTF-8 bytes and not on those
    // of the local code page.
    return UrlEncodePath(AnsiToUtf8(t));
}

// Plain HTTP carries the token unencrypted: said once a process (without the token).
std::atomic<bool> g_warnedPlainToken{false};

void WarnPlainToken(const SVAPI_SERVER& server) {
    // The ssl test comes first, so an https request does not use up the one warning. exchange
    // returns the former value, so when several threads arrive together only one of them logs.
    if (!server.ssl && !g_warnedPlainToken.exchange(true))
        DebugLog("[SVAPI] SSL is off: the access token travels unencrypted");
}

std::string Send(const SVAPI_REQUEST& r) { return SendHttpRequest(r.url, "", r.headers, r.body, r.verb); }

// How one sender logs its exchange: a start line numbered `mark`, the address, the
// body when asked, the answer and an end line numbered on from it. A sender
// without a name logs nothing.
struct RequestLog {
    const char* name;     // "NAVI_SVAPI_MODEL_LIST", or NULL
    int mark;
    bool sendsToken;      // warn once when the token goes out over plain HTTP
    bool logsBody;
    std::string startNote;   // put before the start line's number, e.g. "model,submodel"
};

// The one way a request goes out: built (the builder may refuse and log why), sent,
// and logged as `log` says. The answer text, empty when nothing was sent.
std::string SendLogged(const SVAPI_SERVER& server, const RequestLog& log,
                       const std::function<int(SVAPI_REQUEST*)>& build) {
    if (log.name) {
        if (log.startNote.empty())
            DebugLog("=== %s() START ====================, %d", log.name, log.mark);
        else
            DebugLog("=== %s() START ====================, %s[%d]", log.name, log.startNote.c_str(), log.mark);
    }
    SVAPI_REQUEST r;
    std::string answer;
    // When the builder returns 0, answer stays empty; the caller cannot tell this from a failed
    // exchange except by the log.
    if (build(&r)) {
        // With mark 301 and no body logged, the start line has 301, the address 302, the answer
        // 303 and the end 304. With mark 101 and the body logged, they are 101, 102, 103 for the
        // body, 104 and 105.
        int line = log.mark;
        if (log.name) DebugLog("%s[%d]", r.url.c_str(), ++line);
        if (log.name && log.logsBody) DebugLog("%s[%d]", r.body.c_str(), ++line);
        // This does not depend on log.name, so a sender that logs no exchange still gives the
        // warning.
        if (log.sendsToken) WarnPlainToken(server);
        answer = Send(r);
        if (log.name) DebugLog("%s[%d]", answer.c_str(), ++line);
    }
    // The end number is worked out from the mark, not from the lines written, so it is the same
    // when the request was refused.
    if (log.name) DebugLog("=== %s() END ====================, %d", log.name, log.mark + (log.logsBody ? 4 : 3));
    return answer;
}

int Fill(const SVAPI_SERVER& server, const std::string& path, int verb, std::string headers, std::string body,
         SVAPI_REQUEST* request) {
    *request = SVAPI_REQUEST();
    // On failure MakeSvapiUrl has already emptied the address, so the request stays blank.
    if (!MakeSvapiUrl(server, path.c_str(), &request->url)) {
        // Without a server MakeSvapiUrl has said so.
        if (!server.host.empty())
            DebugLog("[SVAPI] the address would pass %u characters: not sent", (unsigned)kMaxUrlChars);
        return 0;
    }
    // An empty block can only mean a refused token, since MakeSvapiHeaders otherwise gives at
    // least the content and language lines. A builder that appended text to a block made with a
    // token would hide that refusal.
    if (headers.empty()) {
        DebugLog("[SVAPI] the access token holds a control character: not sent");
        // The address was filled in above; it is emptied so that a refused request holds nothing
        // that could be sent.
        request->url.clear();
        return 0;
    }
    request->verb = verb;
    request->headers = std::move(headers);
    request->body = std::move(body);
    return 1;
}

}  // namespace

SVAPI_SERVER MakeSvapiServer(const SERVER_ENDPOINT& endpoint, const std::string& mode) {
    SVAPI_SERVER server;
    server.host = endpoint.host;
    server.ssl = endpoint.useTls != 0;
    server.mode = mode;
    return server;
}

int MakeSvapiUrl(const SVAPI_SERVER& server, const char* path, std::string* url) {
    // Without a server address a request would name a host made of the path's first
    // word: nothing is sent.
    if (server.host.empty()) {
        DebugLog("[SVAPI] no update server is set: %s not sent", path);
        url->clear();
        return 0;
    }
    // The path must bring its own leading '/', as nothing is put between it and the host. A host
    // of 20 characters with "/update/v1/model/list" gives 8 + 20 + 21 = 49 characters.
    std::string u = std::string(server.ssl ? "https" : "http") + "://" + server.host + path;
    // Exactly 259 characters still pass. Emptying the address keeps a caller from sending one left
    // over from an earlier call.
    if (u.size() > kMaxUrlChars) {
        url->clear();
        return 0;
    }
    *url = u;
    return 1;
}

std::string MakeModeBody(const std::string& mode) {
    Json::Value v(Json::objectValue);
    // An empty mode is sent too, as {"mode":""}; the key is not left out.
    v["mode"] = mode;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";  // {"mode":"..."} with nothing between
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v);
}

std::string MakeSvapiHeaders(bool withOverride, bool withToken, const std::string& token) {
    // A line break in the token would make lines of its own.
    if (withToken && !IsHeaderText(token)) return "";
    std::string block = std::string(kContentLine) + kLanguageLine;
    if (withOverride) block += kOverrideLine;
    if (withToken) block += "x-access-token: " + token + "\r\n";
    return block;
}

std::string MakeSessionBody(const std::string& uuid, unsigned programVersion) {
    Json::Value v(Json::objectValue);
    v["uuid"] = uuid;
    v["version"] = std::to_string(programVersion);  // a string, not a number
    // This writer spreads the object over indented lines and ends with a line break, unlike the
    // compact text of MakeModeBody; the JSON means the same.
    Json::StyledWriter writer;
    return writer.write(v);
}

// *valid tells a real "0" from a refused text, as both return 0. "+42" gives 42; "-", "12ab" and
// "2147483648" are refused.
int ReportUpdateId(const std::string& updateIdText, bool* valid) {
    *valid = false;
    if (updateIdText.empty()) return 0;
    size_t i = (updateIdText[0] == '-' || updateIdText[0] == '+') ? 1 : 0;
    if (i == updateIdText.size()) return 0;
    // The digits are checked by hand because strtoll skips leading blanks and stops at the first
    // odd character: it would read "12ab" as 12.
    for (size_t k = i; k < updateIdText.size(); ++k) {
        if (updateIdText[k] < '0' || updateIdText[k] > '9') return 0;
    }
    // strtoll sets errno only on an error and never clears it, so an old ERANGE would refuse a
    // good number.
    errno = 0;
    long long n = std::strtoll(updateIdText.c_str(), nullptr, 10);
    // ERANGE catches what passes 64 bits, the int bounds what lies between, such as 3000000000.
    if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return 0;
    *valid = true;
    return (int)n;
}

std::string MakeReportBody(const SVAPI_REPORT& report, std::string* updateIdText) {
    *updateIdText = report.updateIdText.empty() ? "0" : report.updateIdText;
    bool valid;
    int updateId = ReportUpdateId(*updateIdText, &valid);
    // The report is still built when the id is refused: for "12ab" the body carries 0 while
    // *updateIdText keeps "12ab". An empty id was made "0" above, which is valid, so it logs
    // nothing.
    if (!valid) DebugLog("[SVAPI] update id \"%s\" is not a 32-bit decimal: 0 sent", updateIdText->c_str());

    Json::Value v(Json::objectValue);
    v["result"] = report.result;
    v["update_id"] = updateId;
    v["client_version"] = std::to_string(report.programVersion);
    v["firmware"] = report.firmware;
    v["map"] = report.map;
    v["app"] = report.app;
    // Only the two old versions go through the fallback and the encoding; the latest versions
    // above are sent as they were given.
    v["old_firmware"] = OldVersionText(report.oldFirmware, "0.0.0.0.0.0");
    v["old_map"] = OldVersionText(report.oldMap, "0.0");
    v["model"] = report.model;
    v["submodel"] = report.submodel;
    v["start"] = report.start;
    v["end"] = report.end;
    v["message"] = report.message;
    v["uuid"] = report.uuid;
    Json::StyledWriter writer;
    return writer.write(v);
}

int BuildSessionCreateRequest(const SVAPI_SERVER& server, const std::string& uuid, unsigned programVersion,
                              SVAPI_REQUEST* request) {
    // The create block alone ends with an empty line.
    return Fill(server, "/update/v1/server/session", HTTP_VERB_POST, MakeSvapiHeaders(false, false, "") + "\r\n",
                MakeSessionBody(uuid, programVersion), request);
}

int BuildSessionGetRequest(const SVAPI_SERVER& server, const std::string& token, SVAPI_REQUEST* request) {
    // Path and verb are the same as for creating a session; the override and token lines and the
    // empty body set this request apart.
    return Fill(server, "/update/v1/server/session", HTTP_VERB_POST, MakeSvapiHeaders(true, true, token), "", request);
}

int BuildModelListRequest(const SVAPI_SERVER& server, const std::string& token, SVAPI_REQUEST* request) {
    // The mode travels in the body although the verb is GET, so the body must not be dropped for
    // GET requests.
    return Fill(server, "/update/v1/model/list", HTTP_VERB_GET, MakeSvapiHeaders(false, true, token),
                MakeModeBody(server.mode), request);
}

int BuildVersionNewRequest(const SVAPI_SERVER& server, const std::string& carTypeCode, const std::string& modelCode,
                           const std::string& token, SVAPI_REQUEST* request) {
    // The codes enter the path unchanged, so they must already be fit for an address: "A1" and
    // "B2" give "/update/v1/model/A1/B2/latest".
    return Fill(server, "/update/v1/model/" + carTypeCode + "/" + modelCode + "/latest", HTTP_VERB_GET,
                MakeSvapiHeaders(false, true, token), MakeModeBody(server.mode), request);
}

int BuildFileListRequest(const SVAPI_SERVER& server, int type, const std::string& updateIdText,
                         const std::string& token, SVAPI_REQUEST* request) {
    // Without this test, any type other than 1 would ask for the firmware files. Nothing is logged
    // here; SvapiFileList does that before it calls.
    if (type != 0 && type != 1) {
        *request = SVAPI_REQUEST();
        return 0;
    }
    // The id "42" with type 1 gives "/update/v1/updates/42/map/files".
    std::string path = "/update/v1/updates/" + updateIdText + (type == 1 ? "/map/files" : "/firmware/files");
    return Fill(server, path, HTTP_VERB_GET, MakeSvapiHeaders(false, true, token), MakeModeBody(server.mode), request);
}

int BuildDownloadedResultRequest(const SVAPI_SERVER& server, const SVAPI_REPORT& report, const std::string& token,
                                 SVAPI_REQUEST* request, std::string* updateIdText) {
    // The body is made before Fill can refuse, so *updateIdText is set even when no request comes
    // out.
    std::string body = MakeReportBody(report, updateIdText);
    return Fill(server, "/update/v1/server/session/status", HTTP_VERB_POST, MakeSvapiHeaders(true, true, token),
                body, request);
}

int BuildDownloaderVersionRequest(const SVAPI_SERVER& server, SVAPI_REQUEST* request) {
    // No token is needed, so this request does not depend on a session.
    return Fill(server, "/update/v1/downloader/latest", HTTP_VERB_GET, MakeSvapiHeaders(false, false, ""),
                MakeModeBody(server.mode), request);
}

std::string SvapiSessionCreate(const SVAPI_SERVER& server, const std::string& uuid, unsigned programVersion) {
    // SendLogged runs the function before it returns, so capturing the parameters by reference is
    // enough here and in the senders below.
    return SendLogged(server, {nullptr, 0, false, false, ""}, [&](SVAPI_REQUEST* r) {
        return BuildSessionCreateRequest(server, uuid, programVersion, r);
    });
}

std::string SvapiSessionGet(const SVAPI_SERVER& server, const std::string& token) {
    // There is no name, so the exchange is not logged, but the token flag is set and the plain
    // HTTP warning can still appear.
    return SendLogged(server, {nullptr, 0, true, false, ""},
                      [&](SVAPI_REQUEST* r) { return BuildSessionGetRequest(server, token, r); });
}

std::string SvapiModelList(const SVAPI_SERVER& server, const std::string& token) {
    return SendLogged(server, {"NAVI_SVAPI_MODEL_LIST", 301, true, false, ""},
                      [&](SVAPI_REQUEST* r) { return BuildModelListRequest(server, token, r); });
}

std::string SvapiVersionNew(const SVAPI_SERVER& server, const std::string& carTypeCode, const std::string& modelCode,
                            const std::string& logModel, const std::string& logSubmodel, const std::string& token) {
    // With "A1" and "B2" as the logged names, the start line ends in "A1,B2[401]".
    return SendLogged(server, {"NAVI_SVAPI_VERSION_NEW", 401, true, false, logModel + "," + logSubmodel},
                      [&](SVAPI_REQUEST* r) { return BuildVersionNewRequest(server, carTypeCode, modelCode, token, r); });
}

std::string SvapiFileList(const SVAPI_SERVER& server, int type, const std::string& updateIdText,
                          const std::string& token) {
    return SendLogged(server, {"NAVI_SVAPI_FILE_LIST", 501, true, false, ""}, [&](SVAPI_REQUEST* r) {
        if (type != 0 && type != 1) {
            DebugLog("Error: The file type is unknown[%d]", type);
            return 0;
        }
        return BuildFileListRequest(server, type, updateIdText, token, r);
    });
}

std::string SvapiDownloadedResult(const SVAPI_SERVER& server, const SVAPI_REPORT& report, const std::string& token,
                                  std::string* updateIdText) {
    return SendLogged(server, {"NAVI_SVAPI_DOWNLOADED_RESULT", 601, true, false, ""}, [&](SVAPI_REQUEST* r) {
        return BuildDownloadedResultRequest(server, report, token, r, updateIdText);
    });
}

std::string SvapiDownloaderVersion(const SVAPI_SERVER& server) {
    return SendLogged(server, {"NAVI_SVAPI_DOWNLOADER_VERSION", 101, false, true, ""},
                      [&](SVAPI_REQUEST* r) { return BuildDownloaderVersionRequest(server, r); });
}

int ParseSvapiAnswer(const std::string& text, Json::Value* value) {
    Json::Value v;
    std::string why;
    // Empty text is the senders' sign of failure, so it is refused without a parse or a log line.
    // An answer such as "[1]" parses but is no object: it returns 0, also without a log line.
    int result = text.empty() ? plat::kJsonBad : plat::ParseJsonText(text, plat::kJsonAnswerBounds, &v, &why);
    if (result == plat::kJsonOk && v.isObject()) {
        *value = std::move(v);
        return 1;
    }
    if (result != plat::kJsonOk && !text.empty()) DebugLog("[SVAPI] answer refused: %s", why.c_str());
    *value = Json::Value(Json::objectValue);
    return 0;
}

// *number is written only when a numeric id fits, so the caller must set it beforehand. A string
// id leaves it alone, even "42".
int ReadSvapiId(const Json::Value& answer, std::string* text, int* number) {
    text->clear();
    if (!answer.isObject() || !answer.isMember("id")) return 0;
    const Json::Value& id = answer["id"];
    if (id.isString()) {
        *text = id.asString();
        return 1;
    }
    // JsonCpp's isDouble is true for whole numbers too, hence the second test: 42.0 counts as
    // integral and goes on to the code below, which gives "42".
    if (id.isDouble() && !id.isIntegral()) {
        // A number with a fraction: its decimal text, and its whole part when it fits.
        *text = id.asString();
        const double value = id.asDouble();
        // The cast drops the fraction, so everything strictly between these bounds fits an int:
        // 2147483647.9 becomes 2147483647. Outside them the cast would be undefined.
        if (number && value > -2147483649.0 && value < 2147483648.0) *number = (int)value;
        return 2;
    }
    if (!id.isIntegral()) return 0;
    // Values above the signed 64-bit range take the other branch, as asInt64 would throw on them.
    if (id.isInt64()) {
        *text = std::to_string(id.asInt64());
    } else {
        *text = std::to_string(id.asUInt64());
    }
    // An id such as 5000000000 still returns 2 with its full text, but leaves *number as it was.
    if (id.isInt() && number) *number = id.asInt();
    return 2;
}

void ResetPlainTokenWarningForTesting() { g_warnedPlainToken.store(false); }
