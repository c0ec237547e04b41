#pragma once
// The older web requests: a plain download of one file without resume, the usage
// report, and a plain JSON POST. None of them logs a query: it may carry user data.

#include <cstdint>

// Fetches an http:// or https:// address into `file`. Only a 200 answer that is not
// a server's not-found page, of at most `maxBytes` bytes, is kept; the file is
// replaced only when the whole answer arrived. An answer that grows past the limit
// or stalls (no byte for the stall time of platform/net.h) ends the fetch at once.
// 1 done, 0 failed.
int DownloadUrlToFile(const char* url, const char* file, uint64_t maxBytes);
// What the usage report sends, taken from the application when it is sent.
struct USAGE_LOG_FIELDS {
    char host[256];       // the usage-log host[:port], checked by the application; "" = none
    char user[256];
    int power;            // the device's model code number
    char device[128];
    char size[32];
    char appVersion[64];  // the first two installed-version texts
    char mapVersion[64];
};
// The application's source of the fields (null: none, nothing is sent).
void SetUsageLogSource(void (*fill)(USAGE_LOG_FIELDS* out));
// GETs https://<host>/98_log/user_log.asp?id=..&power=..&device=..&flag=..&size=..
// &ver_app=..&ver_map=.. (each text percent-encoded; flag "0" when `flag` is set,
// else "1"). 1 when the answer is exactly "1000", 0 for another answer, -99 for an
// empty one or when no host is set (nothing sent), -7 when the exchange failed.
int SendUsageLog(int flag);
// POSTs the JSON body (without a terminating zero) to the address, prepared as the
// update-server requests are. The 200 answer's text, at most 1 MiB, in a new[]
// buffer the caller frees with delete[]; NULL on any failure.
char* PostJsonRequest(const char* url, const char* body);
