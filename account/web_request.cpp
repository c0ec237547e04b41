/*
 * Fetches one page from the configured web host and sorts the outcome into success, an answer that
 * reports an error, or no usable answer. The checks on host and encryption come before the address
 * is built, and the address is wiped straight after the exchange.
 */
#include "account/web_request.h"

#include <cstring>

#include "app/state/app_data.h"
#include "app/state/registry_settings.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/net.h"

int FetchWebAnswer(const std::string& pathAndQuery, bool secret, std::string* answer) {
    // Emptied first, so each failure path leaves the caller an empty text.
    if (answer) answer->clear();
    const std::string& host = GetAppData()->m_webHost;
    if (host.empty()) {
        DebugLog("[web] no WEB_SERVER_URL: nothing fetched");
        return kWebNoAnswer;
    }
    const bool tls = IsSslEnabled();
    if (secret && !tls) {
        DebugLog("[web] a request with the user's credentials is not sent over plain HTTP");
        return kWebNoAnswer;
    }
    plat::HttpRequest request;
    request.url = std::string(tls ? "https://" : "http://") + host + pathAndQuery;
    request.connectTimeoutMs = kWebConnectTimeoutMs;
    request.totalTimeoutMs = kWebTotalTimeoutMs;
    request.maxAnswerBytes = kWebAnswerLimit;
    plat::HttpAnswer reply;
    const int rc = plat::HttpExchange(request, &reply);
    // Wiped before the result is examined, so that no return below leaves credentials in this
    // string.
    WipeText(&request.url);
    if (rc != plat::kHttpOk || reply.status != 200 || reply.body.empty()) {
        // The library's message names the host at most, never the query.
        char why[257];
        CopyUtf8Field(why, reply.errorText.c_str());
        DebugLog("[web] no answer (result %d, status %ld) %s", rc, reply.status, why);
        WipeText(&reply.body);
        return kWebNoAnswer;
    }
    // The search is case-sensitive and covers the whole body. The caller receives the text in
    // either case.
    const bool error = reply.body.find("error") != std::string::npos || reply.body.find("오류") != std::string::npos;
    if (answer) *answer = std::move(reply.body);
    return error ? kWebErrorAnswer : 0;
}

std::string WebPageUrl(const char* path) {
    const std::string& host = GetAppData()->m_webHost;
    if (host.empty() || !path) return std::string();
    return "https://" + host + path;
}

void WipeText(std::string* text) {
    if (!text) return;
    // The bytes go first, since clear alone only resets the length.
    WipeBytes(text->data(), text->size());
    text->clear();
}
