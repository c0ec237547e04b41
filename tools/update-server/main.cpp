// update-server: the updater's REST API from a content folder, on 127.0.0.1.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/update-server/update_server.h"

namespace {

// Turns the command line into server options and fault settings, runs one update server with them
// and stops it at SIGINT or SIGTERM. Server options must be complete before the server is
// constructed, while route, download and model faults are collected in locals and handed over once
// it has started. The port file and the listening line come after that, so a client waiting for
// either finds the faults in place. The main thread then only waits for a signal. Bad usage and
// start errors leave through one helper with exit code 2.
const char kHelp[] = R"HELP(usage: update-server --content DIR [options]

Serves the updater's REST API on 127.0.0.1 only, until SIGINT or SIGTERM.

  --content DIR        content folder holding manifest.json (required)
  --port N             port to listen on (default: any free port)
  --port-file FILE     write the port number chosen into FILE
  --cert FILE          PEM certificate: serve HTTPS (needs --key)
  --key FILE           PEM private key of the certificate
  --no-token-check     take requests without a valid x-access-token
  --log                print every request to stderr (token values masked)

Faults (ROUTE is one of: downloader session-create session-get models latest
files status download content unknown):
  --status ROUTE=CODE        answer every call of ROUTE with status CODE
  --fail-first ROUTE=N[:C]   the first N calls of ROUTE answer status C (500)
  --bad-json ROUTE           ROUTE answers 200 with a body that is not JSON
  --stall ROUTE=MS           wait MS milliseconds before answering ROUTE
  --empty-models             the model list holds no model
  --drop-after K             downloads: close the connection after K bytes
  --trickle BYTES:MS         downloads: send BYTES at a time, MS apart
  --ignore-range             downloads: 200 with the whole file, whatever Range says
  --wrong-bytes              downloads: the right length, one byte changed
  --length-delta N           downloads: N bytes longer (or shorter when < 0)
  --endless                  downloads: a body without end, until the client goes
  --fault-times N            download faults apply to the next N downloads only

Bounds on clients: at most 100 header lines (8 KiB each, 64 KiB in all; else 431),
a body of at most 16 MiB (else 413), a request whole within 10 s of its first byte
(else 408), and 64 open connections per client address (1024 in all; else 503).

API (every answer is JSON, Content-Type application/json; charset=utf-8):
  GET  /update/v1/downloader/latest                 manifest "downloader"
  POST /update/v1/server/session                    {"uuid","version"} strings ->
                                                    {"x-access-token": new token}
  POST /update/v1/server/session  + X-HTTP-Method-Override:GET   the session
  GET  /update/v1/model/list                        {"models": manifest "models"}
  GET  /update/v1/model/{model}/{submodel}/latest   manifest "latest"["model/submodel"]
  GET  /update/v1/updates/{id}/map/files            {"files": [{"path",
  GET  /update/v1/updates/{id}/firmware/files         "modified_date","size","crc"}]}
  GET  /update/v1/updates/{id}/{map|firmware}/files/downloads?path=/a/b.bin
                                                    the file, byte ranges (206), or
                                                    an HTML page "404 Not Found"
  POST /update/v1/server/session/status             the session report
  GET  /content/{path}                              any file of the content folder
  GET  /web/{file}                                  the file web/{file}, as an HTML page
  GET  /{name}                                      the file web/{name}.html, as an HTML
                                                    page (a web host's page, as /program)
Every route but downloader, session create, content and web needs the x-access-token
of a session.

manifest.json (in the content folder):
  {
    "models": [ {"model": "CT01", "name": "Car one", "submodels": [
                  {"submodel": "M01", "name": "Model one", "year": "2022",
                   "description": "CT01_M01", "generation": 1,
                   "image_url": "{base}/content/images/ct01_m01.png"} ] } ],
    "latest": { "CT01/M01": {"id": "101", "firmware": "CT01.M01.1.0.0",
                  "map": "22.1", "app": "1.0", "model": "CT01", "submodel": "M01",
                  "description": "", "issue_date": "2022-01-01",
                  "notice_url": "{base}/content/notice.html", "status": "release"} },
    "updates": { "101": {"map": "updates/101/map",
                         "firmware": "updates/101/firmware",
                         "map_extra": [ ...entries appended to the map list as written... ]} },
    "downloader": {"id": 3, "major_version": 1203,
                   "download_url": "{base}/content/patch.exe"}
  }
  "id_type": "string" or "number" (optional) sends the "id" of every latest and
  downloader answer in that form (a number only from a string of digits).
  "models", "latest" and "downloader" are served as written, with "{base}" in any
  string replaced by http(s)://<the Host the client used>. An update's "map" and
  "firmware" name folders of the content folder: their files make the file lists,
  with sizes, CRC-32s and modification times computed by the server.

Try it:
  update-server --content DIR --port 8080 &
  T=$(curl -s --noproxy '*' -X POST -d '{"uuid":"u","version":"1"}' \
        http://127.0.0.1:8080/update/v1/server/session | grep -o '[0-9a-f]\{32\}')
  curl -s --noproxy '*' -H "x-access-token: $T" http://127.0.0.1:8080/update/v1/model/list
)HELP";

// Cuts at the first '=', so "latest=500" gives "latest" and "500", and any further '=' stays in
// the value. Without an '=' it returns false and leaves both outputs as they were.
bool SplitPair(const char* arg, std::string* name, std::string* value) {
    const char* eq = std::strchr(arg, '=');
    if (!eq) return false;
    *name = std::string(arg, eq - arg);
    *value = eq + 1;
    return true;
}

// Returns the exit code as well as printing, so that main can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "update-server: %s (see --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    upd::ServerOptions options;
    options.recordRequests = false;   // nobody asks the program for them; --log tells each
    std::string portFile;
    bool log = false;
    // Both arrays are indexed by the Route value cast to int. Several options for one route add up
    // in the same entry: --status latest=500 with --stall latest=200 sets two fields of one
    // RouteFaults.
    upd::RouteFaults routeFaults[upd::kRouteCount];
    bool routeSet[upd::kRouteCount] = {};
    upd::DownloadFaults download;
    bool emptyModels = false;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument as the option's value and moves i past it, so the loop
        // doesn't read it as an option. The argument is taken whatever it looks like, which lets
        // --length-delta -5 work. At the end of the line it returns null and leaves i alone.
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        // Reads a ROUTE or ROUTE=VALUE argument through next. With withValue false the whole
        // argument is the route name and value stays empty. A missing argument, a missing '=' or
        // an unknown route name all give false, and the caller answers with the usage of its own
        // option.
        auto routeArg = [&](upd::Route* route, std::string* value, bool withValue) -> bool {
            const char* v = next("route");
            if (!v) return false;
            std::string name = v;
            if (withValue && !SplitPair(v, &name, value)) return false;
            if (!upd::RouteFromName(name, route)) return false;
            // Marks the route as named by an option, so that its faults are handed to the server
            // after the start.
            routeSet[(int)*route] = true;
            return true;
        };
        upd::Route route;
        std::string value;
        const char* v = nullptr;
        // Help ends the program as soon as it is reached, before the check for --content, so it
        // works alone.
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--content" && (v = next("dir"))) {
            options.contentDir = v;
        } else if (a == "--port" && (v = next("port"))) {
            options.port = std::atoi(v);
        } else if (a == "--port-file" && (v = next("file"))) {
            portFile = v;
        } else if (a == "--cert" && (v = next("file"))) {
            options.certFile = v;
        } else if (a == "--key" && (v = next("file"))) {
            options.keyFile = v;
        } else if (a == "--no-token-check") {
            options.checkToken = false;
        } else if (a == "--log") {
            log = true;
        } else if (a == "--status") {
            if (!routeArg(&route, &value, true)) return Fail("--status takes ROUTE=CODE");
            routeFaults[(int)route].status = std::atoi(value.c_str());
        } else if (a == "--fail-first") {
            if (!routeArg(&route, &value, true)) return Fail("--fail-first takes ROUTE=N[:CODE]");
            // atoi stops at the colon: for models=3:503 the value is "3:503", which gives
            // failFirst 3 here and failStatus 503 below. Without a colon failStatus keeps its
            // default.
            routeFaults[(int)route].failFirst = std::atoi(value.c_str());
            size_t colon = value.find(':');
            if (colon != std::string::npos) routeFaults[(int)route].failStatus = std::atoi(value.c_str() + colon + 1);
        } else if (a == "--bad-json") {
            if (!routeArg(&route, &value, false)) return Fail("--bad-json takes ROUTE");
            routeFaults[(int)route].badJson = true;
        } else if (a == "--stall") {
            if (!routeArg(&route, &value, true)) return Fail("--stall takes ROUTE=MS");
            routeFaults[(int)route].stallMs = std::atoi(value.c_str());
        } else if (a == "--empty-models") {
            emptyModels = true;
        } else if (a == "--drop-after" && (v = next("bytes"))) {
            download.dropAfter = std::atoll(v);
        } else if (a == "--trickle" && (v = next("bytes:ms"))) {
            download.trickleBytes = std::atoi(v);
            // "1024:50" sends 1024 bytes at a time, 50 ms apart; "1024" alone means no delay.
            const char* colon = std::strchr(v, ':');
            download.trickleDelayMs = colon ? std::atoi(colon + 1) : 0;
        } else if (a == "--ignore-range") {
            download.ignoreRange = true;
        } else if (a == "--wrong-bytes") {
            download.wrongBytes = true;
        } else if (a == "--length-delta" && (v = next("bytes"))) {
            download.lengthDelta = std::atoll(v);
        } else if (a == "--endless") {
            download.endless = true;
        } else if (a == "--fault-times" && (v = next("n"))) {
            download.times = std::atoi(v);
        } else {
            return Fail("unknown or incomplete option " + a);
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (options.contentDir.empty()) return Fail("--content DIR is required");
    if (log) {
        // Captures nothing, so the server can keep the callback without depending on main's
        // locals.
        options.onRequest = [](const upd::RecordedRequest& r) {
            std::string line = r.method + " " + r.target + " [" + upd::RouteName(r.route) + "]";
            for (const auto& h : r.headers) {
                // Header names are case-insensitive in HTTP, so the token must be found in any
                // spelling. Only its length is printed.
                bool secret = strcasecmp(h.first.c_str(), "x-access-token") == 0;
                line += "\n    " + h.first + ": " + (secret ? std::string("(") + std::to_string(h.second.size()) +
                                                               " characters)"
                                                         : h.second);
            }
            if (!r.body.empty()) line += "\n    body: " + std::to_string(r.body.size()) + " bytes";
            // The entry is built whole and printed in one call, which keeps its lines together
            // when several threads log.
            std::fprintf(stderr, "%s\n", line.c_str());
        };
    }

    // Signals go to sigwait below, not to the server's threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before Start: new threads inherit the signal mask, and a thread created earlier
    // could still take the signal and end the process. A signal that arrives during startup stays
    // pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    upd::UpdateServer server(options);
    if (!server.Start()) return Fail(server.error());
    for (int i = 0; i < upd::kRouteCount; ++i) {
        // Routes that no option named are left with the server's own settings.
        if (routeSet[i]) server.SetRouteFaults((upd::Route)i, routeFaults[i]);
    }
    server.SetDownloadFaults(download);
    server.SetEmptyModels(emptyModels);

    if (!portFile.empty()) {
        FILE* f = std::fopen(portFile.c_str(), "w");
        if (!f) return Fail("cannot write " + portFile);
        // The port is asked of the server, not of the options, because without --port it is known
        // only after Start.
        std::fprintf(f, "%d\n", server.port());
        std::fclose(f);
    }
    std::printf("update-server: listening on %s (content %s)\n", server.baseUrl().c_str(), options.contentDir.c_str());
    // Output to a pipe or file is buffered, and main blocks next; without the flush a script would
    // not see the line until exit.
    std::fflush(stdout);

    int sig = 0;
    // Needs the signals blocked above. It returns on the main thread as an ordinary call, so Stop
    // runs in normal code and not in a signal handler, where few functions may be called.
    sigwait(&stopSignals, &sig);
    server.Stop();
    return 0;
}
