#pragma once
// The older web site's pages as the sign-in screen asks for them: a GET on the web
// host of the settings, read whole up to a bound, and the wipe of texts that held a
// user's secrets. UI thread.
#include <cstddef>
#include <string>

#include "base/memory.h"

constexpr int kWebErrorAnswer = -98;   // the answer says "error" or "오류"
constexpr int kWebNoAnswer = -99;      // no host, no connection, not a 200 answer, refused
constexpr size_t kWebAnswerLimit = 1u << 20;
constexpr long kWebConnectTimeoutMs = 10000;
constexpr long kWebTotalTimeoutMs = 30000;

// GETs pathAndQuery ("/page.asp?a=b") from the web host: https, or http when SSL is
// switched off. With `secret` the address carries a user's credentials: it goes only
// over https and never into a log line. 0 with the answer's text, or one of the codes
// above.
int FetchWebAnswer(const std::string& pathAndQuery, bool secret, std::string* answer);

// The address of a page of the web host ("https://host/path"); "" without a host.
std::string WebPageUrl(const char* path);

// Overwrites the text's bytes (WipeBytes of base/memory.h) and empties it.
void WipeText(std::string* text);
