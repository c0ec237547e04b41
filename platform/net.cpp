#include "platform/net.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <strings.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/internal.h"

namespace plat {

namespace {

constexpr long kDefaultConnectMs = 15000;
constexpr long kDefaultStallMs = 30000;
// Handles (each with its connections) a session keeps for exchanges to come; more are
// made while several threads exchange at once.
constexpr size_t kIdleHandles = 4;

std::mutex g_settingsMutex;
bool g_caFileSet = false;   // named by SetHttpExtraCaFile; else the environment counts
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
    X509_STORE* store = nullptr;  // the session's trust: the system's and the extra CA file's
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

// The connection verifies against the session's store, built once for the session.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), ex->store);
    return CURLE_OK;
}

// The system's certificates and those of `caFile` (none when ""); nullptr when the
// file cannot be read or holds no certificate.
X509_STORE* BuildStore(const std::string& caFile) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    X509_STORE_set_default_paths(store);
    if (caFile.empty()) return store;
    BIO* bio = BIO_new_file(caFile.c_str(), "r");
    int added = 0;
    while (bio) {
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!cert) break;
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        X509_free(cert);
    }
    ERR_clear_error();  // the loop ends on "no start line"
    if (bio) BIO_free(bio);
    if (added == 0) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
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

void ResetHttpExtraCaFile() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_caFileSet = false;
    g_caFile.clear();
}

// Read at each exchange: a session compares the name with the one its store and
// connections were made under, and makes them anew when it changed.
std::string GetHttpExtraCaFile() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_caFileSet ? g_caFile : GetEnvText("TOLLIVANE_CA_FILE");
}

void SetHttpTimeoutDefaults(long connectTimeoutMs, long stallTimeoutMs) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_connectMs = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectMs;
    g_stallMs = stallTimeoutMs > 0 ? stallTimeoutMs : kDefaultStallMs;
}

namespace {

bool IsSecureUrl(const std::string& url) { return StartsWithNoCase(url, "https://"); }

// The library's connections are opened close-on-exec, so that no program started
// from here inherits one (it does not ask for that itself).
curl_socket_t OpenConnectionSocket(void*, curlsocktype, struct curl_sockaddr* address) {
    int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// One exchange on `curl`, a handle of the session (its connection and TLS session
// are kept by it between exchanges). `store` is the trust for https, nullptr when
// it could not be built.
int RunExchange(CURL* curl, X509_STORE* store, const HttpRequest& request, HttpAnswer* answer) {
    *answer = HttpAnswer();
    const bool secure = IsSecureUrl(request.url);
    curl_easy_reset(curl);  // options go; the connection and TLS session cache stay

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
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenConnectionSocket);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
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
        // libcurl loads no bundle of its own: the session's store replaces it.
        ex.store = store;
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        setupError = store ? curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext) : CURLE_SSL_CACERT_BADFILE;
        if (setupError == CURLE_OK) setupError = curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &ex);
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
    return answer->result;
}

thread_local HttpSession* t_session = nullptr;

// The exchanges of threads without a session scope: the program's API requests.
HttpSession& ProcessSession() {
    static HttpSession* session = new HttpSession;  // lives as long as the process
    return *session;
}

}  // namespace

struct HttpSession::State {
    std::mutex mutex;
    std::vector<CURL*> idle;     // handles of this trust generation, free for the next exchange
    std::string caFile;          // the extra CA file the handles and the store were made with
    bool started = false;
    uint64_t generation = 0;
    X509_STORE* store = nullptr;
};

HttpSession::HttpSession() : state_(new State) {}

HttpSession::~HttpSession() {
    for (CURL* curl : state_->idle) curl_easy_cleanup(curl);
    if (state_->store) X509_STORE_free(state_->store);
    delete state_;
}

int HttpSession::Exchange(const HttpRequest& request, HttpAnswer* answer) {
    *answer = HttpAnswer();
    const bool secure = IsSecureUrl(request.url);
    if (!secure && !StartsWithNoCase(request.url, "http://")) {
        answer->result = kHttpBadUrl;
        answer->errorText = "only http and https addresses are taken";
        return answer->result;
    }
    // A line break in a value would send lines nobody asked for: nothing goes out.
    auto clean = [](const std::string& text) {
        for (unsigned char c : text) {
            if (c < 0x20 || c == 0x7F) return false;
        }
        return true;
    };
    bool headersClean = clean(request.agent) && clean(request.referer);
    for (const std::string& line : request.headerLines) headersClean = headersClean && clean(line);
    if (!headersClean) {
        answer->result = kHttpBadHeader;
        answer->errorText = "a header line holds a control character";
        return answer->result;
    }
    GlobalInit();
    const std::string caFile = GetHttpExtraCaFile();
    CURL* curl = nullptr;
    X509_STORE* store = nullptr;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Another trust: nothing made under the old one is used again, neither a
        // connection nor a TLS session to resume.
        if (!state_->started || state_->caFile != caFile) {
            for (CURL* c : state_->idle) curl_easy_cleanup(c);
            state_->idle.clear();
            if (state_->store) X509_STORE_free(state_->store);
            state_->store = nullptr;
            state_->caFile = caFile;
            state_->started = true;
            ++state_->generation;
        }
        generation = state_->generation;
        if (secure && !state_->store) state_->store = BuildStore(caFile);
        if (secure && state_->store && X509_STORE_up_ref(state_->store) == 1) store = state_->store;
        if (!state_->idle.empty()) {
            curl = state_->idle.back();
            state_->idle.pop_back();
        }
    }
    if (!curl) curl = curl_easy_init();
    if (!curl) {
        if (store) X509_STORE_free(store);
        answer->errorText = "no HTTP session";
        return answer->result;
    }
    int result = RunExchange(curl, store, request, answer);
    if (store) X509_STORE_free(store);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (generation == state_->generation && state_->idle.size() < kIdleHandles) {
            state_->idle.push_back(curl);
            curl = nullptr;
        }
    }
    if (curl) curl_easy_cleanup(curl);
    return result;
}

HttpSessionScope::HttpSessionScope() : previous_(t_session) { t_session = &session_; }

HttpSessionScope::~HttpSessionScope() { t_session = previous_; }

int HttpExchange(const HttpRequest& request, HttpAnswer* answer) {
    HttpSession* session = t_session;
    return (session ? *session : ProcessSession()).Exchange(request, answer);
}

}  // namespace plat
