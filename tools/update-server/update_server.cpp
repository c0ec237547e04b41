/*
 * Runs an HTTP or HTTPS update server on the loopback address that records requests and can be
 * told to misbehave. Start loads the manifest, opens the content folder, registers the routes and
 * listens on a thread of its own. A handler first calls Begin, which records the request and may
 * answer it with a fault, then checks the token where the route asks for one, then answers from
 * the manifest or through ServeFile. The test's calls and the handlers share Impl's state under
 * one mutex, and stopCv wakes handlers that wait when faults change or the server stops.
 */
#include "tools/update-server/update_server.h"

#include <httplib.h>
#include <json/json.h>
#include <openssl/rand.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tools/update-server/byte_range.h"
#include "tools/update-server/content.h"
#include "tools/update-server/content_index.h"
#include "tools/update-server/guarded_server.h"
#include "tools/update-server/served_file.h"

namespace upd {

namespace {

// Indexed by the numeric value of Route, so the order has to follow the enum.
const char* const kRouteNames[kRouteCount] = {"downloader", "session-create", "session-get", "models",   "latest",
                                              "files",      "status",         "download",    "content", "unknown"};

const char kJsonType[] = "application/json; charset=utf-8";
const char kNotFoundPage[] =
    "<html><head><title>404 Not Found</title></head>\n"
    "<body><h1>404 Not Found</h1><p>The requested file was not found on this server.</p></body></html>\n";

// 16 random bytes become 32 lowercase hex digits, the high half of a byte first: 0xAF gives "af".
// Empty when the random generator fails.
std::string NewToken() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char c : raw) {
        token.push_back(kHex[c >> 4]);
        token.push_back(kHex[c & 15]);
    }
    return token;
}

// The client sends its body with a terminating zero byte; JSON ends before it.
bool ParseBody(const std::string& body, Json::Value* value) {
    // All trailing zero bytes are dropped, so a body of nothing else becomes empty and does not
    // parse.
    size_t n = body.size();
    while (n > 0 && body[n - 1] == '\0') --n;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // Insisting on an object lets callers look members up by name, which jsoncpp refuses on an
    // array or a plain value.
    return reader->parse(body.data(), body.data() + n, value, &errors) && value->isObject();
}

void SendJson(httplib::Response& res, const Json::Value& value, int status = 200) {
    res.status = status;
    res.set_content(JsonText(value), kJsonType);
}

void SendError(httplib::Response& res, int status, const std::string& message) {
    Json::Value v(Json::objectValue);
    v["error"] = message;
    SendJson(res, v, status);
}

void SendNotFound(httplib::Response& res) {
    res.status = 404;
    res.set_content(kNotFoundPage, "text/html; charset=utf-8");
}

// Bytes read from disk and handed to the connection at a time, where they pass
// through this process (TLS, or changed by a fault).
constexpr size_t kPieceBytes = 256 * 1024;
// Requests one connection may carry before the server closes it.
constexpr size_t kKeepAliveRequests = 1000000;

// A download's path, "/update/v1/updates/{id}/{map|firmware}/files/downloads", as
// the route's pattern takes it: true with its id and type.
bool DownloadPath(const std::string& path, std::string* id, std::string* type) {
    static const char kHead[] = "/update/v1/updates/", kTail[] = "/files/downloads";
    const size_t head = sizeof kHead - 1, tail = sizeof kTail - 1;
    // The length test comes first and keeps head and tail from overlapping, so at least one
    // character lies between them.
    if (path.size() <= head + tail || path.compare(0, head, kHead) != 0 ||
        path.compare(path.size() - tail, tail, kTail) != 0)
        return false;
    // In "/update/v1/updates/101/map/files/downloads" head is 19 and tail 16 of 42 characters, so
    // end is 26 and slash 22: the id is the 3 characters from 19, the type the 3 from 23.
    const size_t end = path.size() - tail, slash = path.find('/', head);
    // Refuses an empty id, and a path whose next slash is already the tail's. An id with a slash
    // in it fails below, since the rest is then neither type.
    if (slash == head || slash >= end) return false;
    const size_t kind = end - slash - 1;
    if (path.compare(slash + 1, kind, "map") != 0 && path.compare(slash + 1, kind, "firmware") != 0) return false;
    id->assign(path, head, slash - head);
    type->assign(path, slash + 1, kind);
    return true;
}

}  // namespace

const char* RouteName(Route route) { return kRouteNames[(int)route]; }

// Leaves *route alone when the name is unknown.
bool RouteFromName(const std::string& name, Route* route) {
    for (int i = 0; i < kRouteCount; ++i) {
        if (name == kRouteNames[i]) {
            *route = (Route)i;
            return true;
        }
    }
    return false;
}

// The first header of that name wins, in any letter case. An absent header and an empty one both
// give ""; HeaderCount tells them apart.
std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& h : headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
    }
    return "";
}

int RecordedRequest::HeaderCount(const std::string& name) const {
    int n = 0;
    for (const auto& h : headers) n += strcasecmp(h.first.c_str(), name.c_str()) == 0;
    return n;
}

// What the handlers and the public methods work on together. Options, manifest and content are in
// place before the server listens, and the handlers just read them; the changing test state below
// the mutex is used with it held.
struct UpdateServer::Impl {
    ServerOptions options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    std::string error;
    Json::Value manifest;

    mutable std::mutex mutex;
    // Signalled for two reasons, a stop and a new setting of route faults, so a waiter has to
    // check its own condition after waking.
    std::condition_variable stopCv;
    bool stopping = false;
    std::deque<RecordedRequest> requests;   // grows without moving what it holds
    // Tokens that TokenOk accepts: those handed out by the session route and those given to
    // AddToken.
    std::set<std::string> tokens;
    // The handed out ones alone, in the order they were made.
    std::vector<std::string> issued;
    std::map<std::string, Json::Value> sessions;  // token -> what the session was opened with
    RouteFaults faults[kRouteCount];
    int faultGeneration[kRouteCount] = {};   // counts the settings of each route's faults
    int calls[kRouteCount] = {};
    DownloadFaults download;
    bool emptyModels = false;
    ContentIndex index;  // the file lists' sizes and CRCs, computed once per change
    ContentFolder content;   // held open from the start to the stop

    std::string base(const httplib::Request& req) const {
        // Links are built on the host name the client used, so they lead back the same way it
        // came. The loopback address stands in when the Host header is missing.
        std::string host = req.get_header_value("Host");
        if (host.empty()) host = "127.0.0.1:" + std::to_string(port);
        return std::string(options.certFile.empty() ? "http" : "https") + "://" + host;
    }

    // True when stopping began within `ms`.
    bool WaitStop(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate keeps the wait going when stopCv is signalled for new faults. The mutex is
        // free during the wait, so other requests go on.
        return stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }
    // Until the test sets the route's faults again; true when the server stops first.
    bool WaitReleased(Route route, int generation) {
        std::unique_lock<std::mutex> lock(mutex);
        // The caller read `generation` under the same lock as its faults. A change made between
        // that and this wait shows as a different number, and the wait ends at once.
        stopCv.wait(lock, [&] { return stopping || faultGeneration[(int)route] != generation; });
        return stopping;
    }

    static void Record(Route route, const httplib::Request& req, RecordedRequest* out) {
        RecordedRequest& r = *out;
        r.route = route;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.query.assign(req.params.begin(), req.params.end());
        r.headers.reserve(req.headers.size());
        for (const auto& h : req.headers) {
            // The HTTP library adds the peer's address as pseudo headers: not sent.
            static const char* const kAdded[] = {"LOCAL_ADDR", "LOCAL_PORT", "REMOTE_ADDR", "REMOTE_PORT"};
            bool added = false;
            for (const char* name : kAdded) added = added || h.first == name;
            if (!added) r.headers.push_back(h);
        }
        r.body = req.body;
        r.remotePort = req.remote_port;
    }

    // Records the request and answers it when a fault of its route applies.
    bool Begin(Route route, const httplib::Request& req, httplib::Response& res) {
        // True means the response is filled in and the handler must return. The order of the
        // checks is the priority of the faults: stall, hold, fixed status, first failures, fixed
        // body, bad JSON. A stall or hold that ends normally goes on to the checks after it.
        RecordedRequest r;
        const bool told = (bool)options.onRequest;
        // Copied before the lock is taken, which keeps the locked part short, and skipped when
        // nobody wants the record.
        if (options.recordRequests || told) Record(route, req, &r);
        RouteFaults f;
        int n, generation;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (options.recordRequests) {
                if (told)
                    requests.push_back(r);   // still told below
                else
                    requests.push_back(std::move(r));
            }
            // Faults, call number and generation are taken together, so they belong to one
            // setting. A later change releases a hold but does not alter what this request then
            // gets.
            f = faults[(int)route];
            n = ++calls[(int)route];
            generation = faultGeneration[(int)route];
        }
        // Called without the lock, so the callback may use methods such as Requests, which take
        // the same mutex. The request is already recorded by then.
        if (told) options.onRequest(r);
        // Ends in 503 just when the server stops during the wait.
        if ((f.stallMs > 0 && WaitStop(f.stallMs)) || (f.hold && WaitReleased(route, generation))) {
            res.status = 503;
            return true;
        }
        if (f.status != 0) {
            SendError(res, f.status, "status set for the route");
            return true;
        }
        // With failFirst 2, calls 1 and 2 since the last setting fail and call 3 gets past this
        // check.
        if (n <= f.failFirst) {
            SendError(res, f.failStatus, "failing the first calls");
            return true;
        }
        if (!f.body.empty()) {
            res.status = 200;
            res.set_content(f.body, kJsonType);
            return true;
        }
        if (f.badJson) {
            res.status = 200;
            res.set_content("<html><body>this is not JSON</body></html>\n", kJsonType);
            return true;
        }
        return false;
    }

    bool TokenOk(const httplib::Request& req, httplib::Response& res) {
        if (!options.checkToken) return true;
        std::string token = req.get_header_value("x-access-token");
        std::lock_guard<std::mutex> lock(mutex);
        // An empty token is refused even if the set holds one. On false the 401 is already in
        // `res`.
        if (!token.empty() && tokens.count(token)) return true;
        SendError(res, 401, "missing or unknown x-access-token");
        return false;
    }

    // The folder of an update's map or firmware files, "" when the manifest has none.
    std::string UpdateFolder(const std::string& id, const std::string& type, Json::Value* extra) const {
        // One lookup a member: a download asks for its folder each time.
        auto member = [](const Json::Value& v, const std::string& key) -> const Json::Value* {
            // Gives null both for a missing member and for a value that is no object, where
            // jsoncpp's find would raise an error.
            return v.isObject() ? v.find(key.data(), key.data() + key.size()) : nullptr;
        };
        const Json::Value* u = member(manifest["updates"], id);
        if (!u || !u->isObject()) return "";
        if (extra) {
            // Looks for "map_extra" or "firmware_extra". Anything but an array leaves the caller's
            // value as it was.
            const Json::Value* e = member(*u, type + "_extra");
            if (e && e->isArray()) *extra = *e;
        }
        const Json::Value* folder = member(*u, type);
        if (!folder || !folder->isString()) return "";
        return ContentPath(options.contentDir, folder->asString());
    }

    // The file at `path` (404 page when there is none), or the asked range of it, read
    // from disk piece by piece as the connection takes it.
    void ServeFile(const httplib::Request& req, httplib::Response& res, const std::string& path, bool withFaults) {
        // The content provider below runs after this method has returned, and the library keeps it
        // in a copyable function object. Shared ownership keeps the file open until the response
        // is done with it.
        auto file = std::make_shared<ServedFile>();
        // Comes before the faults are taken, so a request for a missing file does not use up one
        // of the counted times.
        if (!file->Open(content, path)) return SendNotFound(res);
        DownloadFaults f;
        if (withFaults) {
            std::lock_guard<std::mutex> lock(mutex);
            // Zero means no faults, a negative number faults without end, and a positive one
            // counts down per request: with 2, the next two downloads get them and the third does
            // not.
            if (download.times != 0) {
                f = download;
                if (download.times > 0) --download.times;
            }
        }
        file->SetFaults(f.lengthDelta, f.wrongBytes);

        if (f.endless) {
            res.status = 200;
            // Chunked, because a body without an end has no length to declare.
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // Built once and shared by the connections, which just read it.
                static const std::string block(65536, 'Z');
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Without this check a client that keeps reading would hold its handler, and
                    // Stop waits for the handlers.
                    if (stopping) return false;
                }
                return sink.write(block.data(), block.size());
            });
            return;
        }
        if (f.declaredLength > 0) {
            res.status = 200;
            // The body is filler of exactly the declared length, whatever the file holds. `length`
            // is what is still to go: a declared 100000 is sent as 65536 and then 34464 bytes.
            res.set_content_provider((size_t)f.declaredLength, "application/octet-stream",
                                     [this](size_t, size_t length, httplib::DataSink& sink) {
                                         static const std::string block(65536, 'Z');
                                         {
                                             std::lock_guard<std::mutex> lock(mutex);
                                             if (stopping) return false;
                                         }
                                         return sink.write(block.data(), std::min(length, block.size()));
                                     });
            return;
        }
        // Sends the given Content-Range as it stands with eight filler bytes, whether or not a
        // range was asked for.
        if (!f.contentRange.empty()) {
            res.status = 206;
            res.set_header("Content-Range", f.contentRange);
            res.set_content(std::string(8, 'R'), "application/octet-stream");
            return;
        }

        // `from` and `to` are a half-open range within the body, whose size already includes a
        // changed length. An empty body skips the range handling and is answered with 200.
        uint64_t size = file->size(), from = 0, to = size;
        res.status = 200;
        std::string range = req.get_header_value("Range");
        if (!range.empty() && !f.ignoreRange && size > 0) {
            // Negative means the range cannot be met, positive that a part is to be sent, and zero
            // leaves the whole body.
            int r = ParseByteRange(range, size, &from, &to);
            if (r < 0) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                res.set_content("", "text/plain");
                return;
            }
            if (r > 0) {
                res.status = 206;
                // The header names the last byte itself, hence to - 1: from 100 to 200 of 1000
                // reads "bytes 100-199/1000".
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + "/" +
                                                    std::to_string(size));
            }
        }
        res.set_header("Accept-Ranges", "bytes");
        if (to == from) {
            res.set_content("", "application/octet-stream");
            return;
        }
        // The trickle size replaces the normal piece; together with the delay it sets the pace of
        // the body.
        const size_t piece = f.trickleBytes > 0 ? (size_t)f.trickleBytes : kFileBodyPieceBytes;
        // Shared between the calls of the provider, so it is allocated at the first piece that
        // needs it and then reused.
        auto buffer = std::make_shared<std::vector<char>>();
        res.set_content_provider(
            (size_t)(to - from), "application/octet-stream",
            [this, file, buffer, f, from, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                // `offset` counts from the start of this response, not of the file, so positions
                // in the file are from + offset. `length` is what remains.
                size_t n = std::min(piece, length);
                if (f.dropAfter >= 0) {
                    if ((long long)offset >= f.dropAfter) return false;  // the connection goes down
                    // Cuts the piece so that exactly dropAfter bytes go out: at 1000, the call
                    // with offset 1000 is the one that fails.
                    n = std::min<size_t>(n, f.dropAfter - offset);
                }
                // Waits before every piece, the first included. A stop cuts the wait short and
                // ends the response.
                if (f.trickleDelayMs > 0 && WaitStop(f.trickleDelayMs)) return false;
                // From the file to the socket in the kernel where nothing changes the
                // bytes and the connection is plain; else read here and written.
                if (file->AsOnDisk(from + offset, n)) {
                    const int sent = SendFileBody(sink, file->fd(), from + offset, n);
                    // Zero means nothing was sent this way, and the bytes are read and written
                    // below. A negative result ends the connection.
                    if (sent != 0) return sent > 0;
                }
                // Cut down to the buffer's limit; the library calls again for the rest.
                n = std::min(n, kPieceBytes);
                if (buffer->size() < n) buffer->resize(n);
                // The status line has gone out by now, so a broken connection is the one way left
                // to report a read error.
                if (!file->Read(from + offset, n, buffer->data())) return false;
                return sink.write(buffer->data(), n);
            });
    }

    // Handlers run on many threads: only ever read the manifest (a lookup through a
    // non-const value would insert missing members).
    const Json::Value& constManifest() const { return manifest; }
    // Empty when the manifest has no "id_type" or it is not a string.
    std::string idType() const {
        const Json::Value& t = constManifest()["id_type"];
        return t.isString() ? t.asString() : std::string();
    }

    void Download(const httplib::Request& req, httplib::Response& res, const std::string& id,
                  const std::string& type) {
        // Begin comes first, so a request with a bad token is still recorded and counted, and a
        // fault goes before the 401.
        if (Begin(Route::kDownload, req, res) || !TokenOk(req, res)) return;
        std::string folder = UpdateFolder(id, type, nullptr);
        // An unknown update gives an empty path, which ServedFile refuses to open, so it ends in
        // the 404 page.
        std::string path = folder.empty() ? "" : ContentPath(folder, req.get_param_value("path"));
        ServeFile(req, res, path, true);
    }

    void Routes();
};

// The order of registration matters, as the first pattern that matches takes the request. The
// single-name pages and the catch-alls therefore stand at the end.
void UpdateServer::Impl::Routes() {
    httplib::Server& s = *server;
    // Ranges are ours to apply (or to ignore, when a fault says so). A download's GET,
    // nearly every request of a run, is answered here, before the library tries its
    // routes' patterns one after the other.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The library has parsed the Range header into this list and would cut the body by itself.
        // The header stays in the request, where ServeFile reads it.
        const_cast<httplib::Request&>(req).ranges.clear();
        std::string id, type;
        if (req.method != "GET" || !DownloadPath(req.path, &id, &type))
            return httplib::Server::HandlerResponse::Unhandled;
        Download(req, res, id, type);
        return httplib::Server::HandlerResponse::Handled;
    });
    // An exception thrown in a handler becomes a JSON 500, without its message.
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        SendError(res, 500, "internal error");
    });

    // The routes of files first: they carry nearly every request of a run (a HEAD of a
    // download comes here), and the library tries its patterns one after the other.
    s.Get(R"(/update/v1/updates/([^/]+)/(map|firmware)/files/downloads)", [this](const httplib::Request& req,
                                                                                 httplib::Response& res) {
        Download(req, res, req.matches[1], req.matches[2]);
    });

    s.Get(R"(/content/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kContent, req, res)) return;
        // Asks for no token and takes no download faults; the faults set for the content route do
        // apply.
        ServeFile(req, res, ContentPath(options.contentDir, req.matches[1]), false);
    });

    s.Get("/update/v1/downloader/latest", [this](const httplib::Request& req, httplib::Response& res) {
        // No token is asked for here.
        if (Begin(Route::kDownloader, req, res)) return;
        if (!manifest.isMember("downloader")) return SendError(res, 404, "no downloader in the manifest");
        SendJson(res, WithIdType(WithBase(constManifest()["downloader"], base(req)), idType()));
    });

    s.Post("/update/v1/server/session", [this](const httplib::Request& req, httplib::Response& res) {
        // The same address serves two routes: a POST with the override header "GET" reads a
        // session, one without it opens a session. They are recorded, counted and faulted
        // separately.
        bool query = strcasecmp(req.get_header_value("X-HTTP-Method-Override").c_str(), "GET") == 0;
        if (query) {
            if (Begin(Route::kSessionGet, req, res) || !TokenOk(req, res)) return;
            Json::Value v(Json::objectValue);
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = sessions.find(req.get_header_value("x-access-token"));
                // A token added with AddToken has no session behind it, so its answer holds just
                // the status.
                if (it != sessions.end()) v = it->second;
            }
            v["status"] = "active";
            return SendJson(res, v);
        }
        if (Begin(Route::kSessionCreate, req, res)) return;
        Json::Value body;
        // Looking up a missing name in this non-const value adds a null member, which is no string
        // and so leads to the 400 as well.
        if (!ParseBody(req.body, &body) || !body["uuid"].isString() || !body["version"].isString()) {
            return SendError(res, 400, "a session needs \"uuid\" and \"version\" strings");
        }
        std::string token = NewToken();
        {
            // Token and session go in under one lock, so another request cannot find the token
            // accepted but its session missing.
            std::lock_guard<std::mutex> lock(mutex);
            tokens.insert(token);
            issued.push_back(token);
            Json::Value session(Json::objectValue);
            session["uuid"] = body["uuid"];
            session["version"] = body["version"];
            sessions[token] = session;
        }
        Json::Value v(Json::objectValue);
        v["x-access-token"] = token;
        SendJson(res, v);
    });

    s.Post("/update/v1/server/session/status", [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kSessionStatus, req, res) || !TokenOk(req, res)) return;
        Json::Value body;
        // The report has to be a JSON object, but its members are not looked at. A test reads them
        // from the recorded body.
        if (!ParseBody(req.body, &body)) return SendError(res, 400, "the report is not a JSON object");
        Json::Value v(Json::objectValue);
        v["result"] = "ok";
        SendJson(res, v);
    });

    s.Get("/update/v1/model/list", [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kModelList, req, res) || !TokenOk(req, res)) return;
        Json::Value v(Json::objectValue);
        // Set first so that "models" is an array in the answer even when the flag is on or the
        // manifest has none.
        v["models"] = Json::Value(Json::arrayValue);
        bool empty;
        {
            std::lock_guard<std::mutex> lock(mutex);
            empty = emptyModels;
        }
        if (!empty && constManifest()["models"].isArray()) v["models"] = WithBase(constManifest()["models"], base(req));
        SendJson(res, v);
    });

    s.Get(R"(/update/v1/model/([^/]+)/([^/]+)/latest)", [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kLatest, req, res) || !TokenOk(req, res)) return;
        // The manifest's "latest" uses the same joined key: /update/v1/model/CT01/M01/latest looks
        // up "CT01/M01".
        std::string key = std::string(req.matches[1]) + "/" + std::string(req.matches[2]);
        const Json::Value& latest = constManifest()["latest"];
        if (!latest.isObject() || !latest.isMember(key)) return SendError(res, 404, "unknown model " + key);
        SendJson(res, WithIdType(WithBase(latest[key], base(req)), idType()));
    });

    s.Get(R"(/update/v1/updates/([^/]+)/(map|firmware)/files)", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
        if (Begin(Route::kFileList, req, res) || !TokenOk(req, res)) return;
        // Stays an empty array when the manifest has no extra entries, and then nothing is
        // appended below.
        Json::Value extra(Json::arrayValue);
        std::string folder = UpdateFolder(req.matches[1], req.matches[2], &extra);
        std::vector<ContentFile> files;
        if (folder.empty() || !index.List(options.contentDir, folder, &files))
            return SendError(res, 404, "unknown update");
        Json::Value v(Json::objectValue);
        // `list` refers to the member inside `v`, so the appended entries become part of the
        // answer.
        Json::Value& list = v["files"] = FileListValue(files);
        for (const Json::Value& e : extra) list.append(e);
        SendJson(res, v);
    });

    // A page for a web view: <content>/web/{file} sent whole as HTML (recorded as content).
    s.Get(R"(/web/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kContent, req, res)) return;
        // The pattern allows one path segment, so the page lies directly in the web folder. It is
        // read whole, unlike a download.
        const std::string path = ContentPath(options.contentDir, "web/" + req.matches[1].str());
        std::string page;
        if (path.empty() || !ReadContentFile(options.contentDir, path, &page)) return SendNotFound(res);
        res.set_content(page, "text/html; charset=utf-8");
    });

    // The older usage-log page: the text of <content>/98_log/user_log.asp (recorded as content).
    s.Get("/98_log/user_log.asp", [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kContent, req, res)) return;
        const std::string path = ContentPath(options.contentDir, "98_log/user_log.asp");
        std::string page;
        if (path.empty() || !ReadContentFile(options.contentDir, path, &page)) return SendNotFound(res);
        res.set_content(page, "text/html; charset=utf-8");
    });

    // Kept as a value and copied into the handlers that use it, since they outlive this method.
    auto unknown = [this](const httplib::Request& req, httplib::Response& res) {
        if (Begin(Route::kUnknown, req, res)) return;
        SendNotFound(res);
    };

    // A web host's page by its path, as "/program": <content>/web/{name}.html when the
    // folder holds it; any other single name is an unknown route.
    s.Get(R"(/([A-Za-z0-9_-]+))", [this, unknown](const httplib::Request& req, httplib::Response& res) {
        const std::string path = ContentPath(options.contentDir, "web/" + req.matches[1].str() + ".html");
        std::string page;
        // The page is looked for before Begin, because that decides which route the request is
        // recorded under. Either way Begin runs once: here by way of `unknown`, or below.
        if (path.empty() || !ReadContentFile(options.contentDir, path, &page)) return unknown(req, res);
        if (Begin(Route::kContent, req, res)) return;
        res.set_content(page, "text/html; charset=utf-8");
    });
    // These match any path, so they have to come last.
    s.Get(".*", unknown);
    s.Post(".*", unknown);
    s.Put(".*", unknown);
}

UpdateServer::UpdateServer(ServerOptions options) : impl_(new Impl) { impl_->options = std::move(options); }

// Joins the listening thread; destroying it while joinable would end the program.
UpdateServer::~UpdateServer() { Stop(); }

int UpdateServer::Start() {
    Impl& m = *impl_;
    // m.server is set while the server runs. Stop and the failures below clear it again, so Start
    // can be called once more.
    if (m.server) {
        m.error = "already started";
        return 0;
    }
    if (!LoadManifest(m.options.contentDir, &m.manifest, &m.error)) return 0;
    if (!m.content.Open(m.options.contentDir)) {
        m.error = "cannot open the content folder " + m.options.contentDir;
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.stopping = false;  // a server stopped before may start again
    }
    // One of the two without the other is an error rather than a silent fall back to plain HTTP.
    if (m.options.certFile.empty() != m.options.keyFile.empty()) {
        m.error = "HTTPS needs both a certificate and a key";
        return 0;
    }
    m.server = MakeGuardedServer(m.options.limits, m.options.certFile, m.options.keyFile);
    if (!m.server->is_valid()) {
        m.error = "cannot use certificate " + m.options.certFile + " with key " + m.options.keyFile;
        m.server.reset();
        return 0;
    }
    // One connection carries a whole run of requests; small answers go out at once.
    m.server->set_keep_alive_max_count(kKeepAliveRequests);
    // An idle connection is closed after a second, which also limits how long it can keep a worker
    // busy during Stop.
    m.server->set_keep_alive_timeout(1);
    m.server->set_tcp_nodelay(true);
    m.server->set_read_timeout(5);
    m.server->set_write_timeout(5);
    // Done before listening starts, so no request meets a half-filled route table.
    m.Routes();

    if (m.options.port > 0) {
        if (!m.server->bind_to_port("127.0.0.1", m.options.port)) {
            m.error = "cannot listen on 127.0.0.1:" + std::to_string(m.options.port);
            m.server.reset();
            return 0;
        }
        m.port = m.options.port;
    } else {
        // The system picks the port, and the result is kept for port, hostPort and baseUrl.
        m.port = m.server->bind_to_any_port("127.0.0.1");
        if (m.port <= 0) {
            m.error = "cannot listen on 127.0.0.1";
            m.server.reset();
            return 0;
        }
    }
    httplib::Server* server = m.server.get();
    // The address is already bound, so clients know the port before this thread runs. It uses a
    // plain pointer, which holds because Stop joins it before the server is destroyed.
    m.thread = std::thread([server] { server->listen_after_bind(); });
    // stop() only reaches a server that runs: wait for it (bounded).
    for (int i = 0; i < 500 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts at most 500 times 10 ms, about five seconds.
    if (!server->is_running()) {
        m.error = "the server did not start";
        Stop();
        return 0;
    }
    return 1;
}

// The order matters. The flag and the signal first release handlers that stall, hold or send
// without end; then the server is told to stop and the thread is joined; only then are the server
// and the folder let go. It also works when nothing runs. Requests, tokens and faults are kept, so
// a test can still read them afterwards.
void UpdateServer::Stop() {
    Impl& m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.stopping = true;
    }
    m.stopCv.notify_all();
    if (m.server) m.server->stop();
    if (m.thread.joinable()) m.thread.join();
    m.server.reset();
    m.content.Close();   // no handler runs any more
}

const std::string& UpdateServer::error() const { return impl_->error; }
int UpdateServer::port() const { return impl_->port; }
bool UpdateServer::secure() const { return !impl_->options.certFile.empty(); }
std::string UpdateServer::hostPort() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string UpdateServer::baseUrl() const { return std::string(secure() ? "https://" : "http://") + hostPort(); }

std::vector<RecordedRequest> UpdateServer::Requests() const {
    // Hands out a copy, as handlers may add to the original as soon as the lock is released.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return std::vector<RecordedRequest>(impl_->requests.begin(), impl_->requests.end());
}

std::vector<RecordedRequest> UpdateServer::Requests(Route route) const {
    std::vector<RecordedRequest> out;
    // The other overload takes the lock and returns a copy. Locking here as well would deadlock,
    // since the mutex is not recursive.
    for (const RecordedRequest& r : Requests()) {
        if (r.route == route) out.push_back(r);
    }
    return out;
}

void UpdateServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The call counters behind failFirst are not touched.
    impl_->requests.clear();
}

void UpdateServer::AddToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Accepted from now on, but not listed by IssuedTokens.
    impl_->tokens.insert(token);
}

std::vector<std::string> UpdateServer::IssuedTokens() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->issued;
}

void UpdateServer::SetRouteFaults(Route route, const RouteFaults& faults) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults[(int)route] = faults;
    // Counting starts again, so failFirst applies to the calls after this setting.
    impl_->calls[(int)route] = 0;
    ++impl_->faultGeneration[(int)route];
    impl_->stopCv.notify_all();   // a held answer goes out
}

void UpdateServer::SetDownloadFaults(const DownloadFaults& faults) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Replaces the whole setting, including what was left of its counted times. Bodies already
    // being sent keep their own copy.
    impl_->download = faults;
}

void UpdateServer::SetEmptyModels(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->emptyModels = on;
}

void UpdateServer::ClearFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (int i = 0; i < kRouteCount; ++i) {
        impl_->faults[i] = RouteFaults();
        impl_->calls[i] = 0;
        // Requests held under the old setting see the new number and go on. They need the mutex to
        // wake, so they run after everything here has been reset.
        ++impl_->faultGeneration[i];
    }
    impl_->stopCv.notify_all();
    impl_->download = DownloadFaults();
    impl_->emptyModels = false;
}

}  // namespace upd
