#pragma once
// The request layer under every update-server request: one HTTP(S) exchange per
// call, the answer as text, empty on any failure or on a status other than 200.
// Keeps nothing between calls but the status of the thread's last answer; safe from
// any thread.
#include <string>
#include <vector>

// Verb numbers of the request layer.
enum : int {
    HTTP_VERB_POST = 0,
    HTTP_VERB_GET = 1,
    HTTP_VERB_PUT = 3,
};

// `headers` is a block of complete lines, each ended by CR LF. The body always goes
// out with its terminating zero byte (an empty body is that one byte).
std::string SendHttpRequest(std::string url, std::string referer, std::string headers, std::string body,
                            int verb);
// The older form: PUT when `put`, else GET when `get`, else POST; an empty body.
// Without `headers` it sends the language line alone.
std::string SendHttpRequestVerb(std::string url, std::string referer, const char* headers, bool put, bool get);
// The HTTP status of the answer to this thread's last request of either form since
// the last call, which forgets it: 0 when nothing came back since (not sent, or the
// exchange failed). An empty answer does not say why; this does (401: the server
// does not take the session's token).
long TakeLastHttpStatus();

// Bounds the requests this thread sends while the object lives: connect, stall and
// the whole exchange each end after `ms`. The exit path uses it so that a server
// that does not answer never holds the program. Objects nest; the inner bound holds.
class ScopedRequestTimeout {
public:
    explicit ScopedRequestTimeout(long ms);
    ~ScopedRequestTimeout();
    ScopedRequestTimeout(const ScopedRequestTimeout&) = delete;
    ScopedRequestTimeout& operator=(const ScopedRequestTimeout&) = delete;

private:
    long previous_;
};

// Program text is UTF-8 already: ill-formed bytes become '?'.
std::string AnsiToUtf8(const std::string& text);
// Every byte outside 0-9 A-Z a-z - . / : _ becomes "%XX" (upper-case hex).
std::string UrlEncodePath(const std::string& text);

// What one request puts on the wire, before it is sent.
struct HTTP_REQUEST_FORM {
    std::string method;                    // "POST", "GET", "PUT"
    std::string url;                       // encoded as sent
    std::vector<std::string> headerLines;  // the block's lines, in order, no line ends
    std::string body;                      // bytes as sent, with the terminating zero
};
// True when the text may stand in a header line: no CR, LF or other control byte.
bool IsHeaderText(const std::string& text);
// 1 when the form was built; 0 for a verb that is not POST, GET or PUT, or a header
// line holding a control byte (a lone CR, a NUL, a tab, ...).
int BuildHttpRequestForm(const std::string& url, const std::string& headers, const std::string& body, int verb,
                         HTTP_REQUEST_FORM* form);
// The text of a 200 answer: line breaks dropped, the lines joined with nothing
// between them; taken as UTF-8 when the lower-cased headers name charset=utf-8.
std::string DecodeHttpAnswer(const std::string& rawHeaders, std::string body);
