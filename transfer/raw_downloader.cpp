// The older plain-socket path of UI_HTTP_Downloader: HTTP/1.0 over a TCP socket.
#include "transfer/raw_downloader.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/url_text.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "transfer/downloader.h"

namespace {

// One receive takes at most 16383 bytes of this; the last byte is kept for an ending zero.
constexpr int kReceiveBuffer = 16384;
constexpr int kConnectTimeoutMs = 15000;
// A peer silent this long has gone away; stop and quit are looked at in between.
constexpr int kStallMs = 30000;
// The longest wait of one receive, and so about the longest a stop or quit goes unnoticed on a
// silent line. 150 silent waits in a row add up to kStallMs.
constexpr int kPollMs = 200;
// Status line and headers together: a peer sending more is not an HTTP server.
constexpr size_t kMaxHeaderBytes = 65536;

std::mutex g_hostMutex;
char g_defaultHost[512];

}  // namespace

// Null clears the default. At most 511 bytes are copied into the zeroed array, so the text always
// ends inside it.
void SetRawDownloadDefaultHost(const char* host) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    memset(g_defaultHost, 0, sizeof g_defaultHost);
    if (host) CopyUtf8Bounded(g_defaultHost, host, sizeof g_defaultHost - 1);
}

const char* GetRawDownloadDefaultHost() {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    return g_defaultHost;
}

// Takes "host", "host:port" and "[address]:port"; the brackets are removed, so "[::1]:8080" gives
// "::1" and 8080. An address with several colons and no brackets is refused, since the text behind
// its first colon is not a plain number. On failure host is untouched, but *port may already have
// been changed.
bool SplitHostPort(const char* text, char* host, int hostSize, int* port) {
    if (!text || !*text || !host || hostSize <= 1 || !port) return false;
    std::string t = text, h, p;
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close == std::string::npos) return false;
        h = t.substr(1, close - 1);
        if (close + 1 < t.size()) {
            if (t[close + 1] != ':') return false;
            p = t.substr(close + 2);
        }
    } else {
        size_t colon = t.find(':');
        h = t.substr(0, colon);
        if (colon != std::string::npos) p = t.substr(colon + 1);
    }
    if (h.empty() || h.size() >= (size_t)hostSize) return false;
    *port = 80;
    // The look at the last character tells "host:" from "host": both leave p empty, but the first
    // promises a port and is refused, while the second gets 80.
    if (!p.empty() || t.back() == ':') {
        // Five digits at most keep atoi within range; a value such as 70000 passes here and is
        // refused by the range test below.
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
        *port = atoi(p.c_str());
        if (*port <= 0 || *port > 65535) return false;
    }
    memcpy(host, h.c_str(), h.size() + 1);
    return true;
}

// Uses the object's own host, or the default where that is empty. Returns 0 or a negated socket
// error; a missing or malformed host counts as host not found, without any attempt to connect.
int UI_HTTP_Downloader::Connect() {
    std::string target = m_host[0] ? std::string(m_host) : std::string(GetRawDownloadDefaultHost());
    char host[512];
    int port = 80;
    if (!SplitHostPort(target.c_str(), host, sizeof host, &port)) {
        LogPrint("[Connect2][ERR] : [%d]", plat::kSockErrHostNotFound);
        DebugLog("[Connect2][ERR] : [%d]", plat::kSockErrHostNotFound);
        return -plat::kSockErrHostNotFound;
    }
    bool notCreated = false;
    int error = m_socket.Connect(host, port, kConnectTimeoutMs, &notCreated);
    // The two step names let a log reader tell a socket that could not be made from a host that
    // could not be reached.
    if (error != 0) {
        // No socket could be made at all, or one was made and did not reach the host.
        const char* step = notCreated ? "Connect" : "Connect2";
        LogPrint("[%s][ERR] : [%d]", step, error);
        DebugLog("[%s][ERR] : [%d]", step, error);
        return -error;
    }
    return 0;
}

// Fetches one file in a single run: connect, send the request, collect the headers, stream the
// body into a temporary file, then move it over the destination. Returns 0 or a negated code: a
// socket or system error, an HTTP status such as -404, or a TRANSFER_ value. Once the socket is
// connected, every way out has to pass through Close.
int UI_HTTP_Downloader::Download2(const char* urlPath, const char* destPath) {
    // Tested before connecting, so a refused destination costs no network traffic and creates no
    // file.
    if (!IsSafeDownloadPath(destPath)) return -TRANSFER_LOCAL_FILE_FAILED;
    int c = Connect();
    if (c != 0) return c;
    // Must stay the same choice as in Connect, or the request would name another host than the one
    // connected to.
    const std::string hostText = m_host[0] ? std::string(m_host) : std::string(GetRawDownloadDefaultHost());
    // The request line needs an absolute path; the builder drops one leading '/'.
    std::string path = urlPath ? urlPath : "";
    if (path.empty() || path[0] != '/') path = "/" + path;
    std::string request;
    // The extra '/' is the one the builder drops: "a.txt" becomes "/a.txt", is passed as "//a.txt"
    // and is requested as "/a.txt".
    if (!BuildHttpGetRequest("/" + path, hostText, &request)) {
        Close();
        return -TRANSFER_NOT_FOUND;
    }
    LogPrint("download : [%s] %s -> %s", hostText.c_str(), urlPath ? urlPath : "", destPath);
    DebugLog("download : [%s] %s -> %s", hostText.c_str(), urlPath ? urlPath : "", destPath);
    if (int e = m_socket.SendAll(request.data(), request.size())) {
        Close();
        return -e;
    }

    // Kept beside the destination, so the final move stays within one folder.
    const std::string tmp = std::string(destPath) + ".tmp";
    plat::File file;
    if (!OpenNewFile(tmp.c_str(), &file)) {
        // Read at once, before logging and closing can replace the last error.
        int e = (int)plat::GetLastError();
        LogPrint("[Download2][ERR] [%s] [%d]", tmp.c_str(), e);
        DebugLog("[Download2][ERR] [%s] [%d]", tmp.c_str(), e);
        Close();
        return -e;
    }
    FireProgress(DL_EVENT_BYTES, 0, 0, nullptr);
    SetDownloadState(DOWNLOAD_STATE_RUNNING);

    int error = 0;
    std::string head;           // the status line and headers, until the blank line
    bool inBody = false;
    // -1 means that no length was announced; the peer's close is then the only sign that the body
    // is complete.
    long long contentLength = -1, bodyBytes = 0;
    char buffer[kReceiveBuffer];
    int silentMs = 0;
    // A good run ends when the peer closes the connection. Inside the loop error holds positive
    // codes, which are negated once at the end.
    for (;;) {
        long n = m_socket.Receive(buffer, kReceiveBuffer - 1, kPollMs);
        // Quit and stop are looked at after every receive and before its result, so they take
        // effect while data is flowing as well as in silence.
        if (IsQuitRequested()) {
            error = TRANSFER_QUIT;
            break;
        }
        if (GetDownloadState() == DOWNLOAD_STATE_STOP_REQUEST) {
            // Marks the stop as carried out; the failure path at the end leaves this state alone.
            SetDownloadState(DOWNLOAD_STATE_STOPPED);
            error = TRANSFER_STOP_REQUEST;
            break;
        }
        // -1 is a wait that ran out, not a fault; other negative values are socket errors.
        if (n == -1) {
            silentMs += kPollMs;
            if (silentMs >= kStallMs) {
                error = TRANSFER_CONNECTION_FAILED;
                break;
            }
            continue;
        }
        // Silence has to be unbroken to count, so a slow peer that keeps sending is not cut off.
        silentMs = 0;
        if (n < 0) {
            error = TRANSFER_CONNECTION_FAILED;
            break;
        }
        // A close before the blank line is a failure too. With 1000 bytes announced and 990
        // received, the run fails; without an announced length, whatever arrived is taken as the
        // file.
        if (n == 0) {
            // The peer closed: the body must be whole where its length was given.
            if (!inBody || (contentLength >= 0 && bodyBytes != contentLength)) error = TRANSFER_CONNECTION_FAILED;
            break;
        }
        buffer[n] = 0;
        if (HasNotFoundText(buffer, (size_t)n)) {
            error = 404;
            break;
        }
        const char* data = buffer;
        size_t length = (size_t)n;
        if (!inBody) {
            // Headers are collected across receives, because the blank line may be split between
            // two blocks.
            head.append(buffer, (size_t)n);
            size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (head.size() > kMaxHeaderBytes) {
                    error = TRANSFER_CONNECTION_FAILED;
                    break;
                }
                continue;
            }
            inBody = true;
            // Only a 200 answer is the file; anything else ends with its status.
            int status = 0;
            if (head.compare(0, 5, "HTTP/") == 0 && head.find(' ') != std::string::npos)
                status = atoi(head.c_str() + head.find(' ') + 1);
            // "HTTP/1.1 200 OK" has its first space at index 8, and atoi reads 200 from index 9. A
            // reply that does not begin with "HTTP/" leaves the status 0 and ends as a failed
            // connection, while a 503 is returned as -503.
            if (status != 200) {
                error = status == 404 ? 404 : (status > 0 ? status : TRANSFER_CONNECTION_FAILED);
                break;
            }
            size_t cl = head.find("Content-Length:");
            // A match behind the blank line lies in body bytes that came along with the headers
            // and must not be taken for a header.
            if (cl != std::string::npos && cl < end) {
                // 15 is the length of "Content-Length:"; atoll skips the blank that follows.
                contentLength = atoll(head.c_str() + cl + 15);
                LogPrint("Content-Length: %d", (int)contentLength);
                DebugLog("Content-Length: %d", (int)contentLength);
            }
            // Skips the four bytes of the blank line. What remains is the start of the file, or
            // nothing if the block ended with the headers.
            std::string body = head.substr(end + 4);
            head.clear();
            if (!body.empty()) {
                // A short write counts as a failure, so a full disk cannot leave a cut file that
                // looks whole.
                if (file.write(body.data(), body.size()) != (int64_t)body.size()) {
                    error = TRANSFER_LOCAL_FILE_FAILED;
                    break;
                }
                bodyBytes += (long long)body.size();
                FireProgress(DL_EVENT_BYTES, (DWORD)body.size(), 0, nullptr);
            }
            // This block's body part is already written; falling through would write the block
            // again, headers included.
            continue;
        }
        if (file.write(data, length) != (int64_t)length) {
            error = TRANSFER_LOCAL_FILE_FAILED;
            break;
        }
        bodyBytes += (long long)length;
        FireProgress(DL_EVENT_BYTES, (DWORD)length, 0, nullptr);
    }
    // The file has to be closed before the move, since Windows as a rule refuses to rename a file
    // that is still open for writing.
    Close();
    file.close();

    // The old file is replaced only by a whole new one; a failed run leaves it be.
    if (error == 0 && !plat::MoveFile(tmp.c_str(), destPath, true)) error = TRANSFER_LOCAL_FILE_FAILED;
    // After a successful move there is nothing left under this name, so this clears up after
    // failed runs.
    if (plat::FileExists(tmp.c_str())) plat::DeleteFile(tmp.c_str());
    if (error != 0) {
        LogPrint("[Download2][ERROR %u] src : %s, dest : %s\n", (unsigned)error, urlPath ? urlPath : "", destPath);
        DebugLog("[Download2][ERROR %u] src : %s, dest : %s\n", (unsigned)error, urlPath ? urlPath : "", destPath);
        // A stopped run keeps its STOPPED state so that it can be told from a failure; other
        // failures go back to idle.
        if (GetDownloadState() != DOWNLOAD_STATE_STOPPED) SetDownloadState(DOWNLOAD_STATE_IDLE);
        return -error;
    }
    SetDownloadState(DOWNLOAD_STATE_IDLE);
    return 0;
}
