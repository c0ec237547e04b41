#pragma once
// The user's protected store for the sign-in password: the Secret Service of the
// session (the desktop's keyring) over D-Bus. Each password is kept in the default
// keyring under the program's own schema with the attributes program =
// "TollivaneDunmere" and account = the user id; nothing is ever written to a file of
// the program. A call waits for the keyring at most kSecretStoreTimeoutMs, an unlock
// prompt included.
#include <cstddef>
#include <string>

namespace plat {

enum SecretResult {
    kSecretOk = 0,
    kSecretNotFound = -1,     // nothing kept for the account
    kSecretUnavailable = -2,  // no session bus, no Secret Service, no keyring, or it stays locked
    kSecretFailed = -3,       // the service refused or failed the request
    kSecretBadInput = -4,     // an empty account or password, text that is not UTF-8, no room
};

constexpr unsigned kSecretStoreTimeoutMs = 60000;

// The schema and the program attribute the passwords are kept under.
constexpr const char* kSecretSchemaName = "TollivaneDunmere.SignInPassword";
constexpr const char* kSecretProgram = "TollivaneDunmere";

// Keeps `password` for `account`, replacing what was kept for it (the item that
// ReadAccountPassword reads, and any second one beside it). On any result but
// kSecretOk nothing was stored and *why (when given) says why in one line, without
// the password.
int StoreAccountPassword(const char* account, const char* password, std::string* why = nullptr);

// Copies the password kept for `account` into out (size bytes with its zero): the one
// item of the default keyring with exactly the attributes a store gives, never an item
// of another keyring or with more attributes; two such items are kSecretFailed. On any
// result but kSecretOk out holds "" (a password longer than size - 1 bytes is
// kSecretBadInput, never cut).
int ReadAccountPassword(const char* account, char* out, size_t size, std::string* why = nullptr);

// Removes what is kept for `account` (those items of the default keyring): kSecretOk,
// or kSecretNotFound when nothing was.
int DeleteAccountPassword(const char* account, std::string* why = nullptr);

}  // namespace plat
