/*
 * Checks the client side of the update server's interface from the inside out. The builders are
 * compared with the exact method, address, header lines and body bytes, with no network involved;
 * the body makers and the answer parser are called directly. The conversation tests then send
 * requests to a server in the same process and compare what it received with what the calls
 * returned. Builders return 1 or 0, while the sending calls return the answer text, empty on
 * failure. Requests after the session's creation carry its token, and the debug log in the test's
 * own directory shows why something was refused.
 */
#include "transfer/server_api.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/update_server.h"
#include "transfer/http_request.h"

namespace {

// The three lines are compared as whole strings, so letter case and spacing count: a small t in
// "type", no blank after the colon of the override line.
const std::string C = "Content-type: application/json; charset=utf-8";
const std::string L = "Accept-Language: ko-KR,en-US,en;q=0.5";
const std::string O = "X-HTTP-Method-Override:GET";

// Uses EXPECT, so text that does not parse is noted as a failure and the caller goes on with an
// empty object.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_EQ(ParseSvapiAnswer(text, &v), 1) << text;
    return v;
}

// Every request as it goes on the wire, over the settings that shape it.
TEST(ServerApiRequests, MethodUrlLinesAndBodyBytes) {
    enum Kind { kDownloader, kCreate, kModels, kLatest, kMapFiles, kSwFiles, kGet, kReport };
    struct Expect {
        Kind kind;
        const char* method;
        const char* path;
        // override marks requests sent as POST with the line O added. token marks those with an
        // x-access-token line, which is there even when the token is empty. modeBody marks those
        // whose body is just the mode object.
        bool override, token, modeBody;
    } table[] = {
        {kDownloader, "GET", "/update/v1/downloader/latest", false, false, true},
        {kCreate, "POST", "/update/v1/server/session", false, false, false},
        {kModels, "GET", "/update/v1/model/list", false, true, true},
        {kLatest, "GET", "/update/v1/model/CT01/M01/latest", false, true, true},
        {kMapFiles, "GET", "/update/v1/updates/101/map/files", false, true, true},
        {kSwFiles, "GET", "/update/v1/updates/101/firmware/files", false, true, true},
        {kGet, "POST", "/update/v1/server/session", true, true, false},
        {kReport, "POST", "/update/v1/server/session/status", true, true, false},
    };
    // Two schemes, two modes and two tokens give 8 settings; with the 8 rows of the table that
    // makes 64 requests.
    for (bool ssl : {false, true}) {
        for (const char* mode : {"", "staging"}) {
            for (const char* token : {"", "T"}) {
                SVAPI_SERVER server;
                server.host = "127.0.0.1:8080";
                server.ssl = ssl;
                server.mode = mode;
                for (const Expect& e : table) {
                    SCOPED_TRACE(std::string(e.path) + " ssl=" + (ssl ? "1" : "0") + " mode=" + mode + " token=" + token);
                    SVAPI_REQUEST r;
                    std::string id;
                    SVAPI_REPORT report;
                    // Stays 0 if a kind has no case below, so a row added without its builder
                    // fails at the assertion.
                    int ok = 0;
                    switch (e.kind) {
                    case kDownloader: ok = BuildDownloaderVersionRequest(server, &r); break;
                    // Takes no token, because the answer to this request is what supplies one.
                    case kCreate: ok = BuildSessionCreateRequest(server, "U", 12, &r); break;
                    case kModels: ok = BuildModelListRequest(server, token, &r); break;
                    case kLatest: ok = BuildVersionNewRequest(server, "CT01", "M01", token, &r); break;
                    // The number picks the list: 1 gives the map address, 0 the firmware address
                    // in the next case.
                    case kMapFiles: ok = BuildFileListRequest(server, 1, "101", token, &r); break;
                    case kSwFiles: ok = BuildFileListRequest(server, 0, "101", token, &r); break;
                    case kGet: ok = BuildSessionGetRequest(server, token, &r); break;
                    case kReport: ok = BuildDownloadedResultRequest(server, report, token, &r, &id); break;
                    }
                    ASSERT_EQ(ok, 1);
                    HTTP_REQUEST_FORM form;
                    // Splits the header block into lines and adds the closing zero byte to the
                    // body, so form holds what goes out rather than what the builder wrote.
                    ASSERT_EQ(BuildHttpRequestForm(r.url, r.headers, r.body, r.verb, &form), 1);
                    EXPECT_EQ(form.method, e.method);
                    EXPECT_EQ(form.url, std::string(ssl ? "https://" : "http://") + "127.0.0.1:8080" + e.path);
                    std::vector<std::string> lines = {C, L};
                    if (e.override) lines.push_back(O);
                    if (e.token) lines.push_back(std::string("x-access-token: ") + token);
                    // A vector comparison, so the order counts too: content type, language,
                    // override, token.
                    EXPECT_EQ(form.headerLines, lines);
                    if (e.modeBody) {
                        std::string body = std::string("{\"mode\":\"") + mode + "\"}";
                        // {"mode":""} has 11 characters, and "staging" adds 7 to make 18. The zero
                        // byte comes on top of that in the next check.
                        EXPECT_EQ(body.size(), *mode ? 18u : 11u);
                        EXPECT_EQ(form.body, body + '\0');
                    }
                    if (e.kind == kGet) {
                        // Even a request without a body sends one zero byte.
                        EXPECT_EQ(form.body, std::string(1, '\0'));
                    }
                }
            }
        }
    }
}

TEST(ServerApiRequests, HeaderBlocksEndAsExpected) {
    SVAPI_SERVER server;
    server.host = "h";
    SVAPI_REQUEST r;
    ASSERT_EQ(BuildSessionCreateRequest(server, "U", 12, &r), 1);
    EXPECT_EQ(r.headers, C + "\r\n" + L + "\r\n\r\n");  // the create block alone ends with an empty line
    ASSERT_EQ(BuildSessionGetRequest(server, "T", &r), 1);
    // r still holds the create request here, so this also shows that a build replaces the old
    // headers instead of adding to them. This block ends with a single line break.
    EXPECT_EQ(r.headers, C + "\r\n" + L + "\r\n" + O + "\r\nx-access-token: T\r\n");
}

TEST(ServerApiBodies, ModeWithAQuoteStaysOneString) {
    // The second text, put in unescaped, would close the string and add another "mode". An object
    // keeps one member per name, so the size would still be 1 and it is the comparison of the
    // value that notices.
    for (const char* mode : {"st\"a", "a\",\"mode\":\"x", "back\\slash", "한글"}) {
        SCOPED_TRACE(mode);
        Json::Value v = Parse(MakeModeBody(mode));
        EXPECT_EQ(v.size(), 1u);
        EXPECT_EQ(v["mode"].asString(), mode);
    }
}

TEST(ServerApiBodies, SessionBodyCarriesTheVersionAsText) {
    std::string body = MakeSessionBody("U-1", 12);
    // The whole text is pinned, with its indentation of three spaces and the last line break. The
    // version goes in as the number 12 and comes out as a quoted string.
    EXPECT_EQ(body, "{\n   \"uuid\" : \"U-1\",\n   \"version\" : \"12\"\n}\n");
}

TEST(ServerApiBodies, ReportFieldsAndFallbacks) {
    SVAPI_REPORT r;
    r.result = 1;
    r.programVersion = 1203;
    r.firmware = "CT01.M01.1.0.0";
    r.map = "22.1";
    r.app = "1.0";
    // This text for an unknown version is not sent on: the firmware field becomes 0.0.0.0.0.0, and
    // the same text in oldMap becomes 0.0 further down.
    r.oldFirmware = "알 수 없음.";
    r.oldMap = "A (B)";
    r.model = "CT01";
    r.submodel = "M01";
    r.start = "2026-01-01 10:00:00";
    r.end = "2026-01-01 10:30:00";
    r.message = "I'm ok";
    r.uuid = "U-1";
    std::string id;
    Json::Value v = Parse(MakeReportBody(r, &id));
    EXPECT_EQ(id, "0");  // an empty id text is sent as 0 and kept as "0"
    // update_id and result must be JSON numbers, while client_version is text although it is held
    // as a number.
    EXPECT_TRUE(v["update_id"].isInt());
    EXPECT_EQ(v["update_id"].asInt(), 0);
    EXPECT_TRUE(v["result"].isInt());
    EXPECT_EQ(v["result"].asInt(), 1);
    EXPECT_EQ(v["client_version"].asString(), "1203");
    EXPECT_EQ(v["old_firmware"].asString(), "0.0.0.0.0.0");
    // The old map is percent-encoded: the blank becomes %20 and the brackets %28 and %29. The
    // message below keeps its blank and apostrophe as they are.
    EXPECT_EQ(v["old_map"].asString(), "A%20%28B%29");
    EXPECT_EQ(v["end"].asString(), "2026-01-01 10:30:00");
    EXPECT_EQ(v["message"].asString(), "I'm ok");
    // The names come back sorted, so the list is alphabetical; a field added, dropped or renamed
    // in the body fails here.
    EXPECT_EQ(v.getMemberNames(),
              (std::vector<std::string>{"app", "client_version", "end", "firmware", "map", "message", "model",
                                        "old_firmware", "old_map", "result", "start", "submodel", "update_id", "uuid"}));

    // An empty version is treated like the unknown one.
    r.oldFirmware = "";
    r.oldMap = "알 수 없음.";
    v = Parse(MakeReportBody(r, &id));
    EXPECT_EQ(v["old_firmware"].asString(), "0.0.0.0.0.0");
    EXPECT_EQ(v["old_map"].asString(), "0.0");
}

// 2147483647 is the largest 32-bit value, and one more is refused rather than wrapped. A lone
// minus, a leading blank and a trailing letter are refused too. Refused text gives 0, so the flag
// has to be read along with the number.
TEST(ServerApiBodies, UpdateIdIsACheckedDecimal) {
    struct Case {
        const char* text;
        int value;
        bool valid;
    } cases[] = {{"101", 101, true},     {"-5", -5, true},        {"2147483647", 2147483647, true},
                 {"2147483648", 0, false}, {"12a", 0, false},     {"", 0, false},
                 {"-", 0, false},        {" 1", 0, false}};
    for (const Case& c : cases) {
        // Nothing sets this before the call, so ReportUpdateId has to write it for refused text as
        // well.
        bool valid;
        EXPECT_EQ(ReportUpdateId(c.text, &valid), c.value) << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

TEST(ServerApiRequests, TooLongAddressOrUnknownTypeIsNotBuilt) {
    SVAPI_SERVER server;
    server.host = std::string(240, 'h');
    SVAPI_REQUEST r;
    EXPECT_EQ(BuildFileListRequest(server, 1, "101", "T", &r), 0);
    EXPECT_TRUE(r.url.empty());
    server.host = "h";
    // The host is fine again, so it is the type, neither 0 nor 1, that is refused.
    EXPECT_EQ(BuildFileListRequest(server, 2, "101", "T", &r), 0);
}

TEST(ServerApiAnswers, OnlyObjectsCount) {
    Json::Value v;
    // The array and the quoted string are valid JSON and still do not count, because callers look
    // fields up by name. The last text breaks off after its key.
    for (const char* text : {"", "[1,2]", "\"x\"", "<html>", "{\"a\":"}) {
        EXPECT_EQ(ParseSvapiAnswer(text, &v), 0) << text;
        EXPECT_TRUE(v.isObject());
        EXPECT_EQ(v.size(), 0u);
    }
    EXPECT_EQ(ParseSvapiAnswer("{\"a\":1}", &v), 1);
}

// The whole conversation against the update server.
class ServerApiConversation : public ::testing::Test {
protected:
    void SetUp() override {
        // The debug log is written beside the module path, so this gives each test its own
        // __DEBUG__.txt to search.
        plat::SetModulePathForTesting(dir.sub("TollivaneDunmere"));
        ResetPlainTokenWarningForTesting();   // noted in this case's own log
        content = dir.sub("content");
        tdtest::MakeHostDirs(content);
        ASSERT_EQ(upd::WriteSampleContent(content, &sample), 1);
        // The token check is left as the options set it up, unlike in the raw download tests, so a
        // wrong token gets a 401 here.
        upd::ServerOptions o;
        o.contentDir = content;
        srv = std::make_unique<upd::UpdateServer>(o);
        ASSERT_EQ(srv->Start(), 1) << srv->error();
        server.host = srv->hostPort();
        server.ssl = false;
        server.mode = "staging";
    }
    // The module path belongs to the whole process and must not go on naming a directory that is
    // about to disappear.
    void TearDown() override { plat::SetModulePathForTesting(tdtest::TestProgramPath()); }
    std::string DebugLogText() { return tdtest::ReadHostFile(dir.sub("__DEBUG__.txt")); }

    tdtest::TempDir dir;
    std::string content;
    upd::SampleContent sample;
    // Declared after dir and so destroyed before it: the server is gone by the time its content
    // directory is.
    std::unique_ptr<upd::UpdateServer> srv;
    SVAPI_SERVER server;
};

TEST_F(ServerApiConversation, EveryRequestOnceAndNoTokenInTheLog) {
    Json::Value d = Parse(SvapiDownloaderVersion(server));
    EXPECT_EQ(d["id"].asInt(), 3);

    Json::Value s = Parse(SvapiSessionCreate(server, "U-1", 12));
    ASSERT_TRUE(s["x-access-token"].isString());
    std::string token = s["x-access-token"].asString();
    auto created = srv->Requests(upd::Route::kSessionCreate);
    ASSERT_EQ(created.size(), 1u);
    // c_str() cuts the body at its closing zero byte, which leaves just the JSON text for the
    // parser. The checks below make sure that byte did arrive.
    Json::Value createBody = Parse(std::string(created[0].body.c_str()));
    EXPECT_EQ(createBody["version"].asString(), "12");
    ASSERT_FALSE(created[0].body.empty());
    EXPECT_EQ(created[0].body.back(), '\0');

    EXPECT_EQ(Parse(SvapiModelList(server, token))["models"].size(), 1u);
    EXPECT_EQ(Parse(SvapiVersionNew(server, "CT01", "M01", "Car", "Model", token))["id"].asString(), "101");
    EXPECT_EQ(Parse(SvapiFileList(server, 1, "101", token))["files"].size(), sample.mapFiles.size());
    EXPECT_EQ(Parse(SvapiFileList(server, 0, "101", token))["files"].size(), sample.firmwareFiles.size());

    SVAPI_REPORT report;
    report.result = 1;
    report.updateIdText = "101";
    report.message = "I'm ok";
    std::string id;
    EXPECT_EQ(Parse(SvapiDownloadedResult(server, report, token, &id))["result"].asString(), "ok");
    // The call hands back the update id as the text it sent, for the caller to keep.
    EXPECT_EQ(id, "101");
    auto reports = srv->Requests(upd::Route::kSessionStatus);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Parse(std::string(reports[0].body.c_str()))["update_id"].asInt(), 101);
    EXPECT_EQ(reports[0].Header("x-access-token"), token);

    EXPECT_EQ(Parse(SvapiSessionGet(server, token))["uuid"].asString(), "U-1");
    // The version query, the session's creation, the model list, the newest version, two file
    // lists, the report and the session query make 8, so no call sent anything twice.
    EXPECT_EQ(srv->Requests().size(), 8u);

    std::string log = DebugLogText();
    for (const char* name : {"DOWNLOADER_VERSION", "MODEL_LIST", "VERSION_NEW", "FILE_LIST", "DOWNLOADED_RESULT"}) {
        EXPECT_NE(log.find(std::string("=== NAVI_SVAPI_") + name + "() START ===================="), std::string::npos);
        EXPECT_NE(log.find(std::string("=== NAVI_SVAPI_") + name + "() END ===================="), std::string::npos);
    }
    EXPECT_NE(log.find("SSL is off"), std::string::npos);
    // The token opens the session to whoever holds it, so its value must not appear anywhere in
    // the log, even though the calls that carried it are noted there.
    EXPECT_EQ(log.find(token), std::string::npos);
}

// Answers nested past any parser's depth, holding masses of small values or a comment
// come back refused: read as no answer, never an exception, never gigabytes.
TEST_F(ServerApiConversation, DeepOrSwollenAnswersAreRefused) {
    // One zero and 200000 more give 200001 values in about 400 KB, so the limit on values refuses
    // this text and not the one on size.
    std::string many = "{\"id\":[0";
    for (int i = 0; i < 200000; ++i) many += ",0";
    many += "]}";
    // 5 times 1048576 letters are 5242880, above the limit of 4194304 bytes, though the text holds
    // a single value.
    std::string big = "{\"id\":\"" + std::string(5u << 20, 'x') + "\"}";
    struct Case {
        const char* what;
        std::string body;
        const char* line;
    } cases[] = {
        {"1001 levels", std::string(1001, '[') + std::string(1001, ']'), "nested deeper than 64 levels"},
        {"1001 levels in an object", "{\"id\":" + std::string(1001, '[') + std::string(1001, ']') + "}",
         "nested deeper than 64 levels"},
        {"200001 small values", many, "more than 100000 values"},
        {"5 MB", big, "bytes, more than 4194304"},
        {"200001 values behind a comment", "{\"id\":[/*\"*/" + many.substr(7), "a comment at byte 7"},
    };
    for (const Case& c : cases) {
        upd::RouteFaults f;
        f.body = c.body;
        srv->SetRouteFaults(upd::Route::kDownloader, f);
        std::string answer = SvapiDownloaderVersion(server);
        // The sending call passes the text on unchanged; it is ParseSvapiAnswer that refuses it.
        EXPECT_EQ(answer.size(), c.body.size()) << c.what;
        Json::Value v;
        EXPECT_EQ(ParseSvapiAnswer(answer, &v), 0) << c.what;
        EXPECT_TRUE(v.isObject() && v.empty()) << c.what;
        const std::string log = DebugLogText();
        // The log grows from case to case, so the search starts at the latest refusal and cannot
        // match the line of an earlier one.
        const size_t at = log.rfind("answer refused: ");
        ASSERT_NE(at, std::string::npos) << c.what;
        EXPECT_NE(log.find(c.line, at), std::string::npos) << c.what;
    }
    // A deep answer inside the bound still reads.
    Json::Value v;
    // 60 arrays inside one object are 61 levels, under the limit of 64.
    EXPECT_EQ(ParseSvapiAnswer("{\"a\":" + std::string(60, '[') + std::string(60, ']') + "}", &v), 1);
}

// Without a server the log says so, not that the address would be too long; a host
// too long for the address still says that.
TEST_F(ServerApiConversation, TheLogTellsAMissingServerFromALongAddress) {
    SVAPI_SERVER none = server;
    none.host.clear();
    EXPECT_EQ(SvapiModelList(none, "T"), "");
    std::string log = DebugLogText();
    EXPECT_NE(log.find("no update server is set"), std::string::npos) << log;
    EXPECT_EQ(log.find("would pass 259"), std::string::npos) << log;

    SVAPI_SERVER longHost = server;
    longHost.host = std::string(240, 'h');
    EXPECT_EQ(SvapiModelList(longHost, "T"), "");
    EXPECT_NE(DebugLogText().find("would pass 259"), std::string::npos);
    EXPECT_TRUE(srv->Requests().empty());
}

// A token holding a line break or another control byte (the server hands the token
// out) never becomes header lines: no request is built, none is sent.
TEST_F(ServerApiConversation, ATokenWithAControlByteSendsNothing) {
    // Makes "T" a token the server accepts, so the last call of this test can succeed.
    srv->AddToken("T");
    for (const std::string& token :
         {std::string("T\r\nX-Injected: 1"), std::string("T\nX-Injected: 1"), std::string("T\rX"),
          std::string("T\0X", 3), std::string("T\tX")}) {
        SCOPED_TRACE(token);
        SVAPI_REQUEST r;
        EXPECT_EQ(BuildModelListRequest(server, token, &r), 0);
        EXPECT_TRUE(r.url.empty());
        EXPECT_EQ(SvapiModelList(server, token), "");
        EXPECT_EQ(SvapiFileList(server, 1, "101", token), "");
        EXPECT_EQ(SvapiSessionGet(server, token), "");
    }
    // Empty answers alone could also mean that the server had refused the calls; the empty list
    // shows that nothing was sent.
    EXPECT_TRUE(srv->Requests().empty());
    EXPECT_NE(DebugLogText().find("the access token holds a control character"), std::string::npos);
    // The request layer refuses such lines in any block it is handed.
    HTTP_REQUEST_FORM form;
    EXPECT_EQ(BuildHttpRequestForm("http://h/x", C + "\r\nx-access-token: T\rX\r\n", "", HTTP_VERB_GET, &form), 0);
    EXPECT_EQ(SendHttpRequest(srv->baseUrl() + "/update/v1/model/list", "", "x-access-token: T\x01\r\n", "",
                              HTTP_VERB_GET),
              "");
    EXPECT_TRUE(srv->Requests().empty());
    EXPECT_NE(SvapiModelList(server, "T"), "");   // a clean token still goes
}

TEST_F(ServerApiConversation, UnknownFileTypeSendsNothing) {
    EXPECT_EQ(SvapiFileList(server, 2, "101", "T"), "");
    EXPECT_TRUE(srv->Requests().empty());
    EXPECT_NE(DebugLogText().find("Error: The file type is unknown[2]"), std::string::npos);
}

TEST_F(ServerApiConversation, FailuresGiveEmptyAnswers) {
    srv->AddToken("T");
    upd::RouteFaults f;
    // Just the first request fails. As the first call comes back empty, the sending call does not
    // try again by itself; that is left to its caller.
    f.failFirst = 1;
    srv->SetRouteFaults(upd::Route::kFileList, f);
    EXPECT_EQ(SvapiFileList(server, 1, "101", "T"), "");     // 500
    EXPECT_NE(SvapiFileList(server, 1, "101", "T"), "");     // the caller's retry gets it
    EXPECT_EQ(SvapiModelList(server, "wrong"), "");          // 401
    EXPECT_EQ(SvapiVersionNew(server, "CT01", "M99", "", "", "T"), "");  // 404
}

}  // namespace

namespace {

TEST(SvapiUrl, NoRequestWithoutAServerAddress) {
    SVAPI_SERVER server;
    server.ssl = false;
    SVAPI_REQUEST r;
    EXPECT_EQ(BuildModelListRequest(server, "T", &r), 0);
    EXPECT_EQ(SvapiModelList(server, "T"), "");
    // The address is built and not used, so nothing has to listen on that port.
    server.host = "127.0.0.1:1";
    EXPECT_EQ(BuildModelListRequest(server, "T", &r), 1);
    EXPECT_EQ(r.url, "http://127.0.0.1:1/update/v1/model/list");
}

}  // namespace
