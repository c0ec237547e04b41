#pragma once
// The older web requests: a plain download of one file without resume, the usage
// report (which has no address here and sends nothing), and a plain JSON POST.
// None of them logs an address: it may carry user data.

#include <cstdint>

// Fetches an http:// or https:// address into `file`. Only a 200 answer that is not
// a server's not-found page, of at most `maxBytes` bytes, is kept; the file is
// replaced only when the whole answer arrived. An answer that grows past the limit
// or stalls (no byte for the stall time of platform/net.h) ends the fetch at once.
// 1 done, 0 failed.
int DownloadUrlToFile(const char* url, const char* file, uint64_t maxBytes);
// No usage-log address is configured: nothing is sent and the result is that of an
// empty answer, -99.
int SendUsageLog(int flag);
// POSTs the JSON body (without a terminating zero) to the address, prepared as the
// update-server requests are. The 200 answer's text, at most 1 MiB, in a new[]
// buffer the caller frees with delete[]; NULL on any failure.
char* PostJsonRequest(const char* url, const char* body);
