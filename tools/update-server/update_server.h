#pragma once
// The update server of the tests and the demo: the REST API of the updater, served
// from a content folder with a manifest, on 127.0.0.1 only, over HTTP or HTTPS.
// It records every request and can be told to misbehave in the ways tests need.
// Clients that misbehave themselves are bounded (guarded_server.h): nobody can grow it
// without end or keep others from being answered.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/update-server/server_limits.h"

namespace upd {

// The routes, for recording and for faults.
enum class Route {
    kDownloader,     // GET  /update/v1/downloader/latest
    kSessionCreate,  // POST /update/v1/server/session
    kSessionGet,     // POST /update/v1/server/session with X-HTTP-Method-Override:GET
    kModelList,      // GET  /update/v1/model/list
    kLatest,         // GET  /update/v1/model/{model}/{submodel}/latest
    kFileList,       // GET  /update/v1/updates/{id}/{map|firmware}/files
    kSessionStatus,  // POST /update/v1/server/session/status
    kDownload,       // GET  /update/v1/updates/{id}/{map|firmware}/files/downloads?path=
    kContent,        // GET  /content/{path}: pictures, packages, pages; /web/{file}: HTML;
                     //      /98_log/user_log.asp: the older usage-log page
    kUnknown,        // anything else: the 404 page
};
constexpr int kRouteCount = 10;
const char* RouteName(Route route);
// "models" -> Route::kModelList; false for an unknown name.
bool RouteFromName(const std::string& name, Route* route);

struct RecordedRequest {
    Route route = Route::kUnknown;
    std::string method;
    std::string path;    // decoded, without the query
    std::string target;  // as sent, with the query
    std::vector<std::pair<std::string, std::string>> query;    // decoded
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;    // POST bodies only (GET bodies are not read by the HTTP library)
    int remotePort = 0;  // the client's end of the connection: equal ports, one connection
    std::string Header(const std::string& name) const;  // first value, "" when absent
    int HeaderCount(const std::string& name) const;
};

// Misbehaviour of one route.
struct RouteFaults {
    int status = 0;          // answer every call with this status (0: normal)
    int failFirst = 0;       // the first N calls answer failStatus
    int failStatus = 500;
    bool badJson = false;    // a 200 answer whose body is not JSON
    std::string body;        // when set, a 200 JSON answer of exactly these bytes
    int stallMs = 0;         // wait this long before answering
    bool hold = false;       // answer only once the route's faults are set again (or the server stops)
};

// Misbehaviour of file downloads; applies to the next `times` downloads (-1: all).
struct DownloadFaults {
    long long dropAfter = -1;   // close the connection after this many body bytes
    int trickleBytes = 0;       // send in pieces of this size ...
    int trickleDelayMs = 0;     // ... this far apart
    bool ignoreRange = false;   // 200 with the whole file whatever the Range says
    bool wrongBytes = false;    // the right length, one byte changed
    long long lengthDelta = 0;  // serve the file this many bytes shorter (<0) or longer
    bool endless = false;       // a body without end (chunked), until the client goes
    long long declaredLength = 0;  // when set, a 200 that declares this many bytes and sends filler
    std::string contentRange;   // when set, a 206 with this Content-Range and 8 bytes
    int times = -1;
};

struct ServerOptions {
    std::string contentDir;  // holds manifest.json and the files it names
    int port = 0;            // 0: any free port
    std::string certFile;    // both set: HTTPS
    std::string keyFile;
    bool checkToken = true;
    // What one client may take: header and body sizes, a request's time, connections.
    ServerLimits limits;
    // Called for every request as it is recorded (the program's --log).
    std::function<void(const RecordedRequest&)> onRequest;
    // Keep every request for Requests(): for tests. A server that runs for long and is
    // never asked (the program) keeps none, so that it does not grow with each one.
    bool recordRequests = true;
};

class UpdateServer {
public:
    explicit UpdateServer(ServerOptions options);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // 1 when it listens; 0 with error() telling why (manifest, certificate, port).
    int Start();
    void Stop();
    const std::string& error() const;

    int port() const;
    bool secure() const;
    std::string hostPort() const;  // "127.0.0.1:port", the updater's UPDATE_SERVER_URL
    std::string baseUrl() const;   // "http(s)://127.0.0.1:port"

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(Route route) const;
    void ClearRequests();

    // A token the server takes as if a session had handed it out.
    void AddToken(const std::string& token);
    std::vector<std::string> IssuedTokens() const;

    void SetRouteFaults(Route route, const RouteFaults& faults);
    void SetDownloadFaults(const DownloadFaults& faults);
    void SetEmptyModels(bool on);
    void ClearFaults();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace upd
