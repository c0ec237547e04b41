#include "transfer/downloader.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <strings.h>

#include "base/app_log.h"
#include "base/crc32.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "base/url_text.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/net.h"
#include "transfer/retry_policy.h"
#include "transfer/transfer_session.h"
#include "transfer/ui_seam.h"

namespace {

const char kDownloadAgent[] = "VANTREL_UPDATER";
const char kFetchAgent[] = "UPDATE_CLIENT";
const char kDiskFullText[] = "디스크가 가득 찼습니다. 디스크를 정리 후 다운로드를 시도하세요.";
const char kConnectionText[] = "서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오.";
// Longer addresses are refused rather than cut (a cut one names another file).
constexpr size_t kMaxUrlLength = 2047;
constexpr int kFetchPiece = 2048;
// An endless answer must not hold the fetch: nothing past this is ever kept anyway.
constexpr uint64_t kFetchReadLimit = 4ull * kFetchBufferSize;

// The status of the answer whose headers are kept (the platform keeps the last
// answer's block, status line first); 0 when there is none.
long StatusOf(const std::string& raw) {
    if (raw.compare(0, 5, "HTTP/") != 0) return 0;
    size_t blank = raw.find(' ');
    if (blank == std::string::npos) return 0;
    return strtol(raw.c_str() + blank + 1, nullptr, 10);
}

bool PrefixNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (tolower((unsigned char)*text) != tolower((unsigned char)*prefix)) return false;
    }
    return true;
}

// The value of the answer's first header line of that name ("content-range:"),
// blanks before it skipped; false when there is none.
bool HeaderOf(const std::string& raw, const char* name, std::string* value) {
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t end = raw.find('\n', pos);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(pos, end - pos);
        pos = end + 1;
        if (!PrefixNoCase(line.c_str(), name)) continue;
        size_t from = line.find_first_not_of(" \t", strlen(name));
        *value = from == std::string::npos ? "" : line.substr(from);
        return true;
    }
    return false;
}

// The "Content-Range: bytes first-last/total" of an answer; total is 0 when it is '*'.
// False when the line is missing or bad.
bool RangeOf(const std::string& raw, uint64_t* first, uint64_t* last, uint64_t* total) {
    std::string value;
    if (HeaderOf(raw, "content-range:", &value)) {
        const char* p = value.c_str();
        if (!PrefixNoCase(p, "bytes")) return false;
        p += 5;
        while (*p == ' ') ++p;
        if (!isdigit((unsigned char)*p)) return false;
        char* after = nullptr;
        *first = strtoull(p, &after, 10);
        if (!after || *after != '-' || !isdigit((unsigned char)after[1])) return false;
        *last = strtoull(after + 1, &after, 10);
        if (!after || *after != '/') return false;
        *total = 0;
        if (after[1] == '*') return true;
        if (!isdigit((unsigned char)after[1])) return false;
        *total = strtoull(after + 1, nullptr, 10);
        return true;
    }
    return false;
}

// The body length the answer's Content-Length declares; false without one.
bool DeclaredBodyLength(const std::string& raw, uint64_t* length) {
    std::string value;
    if (!HeaderOf(raw, "content-length:", &value) || !isdigit((unsigned char)value[0])) return false;
    errno = 0;
    *length = strtoull(value.c_str(), nullptr, 10);
    if (errno == ERANGE) *length = UINT64_MAX;
    return true;
}

// Bytes a URL cannot carry as they are become %XX; '%' stays, so an address the
// caller encoded already passes unchanged.
bool UrlCarries(unsigned char c) { return c > 0x20 && c < 0x7F && !strchr("\"<>\\^`{|}", c); }

// The file name after the last separator, at most 259 bytes; "" without a separator.

DWORD Low(uint64_t v) { return (DWORD)(v & 0xFFFFFFFFu); }
DWORD High(uint64_t v) { return (DWORD)(v >> 32); }

bool StopOrQuit() { return GetDownloadState() == DOWNLOAD_STATE_STOP_REQUEST || IsQuitRequested(); }

}  // namespace

std::string DownloadDisplayName(const char* dest) {
    std::string d = dest;
    for (char& c : d) {
        if (c == '/') c = '\\';
    }
    size_t slash = d.rfind('\\');
    if (slash == std::string::npos) return "";
    std::string name = d.substr(slash + 1);
    name.resize(Utf8CutLength(name.data(), name.size(), 259));
    return name;
}

bool HasNotFoundText(const char* data, size_t n) {
    if (!data) return false;
    const void* zero = memchr(data, 0, n);
    std::string_view block(data, zero ? (size_t)((const char*)zero - data) : n);
    auto has = [&](const char* text) { return block.find(text) != std::string_view::npos; };
    if (has("HTTP Status 404") && has("Not Found")) return true;
    return has("HTTP 상태 404 - 찾을 수 없음") || has("404 Not Found") || has("404 - Not Found") ||
           has("페이지를 찾을 수 없습니다.");
}

bool OpenNewFile(const char* path, plat::File* file) {
    if (!plat::DeleteFile(path) && plat::GetLastError() != plat::kErrFileNotFound) return false;
    return file->open(path, plat::kAccessReadWrite, plat::kCreateNew);
}

bool IsSafeDownloadPath(const char* path) {
    if (!path) return false;
    size_t n = strlen(path);
    if (n < 4 || !isalpha((unsigned char)path[0]) || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
    std::string part;
    for (size_t i = 3; i <= n; ++i) {
        unsigned char c = i < n ? (unsigned char)path[i] : '\\';
        if (c < 0x20 || c == 0x7F || c == ':') return false;
        if (c == '\\' || c == '/') {
            if (part.empty() || part == "." || part == "..") return false;
            part.clear();
        } else {
            part.push_back((char)c);
        }
    }
    return true;
}

UI_HTTP_Downloader::UI_HTTP_Downloader() : m_noResume(0), m_useTls(1) { memset(m_host, 0, sizeof m_host); }

UI_HTTP_Downloader::~UI_HTTP_Downloader() {
    Close();
    for (char& c : m_accessToken) *(volatile char*)&c = 0;
}

int UI_HTTP_Downloader::SetSession(const TRANSFER_SESSION& session) {
    SetHost(session.server.host);
    m_sessionHost = m_host;
    m_useTls = session.server.useTls ? 1 : 0;
    m_sessionTls = m_useTls != 0;
    for (char& c : m_accessToken) *(volatile char*)&c = 0;
    m_accessToken = session.accessToken;
    return 0;
}

int UI_HTTP_Downloader::SetHost(const char* host) {
    memset(m_host, 0, sizeof m_host);
    if (host) CopyUtf8Bounded(m_host, host, sizeof m_host - 1);
    return 0;
}

int UI_HTTP_Downloader::Close() {
    m_socket.Close();
    m_dest.close();
    return 0;
}

int UI_HTTP_Downloader::WrittenCrc(DWORD* crc) const {
    if (!m_writtenCrcKnown) return 0;
    if (crc) *crc = m_writtenCrc;
    return 1;
}

int UI_HTTP_Downloader::FireProgress(int code, DWORD valueLow, DWORD valueHigh, const char* name) {
    TransferEventCallback fn = GetDownloadCallback();
    return fn ? fn(code, valueLow, valueHigh, name) : 0;
}

namespace {

// One download: what its steps share. The fields of an exchange start again with
// each attempt; the result and the state flag hold for the whole download.
struct Transfer {
    const char* destPath = nullptr;
    std::string name;             // shown with the file's byte total
    uint64_t offset = 0;          // where the local file continues
    uint64_t total = 0;           // bytes of the local file so far
    uint64_t expected = 0;        // the listed size; 0 when none is given
    uint64_t bound = 0;           // the most bytes the file may hold; 0: no bound
    bool ownerOnly = false;       // a new file is its owner's alone
    int attempt = 0;
    // The exchange.
    plat::File* file = nullptr;   // the destination, open while data arrives
    plat::HttpAnswer answer;
    bool started = false;         // the answer's status was taken
    bool retryFromZero = false;   // the range was refused: fetch the file anew
    bool overrun = false;         // more bytes came than listed: the file goes
    // What arrived and is not yet written: the connection hands over at most 16 KiB
    // at a time, the file takes blocks of up to kReceiveBlockSize.
    std::unique_ptr<char[]> held;
    size_t heldBytes = 0;
    // The CRC of the destination's bytes so far; not known when a resume's kept bytes
    // could not be read.
    DWORD crc = 0;
    bool crcKnown = false;
    // The outcome.
    bool resultSet = false;
    int result = 0;
    bool leaveStopped = false;    // the state stays 3 (connection or file failure)
};

int Progress(int code, DWORD low, DWORD high, const char* name) {
    TransferEventCallback fn = GetDownloadCallback();
    return fn ? fn(code, low, high, name) : 0;
}

// Ends the exchange with a result; false, so that the caller can return it as the
// exchange's "go on".
bool Finish(Transfer& t, int result) {
    t.result = result;
    t.resultSet = true;
    return false;
}

// A failure of the connection or of the local file: the state stays stopped.
bool FinishStopped(Transfer& t, int result) {
    SetDownloadState(DOWNLOAD_STATE_STOPPED);
    t.leaveStopped = true;
    return Finish(t, result);
}

bool FinishOnStop(Transfer& t) {
    SetDownloadState(DOWNLOAD_STATE_STOPPED);
    return Finish(t, TRANSFER_STOPPED);
}

// Reads the `offset` bytes a resume keeps, leaving the file at `offset`, for the CRC
// of the whole; false when the file cannot be placed there.
bool ReadKeptBytes(Transfer& t) {
    DWORD crc = 0;
    uint64_t done = 0;
    while (done < t.offset) {
        size_t want = (size_t)std::min<uint64_t>(t.offset - done, (uint64_t)kReceiveBlockSize);
        int64_t got = t.file->read(t.held.get(), want);
        if (got <= 0) break;
        crc = CCrc32Static::ContinueCrc(crc, t.held.get(), (size_t)got);
        done += (uint64_t)got;
    }
    t.crc = crc;
    t.crcKnown = done == t.offset;
    return t.crcKnown || t.file->seek((int64_t)t.offset, plat::kSeekBegin) == (int64_t)t.offset;
}

// A resume appends to the part only while it is a file of its own: with other names
// its bytes belong to another file as well, and nothing is added to them.
bool OpenPartToContinue(Transfer& t) {
    plat::FileInfo info;
    if (!t.file->open(t.destPath, plat::kAccessReadWrite, plat::kOpenExisting)) return false;
    if (!t.file->info(&info)) return false;
    if (info.links > 1) {
        DebugLog("[Download][ERR] %s has %u names: not continued", t.destPath, (unsigned)info.links);
        t.file->close();
        plat::SetLastError(plat::kErrAccessDenied);
        return false;
    }
    return ReadKeptBytes(t);
}

// Opens the destination once the answer is known to be data.
bool OpenDestination(Transfer& t, long status) {
    if (status == 200) t.offset = 0;
    bool ok = t.offset > 0 ? OpenPartToContinue(t)
                           : OpenNewFile(t.destPath, t.file) && (!t.ownerOnly || t.file->setOwnerOnly(false));
    if (ok && t.offset == 0) {
        t.crc = 0;
        t.crcKnown = true;
    }
    if (!ok) {
        DebugLog("[Download][ERR] cannot open %s [%lu]", t.destPath, (unsigned long)plat::GetLastError());
        return FinishStopped(t, TRANSFER_LOCAL_FILE_FAILED);
    }
    t.total = t.offset;
    return true;
}

// A file of no listed size whose answer declares more than its bound (its body from
// `start` on, or the whole file's length `whole`) is refused before a byte of it
// comes: ended as an overrun, unwritten.
bool UnlistedPastBound(Transfer& t, uint64_t start, uint64_t whole) {
    if (t.expected > 0 || t.bound == 0) return false;
    uint64_t body = 0;
    const bool known = DeclaredBodyLength(t.answer.rawHeaders, &body);
    const uint64_t end = known ? (body > UINT64_MAX - start ? UINT64_MAX : start + body) : 0;
    const uint64_t declared = std::max(end, whole);
    if (declared <= t.bound) return false;
    DebugLog("[Download][ERR] %s: the answer declares %llu bytes, more than the bound of %llu", t.destPath,
             (unsigned long long)declared, (unsigned long long)t.bound);
    t.overrun = true;
    Finish(t, TRANSFER_SIZE_DIFFERS);
    return true;
}

// What the answer's status makes of it; false ends the exchange.
bool AnswerStatus(Transfer& t, long status) {
    t.started = true;
    if (status == 206) {
        uint64_t first = 0, last = 0, whole = 0;
        if (!RangeOf(t.answer.rawHeaders, &first, &last, &whole) || first != t.offset) {
            DebugLog("[Download][ERR] range answer does not start at %llu", (unsigned long long)t.offset);
            return Finish(t, 206);
        }
        // A range that ends before it starts, or a file said to be shorter than
        // what we hold, is no data for us: as a 416.
        if (last < first || (whole > 0 && whole < t.offset)) status = 416;
        if (status == 206 && UnlistedPastBound(t, first, whole)) return false;
    }
    if (status == 200 && UnlistedPastBound(t, 0, 0)) return false;
    if (status == 206) {
        if (!OpenDestination(t, status)) return false;
        if (t.offset > 0) Progress(DL_EVENT_RESUME_OFFSET, Low(t.offset), High(t.offset), nullptr);
        return true;
    }
    if (status == 200) return OpenDestination(t, status);
    if (status == 404) return Finish(t, TRANSFER_NOT_FOUND);
    if (status == 416 && t.offset > 0 && t.attempt == 0) {
        // The partial file is longer than the server's: fetch it anew.
        t.retryFromZero = true;
        return false;
    }
    DebugLog("[Download][ERR] status %ld", status);
    return Finish(t, status > 0 ? (int)status : TRANSFER_CONNECTION_FAILED);
}

// Writes the held block at once. Its checks and events come per kDownloadBlockSize
// piece, in the order the reads of that size had them: stop, pause, the not-found
// page, the write, the piece's bytes and the file's total, stop again.
bool WriteHeld(Transfer& t) {
    const char* data = t.held.get();
    const size_t n = t.heldBytes;
    t.heldBytes = 0;
    if (n == 0) return true;
    if (StopOrQuit()) return FinishOnStop(t);
    if (GetDownloadState() == DOWNLOAD_STATE_PAUSE_REQUEST) return Finish(t, TRANSFER_PAUSED);
    for (size_t at = 0; at < n; at += (size_t)kDownloadBlockSize) {
        if (HasNotFoundText(data + at, std::min(n - at, (size_t)kDownloadBlockSize))) {
            return Finish(t, TRANSFER_NOT_FOUND);
        }
    }
    if (t.file->write(data, n) != (int64_t)n) {
        DWORD error = plat::GetLastError();
        if (error == plat::kErrDiskFull) {
            UiMessageBox(kDiskFullText, "", UI_MB_OK);
            Progress(DL_EVENT_PAUSE, 0, 0, nullptr);
            return Finish(t, TRANSFER_PAUSED);
        }
        DebugLog("[Download][ERR] write %s [%lu]", t.destPath, (unsigned long)error);
        return FinishStopped(t, TRANSFER_LOCAL_FILE_FAILED);
    }
    t.crc = CCrc32Static::ContinueCrc(t.crc, data, n);
    for (size_t at = 0; at < n; at += (size_t)kDownloadBlockSize) {
        if (at > 0 && GetDownloadState() == DOWNLOAD_STATE_PAUSE_REQUEST) {
            // A pause asked for while the pieces before were told: the file keeps
            // what was told, as if each piece had been read and written alone.
            t.file->truncate(t.total);
            return Finish(t, TRANSFER_PAUSED);
        }
        size_t len = std::min(n - at, (size_t)kDownloadBlockSize);
        t.total += len;
        Progress(DL_EVENT_BYTES, (DWORD)len, 0, nullptr);
        Progress(DL_EVENT_FILE_TOTAL, Low(t.total), High(t.total), t.name.c_str());
        if (StopOrQuit()) {
            // The file keeps what the events told, as reads of a piece each had it.
            if (at + len < n) t.file->truncate(t.total);
            return FinishOnStop(t);
        }
    }
    return true;
}

// Gathers what arrived into the held block, written whenever it is full.
bool TakeBody(Transfer& t, const char* data, size_t n) {
    if (!t.started && !AnswerStatus(t, StatusOf(t.answer.rawHeaders))) return false;
    if (t.bound > 0 && t.total + t.heldBytes + n > t.bound) {
        // More than the list gives (or than a file of no listed size may hold): the
        // surplus is never written, the file not kept.
        DebugLog("[Download][ERR] %s: more bytes than the %s %llu", t.destPath, t.expected ? "listed" : "bound of",
                 (unsigned long long)t.bound);
        t.overrun = true;
        return Finish(t, TRANSFER_SIZE_DIFFERS);
    }
    while (n > 0) {
        size_t take = std::min(n, (size_t)kReceiveBlockSize - t.heldBytes);
        memcpy(t.held.get() + t.heldBytes, data, take);
        t.heldBytes += take;
        data += take;
        n -= take;
        if (t.heldBytes == (size_t)kReceiveBlockSize && !WriteHeld(t)) return false;
    }
    return true;
}

// The exchange failed below HTTP: the user is told and the screen pauses.
void ConnectionFailed(Transfer& t, int rc) {
    LogPrint("[Download][ERR] InternetException : [%d]", t.answer.errorCode);
    DebugLog("[Download][ERR] InternetException : [%d]", t.answer.errorCode);
    if (rc != plat::kHttpConnectFailed && rc != plat::kHttpBadUrl) {
        SetDownloadState(DOWNLOAD_STATE_STOPPED);
        t.leaveStopped = true;
    }
    UiMessageBox(kConnectionText, "", UI_MB_OK);
    Progress(DL_EVENT_PAUSE, 0, 0, nullptr);
    t.result = TRANSFER_CONNECTION_FAILED;
}

// One exchange from t.offset. True when another attempt from 0 is due.
bool Exchange(Transfer& t, plat::File* file, const std::string& url, const std::string& token, bool withToken,
              long totalTimeoutMs) {
    file->close();
    t.file = file;
    t.answer = plat::HttpAnswer();
    t.started = t.retryFromZero = false;
    t.total = t.offset;
    t.heldBytes = 0;

    char range[64];
    snprintf(range, sizeof range, "Range: bytes=%llu-", (unsigned long long)t.offset);
    plat::HttpRequest request;
    request.url = url;
    request.headerLines = {"Accept-Ranges: bytes", "User-Agent: HttpDownload", range};
    if (withToken) request.headerLines.push_back("x-access-token: " + token);
    request.agent = kDownloadAgent;
    request.bufferBytes = kReceiveBlockSize;
    request.totalTimeoutMs = totalTimeoutMs;
    request.onBody = [&t](const char* data, size_t n) { return TakeBody(t, data, n); };
    // Called whenever the connection has handed over what it had, and also about once
    // a second while nothing arrives, so a stalled server never hides a stop or a
    // pause: the held bytes go to the file now, so that a slow link's bytes never
    // wait. A pause asked for once every listed byte is in leaves the file complete.
    request.keepGoing = [&t]() {
        if (t.heldBytes > 0 && !WriteHeld(t)) return false;
        if (StopOrQuit()) return FinishOnStop(t);
        const bool complete = t.expected > 0 && t.total >= t.expected;
        if (GetDownloadState() == DOWNLOAD_STATE_PAUSE_REQUEST && !complete) return Finish(t, TRANSFER_PAUSED);
        return true;
    };

    int rc = plat::HttpExchange(request, &t.answer);
    // What arrived is kept, also before a dropped connection.
    if (!t.resultSet && !t.retryFromZero) WriteHeld(t);
    // A good file stays open for its size and times; any other end closes it.
    if (t.resultSet || t.retryFromZero || rc != plat::kHttpOk) t.file->close();
    if (t.overrun) plat::DeleteFile(t.destPath);
    if (t.retryFromZero) {
        DebugLog("[Download] range refused (416): fetching %s from 0", t.destPath);
        return true;
    }
    if (t.resultSet) return false;
    if (rc != plat::kHttpOk) {
        ConnectionFailed(t, rc);
        return false;
    }
    if (!t.started) {
        // An answer without a body: its status alone decides.
        bool ok = AnswerStatus(t, t.answer.status ? t.answer.status : StatusOf(t.answer.rawHeaders));
        if (!ok) {
            t.file->close();
            return t.retryFromZero;
        }
    }
    t.result = 0;
    return false;
}

// The state word after the download, unless a failure left it stopped. A stop or
// pause asked for after the last block stays for the caller to see.
void SettleState(const Transfer& t) {
    if (t.leaveStopped) return;
    int state = GetDownloadState();
    bool pendingStop = state == DOWNLOAD_STATE_STOP_REQUEST && t.result != TRANSFER_STOPPED;
    bool pendingPause = state == DOWNLOAD_STATE_PAUSE_REQUEST && t.result != TRANSFER_PAUSED;
    if (!pendingStop && !pendingPause) SetDownloadState(DOWNLOAD_STATE_IDLE);
}

}  // namespace

int UI_HTTP_Downloader::Download(const char* urlPath, const char* destPath, DWORD sizeLow, DWORD sizeHigh,
                                 int reserved, int resume) {
    (void)reserved;
    std::string url = std::string(m_useTls ? "https" : "http") + "://" + m_host + "/" + (urlPath ? urlPath : "");
    // Another host, or the session's server under another scheme, never sees the token.
    const bool withToken = !m_sessionHost.empty() && strcasecmp(m_sessionHost.c_str(), m_host) == 0 &&
                           (m_useTls != 0) == m_sessionTls;
    url = PercentEncode(url, UrlCarries);
    LogPrint("UI_HTTP_Downloader::Download() : %s \n", url.c_str());
    DebugLog("UI_HTTP_Downloader::Download() : %s[%d]", url.c_str(), __LINE__);
    if (url.size() > kMaxUrlLength) {
        DebugLog("[Download][ERR] address too long (%zu)", url.size());
        return TRANSFER_NOT_FOUND;
    }
    if (!IsSafeDownloadPath(destPath)) {
        DebugLog("[Download][ERR] refused destination");
        return TRANSFER_LOCAL_FILE_FAILED;
    }

    m_writtenCrcKnown = 0;
    m_dest.close();
    Transfer t;
    t.destPath = destPath;
    t.held.reset(new (std::nothrow) char[kReceiveBlockSize]);
    if (!t.held) return TRANSFER_LOCAL_FILE_FAILED;
    const uint64_t expected = ((uint64_t)sizeHigh << 32) | sizeLow;
    t.expected = expected;
    t.bound = expected > 0 ? expected : m_maxUnlistedBytes;
    t.ownerOnly = m_ownerOnly;
    // One look at the destination: whether it is there and its size.
    plat::FileInfo info;
    if (resume && plat::GetFileInfo(destPath, &info)) {
        uint64_t existing = info.size;
        if (info.links > 1) {
            // Its bytes are another name's file as well: that one keeps them, and this
            // name gets a file of its own from byte 0.
            LogPrint("%s has %u names: fetched anew", destPath, (unsigned)info.links);
            DebugLog("%s has %u names: fetched anew", destPath, (unsigned)info.links);
        } else if (existing != expected) {
            t.offset = existing;
            LogPrint("%s 파일 이어받기 시작. (%llu/%llu)", destPath, (unsigned long long)existing,
                     (unsigned long long)expected);
            DebugLog("%s 파일 이어받기 시작. (%llu/%llu)", destPath, (unsigned long long)existing,
                     (unsigned long long)expected);
        }
    }
    t.name = DownloadDisplayName(destPath);
    if (m_noResume) t.offset = 0;

    FireProgress(DL_EVENT_BYTES, 0, 0, nullptr);
    // The lines so far are written before the request may wait.
    FlushLogBatch();
    SetDownloadState(DOWNLOAD_STATE_RUNNING);
    for (t.attempt = 0; t.attempt < kDownloaderRetry.attempts; ++t.attempt) {
        if (!Exchange(t, &m_dest, url, m_accessToken, withToken, m_totalTimeoutMs)) break;
        t.offset = 0;
    }
    SettleState(t);
    if (t.result == 0) {
        m_writtenCrc = t.crc;
        m_writtenCrcKnown = t.crcKnown ? 1 : 0;
    } else {
        m_dest.close();
    }
    return t.result;
}

int UI_HTTP_Downloader::DestinationSize(uint64_t* size) const {
    int64_t n = m_dest.isOpen() ? m_dest.size() : -1;
    if (n < 0) return 0;
    if (size) *size = (uint64_t)n;
    return 1;
}

int UI_HTTP_Downloader::SetDestinationTime(const char* path, FILETIME time) {
    return SetFileTimeAll(&m_dest, path, time);
}

unsigned char* FetchUrlToMemory(const char* url, DWORD* outSize) {
    if (outSize) *outSize = 0;
    if (!url) return nullptr;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kFetchBufferSize]);
    if (!buffer) return nullptr;

    plat::HttpAnswer answer;
    bool started = false, refused = false;
    uint64_t received = 0;
    size_t kept = 0;
    unsigned char piece[kFetchPiece];
    size_t pieceLength = 0;
    // The reads of the older code came in pieces of 2048 bytes; a piece is kept only
    // while it leaves the buffer short of full.
    auto keep = [&]() {
        if (kept + pieceLength < (size_t)kFetchBufferSize) {
            memcpy(buffer.get() + kept, piece, pieceLength);
            kept += pieceLength;
        }
        pieceLength = 0;
    };

    plat::HttpRequest request;
    request.url = url;
    request.agent = kFetchAgent;
    request.totalTimeoutMs = kDownloaderRetry.tryTimeoutMs;
    request.onBody = [&](const char* data, size_t n) -> bool {
        if (!started) {
            started = true;
            if (StatusOf(answer.rawHeaders) != 200) {
                refused = true;
                return false;
            }
        }
        received += n;
        while (n > 0) {
            size_t take = std::min(n, (size_t)kFetchPiece - pieceLength);
            memcpy(piece + pieceLength, data, take);
            pieceLength += take;
            data += take;
            n -= take;
            if (pieceLength == (size_t)kFetchPiece) keep();
        }
        return received <= kFetchReadLimit;
    };
    int rc = plat::HttpExchange(request, &answer);
    if (refused || (!started && (rc != plat::kHttpOk || answer.status != 200))) return nullptr;
    if (received <= kFetchReadLimit && pieceLength > 0) keep();
    if (outSize) *outSize = (DWORD)kept;
    return buffer.release();
}
