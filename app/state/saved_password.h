#pragma once
// The sign-in password kept between runs: in the user's keyring (platform/
// secret_store.h) under the account's user id, never in a file of the program. Each
// call that cannot reach the keyring leaves one debug line saying why (never the
// password); the run goes on with what it holds in memory.
#include <cstddef>

// Keeps the password for the account. 1 kept; 0 not (no account, no keyring, refused).
int KeepSignInPassword(const char* account, const char* password);
// The password kept for the account into out (size bytes, always terminated; "" when
// none). 1 when one was read, 0 when none is kept or the keyring cannot be reached.
int LoadSignInPassword(const char* account, char* out, size_t size);
// Drops what is kept for the account. 1 when nothing is kept any more.
int ForgetSignInPassword(const char* account);
