/*
 * Carries out single HTTP exchanges: a download to disk, a usage report and a JSON POST. Each
 * function fills a request, runs plat::HttpExchange once without a retry, and turns the transport
 * result, status or body into its own return code. The download handles its body block by block in
 * a callback, while the other two receive it in memory under a size limit. The only state kept
 * between calls is the pointer to the function that supplies the usage fields, which has to be set
 * before a report can go out.
 */
#include "transfer/legacy_web.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/url_text.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/replacing_file.h"
#include "transfer/downloader.h"
#include "transfer/http_request.h"

namespace {

constexpr size_t kAnswerLimit = 1u << 20;
constexpr size_t kUsageAnswerLimit = 64u << 10;
constexpr long kUsageTimeoutMs = 60000;

// Atomic, so that the source can be set on one thread while another sends a report.
std::atomic<void (*)(USAGE_LOG_FIELDS*)> g_usageSource{nullptr};
constexpr long kPostTimeoutMs = 120000;

bool IsHttpAddress(const char* url) {
    std::string head(url, strnlen(url, 8));
    for (char& c : head) c = plat::AsciiLower(c);
    return head.compare(0, 7, "http://") == 0 || head.compare(0, 8, "https://") == 0;
}

}  // namespace

int DownloadUrlToFile(const char* url, const char* file, uint64_t maxBytes) {
    if (!url || !file || !*file || maxBytes == 0) return 0;
    if (!IsHttpAddress(url)) {
        DebugLog("[DownloadUrlToFile] not an http or https address");
        return 0;
    }
    // The answer is written whole beside the file first, and takes its name only once
    // it all arrived: a failed fetch never spoils the file there. The path leaves room
    // for the temporary name in 259 characters.
    plat::ReplacingFile out;
    // A name of 255 characters still passes (255 + 4 = 259); one of 256 is refused before anything
    // is opened.
    if (strlen(file) + 4 > 259 || !out.open(file)) {
        DebugLog("[DownloadUrlToFile] the file cannot be created: %s", file);
        return 0;
    }
    bool first = true, notFound = false, writeFailed = false, tooLarge = false;
    uint64_t received = 0;
    plat::HttpRequest request;
    request.url = url;
    request.agent = "MARBECK_DOWN";
    request.bufferBytes = kDownloadBlockSize;
    // Returning false ends the exchange. The flags are captured by reference and tell the code
    // below why it ended, since the transport result alone does not.
    request.onBody = [&](const char* data, size_t n) {
        // Only the first block is searched for the not-found text, so the same words further
        // inside a file do no harm.
        if (first) notFound = HasNotFoundText(data, n);
        first = false;
        if (notFound) return false;
        received += n;
        // Counted before the write, so the block that crosses the limit never reaches the file. An
        // answer of exactly maxBytes is accepted.
        if (received > maxBytes) {
            tooLarge = true;
            return false;
        }
        writeFailed = !out.write(data, n);
        return !writeFailed;
    };
    // A silent answer ends at the exchange's stall bound (the process default).
    plat::HttpAnswer answer;
    const int rc = plat::HttpExchange(request, &answer);
    const bool ok = rc == plat::kHttpOk && answer.status == 200 && !notFound && !writeFailed && !tooLarge;
    // A failed fetch drops the temporary file: nothing of it stays.
    if (!ok || !out.commit()) {
        DebugLog("[DownloadUrlToFile][ERR] result %d, status %ld%s%s%s", rc, answer.status,
                 notFound ? ", a not-found page" : "", writeFailed ? ", the file could not be written" : "",
                 tooLarge ? ", more bytes than the limit" : "");
        return 0;
    }
    return 1;
}

void SetUsageLogSource(void (*fill)(USAGE_LOG_FIELDS* out)) { g_usageSource.store(fill); }

int SendUsageLog(int flag) {
    USAGE_LOG_FIELDS fields;
    // Without a source, or with one that leaves the host alone, the host stays empty and the
    // function ends at the check below.
    std::memset(&fields, 0, sizeof fields);
    // Loaded once, so the pointer tested is the pointer called even if the source is changed
    // meanwhile.
    if (void (*fill)(USAGE_LOG_FIELDS*) = g_usageSource.load()) fill(&fields);
    // The host is used as a C string and needs its end; the other texts are read with strnlen and
    // may fill their fields completely.
    fields.host[sizeof fields.host - 1] = 0;
    if (!fields.host[0]) {
        DebugLog("[SendUsageLog] no usage-log host is set: nothing sent");
        return -99;
    }
    auto text = [](const char* field, size_t size) { return UrlEncodeString(std::string(field, strnlen(field, size))); };
    // The host goes in as it stands, because percent-encoding would spoil the ':' before a port.
    const std::string page = std::string("https://") + fields.host + "/98_log/user_log.asp";
    const std::string query = "?id=" + text(fields.user, sizeof fields.user) +
                              "&power=" + std::to_string(fields.power) +
                              "&device=" + text(fields.device, sizeof fields.device) + "&flag=" + (flag ? "0" : "1") +
                              "&size=" + text(fields.size, sizeof fields.size) +
                              "&ver_app=" + text(fields.appVersion, sizeof fields.appVersion) +
                              "&ver_map=" + text(fields.mapVersion, sizeof fields.mapVersion);
    plat::HttpRequest request;
    request.url = page + query;
    request.totalTimeoutMs = kUsageTimeoutMs;
    request.maxAnswerBytes = kUsageAnswerLimit;
    plat::HttpAnswer answer;
    // The HTTP status is not part of the decision: an error page with a body counts as an answer
    // other than "1000" and gives 0.
    if (plat::HttpExchange(request, &answer) != plat::kHttpOk) {
        DebugLog("[SendUsageLog][ERR] result %d, status %ld", answer.result, answer.status);
        return -7;
    }
    if (answer.body.empty()) return -99;
    // The page without its query: the query names the user.
    LogPrint("[logging result] %s %s", answer.body.c_str(), page.c_str());
    DebugLog("[logging result] %s %s", answer.body.c_str(), page.c_str());
    return answer.body == "1000" ? 1 : 0;
}

char* PostJsonRequest(const char* url, const char* body) {
    if (!url) return nullptr;
    HTTP_REQUEST_FORM form;
    BuildHttpRequestForm(url, "Content-type: application/json; charset=utf-8\r\n", body ? body : "", HTTP_VERB_POST,
                         &form);
    // The form's body ends with a zero byte even when the JSON is empty, so there is something to
    // remove; Without the removal the server would receive one byte more than the JSON text.
    form.body.pop_back();   // this request goes without the terminating zero
    plat::HttpRequest request;
    request.method = form.method;
    // The address and headers come from the prepared form, not from the caller's arguments.
    request.url = form.url;
    request.headerLines = form.headerLines;
    request.sendBody = true;
    request.body = form.body;
    request.agent = "UPDATE_CLIENT";
    request.totalTimeoutMs = kPostTimeoutMs;
    request.maxAnswerBytes = kAnswerLimit;
    plat::HttpAnswer answer;
    if (plat::HttpExchange(request, &answer) != plat::kHttpOk || answer.status != 200) {
        DebugLog("[PostJsonRequest][ERR] result %d, status %ld", answer.result, answer.status);
        return nullptr;
    }
    // One byte more than the answer, for the ending zero. The length is not returned, so a caller
    // that treats the result as a C string sees it up to the first zero byte.
    char* text = new (std::nothrow) char[answer.body.size() + 1];
    if (!text) return nullptr;
    std::memcpy(text, answer.body.data(), answer.body.size());
    text[answer.body.size()] = 0;
    return text;
}
