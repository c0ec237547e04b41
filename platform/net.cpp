#include "platform/net.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <strings.h>

#include <cstring>
#include <mutex>

#include "platform/internal.h"

namespace plat {

namespace {

constexpr long kDefaultConnectMs = 15000;
constexpr long kDefaultStallMs = 30000;

std::mutex g_settingsMutex;
bool g_caFileSet = false;
std::string g_caFile;
long g_connectMs = kDefaultConnectMs;
long g_stallMs = kDefaultStallMs;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
    const HttpRequest* request = nullptr;
    HttpAnswer* answer = nullptr;
    bool tooLarge = false;
    bool stoppedByCaller = false;
    std::string caFile;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
    // A new status line starts a new answer (after an interim one): keep the last.
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) ex->answer->rawHeaders.clear();
    ex->answer->rawHeaders.append(data, n);
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    size_t n = size * count;
    if (ex->request->onBody) {
        if (!ex->request->onBody(data, n)) {
            ex->stoppedByCaller = true;
            return 0;
        }
        return n;
    }
    if (ex->answer->body.size() + n > ex->request->maxAnswerBytes) {
        ex->tooLarge = true;
        return 0;
    }
    ex->answer->body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->request->keepGoing && !ex->request->keepGoing()) {
        ex->stoppedByCaller = true;
        return 1;
    }
    return 0;
}

// Adds the certificates of the extra CA file to the connection's trust store; the
// system's store stays as it is.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    BIO* bio = BIO_new_file(ex->caFile.c_str(), "r");
    if (!bio || !store) {
        if (bio) BIO_free(bio);
        return CURLE_SSL_CACERT_BADFILE;
    }
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        X509_free(cert);
    }
    ERR_clear_error();  // the loop ends on "no start line"
    BIO_free(bio);
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// libcurl drops a caller's line whose value is empty ("Name:" asks it to remove its
// own header of that name); such a line goes out as sent only in its "Name;" form.
std::string CurlHeaderLine(const std::string& line) {
    size_t end = line.find_last_not_of(" \t");
    if (end != std::string::npos && line[end] == ':' && line.find(':') == end) return line.substr(0, end) + ";";
    return line;
}

bool HasHeader(const std::vector<std::string>& lines, const char* name) {
    size_t n = std::strlen(name);
    for (const std::string& line : lines) {
        if (line.size() > n && line[n] == ':' && strncasecmp(line.c_str(), name, n) == 0) return true;
    }
    return false;
}

int MapError(CURLcode code, const Exchange& ex) {
    if (ex.tooLarge) return kHttpTooLarge;
    if (ex.stoppedByCaller) return kHttpAborted;
    switch (code) {
    case CURLE_OK: return kHttpOk;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return kHttpBadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return kHttpConnectFailed;
    case CURLE_OPERATION_TIMEDOUT: return kHttpTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_NOT_BUILT_IN: return kHttpTlsFailed;
    case CURLE_ABORTED_BY_CALLBACK: return kHttpAborted;
    default: return kHttpFailed;
    }
}

}  // namespace

void SetHttpExtraCaFile(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_caFileSet = true;
    g_caFile = hostPath;
}

std::string GetHttpExtraCaFile() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (!g_caFileSet) {
        g_caFileSet = true;
        g_caFile = GetEnvText("TOLLIVANE_CA_FILE");
    }
    return g_caFile;
}

void SetHttpTimeoutDefaults(long connectTimeoutMs, long stallTimeoutMs) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_connectMs = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectMs;
    g_stallMs = stallTimeoutMs > 0 ? stallTimeoutMs : kDefaultStallMs;
}

int HttpExchange(const HttpRequest& request, HttpAnswer* answer) {
    *answer = HttpAnswer();
    bool secure = StartsWithNoCase(request.url, "https://");
    if (!secure && !StartsWithNoCase(request.url, "http://")) {
        answer->result = kHttpBadUrl;
        answer->errorText = "only http and https addresses are taken";
        return answer->result;
    }
    GlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer->errorText = "no HTTP session";
        return answer->result;
    }

    long connectMs, stallMs;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        connectMs = request.connectTimeoutMs > 0 ? request.connectTimeoutMs : g_connectMs;
        stallMs = request.stallTimeoutMs > 0 ? request.stallTimeoutMs : g_stallMs;
    }

    Exchange ex;
    ex.request = &request;
    ex.answer = answer;
    char errorBuffer[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    // Fewer than one byte a second for the stall time ends the exchange.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (stallMs + 999) / 1000);
    if (request.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    if (request.bufferBytes > 0) curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, (long)request.bufferBytes);
    if (!request.agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.agent.c_str());
    if (!request.referer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, request.referer.c_str());

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);

    CURLcode setupError = CURLE_OK;
    if (secure) {
        ex.caFile = GetHttpExtraCaFile();
        if (!ex.caFile.empty()) {
            // A cached store could be shared between connections: keep it per connection.
            curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            setupError = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
            if (setupError == CURLE_OK) setupError = curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &ex);
        }
    }

    struct curl_slist* headers = nullptr;
    for (const std::string& line : request.headerLines)
        headers = curl_slist_append(headers, CurlHeaderLine(line).c_str());
    // Only the lines the caller gives: no Expect, no Accept of libcurl's own.
    headers = curl_slist_append(headers, "Expect:");
    if (!HasHeader(request.headerLines, "Accept")) headers = curl_slist_append(headers, "Accept:");
    if (request.sendBody) {
        if (!HasHeader(request.headerLines, "Content-Type")) headers = curl_slist_append(headers, "Content-Type:");
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)request.body.size());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode code = setupError != CURLE_OK ? setupError : curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer->status = status;
    answer->errorCode = (int)code;
    answer->result = MapError(code, ex);
    if (code != CURLE_OK) answer->errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);

    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer->result;
}

}  // namespace plat
