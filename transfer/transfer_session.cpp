/*
 * Keeps one process-wide session under a mutex: SetWorkerSession copies a record in,
 * GetWorkerSession copies it out. Beside it, an atomic hook opens a replacement session, which
 * SendRenewingSession asks for once when an exchange is refused. The new token goes to the
 * caller's adopt; nothing here writes it into the stored session.
 */
#include "transfer/transfer_session.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/app_log.h"
#include "base/text_bounds.h"

namespace {

std::mutex& SessionMutex() {
    static std::mutex* m = new std::mutex;   // workers may outlive static destructors
    return *m;
}

TRANSFER_SESSION& WorkerSession() {
    static TRANSFER_SESSION* session = [] {
        auto* s = new TRANSFER_SESSION;
        ClearTransferSession(s);
        return s;
    }();
    return *session;
}

std::atomic<SessionRenewal> g_renewal{nullptr};

}  // namespace

void SetServerEndpoint(SERVER_ENDPOINT* endpoint, const char* host, bool useTls) {
    if (!endpoint) return;
    memset(endpoint->host, 0, sizeof endpoint->host);
    CopyUtf8Bounded(endpoint->host, host ? host : "", sizeof endpoint->host - 1);
    endpoint->useTls = useTls ? 1 : 0;
}

void ClearTransferSession(TRANSFER_SESSION* session) {
    if (!session) return;
    // Valid while the record is plain data: a std::string member would be corrupted here.
    memset(session, 0, sizeof *session);
    session->server.useTls = 1;
}

void WipeTransferSession(TRANSFER_SESSION* session) {
    if (!session) return;
    // Volatile, because the compiler may drop writes to memory that is not read again.
    volatile char* p = session->accessToken;
    for (size_t i = 0; i < sizeof session->accessToken; ++i) p[i] = 0;
}

void SetWorkerSession(const TRANSFER_SESSION& session) {
    std::lock_guard<std::mutex> lock(SessionMutex());
    // memcpy must not get overlapping memory, hence the self test. downloadList is copied as a
    // pointer, so the list must outlive its use.
    if (&session != &WorkerSession()) memcpy(&WorkerSession(), &session, sizeof session);
}

void GetWorkerSession(TRANSFER_SESSION* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(SessionMutex());
    memcpy(out, &WorkerSession(), sizeof *out);
}

void SetSessionRenewal(SessionRenewal renew) { g_renewal.store(renew); }

std::string RenewSessionToken() {
    // Read once, so a hook cleared meanwhile cannot turn null between the test and the call.
    SessionRenewal renew = g_renewal.load();
    return renew ? renew() : std::string();
}

int SendRenewingSession(const char* what, const std::function<int()>& send,
                        const std::function<bool(const std::string& token)>& adopt) {
    int result = send();
    if (result != kSessionRefused) return result;
    if (!what) what = "a request";
    // The server no longer knows the session (restarted, or the session ran out):
    // one new session, and the exchange goes again with it.
    LogBoth("the server refused the session of %s: a new one", what);
    FlushLogBatch();
    std::string token = RenewSessionToken();
    if (token.empty()) {
        LogBoth("no new session came for %s", what);
        return result;
    }
    const bool taken = adopt(token);
    // adopt must have copied the token by now: it is overwritten whether taken or not.
    std::fill(token.begin(), token.end(), '\0');
    if (!taken) {
        LogBoth("the new session of %s cannot be used: the refusal stands", what);
        return result;
    }
    // At most two sends: a second 401 is returned as it is.
    return send();
}
