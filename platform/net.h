#pragma once
// HTTP and HTTPS exchanges. Certificates and host names are always verified; an
// extra CA file is trusted only when SetHttpExtraCaFile names one. Connect and stall
// times are bounded, so a silent server never holds a caller forever. No proxy, no
// redirects, http and https only.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Results of HttpExchange (0: an answer came back, whatever its status).
enum : int {
    kHttpOk = 0,
    kHttpFailed = -1,       // anything not listed below
    kHttpBadUrl = -2,       // not an http:// or https:// address
    kHttpConnectFailed = -3,
    kHttpTimeout = -4,      // connect, stall or overall time-out
    kHttpTlsFailed = -5,    // handshake or certificate refused
    kHttpAborted = -6,      // a callback asked to stop
    kHttpTooLarge = -7,     // the answer passed maxAnswerBytes
    kHttpBadHeader = -8,    // a header line, the agent or the referer holds a control byte
};

struct HttpRequest {
    std::string method = "GET";            // GET, POST, PUT
    std::string url;                       // sent as given (already encoded)
    std::vector<std::string> headerLines;  // "Name: value", no line ends nor other control bytes
    bool sendBody = false;                 // also for GET: the bytes of `body` go out
    std::string body;                      // may hold zero bytes
    std::string agent;                     // User-Agent unless a header line sets it
    std::string referer;
    long connectTimeoutMs = 0;             // 0: the process default
    long stallTimeoutMs = 0;               // no byte for this long ends it; 0: default
    long totalTimeoutMs = 0;               // 0: no overall bound (large downloads)
    size_t maxAnswerBytes = 64u << 20;     // kept body bytes (ignored with onBody)
    size_t bufferBytes = 0;                // receive block size; 0: libcurl's own
    // When set, body bytes go here instead of HttpAnswer::body; false stops.
    std::function<bool(const char* data, size_t n)> onBody;
    // Polled while the exchange runs (also when nothing arrives); false stops.
    std::function<bool()> keepGoing;
};

struct HttpAnswer {
    int result = kHttpFailed;
    long status = 0;          // the HTTP status of the last answer, 0 when none
    std::string rawHeaders;   // that answer's status and header lines, CR LF each
    std::string body;
    int errorCode = 0;        // the library's own error number
    std::string errorText;
};

// A run of exchanges that keeps its connections (one per server while exchanges
// follow one another), TLS sessions and CA store instead of making them anew for each
// request. Verification stays on for every connection; a change of the extra CA file
// drops every connection and TLS session made under the old trust. Safe from several
// threads (exchanges at the same time each get a connection).
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    int Exchange(const HttpRequest& request, HttpAnswer* answer);

private:
    struct State;
    State* state_;
};

// While it lives, HttpExchange on the thread that made it goes through a session of
// the scope's own: a worker's run keeps its connection to itself and lets it go at
// the end.
class HttpSessionScope {
public:
    HttpSessionScope();
    ~HttpSessionScope();
    HttpSessionScope(const HttpSessionScope&) = delete;
    HttpSessionScope& operator=(const HttpSessionScope&) = delete;

private:
    HttpSession session_;
    HttpSession* previous_;
};

// One exchange through the thread's session scope, or else the program's session
// (the API requests of one run share it). Returns answer->result.
int HttpExchange(const HttpRequest& request, HttpAnswer* answer);

// A PEM file of CA certificates trusted besides the system's (host path); "" for
// none. Until one is set (and again after ResetHttpExtraCaFile) the environment
// variable TOLLIVANE_CA_FILE names it, as it stands at each exchange.
void SetHttpExtraCaFile(const std::string& hostPath);
void ResetHttpExtraCaFile();
std::string GetHttpExtraCaFile();

// Process-wide defaults for requests that leave their time-outs at 0.
void SetHttpTimeoutDefaults(long connectTimeoutMs, long stallTimeoutMs);

}  // namespace plat
