#pragma once
// What the application hands the transfer engine for one update run: the server,
// the sign-in token, the update, the folders and the latest versions. The engine
// never reads the application's own data; it works from a copy of this record.
//
// The server is one endpoint record, made once from the settings by the application
// (its update server host and the SSL switch) and carried from there: the requests,
// the downloader and the self-update take it from here, never from the settings.
//
// The download list and the downloader are handed one with SetSession; the thread
// starters of transfer_control.h store theirs for the workers, which take a copy
// when they start (GetWorkerSession).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

class CDownloadFileList;

// The latest-update answer; texts zero-terminated and cut to fit.
struct LATEST_VERSION {
    char firmware[50];
    char map[50];
    char app[50];
    char model[128];
    char submodel[128];
    char description[256];
    char issue_date[50];
    char notice_url[260];
    char status[52];
};

// Where requests go and how: one server.
struct SERVER_ENDPOINT {
    char host[512];   // host[:port]
    int32_t useTls;   // 1 https, 0 http
};

// The card a card step is handed, as the screen checked it (transfer/card_threads.h):
// the step acts on that volume only, and only while its letter still names it.
struct CARD_VOLUME {
    char root[4];        // "E:\"; "" when the step is handed none
    DWORD serial;
    char uuid[64];       // the file system's UUID; "" when unknown
    char hostRoot[4096];
    char device[256];    // the block device; "" for a folder card
};

struct TRANSFER_SESSION {
    SERVER_ENDPOINT server;    // the update server
    char accessToken[4096];    // never logged
    char updateId[64];         // the update id text of the download addresses
    char downloadRoot[512];    // the download root, no trailing '\'
    char modelFolder[128];     // the chosen vehicle's model folder name
    char cardRoot[16];         // the chosen card, "X:\"
    char installRoot[260];     // the install root of the settings ("X:\"), "" when none
    CARD_VOLUME card;          // the card a card step acts on
    LATEST_VERSION latest;
    // The run's download list: its refused entries belong to the download run, and
    // the card clean-up sizes its paths. NULL when there is none.
    CDownloadFileList* downloadList;
};

// An endpoint of that host (cut to fit, never within a UTF-8 character) and scheme.
void SetServerEndpoint(SERVER_ENDPOINT* endpoint, const char* host, bool useTls);

// An empty session: every text empty, TLS on, no list.
void ClearTransferSession(TRANSFER_SESSION* session);
// Wipes the token of a copy that is no longer needed.
void WipeTransferSession(TRANSFER_SESSION* session);

// The session of the workers: the last one a thread starter (or the caller of
// SetWorkerSession) handed in. Safe from any thread.
void SetWorkerSession(const TRANSFER_SESSION& session);
void GetWorkerSession(TRANSFER_SESSION* out);

// A new session when the server no longer takes a run's token (it was restarted, or
// the session ran out during a long pause). The application opens one on the same
// server and gives its token, "" when none came; the call comes on a worker's thread
// and must not wait for the UI thread. Without a hook a refused token fails the file.
using SessionRenewal = std::string (*)();
void SetSessionRenewal(SessionRenewal renew);
// Worker side: the new token, "" without one.
std::string RenewSessionToken();

// The answer of a server that does not take the session's token.
constexpr int kSessionRefused = 401;
// One exchange that carries the session's token, with the one renewal every such
// exchange gets: `send` goes out; when it comes back kSessionRefused a new session is
// opened (RenewSessionToken), `adopt` takes its token and `send` goes out once more.
// Without a new session, or when `adopt` cannot take its token whole, the refusal stands. Returns what the last send returned.
// `what` names the exchange in the log; the token is never logged. Any thread.
int SendRenewingSession(const char* what, const std::function<int()>& send,
                        const std::function<bool(const std::string& token)>& adopt);
