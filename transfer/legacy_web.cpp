#include "transfer/legacy_web.h"

#include <cstring>
#include <new>
#include <string>

#include "base/debug_log.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/net.h"
#include "transfer/downloader.h"
#include "transfer/http_request.h"

namespace {

constexpr size_t kAnswerLimit = 1u << 20;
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
    // The answer goes beside the file first, so a failed fetch never spoils it.
    const std::string part = std::string(file) + ".part";
    plat::File out;
    if (part.size() > 259 || !out.open(part.c_str(), plat::kAccessWrite, plat::kCreateAlways)) {
        DebugLog("[DownloadUrlToFile] the file cannot be created: %s", file);
        return 0;
    }
    bool first = true, notFound = false, writeFailed = false, tooLarge = false;
    uint64_t received = 0;
    plat::HttpRequest request;
    request.url = url;
    request.agent = "MARBECK_DOWN";
    request.bufferBytes = kDownloadBlockSize;
    request.onBody = [&](const char* data, size_t n) {
        if (first) notFound = HasNotFoundText(data, n);
        first = false;
        if (notFound) return false;
        received += n;
        if (received > maxBytes) {
            tooLarge = true;
            return false;
        }
        writeFailed = out.write(data, n) != (int64_t)n;
        return !writeFailed;
    };
    // A silent answer ends at the exchange's stall bound (the process default).
    plat::HttpAnswer answer;
    const int rc = plat::HttpExchange(request, &answer);
    out.close();
    const bool ok = rc == plat::kHttpOk && answer.status == 200 && !notFound && !writeFailed && !tooLarge;
    if (!ok || !plat::MoveFile(part.c_str(), file, true)) {
        DebugLog("[DownloadUrlToFile][ERR] result %d, status %ld%s%s%s", rc, answer.status,
                 notFound ? ", a not-found page" : "", writeFailed ? ", the file could not be written" : "",
                 tooLarge ? ", more bytes than the limit" : "");
        plat::DeleteFile(part.c_str());
        return 0;
    }
    return 1;
}

int SendUsageLog(int flag) {
    (void)flag;
    DebugLog("[SendUsageLog] no usage-log address is set: nothing sent");
    return -99;
}

char* PostJsonRequest(const char* url, const char* body) {
    if (!url) return nullptr;
    HTTP_REQUEST_FORM form;
    BuildHttpRequestForm(url, "Content-type: application/json; charset=utf-8\r\n", body ? body : "", HTTP_VERB_POST,
                         &form);
    form.body.pop_back();   // this request goes without the terminating zero
    plat::HttpRequest request;
    request.method = form.method;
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
    char* text = new (std::nothrow) char[answer.body.size() + 1];
    if (!text) return nullptr;
    std::memcpy(text, answer.body.data(), answer.body.size());
    text[answer.body.size()] = 0;
    return text;
}
