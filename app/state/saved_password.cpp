/*
 * Passes sign-in passwords to and from the platform secret store by account, turning its result
 * codes into 1 or 0 and its reasons into debug lines.
 */
#include "app/state/saved_password.h"

#include <string>

#include "base/debug_log.h"
#include "platform/secret_store.h"

int KeepSignInPassword(const char* account, const char* password) {
    if (!account || !*account) {
        DebugLog("[password] not kept between runs: no user id to keep it under");
        return 0;
    }
    std::string why;
    if (plat::StoreAccountPassword(account, password, &why) == plat::kSecretOk) return 1;
    DebugLog("[password] not kept between runs: %s", why.c_str());
    return 0;
}

int LoadSignInPassword(const char* account, char* out, size_t size) {
    if (!out || size == 0) return 0;
    // Emptied before the account check, so that a missing user id still gives the caller a
    // terminated text.
    out[0] = 0;
    if (!account || !*account) return 0;
    std::string why;
    const int rc = plat::ReadAccountPassword(account, out, size, &why);
    if (rc == plat::kSecretOk) return 1;
    // Having no kept password is a normal case and is not logged.
    if (rc != plat::kSecretNotFound) DebugLog("[password] the kept password is not used: %s", why.c_str());
    return 0;
}

int ForgetSignInPassword(const char* account) {
    if (!account || !*account) return 1;
    std::string why;
    const int rc = plat::DeleteAccountPassword(account, &why);
    // Nothing to delete counts as success, since the aim is that no password stays.
    if (rc == plat::kSecretOk || rc == plat::kSecretNotFound) return 1;
    DebugLog("[password] the kept password was not removed: %s", why.c_str());
    return 0;
}
