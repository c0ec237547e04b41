#pragma once
// The older plain-socket download path of UI_HTTP_Downloader (Connect, Download2):
// HTTP/1.0 over a TCP socket, no TLS. No screen starts it. Its default host is a
// setting, empty unless someone sets it: then Connect fails.

// host[:port] used when the downloader has no host of its own.
void SetRawDownloadDefaultHost(const char* host);
const char* GetRawDownloadDefaultHost();

// Splits "host[:port]" ("[::1]:8080" for IPv6); the port is 80 when absent.
// False for an empty host or a bad port.
bool SplitHostPort(const char* text, char* host, int hostSize, int* port);
