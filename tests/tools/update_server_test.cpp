/*
 * Runs an update server in the test process, or as a separate program, and checks over real HTTP
 * and HTTPS connections what it answers, what it records and how it fails when told to. Most cases
 * share a fixture that fills a temporary folder with sample content, starts a server on it and
 * points a client at its port. Requests that need a token work only after one was registered with
 * the server or issued by a session. Faults are set on the running server and stay until replaced,
 * cleared or used up, so their order within a test matters. Some tests call the range parser and
 * the content index directly, without a server.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tools/update-server/byte_range.h"
#include "tools/update-server/content_index.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"

namespace {

using upd::Route;

// A text that does not parse gives a null value, not a crash: looking up a member of it yields
// null again, so the caller's own expectation on the value fails. A caller that must tell broken
// JSON from a valid null has to run the reader itself.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    if (!r->parse(text.data(), text.data() + text.size(), &v, &errors)) return Json::Value();
    return v;
}

// Gives each test its own folder, server and client, so recorded requests, tokens and faults never
// carry over from one test to the next. The helpers below address the map part of update 101 in
// the sample content.
class UpdateServerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so the tests can use the
    // server and the client without checking them. The port is known only once the server has
    // started, which is why the client is made last.
    void SetUp() override {
        std::string why;
        server = upd::StartSampleServer(dir.path(), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_read_timeout(tdtest::kEventWaitMs / 1000);
    }

    // Opens a session and returns its token, or an empty text when there was no answer or not a
    // 200. The length 30 is given because the body is 29 characters of JSON and one zero byte;
    // built from the plain literal, the string would stop before that zero.
    std::string OpenSession() {
        auto res = client->Post("/update/v1/server/session", std::string("{\"uuid\":\"U-1\",\"version\":\"12\"}\0", 30),
                                "application/json; charset=utf-8");
        if (!res || res->status != 200) return "";
        return Parse(res->body)["x-access-token"].asString();
    }

    // The result can be passed straight to a request or, as in Download, extended with further
    // header lines first.
    httplib::Headers Token(const std::string& token) { return {{"x-access-token", token}}; }

    // Fetches a file of update 101's map, with a Range line only when the range is not empty. The
    // path goes into the query as it stands, without escaping, so it must hold only characters
    // that mean themselves there. Without an answer the status is -1 and the body empty.
    std::string Download(const std::string& token, const std::string& path, const std::string& range, int* status,
                         std::string* contentRange = nullptr) {
        httplib::Headers h = Token(token);
        if (!range.empty()) h.emplace("Range", range);
        auto res = client->Get(("/update/v1/updates/101/map/files/downloads?path=" + path).c_str(), h);
        *status = res ? res->status : -1;
        // Left untouched when no answer came; an answer without the header gives an empty text,
        // which the cases use to mean that none is expected.
        if (res && contentRange) *contentRange = res->get_header_value("Content-Range");
        return res ? res->body : "";
    }

    // A download read as it arrives; false when the answer did not come whole.
    bool DownloadStreamed(const std::string& path, std::string* got) {
        // The receiver keeps what came in before a broken connection. A plain Get would hand back
        // no result at all then, and the bytes that did arrive would be lost with it.
        auto res = client->Get(("/update/v1/updates/101/map/files/downloads?path=" + path).c_str(), Token("T"),
                               [&](const char* data, size_t n) {
                                   got->append(data, n);
                                   // Returning true asks for more; false would make the client
                                   // cancel the transfer and look like a drop by the server.
                                   return true;
                               });
        // Tells only that the answer came to its proper end. The HTTP status is not looked at, so
        // an error page that arrives whole counts as true as well.
        return (bool)res;
    }

    // Each case: the faults, then a download of `path` with the range, its status and body.
    struct FaultCase {
        const char* name;
        upd::DownloadFaults faults;
        // An empty text means that no Range header is sent.
        const char* range;
        int status;
        // The exact bytes the client must receive, with the fault and the range already applied.
        std::string expected;
    };
    // Uses the token "T", so the caller must have registered it. Each case replaces the faults of
    // the one before; those of the last case stay set when this returns.
    void CheckFaultCases(const std::string& path, const std::vector<FaultCase>& cases) {
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(c.name);
            server->SetDownloadFaults(c.faults);
            int status;
            std::string body = Download("T", path, c.range, &status);
            EXPECT_EQ(status, c.status);
            // The sizes are compared on their own because the comparison of the bytes is a plain
            // true or false: a mismatch then reports two numbers and not megabytes of binary data.
            EXPECT_EQ(body.size(), c.expected.size());
            EXPECT_TRUE(body == c.expected);
        }
    }

    // Members are destroyed in reverse order: the client goes first, then the server, and the
    // folder it serves from last. Moving this below the server would take the folder away while
    // the server still runs.
    tdtest::TempDir dir;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
    std::unique_ptr<httplib::Client> client;
};

// Follows a token from the session that issues it to the first route that asks for it, then checks
// that the server's record shows both requests as they were sent.
TEST_F(UpdateServerTest, SessionTokenOpensTheModelList) {
    std::string token = OpenSession();
    ASSERT_EQ(token.size(), 32u);
    // Exactly one token was issued, the one the client got: opening a session must not leave
    // others behind.
    EXPECT_EQ(server->IssuedTokens(), std::vector<std::string>{token});

    auto res = client->Get("/update/v1/model/list", Token(token));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    Json::Value v = Parse(res->body);
    ASSERT_TRUE(v["models"].isArray());
    ASSERT_EQ(v["models"].size(), 1u);
    EXPECT_EQ(v["models"][0]["model"].asString(), "CT01");
    EXPECT_EQ(v["models"][0]["name"].asString(), "테스트 차량");
    // The picture's address is absolute and starts with the running server's own base address, so
    // it carries the port of this very run.
    EXPECT_EQ(v["models"][0]["submodels"][0]["image_url"].asString(),
              server->baseUrl() + "/content/images/ct01_m01.png");

    // The session create body arrives as sent, trailing zero included.
    auto created = server->Requests(Route::kSessionCreate);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].method, "POST");
    // Both sides are strings with an explicit length, so the comparison covers the zero byte. A
    // server that treated the body as a C string would have recorded 29 bytes and not 30.
    EXPECT_EQ(created[0].body, std::string("{\"uuid\":\"U-1\",\"version\":\"12\"}\0", 30));
    auto listed = server->Requests(Route::kModelList);
    ASSERT_EQ(listed.size(), 1u);
    // Sent as "x-access-token" and looked up in other letter case: names of recorded headers are
    // matched as HTTP does, without regard to case.
    EXPECT_EQ(listed[0].Header("X-Access-Token"), token);
}

TEST_F(UpdateServerTest, RoutesThatNeedATokenRefuseOthers) {
    // Registers a token directly, so the routes can be tried without opening a session first.
    server->AddToken("T");
    const char* paths[] = {"/update/v1/model/list", "/update/v1/model/CT01/M01/latest", "/update/v1/updates/101/map/files",
                           "/update/v1/updates/101/map/files/downloads?path=/DATA/poi.bin"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        auto none = client->Get(p);
        ASSERT_TRUE(none);
        // A missing token and a wrong one get the same 401. The good token on the same path then
        // shows that the refusal came from the token and not from the path.
        EXPECT_EQ(none->status, 401);
        auto wrong = client->Get(p, Token("other"));
        EXPECT_EQ(wrong->status, 401);
        auto good = client->Get(p, Token("T"));
        EXPECT_EQ(good->status, 200);
    }
    // A token line sent twice (as the older request layer did) still counts.
    httplib::Headers twice = {{"x-access-token", "T"}, {"x-access-token", "T"}};
    // Headers is a multimap, so both lines really go out on the wire; the server must not join
    // them into a value that matches no token.
    EXPECT_EQ(client->Get("/update/v1/model/list", twice)->status, 200);
    // The downloader check and the pictures need none.
    EXPECT_EQ(client->Get("/update/v1/downloader/latest")->status, 200);
    EXPECT_EQ(client->Get("/content/images/ct01_m01.png")->status, 200);
}

// Shows how three kinds of POST are told apart: creating a session, reading it back through a
// method override, and reporting a result to the status path.
TEST_F(UpdateServerTest, SessionRequestsAndReport) {
    // A create without its two strings is refused.
    auto bad = client->Post("/update/v1/server/session", "{\"uuid\":1}", "application/json");
    ASSERT_TRUE(bad);
    // Here uuid is a number and version is absent, so neither of the two required strings is
    // there.
    EXPECT_EQ(bad->status, 400);

    std::string token = OpenSession();
    // The override turns a POST to the session path into a read of the session. Without that line
    // the same request would be taken for a create.
    httplib::Headers query = {{"x-access-token", token}, {"X-HTTP-Method-Override", "GET"}};
    // The body is a single zero byte, which the read must accept although it is no JSON.
    auto got = client->Post("/update/v1/server/session", query, std::string(1, '\0'), "application/json");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200);
    // The answer repeats the uuid given at creation, which shows that the session was found by its
    // token.
    EXPECT_EQ(Parse(got->body)["uuid"].asString(), "U-1");
    // Recorded under the route for reading and not as a second create, so the route is chosen with
    // the override taken into account.
    EXPECT_EQ(server->Requests(Route::kSessionGet).size(), 1u);

    std::string report = "{\n   \"result\" : 1,\n   \"update_id\" : 101\n}\n";
    // The same headers are reused. On this path the override does not change the route: the
    // request is recorded as a status report, and its body is kept with the trailing zero.
    auto status = client->Post("/update/v1/server/session/status", query, report + '\0', "application/json");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    auto reports = server->Requests(Route::kSessionStatus);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].body, report + '\0');
    EXPECT_EQ(reports[0].Header("X-HTTP-Method-Override"), "GET");
}

// Checks values that come from the sample's manifest, and that addresses in the answers begin with
// the server's own base address.
TEST_F(UpdateServerTest, LatestVersionAndDownloaderFromTheManifest) {
    server->AddToken("T");
    auto res = client->Get("/update/v1/model/CT01/M01/latest", Token("T"));
    ASSERT_TRUE(res);
    Json::Value v = Parse(res->body);
    EXPECT_EQ(v["id"].asString(), "101");
    EXPECT_EQ(v["firmware"].asString(), "CT01.M01.1.0.0");
    EXPECT_EQ(v["notice_url"].asString(), server->baseUrl() + "/content/notice.html");
    // A known model with an unknown submodel is not found; the server does not fall back to
    // another entry of CT01.
    EXPECT_EQ(client->Get("/update/v1/model/CT01/M99/latest", Token("T"))->status, 404);

    Json::Value d = Parse(client->Get("/update/v1/downloader/latest")->body);
    EXPECT_EQ(d["id"].asInt(), 3);
    EXPECT_EQ(d["download_url"].asString(), server->baseUrl() + "/content/patch.exe");
}

// Compares each listed size and CRC with the file on disk, for both parts of the update, so a list
// that disagreed with the bytes a download delivers would fail here.
TEST_F(UpdateServerTest, FileListsCarrySizesAndCrcsOfTheContent) {
    server->AddToken("T");
    struct Case {
        const char* type;
        // Points into the fixture's sample, which outlives the loop; nothing is copied.
        const std::vector<std::string>* paths;
    } cases[] = {{"map", &sample.mapFiles}, {"firmware", &sample.firmwareFiles}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto res = client->Get((std::string("/update/v1/updates/101/") + c.type + "/files").c_str(), Token("T"));
        ASSERT_TRUE(res);
        Json::Value files = Parse(res->body)["files"];
        ASSERT_TRUE(files.isArray());
        ASSERT_EQ(files.size(), c.paths->size());
        for (const Json::Value& f : files) {
            std::string path = f["path"].asString();
            // Listed paths begin with a slash, so they are appended to the part's folder directly:
            // "/DATA/poi.bin" of the map is read from updates/101/map/DATA/poi.bin.
            std::string bytes = tdtest::ReadHostFile(dir.path() + "/updates/101/" + c.type + path);
            EXPECT_EQ(f["size"].asUInt64(), bytes.size()) << path;
            // The inner call with a null buffer returns zlib's starting value and the outer one
            // runs over the whole file at once.
            uLong crc = crc32(crc32(0L, Z_NULL, 0), (const Bytef*)bytes.data(), (uInt)bytes.size());
            EXPECT_EQ(f["crc"].asUInt(), (unsigned)crc) << path;
            // The date must be a JSON number; a date written as text would fail.
            EXPECT_TRUE(f["modified_date"].isInt64());
        }
    }
    // An update the manifest does not name is a 404, not an empty list.
    EXPECT_EQ(client->Get("/update/v1/updates/999/map/files", Token("T"))->status, 404);
}

TEST_F(UpdateServerTest, ExtraListEntriesAreServedAsWritten) {
    // Written over the sample's manifest after the fixture's server has started, so a second
    // server is started to read it. Update 7 reuses the folder of update 101 and adds one entry
    // that exists only in the manifest.
    tdtest::WriteHostFile(dir.path() + "/manifest.json",
                          R"({"updates": {"7": {"map": "updates/101/map",
                              "map_extra": [{"path": "../evil", "size": "1", "crc": "12", "modified_date": 1}]}}})");
    upd::ServerOptions o;
    o.contentDir = dir.path();
    // No token is registered with this second server, so its check is switched off.
    o.checkToken = false;
    upd::UpdateServer other(o);
    ASSERT_EQ(other.Start(), 1) << other.error();
    httplib::Client c("127.0.0.1", other.port());
    Json::Value files = Parse(c.Get("/update/v1/updates/7/map/files")->body)["files"];
    ASSERT_EQ(files.size(), sample.mapFiles.size() + 1);
    // The extra entry comes after the files found in the folder. It is passed on unchanged, with
    // its climbing path and its size as text, so that a client can be tried against a hostile or
    // odd list.
    const Json::Value& last = files[files.size() - 1];
    EXPECT_EQ(last["path"].asString(), "../evil");
    EXPECT_TRUE(last["size"].isString());
}

TEST_F(UpdateServerTest, DownloadsHonourByteRanges) {
    server->AddToken("T");
    const std::string path = "/NAVI/VANTREL/DATA/KOR/roads.bin";
    // The sample's bytes follow from the path and the length, so the expected content is made
    // again here. 70000 must stay the size the sample gives this file, or every comparison below
    // fails.
    const std::string whole = upd::SampleBytes(path, 70000);
    struct Case {
        const char* range;
        int status;
        // The first byte expected in the body. The comparison runs from here to the end of the
        // file, so a partial answer that stops earlier cannot be put in this table.
        size_t from;
        // An empty text means that the answer carries no Content-Range.
        const char* contentRange;
    } cases[] = {
        {"", 200, 0, ""},
        {"bytes=0-", 206, 0, "bytes 0-69999/70000"},
        {"bytes=1000-", 206, 1000, "bytes 1000-69999/70000"},
        {"bytes=69999-", 206, 69999, "bytes 69999-69999/70000"},
        // A last byte at or past the end ends at the file's last byte.
        {"bytes=1000-70000", 206, 1000, "bytes 1000-69999/70000"},
        {"bytes=1000-99999", 206, 1000, "bytes 1000-69999/70000"},
        {"bytes=70000-", 416, 0, "bytes */70000"},
        // A range that ends before it starts: the HTTP library answers 416 itself,
        // without a Content-Range, before the server's own reading of the range.
        {"bytes=5000-1000", 416, 0, ""},
        // The last n bytes, or the whole file when n reaches past its start.
        {"bytes=-5000", 206, 65000, "bytes 65000-69999/70000"},
        {"bytes=-99999", 206, 0, "bytes 0-69999/70000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        int status;
        std::string contentRange;
        std::string body = Download("T", path, c.range, &status, &contentRange);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(contentRange, c.contentRange);
        // The body of a 416 is no part of the file, so only its status and Content-Range are
        // checked.
        if (c.status != 416) {
            EXPECT_TRUE(body == whole.substr(c.from));
        }
    }
}

// The server's own reading of a range, which the HTTP library's check comes before: a
// range it lets through that ends before it starts is no range, and the whole file goes.
TEST(UpdateServerByteRange, EachFormOfARangeAgainstTheFile) {
    struct Case {
        const char* header;
        // 1 is a range to serve, -1 a well-formed one that holds no byte of the file (answered
        // 416), and 0 a header to ignore, after which the whole file is sent. Several ranges in
        // one header count as 0.
        int result;
        // Half-open: "to" is one past the last byte, while the header names the last byte itself.
        // So "bytes=1000-1999" gives 1000 and 2000, and an end past the file is cut to its size,
        // 70000.
        uint64_t from, to;
    } cases[] = {
        {"bytes=0-", 1, 0, 70000},
        {"bytes=1000-1999", 1, 1000, 2000},
        {"bytes=1000-99999", 1, 1000, 70000},
        {"bytes=69999-", 1, 69999, 70000},
        {"bytes=70000-", -1, 0, 0},
        {"bytes=99999999999999999999999-", -1, 0, 0},
        {"bytes=5000-1000", 0, 0, 0},
        {"bytes=-5000", 1, 65000, 70000},
        {"bytes=-99999", 1, 0, 70000},
        {"bytes=-99999999999999999999999", 1, 0, 70000},
        {"bytes=-0", -1, 0, 0},
        {"bytes=0-1,5-9", 0, 0, 0},
        {"items=0-1", 0, 0, 0},
        {"bytes=+5-", 0, 0, 0},
        {"bytes=5", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        uint64_t from = 0, to = 0;
        // Numbers too large for 64 bits must not wrap round: such a start lies past the end and
        // gives -1, while such a count of last bytes reaches past the start and gives the whole
        // file.
        EXPECT_EQ(upd::ParseByteRange(c.header, 70000, &from, &to), c.result);
        // The two outputs are compared only when there is a range; nothing is asked of them
        // otherwise.
        if (c.result > 0) {
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
        }
    }
}

// The paths next to a download's: only the download's own form is one (GET or HEAD),
// whatever else comes close is the route it names or none.
TEST_F(UpdateServerTest, OnlyADownloadsPathIsADownload) {
    server->AddToken("T");
    const std::string file = "?path=/NAVI/VANTREL/DATA/KOR/roads.bin";
    struct Case {
        const char* method;
        std::string target;
        // The route the server records for the target. The status alone would not do: a missing
        // file and a path that is no download both answer 404, and only the route tells them
        // apart.
        Route route;
        int status;
    } cases[] = {
        {"GET", "/update/v1/updates/101/map/files/downloads" + file, Route::kDownload, 200},
        {"HEAD", "/update/v1/updates/101/map/files/downloads" + file, Route::kDownload, 200},
        {"GET", "/update/v1/updates/101/firmware/files/downloads?path=/none.bin", Route::kDownload, 404},
        {"GET", "/update/v1/updates/999/map/files/downloads" + file, Route::kDownload, 404},
        {"GET", "/update/v1/updates/101/map/files" + file, Route::kFileList, 200},
        {"GET", "/update/v1/updates//map/files/downloads" + file, Route::kUnknown, 404},
        {"GET", "/update/v1/updates/map/files/downloads" + file, Route::kUnknown, 404},
        {"GET", "/update/v1/updates/101/mapx/files/downloads" + file, Route::kUnknown, 404},
        {"GET", "/update/v1/updates/101/ma/files/downloads" + file, Route::kUnknown, 404},
        {"GET", "/update/v1/updates/101/map/files/downloads/" + file, Route::kUnknown, 404},
        {"GET", "/update/v1/updates/1/01/map/files/downloads" + file, Route::kUnknown, 404},
        {"GET", "/update/v1/updates/1%2F01/map/files/downloads" + file, Route::kUnknown, 404},
        {"GET", "/update/v2/updates/101/map/files/downloads" + file, Route::kUnknown, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        // Empties the record so that the single request expected below is this case's own.
        server->ClearRequests();
        // A HEAD must be recorded as a HEAD, although it takes the same route and gets the same
        // status as the GET.
        auto res = std::string(c.method) == "HEAD" ? client->Head(c.target.c_str(), Token("T"))
                                                   : client->Get(c.target.c_str(), Token("T"));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const auto requests = server->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].route, c.route);
        EXPECT_EQ(requests[0].method, c.method);
    }
}

TEST_F(UpdateServerTest, UnknownFilesGetTheNotFoundPage) {
    server->AddToken("T");
    // A missing file, two paths that climb towards the manifest, and an empty path. The manifest
    // does exist in the content folder, so serving it would show as a 200 or 206.
    const char* paths[] = {"/NAVI/none.bin", "/../manifest.json", "/NAVI/../../../manifest.json", ""};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        int status;
        // The range is one that fits any file that is not empty: a missing file must answer 404
        // and not 206 or 416.
        std::string body = Download("T", p, "bytes=0-", &status);
        EXPECT_EQ(status, 404);
        EXPECT_NE(body.find("404 Not Found"), std::string::npos);
    }
    auto res = client->Get("/no/such/route");
    EXPECT_EQ(res->status, 404);
    // Only the last request counts as unknown. The failed downloads above went to a known route
    // and just found no file.
    EXPECT_EQ(server->Requests(Route::kUnknown).size(), 1u);
}

// Links in the content folder: one that stays inside it serves and lists the file it
// names; one that leads out (absolute, climbing with "..", or a linked folder) serves
// and lists nothing, and no listed name ever climbs.
TEST_F(UpdateServerTest, NothingOutsideTheContentFolderIsServedOrListed) {
    namespace fs = std::filesystem;
    server->AddToken("T");
    // A second folder beside the content, so that the links below have something real to lead to.
    tdtest::TempDir outside;
    tdtest::WriteHostFile(outside.sub("secret.txt"), "secret");
    const std::string map = dir.sub("updates/101/map");
    // The target is stored in the link as written, and a relative one is resolved from the folder
    // that holds the link: "../DATA/poi.bin" in NAVI names the map's DATA/poi.bin, which is
    // inside.
    const struct {
        std::string target, link;
    } links[] = {
        {outside.sub("secret.txt"), map + "/NAVI/leak.txt"},
        {fs::relative(outside.sub("secret.txt"), map + "/NAVI").string(), map + "/NAVI/up.txt"},
        {outside.path(), map + "/NAVI/outdir"},
        {outside.path(), dir.sub("linkdir")},
        {outside.sub("secret.txt"), dir.sub("web/leak.html")},
        {"../DATA/poi.bin", map + "/NAVI/inside.bin"},
    };
    // The folder must be there before the loop puts a link into it.
    tdtest::MakeHostDirs(dir.sub("web"));
    for (const auto& l : links) ASSERT_EQ(symlink(l.target.c_str(), l.link.c_str()), 0) << l.link;

    // The same links are tried through each route that opens files: downloads, the content path, a
    // web page by its full path, and a page by its bare name, where "/leak" stands for
    // web/leak.html.
    const char* refused[] = {
        "/update/v1/updates/101/map/files/downloads?path=/NAVI/leak.txt",
        "/update/v1/updates/101/map/files/downloads?path=/NAVI/up.txt",
        "/update/v1/updates/101/map/files/downloads?path=/NAVI/outdir/secret.txt",
        "/content/linkdir/secret.txt",
        "/content/updates/101/map/NAVI/leak.txt",
        "/web/leak.html",
        "/leak",
    };
    for (const char* target : refused) {
        SCOPED_TRACE(target);
        auto res = client->Get(target, Token("T"));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
        // Some of the targets contain this word themselves, so the check also fails if the
        // not-found page repeats the requested path.
        EXPECT_EQ(res->body.find("secret"), std::string::npos);
    }
    int status = 0;
    // The link that stays inside delivers the bytes of the file it names, generated from that
    // file's path and not from the link's.
    EXPECT_TRUE(Download("T", "/NAVI/inside.bin", "", &status) == upd::SampleBytes("/DATA/poi.bin", 5000));
    EXPECT_EQ(status, 200);

    auto res = client->Get("/update/v1/updates/101/map/files", Token("T"));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    Json::Value files = Parse(res->body)["files"];
    std::vector<std::string> listed;
    for (const Json::Value& f : files) listed.push_back(f["path"].asString());
    // The links that lead out are missing from the expected list, and the inner one appears under
    // its own name. The server's answer is not sorted here, so the list must already arrive in
    // plain string order.
    std::vector<std::string> expected = sample.mapFiles;
    expected.push_back("/NAVI/inside.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

// A FIFO in the content folder is no file to serve: it is refused at once, without
// holding the handler's thread, and the client is still answered afterwards.
TEST(UpdateServerContent, AFifoNeverHoldsAHandler) {
    tdtest::TempDir dir;
    upd::SampleContent sample;
    upd::ServerOptions options;
    // The requests below carry no token, so the check is off.
    options.checkToken = false;
    options.limits.maxClientConnections = 2;   // two handlers held would turn the client away
    std::string why;
    auto server = upd::StartSampleServer(dir.path(), &sample, options, &why);
    ASSERT_NE(server, nullptr) << why;
    tdtest::MakeHostDirs(dir.sub("web"));
    const std::string fifos[] = {dir.sub("updates/101/map/NAVI/pipe.bin"), dir.sub("pipe.bin"),
                                 dir.sub("web/pipe.html")};
    // Opening a FIFO for reading normally blocks until a writer turns up. None does here, so a
    // handler that simply opened one of these would wait.
    for (const std::string& f : fifos) ASSERT_EQ(mkfifo(f.c_str(), 0644), 0) << f;
    // Whatever the outcome, a handler that waits in the FIFO's open is let go.
    struct Release {
        const std::string* fifos;
        // Runs before the server is destroyed, as it is declared after it; otherwise stopping the
        // server could wait for a handler stuck in open. It also runs when an assertion leaves the
        // test early.
        ~Release() {
            // The bound must match the number of entries in fifos, which cannot be taken from the
            // pointer.
            for (int i = 0; i < 3; ++i) {
                // With O_NONBLOCK this fails at once when nobody has the FIFO open for reading, so
                // it never blocks itself. When a handler is waiting, it succeeds and wakes that
                // handler.
                int fd = open(fifos[i].c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
            }
        }
    } release{fifos};

    // Four requests against a bound of two connections: if each one left a handler behind, the
    // later ones could not be served.
    const char* targets[] = {"/update/v1/updates/101/map/files/downloads?path=/NAVI/pipe.bin", "/content/pipe.bin",
                             "/web/pipe.html", "/update/v1/updates/101/map/files/downloads?path=/NAVI/pipe.bin"};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(tdtest::kEventWaitMs / 1000);   // a bound only: the answer comes at once
        auto res = c.Get(target);
        ASSERT_TRUE(res) << "no answer: the handler waits in the FIFO";
        EXPECT_EQ(res->status, 404);
    }
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(tdtest::kEventWaitMs / 1000);
    auto res = c.Get("/update/v1/updates/101/map/files/downloads?path=/DATA/poi.bin");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body == upd::SampleBytes("/DATA/poi.bin", 5000));
    res = c.Get("/update/v1/updates/101/map/files");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The FIFOs do not appear in the file list either, so a client is never offered a path that it
    // cannot download.
    EXPECT_EQ(res->body.find("pipe"), std::string::npos);
}

TEST_F(UpdateServerTest, DownloadFaults) {
    server->AddToken("T");
    const std::string path = "/DATA/poi.bin";
    const std::string whole = upd::SampleBytes(path, 5000);
    upd::DownloadFaults ignore, wrong, shorter, longer, trickle;
    // With this fault the Range header has no effect: the answer is a 200 with the whole file, as
    // from a server without range support.
    ignore.ignoreRange = true;
    wrong.wrongBytes = true;
    shorter.lengthDelta = -10;
    longer.lengthDelta = 10;
    trickle.trickleBytes = 1000;
    trickle.trickleDelayMs = 5;
    std::string changed = whole;
    // The wrong-bytes fault changes one byte, the middle one, by XOR with 0x5A. For 5000 bytes
    // that is index 2500; the size stays right, so only a check of the content can notice it.
    changed[2500] ^= 0x5A;
    // The short and long bodies arrive as complete answers, so the announced length follows the
    // fault and the client sees no error. A longer body is filled up with 0x5A bytes.
    CheckFaultCases(path, {
                              {"ignore range", ignore, "bytes=1000-", 200, whole},
                              {"wrong bytes", wrong, "", 200, changed},
                              {"short body", shorter, "", 200, whole.substr(0, 4990)},
                              {"long body", longer, "", 200, whole + std::string(10, '\x5A')},
                              {"trickle", trickle, "bytes=100-", 206, whole.substr(100)},
                          });
}

TEST_F(UpdateServerTest, LargeFilesAreServedInPiecesWithRangesAndFaults) {
    // Larger than the pieces sent at a time, from the file or read through a buffer,
    // so that ranges and faults cross the edges of both.
    server->AddToken("T");
    const std::string path = "/DATA/large.bin";
    // 4198403 bytes, a size that is no round multiple of a power of two, so the last piece is a
    // partial one.
    const std::string whole = upd::SampleBytes(path, (4 << 20) + 4099);
    // Added while the server runs; a download finds it without a restart and without an entry in
    // the manifest.
    tdtest::WriteHostFile(dir.path() + "/updates/101/map" + path, whole);
    upd::DownloadFaults none, wrong, longer, shorter, drop;
    wrong.wrongBytes = true;
    longer.lengthDelta = 300000;
    shorter.lengthDelta = -700000;
    drop.dropAfter = 600001;
    std::string changed = whole;
    // Index 2099201. The position is counted in the file and not in the answer, so a range from
    // 1000 shows the same changed byte 1000 places earlier.
    changed[whole.size() / 2] ^= 0x5A;
    // A closed range includes both its ends: 262143 to 524288 is 524288 - 262143 + 1 = 262146
    // bytes. A changed length applies to the file before the range is cut from it, so a range into
    // the longer file runs on through the filler.
    CheckFaultCases(path, {
        {"whole", none, "", 200, whole},
        {"from the middle", none, "bytes=300001-", 206, whole.substr(300001)},
        {"a closed range", none, "bytes=262143-524288", 206, whole.substr(262143, 262146)},
        {"the last bytes", none, "bytes=-5", 206, whole.substr(whole.size() - 5)},
        {"across the pieces sent from the file", none, "bytes=2097100-4194400", 206,
         whole.substr(2097100, 2097301)},
        {"wrong bytes in a range", wrong, "bytes=1000-", 206, changed.substr(1000)},
        {"longer than the file", longer, "bytes=1048000-", 206,
         (whole + std::string(300000, '\x5A')).substr(1048000)},
        {"shorter than the file", shorter, "", 200, whole.substr(0, whole.size() - 700000)},
    });

    // Kept out of the table because this answer never comes whole: Download would give status -1
    // and no body.
    server->SetDownloadFaults(drop);
    std::string got;
    EXPECT_FALSE(DownloadStreamed(path, &got));
    // The bytes before the drop must be the right ones and exactly as many as asked for, 600001,
    // not rounded to the edge of a piece.
    EXPECT_TRUE(got == whole.substr(0, 600001));
}

TEST_F(UpdateServerTest, OneConnectionCarriesManyRequests) {
    server->AddToken("T");
    int sockets = 0;
    client->set_keep_alive(true);
    // The client calls this for each socket it creates, so the counter tells how many connections
    // were opened, whatever the answers were.
    client->set_socket_options([&](int) { ++sockets; });
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        // Alternates a list made in memory with a file sent from disk, starting with the file. If
        // either kind left the stream in a wrong state, the next answer on the connection would
        // fail.
        auto res = i % 2 ? client->Get("/update/v1/updates/101/map/files", Token("T"))
                         : client->Get("/update/v1/updates/101/map/files/downloads?path=/DATA/poi.bin", Token("T"));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    EXPECT_EQ(sockets, 1);
}

TEST_F(UpdateServerTest, DroppedDownloadEndsShortAndTheNextOneResumes) {
    server->AddToken("T");
    const std::string path = "/NAVI/VANTREL/DATA/KOR/roads.bin";
    upd::DownloadFaults drop;
    drop.dropAfter = 3000;
    // The fault is used up by the first download, so the second one runs to its end without the
    // faults being cleared.
    drop.times = 1;
    server->SetDownloadFaults(drop);

    std::string got;
    EXPECT_FALSE(DownloadStreamed(path, &got));  // the connection went down before Content-Length bytes
    EXPECT_EQ(got.size(), 3000u);

    int status;
    // Continues at the number of bytes already received, as a client that resumes would; the two
    // parts joined must give the file with no gap and no overlap.
    std::string rest = Download("T", path, "bytes=3000-", &status);
    EXPECT_EQ(status, 206);
    EXPECT_TRUE(got + rest == upd::SampleBytes(path, 70000));
}

TEST_F(UpdateServerTest, RouteFaults) {
    server->AddToken("T");
    upd::RouteFaults status500;
    status500.status = 500;
    // Faults belong to one route. This one stays set while the other routes are tried below, until
    // ClearFaults.
    server->SetRouteFaults(Route::kModelList, status500);
    EXPECT_EQ(client->Get("/update/v1/model/list", Token("T"))->status, 500);

    upd::RouteFaults failTwice;
    failTwice.failFirst = 2;
    failTwice.failStatus = 503;
    server->SetRouteFaults(Route::kFileList, failTwice);
    int seen[3];
    // The order counts: the first two requests use up failFirst and get 503, and the third gets
    // the normal answer.
    for (int& s : seen) s = client->Get("/update/v1/updates/101/map/files", Token("T"))->status;
    EXPECT_EQ(seen[0], 503);
    EXPECT_EQ(seen[1], 503);
    EXPECT_EQ(seen[2], 200);

    upd::RouteFaults badJson;
    badJson.badJson = true;
    server->SetRouteFaults(Route::kLatest, badJson);
    auto res = client->Get("/update/v1/model/CT01/M01/latest", Token("T"));
    EXPECT_EQ(res->status, 200);
    // The reader is used directly because Parse would turn a failure into a null value, and the
    // point here is that the body of a 200 does not parse.
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    EXPECT_FALSE(r->parse(res->body.data(), res->body.data() + res->body.size(), &v, &errors));

    // The 500 set on the model list at the start would otherwise still be answered in place of the
    // empty list.
    server->ClearFaults();
    server->SetEmptyModels(true);
    Json::Value empty = Parse(client->Get("/update/v1/model/list", Token("T"))->body);
    // No models means an empty array, not a missing member or a null, which a client may handle
    // differently.
    EXPECT_TRUE(empty["models"].isArray());
    EXPECT_EQ(empty["models"].size(), 0u);
}

TEST_F(UpdateServerTest, StalledRouteStillStopsPromptly) {
    upd::RouteFaults stall;
    // Far longer than the client waits, so the request is surely still stalled when Stop is
    // called.
    stall.stallMs = 60000;
    server->SetRouteFaults(Route::kDownloader, stall);
    // Seconds and microseconds are separate arguments, so 300000 is 0.3 seconds.
    client->set_read_timeout(0, 300000);  // 0.3 s
    auto res = client->Get("/update/v1/downloader/latest");
    EXPECT_FALSE(res);  // no answer within the client's time
    server->Stop();     // and the waiting handler lets the server go

    // Started again, it answers at once.
    server->ClearFaults();
    // The same object is started a second time, so Stop must leave nothing behind that prevents
    // it. The port is then asked for again and not taken from the old client.
    ASSERT_EQ(server->Start(), 1) << server->error();
    httplib::Client again("127.0.0.1", server->port());
    EXPECT_EQ(again.Get("/update/v1/downloader/latest")->status, 200);
}

TEST_F(UpdateServerTest, AHeldAnswerGoesOutWhenTheTestReleasesIt) {
    upd::RouteFaults hold;
    hold.hold = true;
    server->SetRouteFaults(Route::kDownloader, hold);
    client->set_read_timeout(120, 0);   // the answer waits for the release, not for a time
    // Stays 0 until the asking thread has its result, and -1 would mean that no answer came. That
    // makes 0 the sign of a request still held.
    int status = 0;
    // The request blocks for as long as it is held, so it needs a thread of its own while the test
    // looks at the record and lets it go.
    std::thread asker([&] {
        auto res = client->Get("/update/v1/downloader/latest");
        status = res ? res->status : -1;
    });
    // Held: the request is there and has no answer until the faults change.
    ASSERT_TRUE(tdtest::WaitFor([&] { return server->Requests(Route::kDownloader).size() == 1; }));
    EXPECT_EQ(status, 0);
    // Default faults for the route are the release: the waiting handler sees the change and
    // answers as usual.
    server->SetRouteFaults(Route::kDownloader, upd::RouteFaults());
    asker.join();
    EXPECT_EQ(status, 200);
    // A held request never keeps the server from stopping.
    server->SetRouteFaults(Route::kDownloader, hold);
    // Its result does not matter; the thread only has to come back once the server stops.
    std::thread held([&] { client->Get("/update/v1/downloader/latest"); });
    ASSERT_TRUE(tdtest::WaitFor([&] { return server->Requests(Route::kDownloader).size() == 2; }));
    // Stop comes before the join on purpose: nothing else releases this request, so joining first
    // would wait until the client's 120 seconds ran out.
    server->Stop();
    held.join();
}

// A server that keeps no record (the program's) still tells each request as it comes,
// still answers it, faults included, and holds none of them.
TEST(UpdateServerRecord, AServerThatKeepsNoRecordStillTellsEachRequest) {
    tdtest::TempDir dir;
    upd::SampleContent sample;
    upd::ServerOptions options;
    options.recordRequests = false;
    // Declared before the server, as is the mutex, so both still exist while the server goes down
    // and can no longer be reached by its callback afterwards.
    std::vector<std::string> told;
    std::mutex toldMutex;
    // Called from the server's threads while the test thread runs on, hence the lock around the
    // list. The mark header shows that the callback sees the whole request with its headers.
    options.onRequest = [&](const upd::RecordedRequest& r) {
        std::lock_guard<std::mutex> lock(toldMutex);
        told.push_back(r.method + " " + r.path + " " + r.Header("X-Mark"));
    };
    std::string why;
    auto server = upd::StartSampleServer(dir.path(), &sample, options, &why);
    ASSERT_NE(server, nullptr) << why;
    upd::RouteFaults faults;
    faults.status = 503;
    server->SetRouteFaults(Route::kModelList, faults);
    httplib::Client client("127.0.0.1", server->port());
    client.set_read_timeout(tdtest::kEventWaitMs / 1000);
    auto latest = client.Get("/update/v1/downloader/latest", {{"X-Mark", "one"}});
    // Sent without a token to a server that checks tokens, and still expected to give 503 and not
    // 401: the route's fault is applied before the token is looked at.
    auto models = client.Get("/update/v1/model/list", {{"X-Mark", "two"}});
    ASSERT_TRUE(latest);
    ASSERT_TRUE(models);
    EXPECT_EQ(latest->status, 200);
    EXPECT_EQ(models->status, 503);
    EXPECT_TRUE(server->Requests().empty());
    std::lock_guard<std::mutex> lock(toldMutex);
    // The second request starts only after the first is answered, so the order of the entries is
    // fixed.
    EXPECT_EQ(told, (std::vector<std::string>{"GET /update/v1/downloader/latest one", "GET /update/v1/model/list two"}));
}

TEST(UpdateServerManifest, AnswerValuesKeepTheTypesWritten) {
    // Readers must cope with an id as text or number and major_version of any type.
    struct Case {
        // Raw JSON text put into the manifest as it stands: the inner quotes decide whether the
        // value is a string or a number.
        const char* latestId;
        const char* majorVersion;
        Json::ValueType idType, majorType;
    } cases[] = {
        {"\"101\"", "7", Json::stringValue, Json::intValue},
        {"101", "null", Json::intValue, Json::nullValue},
        {"101", "\"7\"", Json::intValue, Json::stringValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.majorVersion);
        tdtest::TempDir dir;
        tdtest::WriteHostFile(dir.path() + "/manifest.json",
                              std::string("{\"latest\": {\"A/B\": {\"id\": ") + c.latestId +
                                  "}}, \"downloader\": {\"id\": 1, \"major_version\": " + c.majorVersion + "}}");
        upd::ServerOptions o;
        o.contentDir = dir.path();
        o.checkToken = false;
        upd::UpdateServer server(o);
        ASSERT_EQ(server.Start(), 1) << server.error();
        httplib::Client client("127.0.0.1", server.port());
        // The manifest key "A/B" joins model and submodel, which are two separate parts of the
        // requested path.
        EXPECT_EQ(Parse(client.Get("/update/v1/model/A/B/latest")->body)["id"].type(), c.idType);
        EXPECT_EQ(Parse(client.Get("/update/v1/downloader/latest")->body)["major_version"].type(), c.majorType);
    }
}

// Without the switch an id keeps the type it was written with. With it, the ids of the latest
// version and of the downloader both change, as far as their text allows.
TEST(UpdateServerManifest, TheIdSwitchSendsEveryIdInOneForm) {
    struct Case {
        const char* idType;   // the manifest's "id_type", nullptr for none
        const char* latestId;
        Json::ValueType latestType, downloaderType;
        const char* text;     // the latest id as text
    } cases[] = {
        {"number", "\"101\"", Json::intValue, Json::intValue, "101"},
        {"string", "101", Json::stringValue, Json::stringValue, "101"},
        {"number", "\"A7\"", Json::stringValue, Json::intValue, "A7"},   // not digits: kept as written
        {nullptr, "\"101\"", Json::stringValue, Json::intValue, "101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.idType ? c.idType : "none") + " " + c.latestId);
        tdtest::TempDir dir;
        // Without an id_type the key is left out altogether, not written as null, so the last case
        // tests the default.
        std::string manifest = std::string("{") + (c.idType ? std::string("\"id_type\": \"") + c.idType + "\", " : "") +
                               "\"latest\": {\"A/B\": {\"id\": " + c.latestId + "}}, \"downloader\": {\"id\": 3}}";
        tdtest::WriteHostFile(dir.path() + "/manifest.json", manifest);
        upd::ServerOptions o;
        o.contentDir = dir.path();
        o.checkToken = false;
        upd::UpdateServer server(o);
        ASSERT_EQ(server.Start(), 1) << server.error();
        httplib::Client client("127.0.0.1", server.port());
        Json::Value latest = Parse(client.Get("/update/v1/model/A/B/latest")->body);
        EXPECT_EQ(latest["id"].type(), c.latestType);
        // The downloader's id is written as the number 3 in every case, so it turns into a string
        // only under "string".
        EXPECT_EQ(Parse(client.Get("/update/v1/downloader/latest")->body)["id"].type(), c.downloaderType);
        // Brings both forms to text before comparing, so a conversion that changed the value and
        // not just its type is noticed.
        EXPECT_EQ(latest["id"].isString() ? latest["id"].asString() : std::to_string(latest["id"].asInt64()), c.text);
    }
    // Anything else is a manifest error.
    tdtest::TempDir dir;
    tdtest::WriteHostFile(dir.path() + "/manifest.json", "{\"id_type\": \"hex\"}");
    upd::ServerOptions o;
    o.contentDir = dir.path();
    upd::UpdateServer bad(o);
    // Start returns 0 and the error names the key at fault, so an unknown value is never silently
    // taken for the default.
    EXPECT_EQ(bad.Start(), 0);
    EXPECT_NE(bad.error().find("id_type"), std::string::npos);
}

// Three servers on the same folder, each failing one step further on; each error must name what is
// wrong.
TEST(UpdateServerStart, ClearErrors) {
    tdtest::TempDir dir;
    upd::ServerOptions o;
    o.contentDir = dir.path();
    upd::UpdateServer noManifest(o);
    EXPECT_EQ(noManifest.Start(), 0);
    EXPECT_NE(noManifest.error().find("manifest.json"), std::string::npos);

    // Valid JSON of the wrong shape: models must be an array, and the error names the member.
    tdtest::WriteHostFile(dir.path() + "/manifest.json", "{\"models\": {}}");
    upd::UpdateServer badManifest(o);
    EXPECT_EQ(badManifest.Start(), 0);
    EXPECT_NE(badManifest.error().find("models"), std::string::npos);

    // The manifest is made valid first, so that the start fails over the certificate and not over
    // the manifest.
    tdtest::WriteHostFile(dir.path() + "/manifest.json", "{}");
    o.certFile = dir.path() + "/missing.pem";
    o.keyFile = dir.path() + "/missing-key.pem";
    upd::UpdateServer badCert(o);
    EXPECT_EQ(badCert.Start(), 0);
    EXPECT_NE(badCert.error().find("certificate"), std::string::npos);
}

TEST(UpdateServerWeb, ServesAPageOfTheWebFolderAsHtml) {
    tdtest::TempDir dir;
    // An empty object is a complete manifest for serving pages. Tokens are checked by default and
    // none is sent below, so pages need none.
    tdtest::WriteHostFile(dir.path() + "/manifest.json", "{}");
    tdtest::MakeHostDirs(dir.path() + "/web");
    tdtest::WriteHostFile(dir.path() + "/web/page.html", "<html><body>page</body></html>");
    upd::ServerOptions o;
    o.contentDir = dir.path();
    upd::UpdateServer server(o);
    ASSERT_EQ(server.Start(), 1) << server.error();
    httplib::Client client("127.0.0.1", server.port());
    auto res = client.Get("/web/page.html");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res->body, "<html><body>page</body></html>");
    ASSERT_EQ(server.Requests(Route::kContent).size(), 1u);
    // No page of that name, the folder above, the manifest behind an encoded "../", and no name at
    // all. The manifest exists, so a path decoded without a check would serve it.
    for (const char* path : {"/web/none.html", "/web/..", "/web/%2e%2e%2fmanifest.json", "/web/"}) {
        auto missing = client.Get(path);
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->status, 404) << path;
    }

    // A web host's page by its path alone: web/{name}.html.
    tdtest::WriteHostFile(dir.path() + "/web/program.html", "<html><body>program</body></html>");
    // Counts taken as a base, since the requests above are already in the record; the checks below
    // look only at what is added.
    const size_t pages = server.Requests(Route::kContent).size();
    const size_t unknown = server.Requests(Route::kUnknown).size();
    auto program = client.Get("/program");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->status, 200);
    EXPECT_EQ(program->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(program->body, "<html><body>program</body></html>");
    EXPECT_EQ(server.Requests(Route::kContent).size(), pages + 1);
    // The short form adds ".html" itself, so "/page.html" finds nothing although web/page.html
    // exists.
    for (const char* path : {"/none", "/page.html", "/%2e%2e"}) {
        auto missing = client.Get(path);
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->status, 404) << path;
    }
    // A bare path that names no page is recorded as unknown, unlike the page that was found, which
    // counts as content.
    EXPECT_EQ(server.Requests(Route::kUnknown).size(), unknown + 3);
    EXPECT_EQ(server.Requests(Route::kContent).size(), pages + 1);
}

TEST(UpdateServerHttps, ServesWithACertificateMadeNow) {
    tdtest::TempDir dir;
    upd::SampleContent sample;
    ASSERT_EQ(upd::WriteSampleContent(dir.path(), &sample), 1);
    upd::TestCertFiles certs;
    ASSERT_EQ(upd::MakeTestCertificates(dir.path(), {"IP:127.0.0.1", "DNS:localhost"}, &certs), 1);
    upd::ServerOptions o;
    o.contentDir = dir.path();
    o.certFile = certs.serverCert;
    o.keyFile = certs.serverKey;
    upd::UpdateServer server(o);
    ASSERT_EQ(server.Start(), 1) << server.error();
    EXPECT_EQ(server.baseUrl(), "https://" + server.hostPort());

    httplib::SSLClient trusting("127.0.0.1", server.port());
    trusting.set_ca_cert_path(certs.caCert.c_str());
    trusting.enable_server_certificate_verification(true);
    // Must succeed with verification on, which proves both the chain to the CA and the address in
    // the certificate.
    auto res = trusting.Get("/update/v1/downloader/latest");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(Parse(res->body)["download_url"].asString(), server.baseUrl() + "/content/patch.exe");
    // A file's bytes pass through the cipher here, whole or from a range, across pieces.
    const std::string whole = upd::SampleBytes("/big.bin", (3 << 20) + 7);
    tdtest::WriteHostFile(dir.sub("big.bin"), whole);
    res = trusting.Get("/content/big.bin");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body == whole);
    res = trusting.Get("/content/big.bin", {{"Range", "bytes=262000-2097300"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 206);
    // From 262000 to 2097300 with both ends included is 2097300 - 262000 + 1 = 1835301 bytes.
    EXPECT_TRUE(res->body == whole.substr(262000, 1835301));

    httplib::SSLClient other("127.0.0.1", server.port());
    other.set_ca_cert_path(certs.serverCert.c_str());  // not the CA: refused
    other.enable_server_certificate_verification(true);
    // The refusal happens in the client's handshake, so there is no response object at all and no
    // HTTP status to look at.
    EXPECT_FALSE(other.Get("/update/v1/downloader/latest"));
}

TEST(UpdateServerProgram, HelpDocumentsManifestAndSwitches) {
    FILE* p = popen(UPDATE_SERVER_PROGRAM " --help", "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[4096];
    // Reads to the end of the output before pclose. Closing the pipe early could end the program
    // with a broken pipe, and the exit status checked next would be wrong.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    for (const char* word : {"manifest.json", "--content", "--cert", "--key", "--status", "--fail-first", "--bad-json",
                             "--stall", "--empty-models", "--drop-after", "--trickle", "--ignore-range", "--wrong-bytes",
                             "--length-delta", "--endless", "/update/v1/model/list"}) {
        EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

TEST(UpdateServerProgram, ServesTheModelListUntilTerminated) {
    tdtest::TempDir dir;
    upd::SampleContent sample;
    ASSERT_EQ(upd::WriteSampleContent(dir.path(), &sample), 1);
    std::string portFile = dir.path() + "/port";
    std::vector<std::string> args = {UPDATE_SERVER_PROGRAM, "--content", dir.path(), "--port-file", portFile};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change or go away before the
    // spawn. The list ends with a null pointer, as exec requires.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    // argv[0] is used as the path of the program itself; posix_spawn does not search PATH.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int port = 0;
    // The port file is how the program tells which port it got. Until a number is there atoi gives
    // 0, so the wait goes on.
    EXPECT_TRUE(tdtest::WaitFor(
        [&] { return (port = std::atoi(tdtest::ReadHostFile(portFile).c_str())) > 0; }, tdtest::kEventWaitMs, 10))
        << "the server never wrote its port";
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto session = client.Post("/update/v1/server/session", "{\"uuid\":\"u\",\"version\":\"1\"}", "application/json");
    ASSERT_TRUE(session);
    std::string token = Parse(session->body)["x-access-token"].asString();
    auto models = client.Get("/update/v1/model/list", {{"x-access-token", token}});
    ASSERT_TRUE(models);
    EXPECT_EQ(Parse(models->body)["models"][0]["model"].asString(), "CT01");

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // SIGTERM must lead to an orderly exit with code 0. A process killed by the signal itself
    // would not count as exited.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// The expected value is computed from the bytes in the table and not from the file, so the index
// is checked against an independent result.
uint32_t Crc(const std::string& bytes) {
    return (uint32_t)crc32(crc32(0L, Z_NULL, 0), (const Bytef*)bytes.data(), (uInt)bytes.size());
}

}  // namespace

// The steps share one index and one folder, and each builds on the state the one before left, so
// they cannot be reordered or run alone.
TEST(UpdateServerContentIndex, ReadsAFileAgainOnlyWhenItChanged) {
    tdtest::TempDir dir;
    tdtest::WriteHostFile(dir.sub("a.bin"), "first");
    tdtest::MakeHostDirs(dir.sub("sub"));
    tdtest::WriteHostFile(dir.sub("sub/b.bin"), "second file");
    upd::ContentIndex index;
    std::vector<upd::ContentFile> files;

    struct Step {
        const char* name;
        std::function<void()> change;
        // Files that did not change must come from what the index remembers. Removing a file costs
        // no read, and adding one costs a single read.
        uint64_t reads;  // files read for their CRC in the step
        std::vector<std::pair<std::string, std::string>> expected;  // path, bytes
    } steps[] = {
        {"first list", [] {}, 2, {{"/a.bin", "first"}, {"/sub/b.bin", "second file"}}},
        {"nothing changed", [] {}, 0, {{"/a.bin", "first"}, {"/sub/b.bin", "second file"}}},
        {"same size, other bytes", [&] { tdtest::WriteHostFile(dir.sub("a.bin"), "FIRST"); }, 1,
         {{"/a.bin", "FIRST"}, {"/sub/b.bin", "second file"}}},
        {"a file added", [&] { tdtest::WriteHostFile(dir.sub("sub/c.bin"), "3"); }, 1,
         {{"/a.bin", "FIRST"}, {"/sub/b.bin", "second file"}, {"/sub/c.bin", "3"}}},
        {"a file removed", [&] { std::remove(dir.sub("sub/b.bin").c_str()); }, 0,
         {{"/a.bin", "FIRST"}, {"/sub/c.bin", "3"}}},
    };
    // The step that writes "FIRST" over "first" keeps the size at 5 bytes, so an index that looked
    // at sizes alone would return the old CRC.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // File times move in coarse ticks: changes this recent are read on every walk.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The counter runs on over the life of the index, so each step looks at the difference.
        uint64_t before = index.filesRead();
        ASSERT_TRUE(index.List(dir.path(), dir.path(), &files));
        EXPECT_EQ(index.filesRead() - before, step.reads);
        // The same vector is passed each time, so List must replace its content: appending would
        // give four entries in the second step and not two.
        ASSERT_EQ(files.size(), step.expected.size());
        // Compared by position, so the files must come in path order, those of the subfolder
        // included.
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].path, step.expected[i].first);
            EXPECT_EQ(files[i].size, step.expected[i].second.size());
            EXPECT_EQ(files[i].crc, Crc(step.expected[i].second));
        }
    }
    // A folder that does not exist is reported as a failure and not as an empty list.
    EXPECT_FALSE(index.List(dir.path(), dir.sub("none"), &files));
}
