#include "transfer/http_request.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/debug_log.h"
#include "base/string_util.h"
#include "base/url_text.h"
#include "platform/net.h"

namespace {

const char kAgent[] = "UPDATE_CLIENT";
const char kLanguageLine[] = "Accept-Language: ko-KR,en-US,en;q=0.5";
// Answers are small JSON texts; nothing that slow is a live server.
constexpr long kAnswerTimeoutMs = 120000;
// The bound of ScopedRequestTimeout on this thread; 0 for none.
thread_local long t_requestBoundMs = 0;
// The status of this thread's last answer; 0 for none.
thread_local long t_lastStatus = 0;

// The block's lines: each ends at CR LF (or a bare LF). A CR anywhere else stays in
// its line, which is then no header line.
std::vector<std::string> SplitHeaderBlock(const std::string& block) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c == '\r' && i + 1 < block.size() && block[i + 1] == '\n') continue;
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string ToLower(std::string text) {
    for (char& c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

std::string Exchange(const HTTP_REQUEST_FORM& form, const std::string& referer, bool reportFailure) {
    plat::HttpRequest request;
    request.method = form.method;
    request.url = form.url;
    request.headerLines = form.headerLines;
    request.sendBody = true;
    request.body = form.body;
    request.agent = kAgent;
    request.referer = referer;
    request.totalTimeoutMs = kAnswerTimeoutMs;
    if (t_requestBoundMs > 0) {
        request.connectTimeoutMs = t_requestBoundMs;
        request.stallTimeoutMs = t_requestBoundMs;
        request.totalTimeoutMs = t_requestBoundMs;
    }

    plat::HttpAnswer answer;
    if (plat::HttpExchange(request, &answer) != plat::kHttpOk) {
        if (!reportFailure) return "";
        // Debugger output only, as the exchange failure has always been reported.
        char line[300];
        snprintf(line, sizeof line, "Error (CInternetException) [%d] : %.260s\n", answer.errorCode,
                 answer.errorText.c_str());
        fputs(line, stderr);
        return "";
    }
    t_lastStatus = answer.status;
    if (answer.status != 200) {
        DebugLog("[HTTP] %s %s: status %ld", form.method.c_str(), form.url.c_str(), answer.status);
        return "";
    }
    return DecodeHttpAnswer(answer.rawHeaders, std::move(answer.body));
}

}  // namespace

ScopedRequestTimeout::ScopedRequestTimeout(long ms) : previous_(t_requestBoundMs) { t_requestBoundMs = ms; }

ScopedRequestTimeout::~ScopedRequestTimeout() { t_requestBoundMs = previous_; }

std::string AnsiToUtf8(const std::string& text) { return CleanUtf8(text); }

std::string UrlEncodePath(const std::string& text) {
    return PercentEncode(text, [](unsigned char c) {
        return (c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
    });
}

bool IsHeaderText(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

int BuildHttpRequestForm(const std::string& url, const std::string& headers, const std::string& body, int verb,
                         HTTP_REQUEST_FORM* form) {
    *form = HTTP_REQUEST_FORM();
    switch (verb) {
    case HTTP_VERB_POST: form->method = "POST"; break;
    case HTTP_VERB_GET: form->method = "GET"; break;
    case HTTP_VERB_PUT: form->method = "PUT"; break;
    default: return 0;
    }
    // The address is always encoded whole, so callers pass no query part.
    form->url = UrlEncodePath(AnsiToUtf8(url));
    form->headerLines = SplitHeaderBlock(headers);
    for (const std::string& line : form->headerLines) {
        if (!IsHeaderText(line)) {
            *form = HTTP_REQUEST_FORM();
            return 0;
        }
    }
    // The body's terminating zero goes out too: strlen + 1 bytes.
    form->body.assign(body.c_str(), std::strlen(body.c_str()));
    form->body.push_back('\0');
    return 1;
}

std::string DecodeHttpAnswer(const std::string& rawHeaders, std::string body) {
    // Both readings end as UTF-8 text here; the flag only says how the bytes are taken.
    bool utf8 = ToLower(rawHeaders).find("charset=utf-8") != std::string::npos;
    (void)utf8;
    // The line breaks go in place: a long answer (a file list) is not copied for it.
    body.erase(std::remove_if(body.begin(), body.end(), [](char c) { return c == '\r' || c == '\n'; }), body.end());
    return CleanUtf8(body);
}

long TakeLastHttpStatus() {
    const long status = t_lastStatus;
    t_lastStatus = 0;
    return status;
}

std::string SendHttpRequest(std::string url, std::string referer, std::string headers, std::string body,
                            int verb) {
    t_lastStatus = 0;
    HTTP_REQUEST_FORM form;
    if (!BuildHttpRequestForm(url, headers, body, verb, &form)) {
        DebugLog("[HTTP] not sent: verb %d, or a header line holding a control character", verb);
        return "";
    }
    return Exchange(form, referer, true);
}

std::string SendHttpRequestVerb(std::string url, std::string referer, const char* headers, bool put, bool get) {
    int verb = put ? HTTP_VERB_PUT : get ? HTTP_VERB_GET : HTTP_VERB_POST;
    t_lastStatus = 0;
    HTTP_REQUEST_FORM form;
    if (!BuildHttpRequestForm(url, headers ? headers : "", "", verb, &form)) return "";
    // The language line goes with every request of this form.
    bool hasLanguage = false;
    for (const std::string& line : form.headerLines) hasLanguage = hasLanguage || line == kLanguageLine;
    if (!hasLanguage) form.headerLines.push_back(kLanguageLine);
    return Exchange(form, referer, false);
}
