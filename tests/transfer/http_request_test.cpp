/*
 * Checks how requests are encoded, sent and read back. The first tests call the text helpers
 * directly, with no network. The next ones send to a raw listener and compare the captured head
 * and body, and the last ones talk to the sample update server, in plain HTTP and then over TLS.
 * SendHttpRequest shows a failure as an empty string, so tests that need the cause ask
 * TakeLastHttpStatus or plat::HttpExchange. Timeouts and the extra CA outlive a single request, so
 * a test that changes them must not leave them changed.
 */
#include "transfer/http_request.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/net.h"
#include "tests/support/ca_file.h"
#include "tests/support/temp_dir.h"
#include "tools/update-server/raw_capture.h"
#include "tools/update-server/sample_content.h"
#include "tools/update-server/test_certs.h"
#include "tools/update-server/update_server.h"

namespace {

const char kContentLine[] = "Content-type: application/json; charset=utf-8";
const char kLanguageLine[] = "Accept-Language: ko-KR,en-US,en;q=0.5";

// Escaping works on UTF-8 bytes, so each of the two Korean letters becomes three escapes. The
// percent sign is escaped too: text that is already encoded would be encoded a second time.
TEST(UrlEncodePath, KeepsTheSafeSetAndEscapesTheRest) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://update-1.example.org:8080/update/v1/model/list", "http://update-1.example.org:8080/update/v1/model/list"},
        {"a b?c=d&e", "a%20b%3Fc%3Dd%26e"},
        {"100%", "100%25"},
        {"A (B)", "A%20%28B%29"},
        {"지도", "%EC%A7%80%EB%8F%84"},
        {"_-.:/~+", "_-.:/%7E%2B"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlEncodePath(c.in), c.out) << c.in;
}

TEST(AnsiToUtf8, KeepsUtf8AndMarksIllFormedBytes) {
    EXPECT_EQ(AnsiToUtf8("알 수 없음."), "알 수 없음.");
    EXPECT_EQ(AnsiToUtf8(""), "");
    // The literal is in two pieces because b is a hex digit and would otherwise be read as part of
    // the \xFF escape. The final \xC3 opens a two-byte sequence that never ends, so it is marked
    // as well.
    EXPECT_EQ(AnsiToUtf8("a\xFF" "b\xC3"), "a?b?");
    // One mark per byte, not per character: three bytes give three question marks.
    EXPECT_EQ(AnsiToUtf8("\xED\xA0\x80"), "???");  // a surrogate is not UTF-8
}

TEST(BuildHttpRequestForm, VerbsLinesAndBodyBytes) {
    HTTP_REQUEST_FORM form;
    // The block ends in a blank line, which must not show up as an empty third entry in
    // headerLines.
    std::string block = std::string(kContentLine) + "\r\n" + kLanguageLine + "\r\n\r\n";
    ASSERT_EQ(BuildHttpRequestForm("http://h/a?b", block, "{\"mode\":\"staging\"}", HTTP_VERB_GET, &form), 1);
    EXPECT_EQ(form.method, "GET");
    EXPECT_EQ(form.url, "http://h/a%3Fb");
    EXPECT_EQ(form.headerLines, (std::vector<std::string>{kContentLine, kLanguageLine}));
    // 18 characters of JSON and the closing zero byte, which counts as part of the body.
    EXPECT_EQ(form.body.size(), 19u);
    EXPECT_EQ(form.body.back(), '\0');

    ASSERT_EQ(BuildHttpRequestForm("http://h/", "", "", HTTP_VERB_POST, &form), 1);
    EXPECT_EQ(form.method, "POST");
    EXPECT_EQ(form.body, std::string(1, '\0'));  // an empty body is the one zero byte
    ASSERT_EQ(BuildHttpRequestForm("http://h/", "", "x", HTTP_VERB_PUT, &form), 1);
    EXPECT_EQ(form.method, "PUT");
    // 2 is none of the known verbs, so the form is refused with 0.
    EXPECT_EQ(BuildHttpRequestForm("http://h/", "", "", 2, &form), 0);
}

TEST(DecodeHttpAnswer, JoinsLinesWithNothingBetween) {
    // Line breaks go but the indentation stays, hence the two spaces after the brace. The charset
    // is written in capitals here.
    EXPECT_EQ(DecodeHttpAnswer("Content-Type: application/json; CHARSET=UTF-8\r\n", "{\r\n  \"a\": 1\r\n}\n"),
              "{  \"a\": 1}");
    // A lone CR, a lone LF and a doubled LF all vanish, so words on separate lines run together.
    EXPECT_EQ(DecodeHttpAnswer("", "line\rone\n\ntwo"), "lineonetwo");
    EXPECT_EQ(DecodeHttpAnswer("", "\xFF{}"), "?{}");
}

// A bare listener shows exactly what goes on the wire.
class WireTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(capture.Start(), 1);
        // The answer spans several lines on purpose: tests that expect it back as one line also
        // cover the joining. A test may replace it before sending.
        capture.SetAnswer(200, "Content-Type: application/json; charset=utf-8\r\n", "{\r\n  \"ok\" : 1\r\n}\r\n");
    }
    std::string Url(const std::string& path) { return "http://" + capture.hostPort() + path; }
    upd::RawCapture capture;
};

TEST_F(WireTest, RequestLinesAndBodyAsSent) {
    struct Case {
        int verb;
        const char* method;
        std::string body;
        // Given with an explicit length, since a string built from the bare literal would stop at
        // the embedded zero: 18 + 1 = 19 bytes and 11 + 1 = 12.
        std::string sent;
    } cases[] = {
        {HTTP_VERB_GET, "GET", "{\"mode\":\"staging\"}", std::string("{\"mode\":\"staging\"}\0", 19)},
        {HTTP_VERB_GET, "GET", "{\"mode\":\"\"}", std::string("{\"mode\":\"\"}\0", 12)},
        {HTTP_VERB_POST, "POST", "", std::string(1, '\0')},
    };
    std::string block = std::string(kContentLine) + "\r\n" + kLanguageLine + "\r\nx-access-token: T\r\n";
    // Each case sends exactly one request and the listener is new for each test, so request i in
    // the capture belongs to case i.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.method);
        EXPECT_EQ(SendHttpRequest(Url("/update/v1/model/list"), "", block, c.body, c.verb), "{  \"ok\" : 1}");
        std::vector<std::string> head;
        std::string body;
        ASSERT_TRUE(capture.Request(i, &head, &body));
        EXPECT_EQ(head[0], std::string(c.method) + " /update/v1/model/list HTTP/1.1");
        // Our lines in order; no Accept, Expect or proxy lines of the library's own.
        std::vector<std::string> ours;
        for (const std::string& line : head) {
            // The request line is recognised by its address, not its text, so the loop has to go
            // by reference; with a copy of each line the comparison would not match.
            if (line.rfind("Host:", 0) == 0 || line.rfind("Content-Length:", 0) == 0 || &line == &head[0]) continue;
            ours.push_back(line);
        }
        EXPECT_EQ(ours, (std::vector<std::string>{"User-Agent: UPDATE_CLIENT", kContentLine, kLanguageLine,
                                                  "x-access-token: T"}));
        EXPECT_TRUE(body == c.sent);
    }
}

// The question mark and the equals sign are escaped like the rest, so x=1 arrives as part of the
// path and not as a query.
TEST_F(WireTest, AddressIsEncodedWhole) {
    SendHttpRequest(Url("/update/v1/model/지도/a b?x=1/latest"), "", "", "", HTTP_VERB_GET);
    std::vector<std::string> head;
    std::string body;
    ASSERT_TRUE(capture.Request(0, &head, &body));
    EXPECT_EQ(head[0], "GET /update/v1/model/%EC%A7%80%EB%8F%84/a%20b%3Fx%3D1/latest HTTP/1.1");
}

TEST_F(WireTest, AnswersOtherThan200AreEmpty) {
    for (int status : {201, 301, 404, 500}) {
        SCOPED_TRACE(status);
        // The redirect points back at this same listener, so following it would show up as a
        // second captured request in the count below.
        std::string extra = status == 301 ? "Location: http://" + capture.hostPort() + "/other\r\n" : "";
        capture.SetAnswer(status, extra, "{\"a\":1}");
        size_t before = capture.Requests().size();
        EXPECT_EQ(SendHttpRequest(Url("/x"), "", "", "", HTTP_VERB_GET), "");
        EXPECT_EQ(capture.Requests().size(), before + 1);  // a redirect is not followed
    }
}

TEST_F(WireTest, OlderFormSendsTheLanguageLineAndOneZeroByte) {
    struct Case {
        // put wins when both are set, and with neither the verb is POST.
        bool put, get;
        // May be null; the language line is then sent alone, otherwise it comes after the caller's
        // lines.
        const char* headers;
        const char* method;
        std::vector<std::string> lines;
    } cases[] = {
        {true, true, nullptr, "PUT", {kLanguageLine}},
        {false, true, nullptr, "GET", {kLanguageLine}},
        {false, false, "X-One: 1\r\n", "POST", {"X-One: 1", kLanguageLine}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.method);
        EXPECT_EQ(SendHttpRequestVerb(Url("/m"), "", c.headers, c.put, c.get), "{  \"ok\" : 1}");
        std::vector<std::string> head;
        std::string body;
        ASSERT_TRUE(capture.Request(i, &head, &body));
        EXPECT_EQ(head[0].substr(0, head[0].find(' ')), c.method);
        std::vector<std::string> ours;
        for (const std::string& line : head) {
            // Picks out just these two kinds of line, so other header lines do not affect the
            // comparison.
            if (line.rfind("X-One", 0) == 0 || line.rfind("Accept-Language", 0) == 0) ours.push_back(line);
        }
        EXPECT_EQ(ours, c.lines);
        EXPECT_EQ(body, std::string(1, '\0'));
    }
}

TEST_F(WireTest, StalledServerGivesAnEmptyAnswerInBoundedTime) {
    // Lowered for the whole process to keep the test short. The checks below are EXPECT, not
    // ASSERT, so a failure still reaches the line that restores the defaults.
    plat::SetHttpTimeoutDefaults(2000, 1000);
    capture.SetStall(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendHttpRequest(Url("/update/v1/model/list"), "", "", "", HTTP_VERB_GET), "");
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20);  // ended by the stall bound, not by the server
    plat::SetHttpTimeoutDefaults(0, 0);   // the process defaults again
}

TEST(SendHttpRequest, NoServerGivesAnEmptyAnswer) {
    // Starting and stopping a listener yields a port that was free a moment ago; the address is
    // read while it still runs.
    upd::RawCapture capture;
    ASSERT_EQ(capture.Start(), 1);
    std::string url = "http://" + capture.hostPort() + "/x";
    capture.Stop();  // nothing listens there any more
    EXPECT_EQ(SendHttpRequest(url, "", "", "", HTTP_VERB_GET), "");
    // An unsupported scheme and, below, an unknown verb end in the same empty text as a refused
    // connection.
    EXPECT_EQ(SendHttpRequest("ftp://127.0.0.1/x", "", "", "", HTTP_VERB_GET), "");
    EXPECT_EQ(SendHttpRequest("http://127.0.0.1/x", "", "", "", 7), "");
}

// Runs the sample server on a temporary directory. Members are destroyed in reverse order, so the
// server goes before the directory it was started on.
class UpdateServerRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = upd::StartSampleServer(dir.path(), &sample, upd::ServerOptions(), &why);
        ASSERT_NE(server, nullptr) << why;
        server->AddToken("T");
    }
    // Ends after the last header line without a blank one; the session test adds that itself, so
    // both endings are used. The token matches the one SetUp registers.
    std::string Block(bool token) {
        return std::string(kContentLine) + "\r\n" + kLanguageLine + "\r\n" + (token ? "x-access-token: T\r\n" : "");
    }
    tdtest::TempDir dir;
    upd::SampleContent sample;
    std::unique_ptr<upd::UpdateServer> server;
};

TEST_F(UpdateServerRequestTest, SessionAndModelListOverHttp) {
    std::string body = "{\n   \"uuid\" : \"U-1\",\n   \"version\" : \"12\"\n}\n";
    std::string answer =
        SendHttpRequest(server->baseUrl() + "/update/v1/server/session", "", Block(false) + "\r\n", body, HTTP_VERB_POST);
    EXPECT_EQ(answer.find("\n"), std::string::npos);
    ASSERT_NE(answer.find("x-access-token"), std::string::npos);
    auto created = server->Requests(upd::Route::kSessionCreate);
    ASSERT_EQ(created.size(), 1u);
    // Line breaks inside a request body are kept; it is the answer that loses them.
    EXPECT_EQ(created[0].body, body + '\0');
    EXPECT_EQ(created[0].Header("Content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(created[0].HeaderCount("Accept-Language"), 1);
    EXPECT_EQ(created[0].Header("User-Agent"), "UPDATE_CLIENT");

    std::string models = SendHttpRequest(server->baseUrl() + "/update/v1/model/list", "", Block(true),
                                         "{\"mode\":\"\"}", HTTP_VERB_GET);
    EXPECT_NE(models.find("\"테스트 차량\""), std::string::npos);  // Korean text arrives intact
    EXPECT_EQ(server->Requests(upd::Route::kModelList)[0].Header("x-access-token"), "T");
}

TEST_F(UpdateServerRequestTest, FaultsShowAsEmptyOrUnparsedText) {
    std::string url = server->baseUrl() + "/update/v1/model/list";
    upd::RouteFaults f;
    f.status = 500;
    server->SetRouteFaults(upd::Route::kModelList, f);
    EXPECT_EQ(SendHttpRequest(url, "", Block(true), "", HTTP_VERB_GET), "");
    // The status tells the empty answers apart, once.
    EXPECT_EQ(TakeLastHttpStatus(), 500);
    // Taking the status clears it, so the second call gives 0.
    EXPECT_EQ(TakeLastHttpStatus(), 0);

    // Starts from fresh faults, or the 500 would still apply and hide the bad text.
    f = upd::RouteFaults();
    f.badJson = true;  // the layer hands the text on; the readers refuse it
    server->SetRouteFaults(upd::Route::kModelList, f);
    EXPECT_EQ(SendHttpRequest(url, "", Block(true), "", HTTP_VERB_GET), "<html><body>this is not JSON</body></html>");

    server->ClearFaults();
    EXPECT_EQ(SendHttpRequest(url, "", Block(false), "", HTTP_VERB_GET), "");  // 401 without the token
    // The status of the bad-text exchange was not taken; the newer exchange has replaced it.
    EXPECT_EQ(TakeLastHttpStatus(), 401);
    // Nothing came back: no status, not the last one's.
    EXPECT_EQ(SendHttpRequest("http://127.0.0.1:1/update/v1/model/list", "", Block(true), "", HTTP_VERB_GET), "");
    EXPECT_EQ(TakeLastHttpStatus(), 0);
}

// HTTPS against a CA made for the test: trusted only when named.
class HttpsTest : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, because the certificate's names differ. Content
    // and certificates have to be on disk before the server that is given their paths starts.
    void Start(const std::vector<std::string>& names) {
        ASSERT_EQ(upd::WriteSampleContent(dir.path(), &sample), 1);
        ASSERT_EQ(upd::MakeTestCertificates(dir.path(), names, &certs), 1);
        upd::ServerOptions o;
        o.contentDir = dir.path();
        o.certFile = certs.serverCert;
        o.keyFile = certs.serverKey;
        server = std::make_unique<upd::UpdateServer>(o);
        ASSERT_EQ(server->Start(), 1) << server->error();
    }
    // A found download_url in the result means the TLS handshake and the request both succeeded.
    std::string Fetch() {
        return SendHttpRequest(server->baseUrl() + "/update/v1/downloader/latest", "", "", "", HTTP_VERB_GET);
    }
    tdtest::CaFileGuard caFile;   // named by none, also not by the environment, before and after
    tdtest::TempDir dir;
    upd::SampleContent sample;
    upd::TestCertFiles certs;
    std::unique_ptr<upd::UpdateServer> server;
};

// The failing CAs come after a successful fetch on purpose: trust gained by an earlier exchange
// must not carry over to the next.
TEST_F(HttpsTest, TestCaTrustedOnlyWhenNamed) {
    Start({"IP:127.0.0.1"});
    plat::SetHttpExtraCaFile("");
    EXPECT_EQ(Fetch(), "");
    plat::SetHttpExtraCaFile(certs.caCert);
    EXPECT_NE(Fetch().find("download_url"), std::string::npos);
    tdtest::TempDir otherDir;  // a CA that did not sign the server's certificate
    upd::TestCertFiles other;
    // Made for the same address, so the signer is all that differs.
    ASSERT_EQ(upd::MakeTestCertificates(otherDir.path(), {"IP:127.0.0.1"}, &other), 1);
    plat::SetHttpExtraCaFile(other.caCert);
    EXPECT_EQ(Fetch(), "");
    plat::SetHttpExtraCaFile(dir.path() + "/missing.pem");
    EXPECT_EQ(Fetch(), "");
}

// The variable counts as it stands at each exchange, also after earlier ones, until a
// file is named.
TEST_F(HttpsTest, CaFileFromTheEnvironment) {
    Start({"IP:127.0.0.1"});
    EXPECT_EQ(Fetch(), "");
    setenv("TOLLIVANE_CA_FILE", certs.caCert.c_str(), 1);
    EXPECT_NE(Fetch().find("download_url"), std::string::npos);
    unsetenv("TOLLIVANE_CA_FILE");
    EXPECT_EQ(Fetch(), "");
    setenv("TOLLIVANE_CA_FILE", certs.caCert.c_str(), 1);
    // From this call on the variable no longer counts, although it is still set;
    // ResetHttpExtraCaFile brings it back into force.
    plat::SetHttpExtraCaFile("");
    EXPECT_EQ(Fetch(), "");
    plat::ResetHttpExtraCaFile();
    EXPECT_NE(Fetch().find("download_url"), std::string::npos);
}

TEST_F(HttpsTest, HostNameIsChecked) {
    Start({"DNS:localhost"});  // a certificate for another name than the address used
    // The right CA is trusted here, which leaves the name as the reason for failure.
    plat::SetHttpExtraCaFile(certs.caCert);
    EXPECT_EQ(Fetch(), "");
    plat::HttpRequest r;
    r.url = server->baseUrl() + "/update/v1/downloader/latest";
    plat::HttpAnswer a;
    // Asked one layer below, since the empty text above would look the same for a server that is
    // not running.
    EXPECT_EQ(plat::HttpExchange(r, &a), plat::kHttpTlsFailed);
}

}  // namespace
