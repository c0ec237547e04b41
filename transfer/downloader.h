#pragma once
// The file downloader: one file from the update server into a local file, resumed
// with a byte range, read in 20480-byte blocks, with progress events, stop and pause
// between blocks, and one TRANSFER_RESULT for every outcome. Beside it the older
// plain-socket HTTP/1.0 path (raw_downloader.cpp) and the memory fetch of small
// resources.
//
// Only a 200 answer, or a 206 whose range starts at the offset asked for, is data.
// Any other answer writes nothing into the file. A file fetched from byte 0 is made
// new (OpenNewFile); a part is continued only while it has no other name, and one
// with another is fetched anew, that name keeping its bytes.
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/socket.h"
#include "platform/types.h"
#include "transfer/transfer_control.h"

struct TRANSFER_SESSION;

// The destination could not be opened or written (not a full disk): the file failed.
constexpr int TRANSFER_LOCAL_FILE_FAILED = 31008;

// Bytes per read: the unit of the stop and pause checks and the progress events.
constexpr int kDownloadBlockSize = 20480;
// Received bytes are gathered into blocks of up to this size (what came in one go),
// each written at once; its events and its stop and pause checks still come per
// kDownloadBlockSize, and a file stopped or paused inside one keeps only the pieces
// told.
constexpr int kReceiveBlockSize = 512 * 1024;
// The memory fetch keeps fewer than this many bytes.
constexpr int kFetchBufferSize = 2097152;

// The name a download shows beside its byte total: the destination's part after its
// last separator (a backslash or '/'), at most 259 bytes; "" without one.
std::string DownloadDisplayName(const char* dest);

class UI_HTTP_Downloader {
public:
    UI_HTTP_Downloader();
    virtual ~UI_HTTP_Downloader();
    UI_HTTP_Downloader(const UI_HTTP_Downloader&) = delete;
    UI_HTTP_Downloader& operator=(const UI_HTTP_Downloader&) = delete;

    // host[:port], at most 511 characters. Returns 0.
    int SetHost(const char* host);
    // The session's host, scheme and access token. Returns 0.
    int SetSession(const TRANSFER_SESSION& session);
    // Fetches "<scheme>://<host>/<urlPath>" into destPath (Windows form). With
    // `resume` a partial destination is continued from its size, unless it already
    // has the expected size or has another name. A listed (non-zero) size bounds the
    // body, else m_maxUnlistedBytes does: more bytes end the file as
    // TRANSFER_SIZE_DIFFERS, unwritten and deleted (at once, when the answer's
    // Content-Length or Content-Range declares more than m_maxUnlistedBytes).
    // m_totalTimeoutMs bounds the whole exchange (ended as a connection failure). A
    // stop or pause is seen within about a second, also while the server sends
    // nothing; a paused file keeps what was written. The token goes only to the
    // session's host under its scheme. Returns 0, -31001 stopped, -31003 paused or
    // disk full, -404 not found, 31004 connection failure,
    // TRANSFER_LOCAL_FILE_FAILED, TRANSFER_SIZE_DIFFERS, or the HTTP status of an
    // answer that is no data (416, 500, ...).
    int Download(const char* urlPath, const char* destPath, DWORD sizeLow, DWORD sizeHigh, int reserved,
                 int resume);
    int Close();
    // 1 with *crc set to the destination's CRC-32 when the last Download returned 0:
    // computed while the bytes were written (a resumed file's kept bytes read once
    // first); 0 when it is not known.
    int WrittenCrc(DWORD* crc) const;
    // After a Download that returned 0 the destination stays open until the next
    // Download or Close, so that its size and times come from the open file instead
    // of a new look-up by path. 1 with *size set when it is open.
    int DestinationSize(uint64_t* size) const;
    // Gives the open destination (else the file at `path`) the time as its access and
    // write time, with the log lines of SetFileTimeAll. 1 done, 0 failed.
    int SetDestinationTime(const char* path, FILETIME time);
    // Hands the event to the registered download callback; its result, else 0.
    int FireProgress(int code, DWORD valueLow, DWORD valueHigh, const char* name);

    // The older plain-socket path (raw_downloader.cpp): HTTP/1.0 over a socket to
    // m_host (or the default raw host), the body into destPath + ".tmp", then moved
    // into place. Connect: 0 or -(socket error). Download2: 0 or -(error code).
    int Connect();
    int Download2(const char* urlPath, const char* destPath);

    plat::StreamSocket m_socket;
    char m_host[512];
    int m_noResume;
    int m_useTls;                 // https unless 0
    std::string m_accessToken;    // sent as x-access-token; never logged
    // The session's server: the token goes to that host under that scheme only.
    std::string m_sessionHost;
    bool m_sessionTls = false;
    // Bounds of a download whose size nobody listed (the self-update's package): its
    // bytes and its whole time. 0: none (a listed size bounds the bytes; the network
    // layer's connect and stall bounds the time).
    uint64_t m_maxUnlistedBytes = 0;
    long m_totalTimeoutMs = 0;
    // A file made from byte 0 is left to its owner alone (read and write), as the
    // self-update's package is.
    bool m_ownerOnly = false;

private:
    plat::File m_dest;            // the last good download's destination, still open
    DWORD m_writtenCrc = 0;
    int m_writtenCrcKnown = 0;
};

// A small resource (a car picture) whole into memory: a new[] buffer of
// kFetchBufferSize bytes that the caller frees with delete[], or NULL when the
// address is not http(s), the exchange fails or the status is not 200.
unsigned char* FetchUrlToMemory(const char* url, DWORD* outSize);

// Internal, shared with the plain path and the tests.
// True when the first zero byte of the block (or its end) comes after one of the
// texts of a server's not-found page.
bool HasNotFoundText(const char* data, size_t n);
// A local destination the downloader may write: "X:\..." with no empty, "." or ".."
// part and no control characters.
bool IsSafeDownloadPath(const char* path);
// Opens `path` for reading and writing as a new file, never emptied in place: what
// stood at the name (a link, or a hard link to another file) goes first, and a name
// taken again before the file is made fails the open. A read-only file or a folder
// there is not replaced (5).
bool OpenNewFile(const char* path, plat::File* file);
